/*
 * Keeps typed preferences in a JSON file, each value stored beside a word naming its type.
 * encode() and decode() convert between entries and bytes; load() and save() add the file
 * handling. decode() takes all or nothing, and load() answers a refusal by renaming the file, so
 * that the next save() starts a fresh one. The caller has to heed the writable flag, as save()
 * does not know of it.
 */
#include "component/prefs_file.h"

#include "utils/logger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

namespace PrefsFile {
namespace {

constexpr int kFormatVersion = 1;

json toJson(const Value &value)
{
    struct Visitor {
        json operator()(const QString &v) const { return {{"kind", "text"}, {"value", v.toStdString()}}; }
        json operator()(bool v) const { return {{"kind", "bool"}, {"value", v}}; }
        json operator()(qint64 v) const { return {{"kind", "int"}, {"value", v}}; }
        json operator()(double v) const { return {{"kind", "real"}, {"value", v}}; }
        json operator()(const QStringList &v) const
        {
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
    if (!entry.is_object() || !entry.contains("kind") || !entry.contains("value") || !entry["kind"].is_string())
        return std::nullopt;
    const std::string kind = entry["kind"];
    const json &v = entry["value"];
    if (kind == "text" && v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (kind == "bool" && v.is_boolean())
        return v.get<bool>();
    if (kind == "int" && v.is_number_integer())
        return v.get<qint64>();
    // A real may be written as a whole number, so 3 reads as 3.0; an int written as 3.0 is
    // refused.
    if (kind == "real" && v.is_number())
        return v.get<double>();
    if (kind == "list" && v.is_array()) {
        QStringList list;
        for (const auto &item : v) {
            if (!item.is_string())
                return std::nullopt;
            list << QString::fromStdString(item.get<std::string>());
        }
        return list;
    }
    // An unknown kind, or a value that does not fit its kind, ends here, and decode() then refuses
    // the whole store.
    return std::nullopt;
}

QString moveAside(const QString &path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const QString target = path + QStringLiteral(".corrupt-") + stamp;
    // QFile::rename does not overwrite: an existing target counts as a failure. The empty return
    // tells load() that the corrupt file is still in place.
    if (!QFile::rename(path, target)) {
        logger.error(QStringLiteral("preferences: could not move the corrupt store %1 aside").arg(path));
        return {};
    }
    return target;
}

} // namespace

QByteArray encode(const Entries &entries)
{
    // "entries" is an object from the start, so a store without entries still decodes.
    json root = {{"version", kFormatVersion}, {"entries", json::object()}};
    for (const auto &[key, value] : entries)
        root["entries"][key.toStdString()] = toJson(value);
    return QByteArray::fromStdString(root.dump(1));
}

std::optional<Entries> decode(const QByteArray &bytes)
{
    // With exceptions off, a syntax error gives a discarded value, which is no object. An empty
    // file ends the same way.
    const json root = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!root.is_object() || !root.contains("entries") || !root["entries"].is_object())
        return std::nullopt;
    Entries entries;
    for (const auto &[key, entry] : root["entries"].items()) {
        auto value = fromJson(entry);
        if (!value)
            return std::nullopt;
        entries.emplace(QString::fromStdString(key), std::move(*value));
    }
    return entries;
}

LoadResult load(const QString &path)
{
    LoadResult result;
    QFile file(path);
    if (!file.exists())
        return result;
    if (!file.open(QIODevice::ReadOnly)) {
        logger.error(QStringLiteral("preferences: cannot read %1 (%2); changes will not be saved")
                         .arg(path, file.errorString()));
        // The file may hold good preferences that just cannot be read now, so it must not be
        // replaced.
        result.writable = false;
        return result;
    }
    const QByteArray bytes = file.readAll();
    // Closed before moveAside() renames it: Windows can refuse to rename an open file.
    file.close();
    if (auto entries = decode(bytes)) {
        result.entries = std::move(*entries);
        return result;
    }
    result.movedAsideTo = moveAside(path);
    if (result.movedAsideTo.isEmpty()) {
        result.writable = false; // keep the only copy rather than overwrite it
        return result;
    }
    logger.warning(QStringLiteral("preferences: the store was unreadable; moved to %1 and started empty")
                       .arg(result.movedAsideTo));
    return result;
}

bool save(const QString &path, const Entries &entries)
{
    const QFileInfo info(path);
    QDir dir = info.absoluteDir();
    if (!dir.exists() && !dir.mkpath(QStringLiteral("."))) {
        logger.error(QStringLiteral("preferences: cannot create %1").arg(dir.path()));
        return false;
    }
    // Narrowed to the owner on every save, even where the directory was there before, so the store
    // needs a directory of its own.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        logger.error(QStringLiteral("preferences: cannot write %1 (%2)").arg(path, file.errorString()));
        return false;
    }
    // Opening gives the temporary file the permissions of the store it will replace, so they are
    // narrowed here, before any content is written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(encode(entries));
    // QSaveFile remembers a failed write and makes commit() fail, so this one check covers both.
    // Until commit() succeeds the old store stays as it was.
    if (!file.commit()) {
        logger.error(QStringLiteral("preferences: cannot write %1 (%2)").arg(path, file.errorString()));
        return false;
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

} // namespace PrefsFile
