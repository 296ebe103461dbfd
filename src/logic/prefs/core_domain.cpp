/*
 * Extends the route rules of a configuration text with the two stored suffix lists.
 * addDomainSuffix reads both lists, parses the text, lets applySuffixes change it in place and
 * encodes it again; a failed read or parse ends it with an error and no text.
 */
#include "logic/prefs/core_domain.h"

#include "logic/prefs/pref_keys.h"
#include "logic/prefs/sp_util.h"

using nlohmann::ordered_json;

QCoro::Task<DomainSuffixes> CoreDomain::readSuffixes()
{
    DomainSuffixes out;
    auto readingSelector = SpUtil::getList<std::string>(PrefKeys::selectorDomains);
    auto viaSelector = co_await readingSelector;
    auto readingDirect = SpUtil::getList<std::string>(PrefKeys::directDomains);
    auto direct = co_await readingDirect;
    // Both lists are read before either is judged; if both fail, only the net_1 error is reported.
    if (!viaSelector.ok())
        out.error = QStringLiteral("net_1: ") + viaSelector.error;
    else if (!direct.ok())
        out.error = QStringLiteral("net_2: ") + direct.error;
    out.viaSelector = std::move(viaSelector.value);
    out.direct = std::move(direct.value);
    co_return out;
}

void CoreDomain::applySuffixes(ordered_json &config, const DomainSuffixes &suffixes)
{
    // A configuration of another shape is left as it is, without an error.
    if (!config.is_object())
        return;
    const auto route = config.find("route");
    if (route == config.end() || !route->is_object())
        return;
    const auto rules = route->find("rules");
    if (rules == route->end() || !rules->is_array())
        return;
    for (ordered_json &rule : *rules) {
        if (!rule.is_object())
            continue;
        const auto outbound = rule.find("outbound");
        const auto domains = rule.find("domain_suffix");
        // A rule without a "domain_suffix" array is skipped; none is created.
        if (outbound == rule.end() || !outbound->is_string() || domains == rule.end() || !domains->is_array())
            continue;
        const std::vector<std::string> *extra = nullptr;
        if (*outbound == "direct")
            extra = &suffixes.direct;
        else if (*outbound == "select")
            extra = &suffixes.viaSelector;
        if (!extra)
            continue;
        // Duplicates are kept: "a" plus the list "a", "b" gives "a", "a", "b", and a second call
        // appends again.
        for (const std::string &suffix : *extra)
            domains->push_back(suffix);
    }
}

QString CoreDomain::encode(const ordered_json &config)
{
    // Invalid UTF-8 is replaced, where the default handler would throw.
    return QString::fromStdString(config.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

QCoro::Task<DomainSuffixResult> CoreDomain::addDomainSuffix(QString configText)
{
    auto reading = readSuffixes();
    const DomainSuffixes suffixes = co_await reading;
    if (!suffixes.ok())
        co_return DomainSuffixResult{{}, suffixes.error};
    const QByteArray bytes = configText.toUtf8();
    // With exceptions off, bad text yields a discarded value, tested next.
    ordered_json config = ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (config.is_discarded())
        co_return DomainSuffixResult{{}, QStringLiteral("the configuration is not valid JSON")};
    applySuffixes(config, suffixes);
    co_return DomainSuffixResult{encode(config), {}};
}
