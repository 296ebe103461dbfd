#include "logic/prefs/sp_util.h"

#include "json_nesting.h"
#include "logic/prefs/pref_keys.h"
#include "logic/model/event.h"
#include "logic/translation/all_translations.h"
#include "logic/base/app_events.h"
#include "logic/base/async_mutex.h"
#include "logic/base/logger.h"
#include "logic/base/service_registry.h"
#include "logic/model/toasts.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

// Named (not in the anonymous namespace): SpUtil's coroutine frames hold this state,
// and those frames have external linkage.
namespace sp_util_detail {

struct Store {
    PrefsFile::Entries entries;
    bool writable = true;
};

// The singleton's state: the open store (absent until the first getInstance ends),
// the lock that serialises opening, and the one thread that writes the file.
struct PrefsState {
    PrefsState() { writer.setMaxThreadCount(1); }
    ~PrefsState() { writer.waitForDone(); }

    std::optional<Store> store;
    std::unique_ptr<AsyncMutex> lock;
    QString path;
    int opens = 0;
    bool saveFailed = false; // a write failed in this run (said once)
    // Saving syncs the file to disk, which under load takes long enough to freeze the
    // window: writes run here instead, one at a time, in the order they were made.
    QThreadPool writer;
};

} // namespace sp_util_detail

namespace {

using sp_util_detail::PrefsState;
using sp_util_detail::Store;

PrefsState &prefsState() { return ServiceRegistry::instance<PrefsState>(); }

SpUtil *instancePointer()
{
    // Stateless front of the store: its state is PrefsState, in the registry.
    static SpUtil instance;
    return &instance;
}

// The first failed write of the run: the log names the folder, and the person is told,
// once, that settings (the log-in among them) will not be there at the next start.
void reportSaveFailed(PrefsState &s)
{
    if (s.saveFailed)
        return;
    s.saveFailed = true;
    const QString folder = QFileInfo(SpUtil::storePath()).absolutePath();
    logger.warning(QStringLiteral("preferences: cannot write in %1; settings, the session and the device "
                                  "identifier are kept in memory only and are lost when the program ends")
                       .arg(folder));
    Toasts::toastKey(Toasts::Kind::Error, QStringLiteral("设置无法保存，登录状态不会被保留"));
}

// Saves the entries as they are now; done once the file is on disk.
QCoro::Task<bool> persist(PrefsState &s)
{
    if (!s.store->writable) {
        logger.error(QStringLiteral("preferences: the store file is not writable; change kept in memory only"));
        reportSaveFailed(s);
        co_return false;
    }
    // The writer gets a copy: later changes do not reach into a write under way. The
    // future is made in its own statement (see ensureOpen).
    const std::uint64_t generation = ServiceRegistry::generation();
    QFuture<bool> writing = QtConcurrent::run(&s.writer, &PrefsFile::save, SpUtil::storePath(), s.store->entries);
    const bool saved = co_await writing;
    if (!saved && generation == ServiceRegistry::generation()) // not told in a world begun since
        reportSaveFailed(s);
    co_return saved;
}

std::optional<PrefsFile::Value> toValue(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QString: return value.toString();
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt: return value.toLongLong();
    case QMetaType::Double: return value.toDouble();
    case QMetaType::QStringList: return value.toStringList();
    default: return std::nullopt;
    }
}

} // namespace

QString SpUtil::storePath()
{
    if (prefsState().path.isEmpty()) {
        prefsState().path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                       QStringLiteral("/preferences.json");
    }
    return prefsState().path;
}

void SpUtil::setStorePath(const QString &path) { prefsState().path = path; }

void SpUtil::resetForTesting()
{
    prefsState().writer.waitForDone(); // the file as last written, not half-way
    prefsState().store.reset();
    prefsState().opens = 0;
}

int SpUtil::openCount() { return prefsState().opens; }

bool SpUtil::saveFailed() { return prefsState().saveFailed; }

QCoro::Task<SpUtil *> SpUtil::getInstance()
{
    co_await ensureOpen();
    co_return instancePointer();
}

