/*
 * Reads and writes secrets in the platform's secret store under a time limit, with the bookkeeping
 * in one SecretsState that all the calls share. load() files a shared future in the table of
 * reads, waits for it a limited time and takes the entry out once the result is there. A read that
 * ends in Ok or NotFound opens the gate that store() checks before it writes. eraseAll() raises
 * the epoch, and work suspended across that compares epochs on waking and drops what it got.
 */
#include "logic/account/session_secrets.h"

#include "logic/platform/platform_facility.h"
#include "logic/prefs/sp_util.h"
#include "logic/platform/secure_storage.h"
#include "logic/base/logger.h"
#include "logic/base/service_registry.h"
#include "logic/base/shared_task.h"
#include "logic/base/timeouts.h"

#include <QDeadlineTimer>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>

#include <map>
#include <optional>
#include <qcoro/qcorosignal.h>

// Named (not in the anonymous namespace): the coroutine frames of SessionSecrets hold
// its iterators, and those frames have external linkage.
namespace session_secrets_detail {

struct SecretsState {
    quint64 epoch = 0;
    bool warned = false;
    bool storeAnswered = false; // a read was answered by the store in this process
    // Tells a read from a later one under the same key, which the key alone cannot do.
    quint64 lastReadId = 0;
    struct Read {
        quint64 id;
        QFuture<SecureStorage::ReadResult> result;
    };
    std::map<QString, Read> reads;            // under way, by key
    std::map<QString, QDeadlineTimer> quiet;  // refused: not asked again before the deadline
};

} // namespace session_secrets_detail

namespace {

using session_secrets_detail::SecretsState;

SecretsState &secrets() { return ServiceRegistry::instance<SecretsState>(); }

// Takes the key by value, so the coroutine still owns it after eraseAll() has returned; the
// outcome of the removal is dropped.
QCoro::Task<void> removeQuietly(QString key)
{
    co_await platformFacility<SecureStorage>()->remove(key);
}

// A write that outlived its time limit, followed to its end: once the store holds the
// value, the copy kept in the owner-only file meanwhile is one too many.
QCoro::Task<void> followLateWrite(QFuture<SecureStorage::Status> writing, QString value,
                                  SessionSecrets::DropFileCopy dropFileCopy)
{
    // Both marks are taken before the wait. The epoch alone would not do: a newly made
    // SecretsState counts from 0 again and could match by chance.
    const auto generation = ServiceRegistry::generation();
    const quint64 epoch = SessionSecrets::epoch();
    const SecureStorage::Status status = co_await SharedTask::result(writing);
    if (generation != ServiceRegistry::generation() || epoch != SessionSecrets::epoch())
        co_return; // cleaned up meanwhile: neither the store nor the file keeps it
    // The write failed in the end, so the file's copy is the only one and stays.
    if (status != SecureStorage::Status::Ok)
        co_return;
    logger.info(QStringLiteral("secure storage: a late write landed; the copy in the preferences file is removed"));
    dropFileCopy(value);
}

} // namespace

QCoro::Task<bool> SessionSecrets::store(QString key, QString value, DropFileCopy dropFileCopy)
{
    if (!secrets().storeAnswered) {
        // Until the store has answered a read, what it holds is not known: writing
        // could replace a secret that is still there.
        warnFallback();
        co_return false;
    }
    // Shared, so that the time limit ends only the waiting: followLateWrite() can go on with the
    // same write.
    const QFuture<SecureStorage::Status> writing = SharedTask::start(platformFacility<SecureStorage>()->write(key, value));
    if (!co_await SharedTask::finishedWithin(writing, Timeouts::current().secretStoreAnswer)) {
        logger.warning(QStringLiteral("secure storage: a write got no answer in time"));
        warnFallback();
        if (dropFileCopy)
            followLateWrite(writing, value, dropFileCopy); // started, not awaited
        co_return false;
    }
    if (writing.result() == SecureStorage::Status::Ok)
        co_return true;
    warnFallback();
    co_return false;
}

