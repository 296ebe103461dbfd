#pragma once

#include <QMap>
#include <QString>

// The records carried by GlobalService's event bus.

struct LoginEvent {
    QString action = QStringLiteral("login_success");
};

struct TipsInfoEvent {
    QString tipText;
};

struct StartVpnEvent {
    QString phase; // "1" the proxy became active, "2" it became inactive
};

struct UpdateDelayEvent {
    QMap<QString, int> delays;
};

struct UpdateUserInfoEvent {};

// A message for the person: the toast overlay shows it; Loading shows the spinner
// (with an optional text), Dismiss closes the spinner. A message keeps its display time
// through a Dismiss: every backend reply sends one, and the reply of some other request
// must not take a message away before it could be read.
struct ToastRequest {
    enum class Kind { Plain, Info, Error, Loading, Dismiss };
    Kind kind = Kind::Plain;
    QString text;
};
