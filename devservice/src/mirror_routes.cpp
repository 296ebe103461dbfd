/*
 * Publishes the catalogue through two routes that seal it anew per request. The handlers refer to
 * the catalogue, which must outlive them, but own a copy of the key text.
 */
#include "mirror_routes.h"

namespace devservice {

void addFirstMirrorRoutes(RouteTable &table, const Catalogue &catalogue, const std::string &keyText)
{
    table.add("GET", "/server2.json", [&catalogue, keyText](const ApiRequest &) {
        return HttpAnswer::json(catalogue.sealedEnvelope(keyText));
    });
}

void addSecondMirrorRoutes(RouteTable &table, const Catalogue &catalogue, const std::string &keyText)
{
    table.add("GET", "/", [&catalogue, keyText](const ApiRequest &) {
        return HttpAnswer::text(dumpJson(catalogue.sealedEnvelope(keyText)));
    });
}

} // namespace devservice
