#include "logic/account/device_utils.h"

#include "logic/prefs/pref_keys.h"
#include "logic/prefs/sp_util.h"
#include "logic/base/redact.h"
#include "logic/base/service_registry.h"
#include "logic/account/session_secrets.h"

#include <QFuture>
#include <QPromise>
#include <QUuid>

#include <optional>
#include <qcoro/qcorofuture.h>

namespace {

const QString &kPreferenceKey = PrefKeys::deviceId;

struct DeviceState {
    QString id;
    bool loaded = false;               // the stores have been looked at
    quint64 epoch = 0;                 // SessionSecrets::epoch() when `id` was last valid
    std::optional<QFuture<QString>> flight; // the look-up or generation under way
};

DeviceState &device() { return ServiceRegistry::instance<DeviceState>(); }

// After a log-out clean-up the identifier in memory is void and nothing stored is
// left to read back: the next call generates a new one.
void followCleanUp()
{
    DeviceState &s = device();
    if (s.epoch == SessionSecrets::epoch())
        return;
    s.epoch = SessionSecrets::epoch();
    s.id.clear();
    s.loaded = true;
}

// The secret store took the identifier after all: the preference no longer needs it.
void dropPreferenceCopy(QString id)
{
    if (SpUtil::getData<QString>(kPreferenceKey) == id)
        SpUtil::remove(kPreferenceKey); // started, not awaited
}

void hold(const QString &id)
{
    Redact::addSecret(id);
    device().id = id;
}

// The stored identifier, from the secret store or its fallback copy. While the store
// has not answered, the identifier stays unknown (not loaded) unless the fallback copy
// holds one: nothing is generated over an identifier that may still be there.
QCoro::Task<void> load()
{
    DeviceState &s = device();
    if (s.loaded)
        co_return;
    const quint64 epoch = s.epoch;
    const auto generation = ServiceRegistry::generation();
    const SessionSecrets::Loaded stored = co_await SessionSecrets::load(SessionSecrets::deviceIdKey);
    if (generation != ServiceRegistry::generation())
        co_return; // a test ended this process's world meanwhile
    if (epoch != SessionSecrets::epoch())
        co_return; // cleaned meanwhile; followCleanUp() settles it
    const QString copy = SpUtil::getData<QString>(kPreferenceKey);
    switch (stored.answer) {
    case SessionSecrets::Answer::Found:
        hold(stored.value);
        break;
    case SessionSecrets::Answer::Absent:
        if (!copy.isEmpty()) {
            hold(copy);
            // A copy left from a run without a secret store moves there now that it answers.
            if (co_await SessionSecrets::store(SessionSecrets::deviceIdKey, copy, dropPreferenceCopy) &&
                generation == ServiceRegistry::generation())
                SpUtil::remove(kPreferenceKey);
        }
        break;
    case SessionSecrets::Answer::NoStore:
        if (!copy.isEmpty())
            hold(copy);
        break;
    case SessionSecrets::Answer::Unknown:
        if (copy.isEmpty())
            co_return; // still unknown: asked again on the next call
        hold(copy);
        break;
    }
    s.loaded = true;
}

QCoro::Task<QString> generate()
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    hold(id);
    const auto generation = ServiceRegistry::generation();
    if (!co_await SessionSecrets::store(SessionSecrets::deviceIdKey, id, dropPreferenceCopy) &&
        generation == ServiceRegistry::generation()) {
        auto storingDeviceId = SpUtil::setData(kPreferenceKey, id);
        co_await storingDeviceId;
    }
    co_return id;
}

// One look-up (and, with `generateMissing`, generation) at a time: a caller that
// arrives while one is under way waits for it and takes its result.
QCoro::Task<QString> lookUpDeviceId(bool generateMissing)
{
    DeviceState &s = device();
    while (s.flight) {
        QFuture<QString> other = *s.flight;
        co_await other;
        followCleanUp();
        if (!s.id.isEmpty() || !generateMissing)
            co_return QString(s.id);
    }
    QPromise<QString> promise;
    promise.start();
    s.flight = promise.future();
    const auto generation = ServiceRegistry::generation();
    followCleanUp();
    if (s.id.isEmpty())
        co_await load();
    QString id;
    if (generation == ServiceRegistry::generation()) { // else a test ended this world meanwhile
        followCleanUp();
        id = s.id;
        if (id.isEmpty() && generateMissing && s.loaded)
            id = co_await generate();
    }
    s.flight.reset();
    promise.addResult(id);
    promise.finish();
    co_return id;
}

} // namespace

QCoro::Task<QString> DeviceUtil::getDeviceId()
{
    followCleanUp();
    if (!device().id.isEmpty())
        co_return QString(device().id); // a copy: QCoro moves from a co_returned lvalue
    co_return co_await lookUpDeviceId(true);
}

QString DeviceUtil::getDeviceIdFromCache()
{
    followCleanUp();
    if (!device().id.isEmpty())
        return device().id;
    if (const QString copy = SpUtil::getData<QString>(kPreferenceKey); !copy.isEmpty()) {
        hold(copy);
        return copy;
    }
    getDeviceId(); // generated in the background; the next request carries it
    return {};
}

QCoro::Task<bool> DeviceUtil::restore()
{
    followCleanUp();
    if (!isKnown())
        co_await lookUpDeviceId(false);
    co_return isKnown();
}

bool DeviceUtil::isKnown()
{
    followCleanUp();
    return !device().id.isEmpty() || device().loaded;
}

void DeviceUtil::resetForTesting()
{
    DeviceState &s = device();
    s.id.clear();
    s.loaded = false;
    s.epoch = SessionSecrets::epoch();
}
