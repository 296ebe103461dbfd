#pragma once

#include <QObject>

// Makes sure one copy of the client runs per user. The first copy holds the guard for
// its whole run and hears when a later copy starts, so it can come to the front.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The platform's implementation; `name` identifies the application.
    static SingleInstance *create(const QString &name, QObject *parent);

    // True when this process is the first copy. A later copy also asks the first to
    // show itself before answering false.
    virtual bool isFirstInstance() = 0;

Q_SIGNALS:
    void activationRequested();
};
