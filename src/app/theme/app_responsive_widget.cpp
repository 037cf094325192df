/*
 * Keeps the one shared window width and tells QML bindings when it changes.
 */
#include "app_responsive_widget.h"

AppResponsiveWidget& AppResponsiveWidget::instance()
{
    static AppResponsiveWidget* widget = new AppResponsiveWidget;
    return *widget;
}

AppResponsiveWidget* AppResponsiveWidget::create(QQmlEngine*, QJSEngine*)
{
    AppResponsiveWidget* widget = &instance();
    QQmlEngine::setObjectOwnership(widget, QQmlEngine::CppOwnership);
    return widget;
}

void AppResponsiveWidget::setWindowWidth(double width)
{
    // The comparison is relative, so rounding noise in the width doesn't re-evaluate every
    // binding.
    if (qFuzzyCompare(windowWidth_, width))
        return;
    windowWidth_ = width;
    emit windowWidthChanged();
}
