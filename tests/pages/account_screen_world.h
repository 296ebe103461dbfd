#pragma once

// What the account screens' suites share: a page world with a device session held
// against the fake backend, the real main window, a page pushed on its stack, the
// mouse and keyboard, and the messages the client asked the overlay to show.
#include "page_world.h"
#include "log_recorder.h"
#include "quick_items.h"
#include "window_driver.h"
#include "screen_fakes.h"

#include "logic/translation/all_translations.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// A page world with a user controller on top.
class AccountScreenWorld : public PageWorld {
public:
    AccountScreenWorld()
    {
        // QML's qsTr() reads the same table as the logic's translate().
        if (!translator) {
            translator = new TableTranslator(QCoreApplication::instance());
            QCoreApplication::installTranslator(translator);
        }
        Timeouts::current().logoutSettle = std::chrono::milliseconds(10);
        events.bus().subscribe<ToastRequest>(&_context, [this](const ToastRequest &r) { toasts << r; });
        user = std::make_unique<UserController>();
        ServiceRegistry::put(user.get());
        ServiceRegistry::put<BackendSession>(user.get());
    }

    ~AccountScreenWorld()
    {
        window.close();
        page.reset();
        backend.releaseHeld();
        // Let what is still on its way finish before the world ends.
        (void)QTest::qWaitFor(clientSettled, 10000);
        user.reset();
    }

    // A device login, as at a first start; the journal starts empty afterwards.
    bool startDeviceSession()
    {
        user->loadTokenInfo();
        if (!QTest::qWaitFor([this] { return user->isLogin() && user->hasUserInfo(); }, 10000))
            return false;
        deviceToken = user->authorization();
        return user->isLoginUid();
    }

    // The real main window with `url` pushed on its stack, once its entrance is over
    // (or at once, while it still runs).
    bool open(const QString &url, const char *rootName, bool atRest = true)
    {
        if (!window.open())
            return false;
        if (!QTest::qWaitFor([this] { return item("mainPage"); }))
            return false;
        page = std::make_unique<QQmlComponent>(window.view->engine(), QUrl(url));
        if (page->isError()) {
            qWarning() << page->errors();
            return false;
        }
        QMetaObject::invokeMethod(item("mainPage"), "push", Q_ARG(QVariant, QVariant::fromValue(page.get())));
        const bool shown = QTest::qWaitFor([&] {
            QQuickItem *root = item(rootName);
            if (root && !atRest)
                return true;
            return root && window.stackAtRest() &&
                   (!root->property("fade").isValid() || root->property("fade").toDouble() == 1.0) &&
                   (!root->property("rising").isValid() || root->property("rising").toDouble() == 0.0);
        }, 5000);
        QCoreApplication::processEvents();
        backend.clearJournal();
        toasts.clear();
        return shown;
    }

    QQuickItem *item(const char *name) const { return window.item(name); }

    // The person at the window (see MainWindowFixture).
    void settleFrame() { window.settle(); }
    bool click(const char *name) { return window.click(name); }
    bool reveal(QQuickItem *target) { return window.reveal(target); }
    bool type(const char *field, const QString &text) { return window.type(field, text); }
    bool paste(const char *field, const QString &text) { return window.paste(field, text); }

    QString fieldText(const char *field) const { return item(field)->property("text").toString(); }

    // The messages shown so far (not the spinner or its closing).
    QList<ToastRequest> messages()
    {
        QCoreApplication::processEvents();
        QList<ToastRequest> out;
        for (const ToastRequest &r : toasts) {
            if (r.kind != ToastRequest::Kind::Dismiss && r.kind != ToastRequest::Kind::Loading)
                out << r;
        }
        return out;
    }
    QStringList messageTexts()
    {
        QStringList texts;
        for (const ToastRequest &r : messages())
            texts << r.text;
        return texts;
    }
    // The spinner is up: the last overlay request asked for it.
    bool spinnerShown()
    {
        QCoreApplication::processEvents();
        return !toasts.isEmpty() && toasts.last().kind == ToastRequest::Kind::Loading;
    }

    // Every request the backend received, method, path, headers and body, as one text.
    QString wire() const
    {
        QString all;
        for (const RecordedRequest &r : backend.journal()) {
            all += QString::fromStdString(r.method + " " + r.path + "\n");
            for (const auto &[name, value] : r.headers)
                all += QString::fromStdString(name + ": " + value + "\n");
            all += QString::fromStdString(r.body) + QLatin1Char('\n');
        }
        return all;
    }

    std::size_t sent(const std::string &path) const { return backend.requestsTo(path).size(); }

    nlohmann::ordered_json storedSession() const
    {
        return nlohmann::ordered_json::parse(SpUtil::getData<QString>(QStringLiteral("token_info")).toStdString(),
                                             nullptr, false);
    }

    void screenshot(const QString &name) { window.screenshot(name); }

    std::unique_ptr<UserController> user;
    MainWindowFixture window;
    std::unique_ptr<QQmlComponent> page;
    QList<ToastRequest> toasts;
    QString deviceToken;
    static inline TableTranslator *translator = nullptr;

private:
    QObject _context;
};
