/*
 * Keeps one controller secret for the run and reads or writes it inside configurations. current()
 * fills the shared value on first need, from the stored configuration through of() or else at
 * random, and later calls return that value until it is reset.
 */
#include "logic/core/controller_secret.h"

#include "logic/prefs/pref_keys.h"
#include "logic/prefs/sp_util.h"
#include "logic/base/redact.h"
#include "logic/base/service_registry.h"

#include <QRandomGenerator>

using nlohmann::ordered_json;

namespace {

// The secret of this run, made on first use.
struct RunSecret {
    QString value;
};

QString &runSecret() { return ServiceRegistry::instance<RunSecret>().value; }

QString freshSecret()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    // Four 32-bit words are 16 bytes, which gives 32 hexadecimal digits.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

// experimental.clash_api, or null; const or not as `config` is.
template <class Json>
Json *controllerSection(Json &config)
{
    if (!config.is_object())
        return nullptr;
    auto experimental = config.find("experimental");
    if (experimental == config.end() || !experimental->is_object())
        return nullptr;
    auto api = experimental->find("clash_api");
    if (api == experimental->end() || !api->is_object())
        return nullptr;
    return &*api;
}

} // namespace

QString ControllerSecret::current()
{
    if (runSecret().isEmpty()) {
        const QByteArray stored = SpUtil::getData<QString>(PrefKeys::currentConfig).toUtf8();
        // Parsing without exceptions turns missing or broken text into a discarded value, for
        // which of() answers "".
        const ordered_json config = ordered_json::parse(stored.constData(), stored.constData() + stored.size(), nullptr, false);
        runSecret() = of(config);
    }
    // An empty secret in the stored configuration counts as none and is replaced too.
    if (runSecret().isEmpty())
        runSecret() = freshSecret();
    Redact::addSecret(runSecret()); // it opens the core's controller: never in a log
    return runSecret();
}

QString ControllerSecret::of(const ordered_json &config)
{
    const ordered_json *api = controllerSection(config);
    if (!api)
        return {};
    const auto secret = api->find("secret");
    if (secret == api->end() || !secret->is_string())
        return {};
    return QString::fromStdString(secret->get_ref<const std::string &>());
}

void ControllerSecret::apply(ordered_json &config, const QString &secret)
{
    // A configuration without the section stays unchanged; the section is not created.
    if (ordered_json *api = controllerSection(config))
        (*api)["secret"] = secret.toStdString();
}

void ControllerSecret::resetForTesting() { runSecret().clear(); }
