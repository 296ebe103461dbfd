#include "logic/base/redact.h"

#include <QMutex>
#include <QStringList>

#include <algorithm>
#include <array>

namespace Redact {
namespace {

constexpr qsizetype kMinSecretLength = 8;
constexpr qsizetype kMaxSecrets = 64;

// The secrets remembered, oldest first, and the same longest first for masking.
struct Remembered {
    QStringList byAge;
    QStringList byLength;
};

Remembered &remembered()
{
    // Process-wide on purpose: a secret seen once stays masked in every later line.
    static Remembered r;
    return r;
}

// Lines are logged from any thread (the log file takes the toolkit's own too).
QMutex &rememberedLock()
{
    static QMutex lock;
    return lock;
}

QStringList secrets()
{
    QMutexLocker locker(&rememberedLock());
    return remembered().byLength;
}

bool isSecretKey(const std::string &key)
{
    static const std::array<const char *, 5> keys = {"token", "account_key", "device_id", "password", "Authorization"};
    for (const char *k : keys) {
        if (key == k)
            return true;
    }
    return false;
}

void maskInPlace(nlohmann::ordered_json &value)
{
    if (value.is_string()) {
        const QString original = QString::fromStdString(value.get_ref<const std::string &>());
        const QString masked = text(original);
        if (masked != original)
            value = masked.toStdString();
    } else if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (isSecretKey(it.key()) && !it.value().is_null())
                it.value() = mask.toStdString();
            else
                maskInPlace(it.value());
        }
    } else if (value.is_array()) {
        for (auto &item : value)
            maskInPlace(item);
    }
}

} // namespace

void addSecret(const QString &secret)
{
    if (secret.size() < kMinSecretLength)
        return;
    QMutexLocker locker(&rememberedLock());
    Remembered &r = remembered();
    // The one just handed in is the newest, whatever its length; past the limit the
    // oldest goes (once the shortest went, so a new device identifier after many
    // tokens was forgotten at once and logged).
    r.byAge.removeOne(secret);
    r.byAge.append(secret);
    while (r.byAge.size() > kMaxSecrets)
        r.byAge.removeFirst();
    // Longest first, so a secret that contains another is masked whole.
    r.byLength = r.byAge;
    std::stable_sort(r.byLength.begin(), r.byLength.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
}

QString text(QString text)
{
    for (const QString &secret : secrets())
        text.replace(secret, mask);
    return text;
}

nlohmann::ordered_json json(const nlohmann::ordered_json &value)
{
    nlohmann::ordered_json copy = value;
    maskInPlace(copy);
    return copy;
}

QString jsonText(const nlohmann::ordered_json &value)
{
    return QString::fromStdString(json(value).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

} // namespace Redact