QCoro::Task<void> SpUtil::ensureOpen()
{
    PrefsState &s = prefsState(); // this world's, even if a test ends it meanwhile
    if (s.store)
        co_return;
    const QString path = storePath();
    if (!s.lock)
        s.lock = std::make_unique<AsyncMutex>();
    co_await s.lock->lock();
    if (!s.store) {
        // Read off the event loop; the lock keeps a second opener waiting meanwhile.
        // The future is made in its own statement: g++ 12 mishandles temporaries with
        // destructors inside a co_await expression.
        QFuture<PrefsFile::LoadResult> reading = QtConcurrent::run(&PrefsFile::load, path);
        PrefsFile::LoadResult loaded = co_await reading;
        s.store = Store{std::move(loaded.entries), loaded.writable};
        ++s.opens;
    }
    s.lock->unlock();
}

const SpUtil::Value *SpUtil::find(const QString &key)
{
    if (!prefsState().store)
        return nullptr;
    const auto &entries = prefsState().store->entries;
    auto it = entries.find(key);
    return it == entries.end() ? nullptr : &it->second;
}

QVariant SpUtil::getDynamic(const QString &key, const QVariant &defValue)
{
    const Value *v = find(key);
    if (!v)
        return defValue;
    return std::visit([](const auto &x) { return QVariant::fromValue(x); }, *v);
}

QCoro::Task<bool> SpUtil::setData(QString key, QVariant value)
{
    auto converted = toValue(value);
    if (!converted) {
        logger.warning(QStringLiteral("preferences: %1 not stored, unsupported type %2")
                           .arg(key, QString::fromLatin1(value.typeName())));
        co_return false;
    }
    PrefsState &s = prefsState(); // this world's, even if a test ends it meanwhile
    co_await ensureOpen();
    if (!s.store)
        co_return false;
    s.store->entries[key] = std::move(*converted);
    // Awaited in a statement of its own (see ensureOpen).
    auto persisting = persist(s);
    const bool saved = co_await persisting;
    co_return saved;
}

QCoro::Task<std::vector<QString>> SpUtil::rawList(QString key, bool *present)
{
    co_await ensureOpen();
    const Value *v = find(key);
    const auto *list = v ? std::get_if<QStringList>(v) : nullptr;
    *present = list != nullptr;
    co_return list ? std::vector<QString>(list->cbegin(), list->cend()) : std::vector<QString>{};
}

QCoro::Task<bool> SpUtil::setMapData(nlohmann::ordered_json map)
{
    co_return co_await setData(PrefKeys::tokenInfo, QString::fromStdString(map.dump()));
}

QCoro::Task<SpUtil::Decoded<nlohmann::ordered_json>> SpUtil::getMap(nlohmann::ordered_json defValue)
{
    co_await ensureOpen();
    Decoded<nlohmann::ordered_json> out;
    const QString text = getData<QString>(PrefKeys::tokenInfo);
    if (text.isEmpty()) {
        out.value = std::move(defValue);
        co_return out;
    }
    const std::string utf8 = text.toStdString();
    // The record is copied (recursively) by its readers: deeper nesting than any record
    // has counts as not readable, or a damaged file could exhaust the stack at start.
    if (jsonNestingDepth(utf8, maxMapDepth) <= maxMapDepth)
        out.value = nlohmann::ordered_json::parse(utf8, nullptr, false);
    else
        out.value = nlohmann::ordered_json::value_t::discarded;
    if (out.value.is_discarded()) {
        out.value = nullptr;
        out.error = QStringLiteral("token_info is not valid JSON");
    }
    co_return out;
}

QCoro::Task<void> SpUtil::remove(QString key)
{
    if (!prefsState().store)
        co_return;
    if (!prefsState().store->entries.erase(key))
        co_return;
    auto persisting = persist(prefsState());
    co_await persisting;
}

QCoro::Task<void> SpUtil::clear()
{
    if (!prefsState().store)
        co_return;
    prefsState().store->entries.clear();
    auto persisting = persist(prefsState());
    co_await persisting;
}

void SpUtil::waitForWrites() { prefsState().writer.waitForDone(); }
