#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The notices meant for the main window: a forced sign-out's message and the
// service's maintenance texts. They wait here until a main page takes them, so one
// that arrives while the window is released to the tray opens when the window is
// built again instead of being lost. The registry's instance.
class NoticeInbox : public QObject {
    Q_OBJECT
public:
    // Listens to the registered GlobalService's event bus and to the periodic checks.
    explicit NoticeInbox(QObject *parent = nullptr);

    struct Notices {
        QString forcedOffline;   // empty when there is none
        QStringList maintenance; // the latest batch
    };
    // What has arrived since the last take(); the inbox is empty after it.
    Notices take();
    bool isEmpty() const { return _held.forcedOffline.isEmpty() && _held.maintenance.isEmpty(); }

    // A newer notice of a kind replaces a held one: the service sends its maintenance
    // texts again at every check, and a sign-out is told once.
    void putForcedOffline(const QString &text);
    void putMaintenance(const QStringList &texts);

Q_SIGNALS:
    // Something is waiting to be taken.
    void arrived();

private:
    Notices _held;
};
