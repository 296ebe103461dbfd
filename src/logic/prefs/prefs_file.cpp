/*
 * Converts the preference entries to a JSON document and back, and protects the file around that
 * conversion. encode and decode work on bytes alone, while load and save deal with the disk.
 * Damaged content is put aside before load hands out a writable store, so a later save does not
 * replace the only copy. SpUtil keeps the `writable` answer and does not call save while it is
 * false.
 */
#include "logic/prefs/prefs_file.h"

#include "logic/base/logger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>

using json = nlohmann::ordered_json;

namespace PrefsFile {
namespace {

constexpr int kFormatVersion = 1;

// The kind is stored beside the value so that fromJson can restore the same alternative: the
// integer 5 becomes kind "int" with value 5. A new alternative in Value needs an overload here and
// a branch there.
json toJson(const Value &value)
{
    struct Visitor {
        json operator()(const QString &v) const { return {{"kind", "text"}, {"value", v.toStdString()}}; }
        json operator()(bool v) const { return {{"kind", "bool"}, {"value", v}}; }
        json operator()(qint64 v) const { return {{"kind", "int"}, {"value", v}}; }
        json operator()(double v) const { return {{"kind", "real"}, {"value", v}}; }
        json operator()(const QStringList &v) const
        {
            // Starts as an array, since a default json is null: an empty list would then be
            // written as null and refused by fromJson.
            json list = json::array();
            for (const auto &s : v)
                list.push_back(s.toStdString());
            return {{"kind", "list"}, {"value", list}};
        }
    };
    return std::visit(Visitor{}, value);
}

std::optional<Value> fromJson(const json &entry)
{
    // The contains checks must come first, because operator[] on a const json requires the key to
    // exist.
    if (!entry.is_object() || !entry.contains("kind") || !entry.contains("value") || !entry["kind"].is_string())
        return std::nullopt;
    const std::string kind = entry["kind"];
    const json &v = entry["value"];
    if (kind == "text" && v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (kind == "bool" && v.is_boolean())
        return v.get<bool>();
    // An integer past the signed 64-bit range would wrap into another value: wrong shape.
    if (kind == "int" && v.is_number_integer() &&
        !(v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max())))
        return v.get<qint64>();
    // Accepts whole numbers too, so a 3 reads as 3.0.
    if (kind == "real" && v.is_number())
        return v.get<double>();
    if (kind == "list" && v.is_array()) {
        QStringList list;
        for (const auto &item : v) {
            // One item that is not text rejects the whole list, not just that item.
            if (!item.is_string())
                return std::nullopt;
            list << QString::fromStdString(item.get<std::string>());
        }
        return list;
    }
    return std::nullopt;
}

// Puts the file (or, with `keepInPlace`, a copy of it) aside under a timestamped name.
QString putAside(const QString &path, bool keepInPlace)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const QString target = path + QStringLiteral(".corrupt-") + stamp;
    // Neither copy nor rename overwrites an existing target, so a name clash fails and gives the
    // empty answer, which load takes as "not put aside".
    if (!(keepInPlace ? QFile::copy(path, target) : QFile::rename(path, target))) {
        logger.error(QStringLiteral("preferences: could not put the damaged store %1 aside").arg(path));
        return {};
    }
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return target;
}

} // namespace

QByteArray encode(const Entries &entries)
{
    // The explicit object makes an empty store come out as {}, which decode accepts; null would be
    // taken for a damaged file.
    json root = {{"version", kFormatVersion}, {"entries", json::object()}};
    for (const auto &[key, value] : entries)
        root["entries"][key.toStdString()] = toJson(value);
    return QByteArray::fromStdString(root.dump(1));
}

std::optional<Decoded> decode(const QByteArray &bytes)
{
    // Parsing does not throw: broken or empty input gives a discarded value, which the is_object
    // test below turns away.
    const json root = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!root.is_object() || !root.contains("entries") || !root["entries"].is_object())
        return std::nullopt;
    Decoded decoded;
    for (const auto &[key, entry] : root["entries"].items()) {
        if (auto value = fromJson(entry))
            decoded.entries.emplace(QString::fromStdString(key), std::move(*value));
        else
            decoded.dropped << QString::fromStdString(key);
    }
    return decoded;
}

LoadResult load(const QString &path)
{
    LoadResult result;
    QFile file(path);
    // The default result, empty and writable, is right for a first start.
    if (!file.exists())
        return result;
    if (!file.open(QIODevice::ReadOnly)) {
        logger.error(QStringLiteral("preferences: cannot read %1 (%2); changes will not be saved")
                         .arg(path, file.errorString()));
        result.writable = false;
        return result;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    auto decoded = decode(bytes);
    if (decoded && decoded->dropped.isEmpty()) {
        result.entries = std::move(decoded->entries);
        return result;
    }
    // A document with some bad entries is copied and stays in place; anything else is moved away.
    // With three entries, one of an unknown kind, the copy keeps all three and load returns two.
    result.movedAsideTo = putAside(path, decoded.has_value());
    if (result.movedAsideTo.isEmpty()) {
        result.writable = false; // keep the only copy rather than overwrite it
        // The good entries still serve this run, though changes to them stay in memory.
        if (decoded)
            result.entries = std::move(decoded->entries);
        return result;
    }
    if (!decoded) {
        logger.warning(QStringLiteral("preferences: the store was unreadable; moved to %1 and started empty")
                           .arg(result.movedAsideTo));
        return result;
    }
    for (const QString &key : std::as_const(decoded->dropped)) {
        logger.warning(QStringLiteral("preferences: dropped the entry \"%1\" (unknown kind or wrong shape); "
                                      "the file as it was is kept in %2")
                           .arg(key, result.movedAsideTo));
    }
    result.entries = std::move(decoded->entries);
    return result;
}

// SpUtil runs this on its writer thread with its own copy of the entries, so it should go on using
// only its arguments and the logger.
bool save(const QString &path, const Entries &entries)
{
    const QFileInfo info(path);
    QDir dir = info.absoluteDir();
    if (!dir.exists() && !dir.mkpath(QStringLiteral("."))) {
        logger.error(QStringLiteral("preferences: cannot create %1").arg(dir.path()));
        return false;
    }
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // QSaveFile writes to a temporary file and replaces the target in commit, so a failure before
    // that leaves the old store whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        logger.error(QStringLiteral("preferences: cannot write %1 (%2)").arg(path, file.errorString()));
        return false;
    }
    // Set before the first byte is written, so the entries are not exposed while the temporary
    // file exists.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(encode(entries));
    // Also covers the write above: QSaveFile remembers a failed write and commit then answers
    // false.
    if (!file.commit()) {
        logger.error(QStringLiteral("preferences: cannot write %1 (%2)").arg(path, file.errorString()));
        return false;
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

} // namespace PrefsFile
