#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

// The account session: stored login, device login, periodic refresh, log-out.
class UserController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QCoro::Task<void> init();
};