QCoro::Task<SessionSecrets::Loaded> SessionSecrets::load(QString key)
{
    SecretsState &s = secrets();
    const quint64 epoch = s.epoch;
    auto reading = s.reads.find(key);
    if (reading == s.reads.end()) {
        // Looked at only when no read is under way: joining one does not ask the store again, so
        // the quiet period need not hold it back.
        if (auto q = s.quiet.find(key); q != s.quiet.end() && !q->second.hasExpired())
            co_return Loaded{Answer::Unknown, {}};
        reading = s.reads.emplace(key, SecretsState::Read{++s.lastReadId, SharedTask::start(platformFacility<SecureStorage>()->read(key))})
                      .first;
    }
    // A copy, since another waiter or eraseAll() may remove the entry during the wait; the copied
    // future still leads to the same result.
    const SecretsState::Read read = reading->second;
    const bool answered = co_await SharedTask::finishedWithin(read.result, Timeouts::current().secretStoreAnswer);
    // Checked before the result is used, or a value read before the clean-up would bring the
    // erased secret back.
    if (epoch != s.epoch)
        co_return Loaded{Answer::Absent, {}}; // cleaned up meanwhile: nothing stored is left
    // The entry stays in the table, so a later load() picks up the answer even if it came while
    // nobody was waiting.
    if (!answered) {
        logger.warning(QStringLiteral("secure storage: no answer in time; still waiting for it"));
        co_return Loaded{Answer::Unknown, {}};
    }
    // Two loads may share read 1. The first to wake removes it, and a new load() may file read 2
    // before the second wakes; that one finds id 2, not 1, and leaves the entry alone.
    if (auto again = s.reads.find(key); again != s.reads.end() && again->second.id == read.id)
        s.reads.erase(again);

    const SecureStorage::ReadResult result = read.result.result();
    switch (result.status) {
    // NotFound is as good an answer as Ok: either way the content under the key is known. An empty
    // value counts as Absent.
    case SecureStorage::Status::Ok:
    case SecureStorage::Status::NotFound:
        s.storeAnswered = true;
        s.quiet.erase(key);
        if (result.status == SecureStorage::Status::Ok && !result.value.isEmpty())
            co_return Loaded{Answer::Found, result.value};
        co_return Loaded{Answer::Absent, {}};
    // Sets no quiet period and leaves the gate as it was, so the next load() asks again at once.
    case SecureStorage::Status::Unavailable:
        co_return Loaded{Answer::NoStore, {}};
    case SecureStorage::Status::NoAnswer:
        break;
    }
    logger.warning(QStringLiteral("secure storage: the store refused or failed a read; asking again later"));
    s.quiet[key] = QDeadlineTimer(Timeouts::current().secretStoreRetry);
    co_return Loaded{Answer::Unknown, {}};
}

bool SessionSecrets::readUnderWay()
{
    for (const auto &[key, read] : secrets().reads) {
        // An entry alone proves nothing: a finished read stays in the table until a load()
        // collects it.
        if (!read.result.isFinished())
            return true;
    }
    return false;
}

QCoro::Task<void> SessionSecrets::readsAnswered()
{
    for (;;) {
        // The future is copied out because the table may change during the wait. The scan then
        // starts over, so reads begun meanwhile are waited for too.
        std::optional<QFuture<SecureStorage::ReadResult>> open;
        for (const auto &[key, read] : secrets().reads) {
            if (!read.result.isFinished()) {
                open = read.result;
                break;
            }
        }
        if (!open)
            co_return;
        QFutureWatcher<SecureStorage::ReadResult> watcher;
        watcher.setFuture(*open);
        co_await qCoro(&watcher, &QFutureWatcherBase::finished);
    }
}

void SessionSecrets::eraseAll()
{
    SecretsState &s = secrets();
    ++s.epoch;
    // A later load() must start a new read, not join one that may carry the erased value.
    // storeAnswered stays set, so store() can still write.
    s.reads.clear();
    s.quiet.clear();
    removeQuietly(deviceIdKey);
    removeQuietly(tokenKey);
}

quint64 SessionSecrets::epoch() { return secrets().epoch; }

void SessionSecrets::warnFallback()
{
    if (secrets().warned)
        return;
    secrets().warned = true;
    if (SpUtil::saveFailed()) {
        logger.warning(QStringLiteral("secure storage: no secret store answered, and the preferences file cannot be "
                                      "written either: the session will not outlast this run"));
        return;
    }
    logger.warning(QStringLiteral(
        "secure storage: no secret store answered; the session goes to the owner-only preferences file"));
}

void SessionSecrets::resetForTesting()
{
    // The epoch and lastReadId keep counting, so a waiter left from before cannot mistake a new
    // read for its own.
    SecretsState &s = secrets();
    s.warned = false;
    s.storeAnswered = false;
    s.reads.clear();
    s.quiet.clear();
}
