#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// Client of the running core's controller API on 127.0.0.1:13564. No state: every
// call makes its own HTTP client.
class ClashApiService {
public:
    static QString controllerOrigin() { return QStringLiteral("http://127.0.0.1:13564"); }

    // Makes `name` the choice of the manual selector "select"; true only when the
    // core answered 204.
    static QCoro::Task<bool> changeSelect(QString name);
};
