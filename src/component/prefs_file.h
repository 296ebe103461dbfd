#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <variant>

// The preferences store's file: one JSON document holding every entry with its kind,
// replaced atomically on each write and readable by its owner only.
namespace PrefsFile {

using Value = std::variant<QString, bool, qint64, double, QStringList>;
using Entries = std::map<QString, Value>;

struct LoadResult {
    Entries entries;
    bool writable = true;   // false when the file exists but could not be read
    QString movedAsideTo;   // set when a corrupt file was moved out of the way
};

// Reads the file. A missing file is an empty store; a corrupt one is moved aside under
// a timestamped name and the store starts empty; an unreadable one is left in place
// and the store refuses to write over it.
LoadResult load(const QString &path);

// Writes every entry; false (with the reason logged) when the file could not be replaced.
bool save(const QString &path, const Entries &entries);

QByteArray encode(const Entries &entries);
std::optional<Entries> decode(const QByteArray &bytes);

} // namespace PrefsFile
