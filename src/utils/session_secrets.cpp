/*
 * Keeps session values in the platform's secret store and reports to the caller when that fails.
 * The state shared by the calls is a clean-up counter and a flag that limits the fallback warning
 * to one.
 */
#include "utils/session_secrets.h"

#include "platform/secure_storage.h"
#include "utils/logger.h"

namespace {

struct State {
    quint64 epoch = 0;
    bool warned = false;
};

State &state()
{
    static State s;
    return s;
}

// Takes the key by value because the coroutine can outlive the caller's statement; the removal's
// result is dropped.
QCoro::Task<void> removeQuietly(QString key)
{
    co_await SecureStorage::instance()->remove(key);
}

} // namespace

QCoro::Task<bool> SessionSecrets::store(QString key, QString value)
{
    const auto status = co_await SecureStorage::instance()->write(key, value);
    if (status == SecureStorage::Status::Ok)
        co_return true;
    warnFallback();
    co_return false;
}

QCoro::Task<std::optional<QString>> SessionSecrets::load(QString key)
{
    const auto result = co_await SecureStorage::instance()->read(key);
    // An empty stored value counts as none, so callers never receive an empty string.
    if (result.status == SecureStorage::Status::Ok && !result.value.isEmpty())
        co_return result.value;
    co_return std::nullopt;
}

void SessionSecrets::eraseAll()
{
    // Raised before the removals start, so a reader of epoch() need not wait for the store.
    ++state().epoch;
    removeQuietly(deviceIdKey);
    removeQuietly(tokenKey);
}

quint64 SessionSecrets::epoch() { return state().epoch; }

void SessionSecrets::warnFallback()
{
    if (state().warned)
        return;
    state().warned = true;
    logger.warning(QStringLiteral(
        "secure storage: no secret store answered; the session is kept in the owner-only preferences file"));
}

void SessionSecrets::resetForTesting() { state().warned = false; }
