#pragma once

#include "logic/backend/http_utils.h"
#include "backend_peer.h"
#include "logic/prefs/sp_util.h"
#include "log_recorder.h"
#include "logic/model/event.h"
#include "fake_secure_storage.h"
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
