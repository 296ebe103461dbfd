#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

// Clears the operating system's proxy settings for the current user, so that no
// system proxy points at a core that no longer runs. Failures are logged, never
// raised: clearing is best effort on every platform.
class SystemProxy : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The platform's implementation.
    static SystemProxy *create(QObject *parent);

    virtual QCoro::Task<void> clear() = 0;
};
