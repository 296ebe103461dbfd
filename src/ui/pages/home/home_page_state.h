#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <qcoro/qcorotask.h>

class ConnectionControl;
class GlobalService;
class TrafficSubscription;

// The home screen's state: the rates of the traffic stream, the web-site link the
// remote configuration may ask for, the node card's content and the connect button's
// logic. Made with the page and gone with it.
class HomePageState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool hideDownloadLink READ hideDownloadLink NOTIFY hideDownloadLinkChanged)
    Q_PROPERTY(QString uploadText READ uploadText NOTIFY ratesChanged)
    Q_PROPERTY(QString downloadText READ downloadText NOTIFY ratesChanged)
    Q_PROPERTY(QString nodeTitle READ nodeTitle NOTIFY nodeCardChanged)
    Q_PROPERTY(QString nodeFlagUrl READ nodeFlagUrl NOTIFY nodeCardChanged)
    Q_PROPERTY(QString connectionStatus READ connectionStatus NOTIFY connectionStatusChanged)
    Q_PROPERTY(QString connectionNameKey READ connectionNameKey NOTIFY connectionStatusChanged)

public:
    explicit HomePageState(QObject *parent = nullptr);
    ~HomePageState() override;

    bool hideDownloadLink() const { return _hideDownloadLink; }
    QString uploadText() const { return _upload; }
    QString downloadText() const { return _download; }
    // The translated line under "切换节点".
    QString nodeTitle() const { return _nodeTitle; }
    // The card's flag, or "" for the generic picture (the automatic choice, or a
    // country without a flag picture).
    QString nodeFlagUrl() const { return _nodeFlagUrl; }
    QString connectionStatus() const;
    // The translation key of the connect button's name for screen readers, by status:
    // the label it shows when stopped, the wait message of a press while it starts or
    // stops, and what a press does when it is connected.
    QString connectionNameKey() const;

    // The connect button's press.
    Q_INVOKABLE void press();
    // Reads the stored choice again (after the node screen closes).
    Q_INVOKABLE void refreshNodeCard();
    // The web-site link's tap.
    Q_INVOKABLE void openWebSite();

    QCoro::Task<void> loadConfig();
    void subEvent();
    QCoro::Task<void> listenTraffic();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void hideDownloadLinkChanged();
    void ratesChanged();
    void nodeCardChanged();
    void connectionStatusChanged();
    // A press needs a signed-in user: open the log-in page.
    void loginRequested();

private:
    QPointer<GlobalService> _global;
    ConnectionControl *_control;
    std::unique_ptr<TrafficSubscription> _traffic;
    quint64 _trafficRequest = 0; // the latest listenTraffic; an older one's stream is dropped
    bool _hideDownloadLink = true;
    QString _upload = QStringLiteral("0.00 kb/s");
    QString _download = QStringLiteral("0.00 kb/s");
    QString _nodeTitle;
    QString _nodeFlagUrl;
};
