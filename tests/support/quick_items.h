#pragma once

#include <QDir>
#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

// Finding and showing the items of a loaded view in the UI suites.

// The first item named `name` in the item tree under `root` (items made by a Repeater
// or a Loader hang in the item tree, not always in the object tree); null if none.
inline QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    const auto children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// The popups named `name` under `root` that are open (popups are objects, not items).
inline QList<QObject *> openPopups(QObject *root, const QString &name)
{
    QList<QObject *> open;
    if (!root)
        return open;
    for (QObject *o : root->findChildren<QObject *>(name)) {
        if (o->property("opened").toBool())
            open << o;
    }
    return open;
}

// Where a click on `item` lands: its centre, in the window's coordinates.
inline QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Saves what `window` shows under the build's screenshots folder, for a person to look at.
inline void saveScreenshot(QQuickWindow &window, const QString &name)
{
    const QString dir = qEnvironmentVariable("ORVANE_BIN_DIR") + QStringLiteral("/../screenshots");
    QDir().mkpath(dir);
    window.grabWindow().save(dir + QLatin1Char('/') + name);
}
