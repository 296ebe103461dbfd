#pragma once

#include "logic/connection/global.h"
#include "logic/connection/startup_state.h"
#include "logic/model/page_selection.h"
#include "logic/base/theme_manager.h"

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <QtQml/qqml.h>

class QQmlEngine;
class QJSEngine;

// The services' types as QML sees them (their properties, not their construction).
struct GlobalServiceForeign {
    Q_GADGET
    QML_FOREIGN(GlobalService)
    QML_NAMED_ELEMENT(GlobalService)
    QML_UNCREATABLE("a long-lived service")
};

struct PageSelectionForeign {
    Q_GADGET
    QML_FOREIGN(PageSelection)
    QML_NAMED_ELEMENT(PageSelection)
    QML_UNCREATABLE("a long-lived service")
};

struct ThemeManagerForeign {
    Q_GADGET
    QML_FOREIGN(ThemeManager)
    QML_NAMED_ELEMENT(ThemeManager)
    QML_UNCREATABLE("a long-lived service")
};

// What the views reach of the long-lived services (the singleton "AppServices"),
// found in the registry when QML first asks; and the window actions of the frame.
class AppServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(GlobalService *global READ global NOTIFY readyChanged)
    Q_PROPERTY(PageSelection *pages READ pages NOTIFY readyChanged)
    Q_PROPERTY(ThemeManager *theme READ theme NOTIFY readyChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

public:
    explicit AppServices(QObject *parent = nullptr);
    static AppServices *create(QQmlEngine *engine, QJSEngine *);

    GlobalService *global() const { return _global; }
    PageSelection *pages() const { return _pages; }
    ThemeManager *theme() const { return _theme; }
    // True once start-up has set up the services (at once where nobody tracks start-up).
    bool ready() const;

    // The flag picture of a country code, or "" when there is none (show the generic one).
    Q_INVOKABLE QString flagUrl(const QString &countryCode) const;
    // Hides `window`: the program lives on in the tray. Without a tray it is minimised.
    Q_INVOKABLE void hideWindow(QWindow *window);
    // Lets the window manager move `window` with the pointer that is pressed now.
    Q_INVOKABLE void startWindowDrag(QWindow *window);

Q_SIGNALS:
    void readyChanged();

private:
    void findServices();

    QPointer<StartupState> _startup;
    QPointer<GlobalService> _global;
    QPointer<PageSelection> _pages;
    QPointer<ThemeManager> _theme;
};
