/*
 * Hands the current palette to QML: the getters ask ColorUtils on every read and keep no copy, so
 * a binding is right again once `changed` makes it re-read. Construction starts following the
 * theme manager, whose own signal is passed on as `changed`.
 */
#include "ui/controls/color_utils_view.h"

#include "logic/base/color_utils.h"
#include "logic/base/theme_manager.h"

#include <QQmlEngine>

ColorUtilsView::ColorUtilsView(QObject *parent) : QObject(parent)
{
    follow(ThemeManager::to());
}

ColorUtilsView *ColorUtilsView::create(QQmlEngine *engine, QJSEngine *)
{
    return new ColorUtilsView(engine);
}

void ColorUtilsView::follow(ThemeManager *theme)
{
    // Following the same theme again would connect twice and emit `changed` twice per switch.
    if (!theme || theme == _theme)
        return;
    // `_theme` turns null by itself if the old theme was destroyed, which leaves nothing to
    // disconnect.
    if (_theme)
        disconnect(_theme, nullptr, this, nullptr);
    _theme = theme;
    connect(theme, &ThemeManager::themeChanged, this, &ColorUtilsView::changed);
    // A new theme can differ at once, before its first signal.
    Q_EMIT changed();
}

// `fromRgba` keeps the alpha, which the QColor constructor taking a QRgb ignores.
QColor ColorUtilsView::fontColor() const { return QColor::fromRgba(ColorUtils::fontColor()); }
QColor ColorUtilsView::secondaryFontColor() const { return QColor::fromRgba(ColorUtils::secondaryFontColor()); }
QColor ColorUtilsView::surfaceColor() const { return QColor::fromRgba(ColorUtils::surfaceColor()); }
QColor ColorUtilsView::priColor() const { return QColor::fromRgba(ColorUtils::priColor()); }
QColor ColorUtilsView::bgColor() const { return QColor::fromRgba(ColorUtils::bgColor()); }
QColor ColorUtilsView::warningColor() const { return QColor::fromRgba(ColorUtils::warningColor()); }
QColor ColorUtilsView::shadowColor() const { return QColor::fromRgba(ColorUtils::shadowColor()); }
QColor ColorUtilsView::dividerColor() const { return QColor::fromRgba(ColorUtils::dividerColor()); }
QColor ColorUtilsView::borderColor() const { return QColor::fromRgba(ColorUtils::borderColor()); }
bool ColorUtilsView::isDarkMode() const { return ColorUtils::_isDarkMode(); }
