#pragma once

#include "component/prefs_file.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <stdexcept>
#include <type_traits>
#include <vector>

// The client's wrapper around its persistent key-value store: one instance per
// process, opened once, with typed reads and writes. Entries have one of five kinds
// (text, boolean, integer, real, list of texts) and a read of one kind never sees an
// entry of another.
class SpUtil {
public:
    using Value = PrefsFile::Value;

    // Opens the store on the first call; overlapping first calls open it once.
    static QCoro::Task<SpUtil *> getInstance();

    // Stores a text, boolean, integer, real or list of texts; any other type stores
    // nothing and answers false. False also when the file could not be written.
    static QCoro::Task<bool> setData(const QString &key, const QVariant &value);

    // The stored value of T's kind, or `defValue` when absent, of another kind, or
    // when the store is not open yet. T: QString, bool, int, qint64, double, QStringList.
    template <class T>
    static T getData(const QString &key, const T &defValue = T());

    // The entry whatever its kind, or `defValue`.
    static QVariant getDynamic(const QString &key, const QVariant &defValue = {});

    // A stored list of JSON texts, each decoded into T, in order. Throws
    // nlohmann::json::exception when an element is not valid JSON for T.
    template <class T>
    static QCoro::Task<std::vector<T>> getList(const QString &key, std::vector<T> defValue = {});

    // The login record under "token_info", kept as JSON text.
    static QCoro::Task<bool> setMapData(const nlohmann::ordered_json &map);
    // Absent or empty text yields `defValue`; invalid JSON throws nlohmann::json::parse_error.
    static QCoro::Task<nlohmann::ordered_json> getMap(nlohmann::ordered_json defValue = nlohmann::ordered_json::object());

    static QCoro::Task<void> remove(const QString &key);
    static QCoro::Task<void> clear();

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
    static QCoro::Task<std::vector<QString>> rawList(const QString &key, bool *present);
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
QCoro::Task<std::vector<T>> SpUtil::getList(const QString &key, std::vector<T> defValue)
{
    bool present = false;
    const auto texts = co_await rawList(key, &present);
    if (!present)
        co_return defValue;
    std::vector<T> out;
    out.reserve(texts.size());
    for (const auto &text : texts)
        out.push_back(nlohmann::json::parse(text.toStdString()).template get<T>());
    co_return out;
}
