#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <qcoro/qcorotask.h>

class CoreService;
class GlobalService;

// The tray's context menu as plain data, rebuilt from proxyActive, and what its items
// do. The tray (UI) draws the items and forwards clicks; tests read and press them
// without a tray.
class TrayMenu : public QObject {
    Q_OBJECT
public:
    enum class Id { State, Start, Open, Quit, Separator };
    struct Item {
        Id id;
        QString label; // translated when the menu is built
        bool enabled = true;
        bool checkable = false;
        bool checked = false;
    };

    // `showWindow` brings the window back; `endProgram` closes it and ends the run.
    TrayMenu(GlobalService *global, std::function<void()> showWindow, std::function<void()> endProgram,
             QObject *parent = nullptr);

    // State label ("Started" while the proxy is active, else "Stopped"), separator,
    // "Start" ticked while active, separator, "Open", "Quit".
    static QList<Item> build(bool active);
    const QList<Item> &items() const { return _items; }

    // A press on the item. Start acts on the core service directly (stop when ticked,
    // start otherwise) and rebuilds the menu after; Quit stops the core, clears the
    // system proxy and ends the program even when those fail.
    QCoro::Task<void> press(Id id);

Q_SIGNALS:
    // The menu was rebuilt: draw items() anew.
    void rebuilt();

private:
    void rebuild();
    CoreService *core() const;

    GlobalService *_global;
    std::function<void()> _showWindow;
    std::function<void()> _endProgram;
    QList<Item> _items;
};
