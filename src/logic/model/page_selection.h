#pragma once

#include <QObject>

// Which page of the side navigation is shown: the one owner of that choice, the
// registry's instance. The navigation marks it, the main page shows it.
class PageSelection : public QObject {
    Q_OBJECT
    Q_PROPERTY(int selected READ selected NOTIFY selectedChanged)

public:
    enum Page { home = 0, account = 1 };
    Q_ENUM(Page)

    explicit PageSelection(QObject *parent = nullptr) : QObject(parent) {}

    int selected() const { return _selected; }
    // A navigation press: listeners hear it even when the page was already shown.
    Q_INVOKABLE void select(int page) { setSelected(page, true); }
    void setSelected(int page, bool force = false);

Q_SIGNALS:
    // After every press and every change.
    void selectedChanged();
    // Only when another page is chosen (before selectedChanged).
    void switched();

private:
    int _selected = home;
};
