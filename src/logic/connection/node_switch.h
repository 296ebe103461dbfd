#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

// A tap on a region row: switches the core's selector to the row's outbound, starting
// the core first when it is not running, and stores the choice. Every outcome ends in
// a toast, except a tap while a connect or disconnect runs (that sequence takes the
// spinner down). The switch stops where it is when its owner goes, until the choice
// is stored; once stored, it is reported even then.
class NodeSwitch : public QObject {
    Q_OBJECT
public:
    explicit NodeSwitch(QObject *parent = nullptr);

    // True once the core routes through `tag` and the choice is stored.
    QCoro::Task<bool> switchTo(QString displayName, QString tag, int delay);

Q_SIGNALS:
    // The person is not signed in: open the log-in page.
    void loginRequested();
};
