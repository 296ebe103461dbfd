#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

// Whether a newer client than this one is published: asked of the service now and
// then, and held for the notice the main page opens. The registry's instance.
class VersionCheck : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasNewVersion READ hasNewVersion NOTIFY hasNewVersionChanged)

public:
    explicit VersionCheck(QObject *parent = nullptr) : QObject(parent) {}

    bool hasNewVersion() const { return _hasNewVersion; }
    void setHasNewVersion(bool value);
    // Stores the installed version under "version" and sets hasNewVersion when the
    // published one is higher; an answer that is not usable changes nothing.
    QCoro::Task<void> checkVersion();

Q_SIGNALS:
    void hasNewVersionChanged();

private:
    bool _hasNewVersion = false;
};
