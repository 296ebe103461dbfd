// The preferences store's file, as the loader finds it on disk. An entry is kept
// exactly when its kind and value fit (an integer must fit in 64 bits, a list must
// hold texts only) and then holds the file's value; every kept store writes back and
// reads again unchanged. The loader keeps a good file in place, copies a file with bad
// entries aside before dropping them, and moves a file that is no store aside.
#include "fuzz_support.h"

#include "logic/prefs/prefs_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include <limits>

using nlohmann::ordered_json;

namespace {

// Works out from the raw JSON what the decoder should make of one entry, so checkDecoded has a
// second reading to compare with. An empty result means the entry must be dropped.
std::optional<PrefsFile::Value> expectedValue(const ordered_json &entry)
{
    // The two contains() tests must come before the lookups: entry is const, and operator[] on a
    // const JSON object may not be asked for a missing key.
    if (!entry.is_object() || !entry.contains("kind") || !entry.contains("value") || !entry["kind"].is_string())
        return std::nullopt;
    const std::string kind = entry["kind"].get<std::string>();
    const ordered_json &value = entry["value"];
    if (kind == "text" && value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (kind == "bool" && value.is_boolean())
        return value.get<bool>();
    if (kind == "int" && value.is_number_integer()) {
        // The parser holds non-negative integers as unsigned, so 9223372036854775807 passes here
        // and 9223372036854775808 is refused; without this test the latter would turn negative in
        // the conversion below. Integers beyond the 64-bit ranges parse as floating point and
        // already fail is_number_integer().
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return value.get<qint64>();
    }
    // is_number() also takes integers, so a "real" entry with the value 3 is expected as 3.0,
    // while an "int" entry with 3.0 fits nothing.
    if (kind == "real" && value.is_number())
        return value.get<double>();
    if (kind == "list" && value.is_array()) {
        QStringList list;
        for (const auto &item : value) {
            // One item that is not a text refuses the whole list; an empty array passes and gives
            // an empty list.
            if (!item.is_string())
                return std::nullopt;
            list << QString::fromStdString(item.get<std::string>());
        }
        return list;
    }
    return std::nullopt;
}

void checkDecoded(const QByteArray &bytes, const std::optional<PrefsFile::Decoded> &decoded)
{
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // counts as no store.
    const ordered_json root = ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    const bool isStore = root.is_object() && root.contains("entries") && root["entries"].is_object();
    fuzz::check(decoded.has_value() == isStore, "a store document is an object with an object \"entries\"");
    if (!decoded)
        return;
    // A key repeated in the file appears once here, with its last value.
    for (const auto &[key, entry] : root["entries"].items()) {
        const QString name = QString::fromStdString(key);
        const auto expected = expectedValue(entry);
        const auto kept = decoded->entries.find(name);
        if (expected) {
            fuzz::check(kept != decoded->entries.end() && kept->second == *expected && !decoded->dropped.contains(name),
                        "an entry that fits is kept with the file's value", name);
        } else {
            fuzz::check(kept == decoded->entries.end() && decoded->dropped.contains(name),
                        "an entry that does not fit is dropped and named", name);
        }
    }
    // The loop only goes from the file to the decoder's result; the sum catches the reverse, such
    // as an invented name or one dropped twice. Three entries with one bad must give 2 + 1.
    fuzz::check(decoded->entries.size() + std::size_t(decoded->dropped.size()) == root["entries"].size(),
                "every entry is either kept or dropped");

    const QByteArray written = PrefsFile::encode(decoded->entries);
    const auto again = PrefsFile::decode(written);
    // Only kept entries were written, so the second reading has nothing left to drop.
    fuzz::check(again && again->dropped.isEmpty() && again->entries == decoded->entries,
                "a store writes back and reads again unchanged", QString::fromUtf8(written));
    fuzz::check(PrefsFile::encode(again->entries) == written, "writing a store again gives the same file");
}

// A file that cannot be opened gives the same empty bytes as an empty one.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// `decoded` must come from these same bytes, as it decides which of the three outcomes the loader
// is held to.
void checkLoader(const QByteArray &bytes, const std::optional<PrefsFile::Decoded> &decoded)
{
    // In memory where the system offers it: the loader's file work is most of a run.
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                    ? QStringLiteral("/dev/shm/orvane-prefs-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/orvane-prefs-fuzz-XXXXXX"));
    const QString path = folder.filePath(QStringLiteral("preferences.json"));
    {
        // The inner scope closes the file, which flushes its buffer before the loader reads the
        // path.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            fuzz::fail("the fuzz folder is writable");
    }
    const PrefsFile::LoadResult loaded = PrefsFile::load(path);
    fuzz::check(loaded.writable, "a readable file leaves the store writable");
    if (decoded && decoded->dropped.isEmpty()) {
        fuzz::check(loaded.entries == decoded->entries && loaded.movedAsideTo.isEmpty() && contentOf(path) == bytes,
                    "a good file is read as it is and left in place");
    } else if (decoded) {
        // The original bytes must be in both places: loading drops the bad entries from the
        // result, not from the file on disk.
        fuzz::check(loaded.entries == decoded->entries && !loaded.movedAsideTo.isEmpty() &&
                        contentOf(loaded.movedAsideTo) == bytes && contentOf(path) == bytes,
                    "a file with bad entries keeps its good ones and a copy of itself aside");
    } else {
        fuzz::check(loaded.entries.empty() && !loaded.movedAsideTo.isEmpty() && contentOf(loaded.movedAsideTo) == bytes &&
                        !QFile::exists(path),
                    "a file that is no store is moved aside and the store starts empty");
    }
    // The next input starts from an empty folder.
    const QDir dir(folder.path());
    // The folder is static and outlives each run, so the preferences file and anything set aside,
    // hidden or not, is removed here.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(name));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const auto decoded = PrefsFile::decode(bytes);
    // Goes first, so the result is already proven against the raw JSON when checkLoader uses it as
    // its measure.
    checkDecoded(bytes, decoded);
    checkLoader(bytes, decoded);
    return 0;
}
