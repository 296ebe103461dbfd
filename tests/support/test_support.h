#pragma once

#include "logic/prefs/sp_util.h"
#include "logic/model/event.h"
#include "logic/base/event_bus.h"
#include "logic/base/service_registry.h"
#include "logic/base/timeouts.h"

#include <QCoreApplication>
#include <QList>
#include <QTemporaryDir>

// A process that has not run yet. Every per-process setting and cache of the client
// (time limits, origins, the open preferences, the device identifier, what the secret
// store answered, the backend client, the registered services) lives in the service
// registry, which is emptied when the world begins and again when it ends. Per-user
// folders are QStandardPaths' test locations in every suite (test_mode.cpp).
class TestWorld {
public:
    TestWorld() { ServiceRegistry::clear(); }
    ~TestWorld() { ServiceRegistry::clear(); }
    TestWorld(const TestWorld &) = delete;
    TestWorld &operator=(const TestWorld &) = delete;
};

// A test world with its preferences store in a temporary folder of its own.
struct FreshStore {
    TestWorld world;
    QTemporaryDir dir;
    FreshStore() { SpUtil::setStorePath(path()); }
    QString path() const { return dir.filePath(QStringLiteral("prefs/preferences.json")); }
};

inline void useShortTimeouts()
{
    using ms = std::chrono::milliseconds;
    Timeouts &t = Timeouts::current();
    t.netListenDelay = ms(40);
    t.netLoginEventDelay = ms(40);
    t.coreInitSettle = ms(1);
    t.toastDuration = ms(60);
}

// The app's event bus for one test, registered as the services find it, with the
// messages they ask the toast overlay to show.
class AppBus {
public:
    AppBus()
    {
        ServiceRegistry::put(&_bus);
        _bus.subscribe<ToastRequest>(&_context, [this](const ToastRequest &r) { _toasts << r; });
    }
    ~AppBus()
    {
        if (ServiceRegistry::find<EventBus>() == &_bus)
            ServiceRegistry::put<EventBus>(nullptr);
    }
    EventBus &bus() { return _bus; }

    // The last toast request once the events published so far are delivered; Dismiss
    // when none came.
    ToastRequest lastToast()
    {
        QCoreApplication::processEvents();
        return _toasts.isEmpty() ? ToastRequest{ToastRequest::Kind::Dismiss, {}} : _toasts.last();
    }
    void forgetToasts() { _toasts.clear(); }
    // The texts of the messages shown so far (not the spinner or its closing).
    QStringList messages()
    {
        QCoreApplication::processEvents();
        QStringList texts;
        for (const ToastRequest &r : _toasts) {
            if (r.kind != ToastRequest::Kind::Dismiss && r.kind != ToastRequest::Kind::Loading)
                texts << r.text;
        }
        return texts;
    }
    // Whether the spinner is up: the last request about it was Loading, not Dismiss.
    bool spinnerUp()
    {
        QCoreApplication::processEvents();
        for (auto it = _toasts.crbegin(); it != _toasts.crend(); ++it) {
            if (it->kind == ToastRequest::Kind::Loading)
                return true;
            if (it->kind == ToastRequest::Kind::Dismiss)
                return false;
        }
        return false;
    }

private:
    EventBus _bus;
    QObject _context;
    QList<ToastRequest> _toasts;
};
