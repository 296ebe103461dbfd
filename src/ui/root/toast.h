#pragma once

#include <QColor>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class EventBus;
class QQmlEngine;
class QJSEngine;

// The one app-wide toast/loading overlay. Services ask for a message with a
// ToastRequest on the app's event bus; the views call it directly. The QML layer
// (ToastOverlay.qml) only draws what this holds. A toast stays for the toast duration and a
// later one replaces an earlier one; the spinner stays until dismissed or replaced.
class Toast : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Kind kind READ kind NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor NOTIFY styleChanged)
    Q_PROPERTY(QColor foregroundColor READ foregroundColor NOTIFY styleChanged)
    Q_PROPERTY(int indicatorSize READ indicatorSize NOTIFY styleChanged)
    Q_PROPERTY(int radius READ radius NOTIFY styleChanged)

public:
    enum class Kind { None, Loading, Plain, Info, Error };
    Q_ENUM(Kind)

    static Toast *instance();
    static Toast *create(QQmlEngine *, QJSEngine *);

    // Applies the overlay style; called once at start-up.
    void configure();
    // Shows the ToastRequests published on `bus` from now on.
    void follow(EventBus &bus);

    Q_INVOKABLE void showLoading(const QString &text = {});
    Q_INVOKABLE void showToast(const QString &text);
    Q_INVOKABLE void showInfo(const QString &text);
    Q_INVOKABLE void showError(const QString &text);
    Q_INVOKABLE void dismiss();

    Kind kind() const { return _kind; }
    QString text() const { return _text; }
    bool shown() const { return _kind != Kind::None; }
    QColor backgroundColor() const { return _background; }
    QColor foregroundColor() const { return _foreground; }
    int indicatorSize() const { return _indicatorSize; }
    int radius() const { return _radius; }

Q_SIGNALS:
    void changed();
    void styleChanged();

private:
    Toast();
    void show(Kind kind, const QString &text, bool timed);

    QTimer _timer;
    Kind _kind = Kind::None;
    QString _text;
    QColor _background = QColor::fromRgba(0xE6000000);
    QColor _foreground = Qt::white;
    int _indicatorSize = 45;
    int _radius = 10;
};
