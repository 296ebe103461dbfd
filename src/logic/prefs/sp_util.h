#pragma once

#include "logic/prefs/prefs_file.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <type_traits>
#include <vector>

// The client's wrapper around its persistent key-value store: one instance per
// process, opened once, with typed reads and writes. Entries have one of five kinds
// (text, boolean, integer, real, list of texts) and a read of one kind never sees an
// entry of another.
class SpUtil {
public:
    using Value = PrefsFile::Value;

    // Coroutines take their arguments by value: a reference could outlive its caller's temporary.

    // Opens the store on the first call; overlapping first calls open it once.
    static QCoro::Task<SpUtil *> getInstance();

    // Stores a text, boolean, integer, real or list of texts; any other type stores
    // nothing and answers false. False also when the file could not be written. Reads
    // see the value at once; the task ends once the file holds it (written off the
    // event loop, in the order of the calls).
    static QCoro::Task<bool> setData(QString key, QVariant value);

    // The stored value of T's kind, or `defValue` when absent, of another kind, or
    // when the store is not open yet. T: QString, bool, int, qint64, double, QStringList.
    template <class T>
    static T getData(const QString &key, const T &defValue = T());

    // The entry whatever its kind, or `defValue`.
    static QVariant getDynamic(const QString &key, const QVariant &defValue = {});

    // A value decoded from stored JSON text, or the decoding error for the caller.
    template <class T>
    struct Decoded {
        T value{};
        QString error; // empty on success
        bool ok() const { return error.isEmpty(); }
    };

    // A stored list of JSON texts, each decoded into T, in order; an element that is
    // not valid JSON for T fails the whole read with its decoding error.
    template <class T>
    static QCoro::Task<Decoded<std::vector<T>>> getList(QString key, std::vector<T> defValue = {});

    // The login record under "token_info", kept as JSON text.
    static QCoro::Task<bool> setMapData(nlohmann::ordered_json map);
    // Absent or empty text yields `defValue`; invalid JSON, or JSON nested deeper than
    // maxMapDepth, fails with its decoding error.
    static constexpr int maxMapDepth = 64;
    static QCoro::Task<Decoded<nlohmann::ordered_json>> getMap(
        nlohmann::ordered_json defValue = nlohmann::ordered_json::object());

    static QCoro::Task<void> remove(QString key);
    static QCoro::Task<void> clear();

    // Blocks until every write begun so far is on disk (at the program's end).
    static void waitForWrites();

    // True once a write has failed in this run: nothing set from now on outlasts it.
    // The first failure is logged with the folder and told once to the person (a
    // toast on the app's event bus: settings cannot be saved, the log-in is not kept).
    static bool saveFailed();

    // Where the store lives: the per-user application data directory unless set.
    static QString storePath();
    static void setStorePath(const QString &path);
    // Closes the store so the next getInstance opens it afresh (tests only).
    static void resetForTesting();
    // How many times the file has been opened in this process (tests only).
    static int openCount();

private:
    static const Value *find(const QString &key);
    static QCoro::Task<void> ensureOpen();
    static QCoro::Task<std::vector<QString>> rawList(QString key, bool *present);
};

template <class T>
T SpUtil::getData(const QString &key, const T &defValue)
{
    const Value *v = find(key);
    if (!v)
        return defValue;
    if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, bool> || std::is_same_v<T, double> ||
                  std::is_same_v<T, QStringList>) {
        if (auto p = std::get_if<T>(v))
            return *p;
    } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, qint64>) {
        if (auto p = std::get_if<qint64>(v))
            return static_cast<T>(*p);
    } else if constexpr (std::is_same_v<T, QVariant>) {
        return getDynamic(key, defValue);
    } else {
        static_assert(!sizeof(T), "unsupported preference type");
    }
    return defValue;
}

template <class T>
QCoro::Task<SpUtil::Decoded<std::vector<T>>> SpUtil::getList(QString key, std::vector<T> defValue)
{
    bool present = false;
    const auto texts = co_await rawList(key, &present);
    Decoded<std::vector<T>> out;
    if (!present) {
        out.value = std::move(defValue);
        co_return out;
    }
    out.value.reserve(texts.size());
    try {
        for (const auto &text : texts)
            out.value.push_back(nlohmann::json::parse(text.toStdString()).template get<T>());
    } catch (const nlohmann::json::exception &e) {
        out.value.clear();
        out.error = QString::fromUtf8(e.what());
    }
    co_return out;
}
