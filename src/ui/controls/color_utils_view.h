#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
class ThemeManager;

// The palette as QML reads it (the singleton "ColorUtils"): one colour per role,
// chosen by ColorUtils at this moment, and a notice whenever the theme changes so that
// every binding re-reads its colour.
class ColorUtilsView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ColorUtils)
    QML_SINGLETON
    Q_PROPERTY(QColor fontColor READ fontColor NOTIFY changed)
    Q_PROPERTY(QColor secondaryFontColor READ secondaryFontColor NOTIFY changed)
    Q_PROPERTY(QColor surfaceColor READ surfaceColor NOTIFY changed)
    Q_PROPERTY(QColor priColor READ priColor NOTIFY changed)
    Q_PROPERTY(QColor bgColor READ bgColor NOTIFY changed)
    Q_PROPERTY(QColor warningColor READ warningColor NOTIFY changed)
    Q_PROPERTY(QColor shadowColor READ shadowColor NOTIFY changed)
    Q_PROPERTY(QColor dividerColor READ dividerColor NOTIFY changed)
    Q_PROPERTY(QColor borderColor READ borderColor NOTIFY changed)
    Q_PROPERTY(bool isDarkMode READ isDarkMode NOTIFY changed)

public:
    explicit ColorUtilsView(QObject *parent = nullptr);
    static ColorUtilsView *create(QQmlEngine *, QJSEngine *);

    QColor fontColor() const;
    QColor secondaryFontColor() const;
    QColor surfaceColor() const;
    QColor priColor() const;
    QColor bgColor() const;
    QColor warningColor() const;
    QColor shadowColor() const;
    QColor dividerColor() const;
    QColor borderColor() const;
    bool isDarkMode() const;

Q_SIGNALS:
    void changed();

private:
    // Re-reads on every change of `theme` (the registered one when QML first asks;
    // start-up registers it before the view loads).
    void follow(ThemeManager *theme);

    QPointer<ThemeManager> _theme;
};
