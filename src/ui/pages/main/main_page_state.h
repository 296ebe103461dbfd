#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class NoticeInbox;
class PageSelection;
class PeriodicChecks;
class VersionCheck;

// The main page's state: which page of the navigation is shown and the notices the
// main page opens (the new-version notice, and those waiting in the notice inbox: the
// run's periodic checks, which it starts, fill it). It starts when its view is
// complete, which happens only once the services are ready.
class MainPageState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The page the navigation selected.
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(QStringList pages READ pages CONSTANT)
    Q_PROPERTY(int transitionDuration READ transitionDuration CONSTANT)

public:
    explicit MainPageState(QObject *parent = nullptr);

    int currentIndex() const;
    // The navigation's pages in order: home first, account second.
    QStringList pages() const { return _pages; }
    // How long a pushed page takes to slide in or out, in milliseconds.
    int transitionDuration() const;

    // The new-version notice's button: the download page in the default browser.
    Q_INVOKABLE void openDownloadPage();
    // The maintenance notice's confirmation.
    Q_INVOKABLE void maintenanceConfirmed();

    void initData();
    // Page switches, the new-version notice, maintenance notices and the forced-off-line
    // notice.
    void initListener();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    // Close every page and dialog opened on top of the main page.
    void popToFirstRequested();
    void currentIndexChanged();
    void forcedOfflineNoticeRequested(const QString &text);
    void newVersionNoticeRequested();
    void maintenanceNoticeRequested(const QString &text);

private:
    // Opens the new-version notice once per run when a newer version is known.
    void noticeNewVersion();
    // Opens what waits in the notice inbox.
    void openWaitingNotices();
    // A maintenance notice for each text, serverMessageDelay later, while this page exists.
    void openMaintenanceNotices(const QStringList &texts);

    // Another page was chosen: what was pushed over the main page closes first.
    void onPageSwitched();

    PageSelection *_selection; // the registry's instances
    VersionCheck *_version;
    PeriodicChecks *_checks;
    NoticeInbox *_inbox;
    QStringList _pages;
};
