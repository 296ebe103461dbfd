#pragma once

#include "logic/base/event_bus.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

class GlobalService;
class UserController;

// The account page's state: the customer-service link that the remote configuration
// may switch on, the account deletion button, and what the page's taps run. Made
// with the page, gone with it; the log-out it starts runs to its end regardless.
class MinePageState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool hideClientLinks READ hideClientLinks NOTIFY hideClientLinksChanged)
    Q_PROPERTY(bool showDeletion READ showDeletion NOTIFY showDeletionChanged)

public:
    explicit MinePageState(QObject *parent = nullptr);
    ~MinePageState() override;

    // True until the remote configuration announces a client newer than this one;
    // never true again while the page lives.
    bool hideClientLinks() const { return _hideClientLinks; }
    // A signed-in named account (not a device session), as of the page's last rebuild
    // (start, log-in events, theme changes): the button may outlive the session, and
    // its tap checks again.
    bool showDeletion() const { return _showDeletion; }

    // Refreshes the user record behind the loading overlay.
    QCoro::Task<void> loadData();
    // The links-mode check against the remote configuration.
    QCoro::Task<void> loadConfig();

    // "联系客服": the service's web site in the browser.
    Q_INVOKABLE void openCustomerService();
    // "五星好评": the store's write-review page.
    Q_INVOKABLE void rate();
    // The deletion button: "未登录账号" when the session has ended meanwhile, else
    // the confirmation is asked for.
    Q_INVOKABLE void deletionTapped();
    // The deletion confirmed.
    Q_INVOKABLE void confirmDeletion();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void hideClientLinksChanged();
    void showDeletionChanged();
    void deletionConfirmationRequested();

private:
    void rebuild();
    void showClientLinks();

    QPointer<GlobalService> _global;
    QPointer<UserController> _user;
    EventBus::SubscriptionId _loginEvents = 0;
    bool _hideClientLinks = true;
    bool _showDeletion = false;
    bool _loading = false; // loadData holds the overlay
};
