#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlComponent;

// The page stack as the pages see it (the singleton "Navigation"): a back arrow closes
// the current route, a page opens another over itself. The main page's view carries
// the requests out on its stack.
class Navigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE void pop() { Q_EMIT popRequested(); }
    Q_INVOKABLE void push(QQmlComponent *page) { Q_EMIT pushRequested(page); }

Q_SIGNALS:
    void popRequested();
    void pushRequested(QQmlComponent *page);
};
