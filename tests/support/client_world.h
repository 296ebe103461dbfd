#pragma once

#include "logic/backend/http_utils.h"
#include "backend_peer.h"
#include "logic/prefs/sp_util.h"
#include "log_recorder.h"
#include "logic/model/event.h"
#include "logic/platform/secure_storage.h"
#include "logic/connection/global.h"
#include "logic/account/user_controller.h"
#include "test_support.h"
#include "logic/account/device_utils.h"
#include "logic/base/service_registry.h"
#include "logic/account/session_secrets.h"
#include "logic/base/timeouts.h"

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QTest>

#include <QPromise>

#include <map>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

// Runs a task to its end on a nested event loop.
template <class T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

inline QString md5Hex(const QString &password)
{
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
}

// An in-memory secret store that answers one event-loop turn later, like a real one,
// or answers "unavailable" like a session without a secret store. It can also be slow
// (a locked keyring waiting for its password) or refuse a number of reads. One
// instance for the whole process, so a task still waiting on it after a test never
// outlives it.
class FakeSecureStorage : public SecureStorage {
public:
    static FakeSecureStorage &instance()
    {
        static FakeSecureStorage *storage = new FakeSecureStorage();
        return *storage;
    }

    bool available = false;
    std::map<QString, QString> entries;
    int pending = 0;
    int writes = 0;
    std::chrono::milliseconds answerDelay{0};
    int refuseReads = 0; // the next this many reads answer NoAnswer

    // Writes from now on wait until releaseWrites(), then land (a keyring that takes
    // longer than the client waits).
    void holdWrites()
    {
        _writeGate.emplace();
        _writeGate->start();
    }
    void releaseWrites()
    {
        if (!_writeGate)
            return;
        _writeGate->finish();
        _writeGate.reset();
    }
    // Holds every answer until release(): a keyring prompt nobody has answered yet.
    void hold()
    {
        if (!_gate) {
            _gate.emplace();
            _gate->start();
        }
    }
    void release()
    {
        if (_gate) {
            _gate->finish();
            _gate.reset();
        }
    }

    void reset(bool isAvailable)
    {
        releaseWrites();
        release();
        available = isAvailable;
        entries.clear();
        writes = 0;
        answerDelay = std::chrono::milliseconds(0);
        refuseReads = 0;
    }

    QCoro::Task<Status> write(QString key, QString value) override
    {
        co_await turn();
        if (_writeGate) {
            ++pending;
            QFuture<void> opened = _writeGate->future();
            co_await opened;
            --pending;
        }
        if (!available)
            co_return Status::Unavailable;
        ++writes;
        entries[key] = value;
        co_return Status::Ok;
    }

    QCoro::Task<ReadResult> read(QString key) override
    {
        co_await turn();
        if (!available)
            co_return ReadResult{Status::Unavailable, {}};
        if (refuseReads > 0) {
            --refuseReads;
            co_return ReadResult{Status::NoAnswer, {}};
        }
        auto it = entries.find(key);
        if (it == entries.end())
            co_return ReadResult{Status::NotFound, {}};
        co_return ReadResult{Status::Ok, it->second};
    }

    QCoro::Task<Status> remove(QString key) override
    {
        co_await turn();
        if (!available)
            co_return Status::Unavailable;
        entries.erase(key);
        co_return Status::Ok;
    }

private:
    QCoro::Task<void> turn()
    {
        ++pending;
        if (_gate) {
            QFuture<void> opened = _gate->future();
            co_await opened;
        }
        co_await QCoro::sleepFor(answerDelay);
        --pending;
    }

    std::optional<QPromise<void>> _gate;
    std::optional<QPromise<void>> _writeGate;
};

// Whether no request and no secret-store call is on its way.
inline bool clientSettled()
{
    return HttpUtils::getInstance()->pendingRequests() == 0 && FakeSecureStorage::instance().pending == 0;
}

// Waits until no request and no secret-store call is on its way.
#define SETTLE() QTRY_VERIFY_WITH_TIMEOUT(clientSettled(), 10000)


// A fresh client for one test: a new test world with an empty preferences store, the
// fake secret store (working or absent), the backend client pointed at `apiBase`, the
// app's event bus with a GlobalService on it, no account controller yet.
class ClientWorld {
public:
    ClientWorld(const QString &apiBase, bool secretStore)
    {
        Timeouts::current().logoutSettle = std::chrono::milliseconds(10);
        await(SpUtil::getInstance());
        FakeSecureStorage::instance().reset(secretStore);
        ServiceRegistry::put<SecureStorage>(&FakeSecureStorage::instance());
        HttpUtils::getInstance()->setBaseUrl(apiBase);
        global = new GlobalService();
        ServiceRegistry::put(global);
    }

    ~ClientWorld()
    {
        delete controller; // its tasks still waiting stop at their next step
        // Let what is still on its way finish before the world ends.
        SETTLE();
        delete global;
    }

    UserController *makeController()
    {
        delete controller;
        controller = new UserController();
        ServiceRegistry::put(controller);
        ServiceRegistry::put<BackendSession>(controller);
        return controller;
    }

    QString storedText(const QString &key) const { return SpUtil::getData<QString>(key); }

    // The last message the client asked the toast overlay to show (Dismiss when none).
    ToastRequest lastToast() { return _events.lastToast(); }
    void forgetToasts() { _events.forgetToasts(); }
    // The texts of the messages shown so far (not the spinner).
    QStringList messages() { return _events.messages(); }
    bool spinnerUp() { return _events.spinnerUp(); }

    GlobalService *global = nullptr;
    UserController *controller = nullptr;

private:
    FreshStore _store; // first: the world begins before anything else and ends last
    AppBus _events;
};
