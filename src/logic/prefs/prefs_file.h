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
    QString movedAsideTo;   // set when a corrupt file, or a copy of it, was put aside
};

struct Decoded {
    Entries entries;
    QStringList dropped; // keys whose entry had an unknown kind or the wrong shape
};

// Reads the file. A missing file is an empty store. A file with some bad entries (an
// unknown kind, perhaps written by a later version, or the wrong shape) keeps its good
// entries: a copy of it is put aside under a timestamped name and each bad entry is
// dropped with a warning. A file that is not a store document at all is moved aside and
// the store starts empty. An unreadable file (no permission) is left in place and the
// store refuses to write over it.
LoadResult load(const QString &path);

// Writes every entry; false (with the reason logged) when the file could not be replaced.
bool save(const QString &path, const Entries &entries);

QByteArray encode(const Entries &entries);
// Nothing when the bytes are not a store document at all.
std::optional<Decoded> decode(const QByteArray &bytes);

} // namespace PrefsFile
