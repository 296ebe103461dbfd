/*
 * Masks known secrets in text and JSON. Callers register values with addSecret(), and text()
 * replaces each one found. The JSON functions work on a copy, masking whole values under certain
 * keys and passing other strings through text(). The list is one process-wide static without a
 * lock.
 */
#include "utils/redact.h"

#include <QStringList>

#include <array>

namespace Redact {
namespace {

constexpr qsizetype kMinSecretLength = 8;
constexpr qsizetype kMaxSecrets = 64;

QStringList &secrets()
{
    static QStringList list;
    return list;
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

// Walks objects and arrays recursively. A non-null value under a secret key is replaced whole,
// even an object; null stays, so an absent value still shows as absent.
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
    if (secret.size() < kMinSecretLength || secrets().contains(secret))
        return;
    secrets().append(secret);
    // Longest first, so a secret that contains another is masked whole.
    std::sort(secrets().begin(), secrets().end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    // The shortest entries sit last after the sort, so a 65th secret pushes out the shortest.
    while (secrets().size() > kMaxSecrets)
        secrets().removeLast();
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
    // Wrong UTF-8 can survive in strings that needed no masking; the replace handler keeps dump()
    // from throwing on it.
    return QString::fromStdString(json(value).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

} // namespace Redact
