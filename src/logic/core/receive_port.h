#pragma once

#include "logic/core/core_messaging_api.h"

#include <QObject>
#include <QString>

// A numbered mailbox the native core can post texts to from any thread. Each text
// is copied at once and delivered as message() on the thread that owns the port
// (the event loop), in the order posted. Several listeners may connect to message().
class ReceivePort : public QObject {
    Q_OBJECT
public:
    explicit ReceivePort(const QString &name, QObject *parent = nullptr);
    ~ReceivePort() override;

    QString name() const { return _name; }
    // The identifier the core posts to; never reused within a process.
    qint64 nativePort() const { return _id; }

    // The interface handed to the core's setupOnce; valid for the whole process.
    static const OrvaneMessagingApi *messagingApi();

Q_SIGNALS:
    void message(const QString &text);

private:
    static int32_t post(int64_t port, const char *utf8Text);

    QString _name;
    qint64 _id;
};
