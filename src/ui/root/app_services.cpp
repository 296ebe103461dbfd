/*
 * Hands the long-lived services and a few window actions to QML. The constructor looks the
 * services up at once, then again on each change of the start-up state.
 */
#include "ui/root/app_services.h"

#include "logic/connection/global.h"
#include "logic/catalogue/flag_picture.h"
#include "logic/base/service_registry.h"
#include "logic/base/theme_manager.h"
#include "logic/model/tray_presence.h"

#include <QQmlEngine>
#include <QWindow>

AppServices::AppServices(QObject *parent) : QObject(parent), _startup(ServiceRegistry::find<StartupState>())
{
    // This first lookup serves a program where nobody tracks start-up: no signal follows there,
    // and ready() is true from the beginning.
    findServices();
    if (_startup) {
        connect(_startup, &StartupState::readyChanged, this, [this] {
            // The lookup comes before the signal, since bindings re-read the services as soon as
            // readyChanged is emitted.
            findServices();
            Q_EMIT readyChanged();
        });
    }
}

void AppServices::findServices()
{
    _global = ServiceRegistry::find<GlobalService>();
    _pages = &ServiceRegistry::instance<PageSelection>();
    _theme = ServiceRegistry::find<ThemeManager>();
}

bool AppServices::ready() const { return !_startup || _startup->ready(); }

// The engine becomes the parent, so the object is destroyed with it.
AppServices *AppServices::create(QQmlEngine *engine, QJSEngine *) { return new AppServices(engine); }

QString AppServices::flagUrl(const QString &countryCode) const { return FlagPicture::url(countryCode); }

void AppServices::hideWindow(QWindow *window)
{
    if (!window)
        return;
    // Without a tray nothing would bring a hidden window back: the taskbar keeps it.
    if (const TrayPresence *tray = ServiceRegistry::find<TrayPresence>(); tray && !tray->available())
        window->showMinimized();
    else
        window->hide();
}

void AppServices::startWindowDrag(QWindow *window)
{
    if (window)
        window->startSystemMove();
}
