#pragma once

#include <QObject>

// Whether start-up has set up the services. The window's frame shows before that; the
// pages, which use the services, only after.
class StartupState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

public:
    using QObject::QObject;

    bool ready() const { return _ready; }
    void setReady();

Q_SIGNALS:
    void readyChanged();

private:
    bool _ready = false;
};
