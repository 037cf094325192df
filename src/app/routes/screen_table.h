#pragma once

#include "common_models.h"
#include "controller_registry.h"

#include <QString>
#include <QUrl>

#include <vector>

// The one table of screens: each screen is one row (route, page, title, controller type and, for the screens
// the dashboard shows, its screen id, placement and icon). The routes, the controller registration, the
// dashboard's screen rows and the placeholder pages are all read from it.
namespace screens {

// A controller type as the registry knows it: its lazy registration and its lookup by type.
struct ControllerType {
    const QMetaObject* meta = nullptr;
    void (*registerIn)(ControllerRegistry&) = nullptr;
    Controller* (*findIn)(ControllerRegistry&) = nullptr;

    explicit operator bool() const { return meta != nullptr; }
    QByteArray name() const { return meta ? QByteArray(meta->className()) : QByteArray(); }
};

template <class C> ControllerType controllerType()
{
    static_assert(std::is_base_of_v<Controller, C>);
    return {&C::staticMetaObject, [](ControllerRegistry& registry) { registry.registerLazy<C>(); },
        [](ControllerRegistry& registry) -> Controller* { return &registry.find<C>(); }};
}

struct Screen {
    QString route; // empty for the parent entry of the side menu
    QString page; // the view type; the page is built when :/Mivora/<page>.qml exists
    QString title;
    ControllerType controller; // none for a screen whose controller is not written yet
    // Where the dashboard shows it: the screen id (key of the page controls), "Top", "Side" or "Sub" (a child
    // of the "Side" row above it), and its icon. Empty for the pages the dashboard does not show.
    QString screenId;
    QString placement;
    common_models::IconGlyph icon;

    // This row as the dashboard shows it.
    Screen shownAs(const char* id, const char* area, common_models::IconGlyph glyph) &&;
    bool onDashboard() const { return !screenId.isEmpty(); }
    // The page file exists in the resources.
    bool isBuilt() const;
    // The page file, or the placeholder's when the page is not built.
    QUrl pageUrl() const;
};

// A screen whose page finds its controller of type C.
template <class C> Screen screen(const char* route, const char* page, const char* title)
{
    return {QString::fromLatin1(route), QString::fromLatin1(page), QString::fromLatin1(title), controllerType<C>(), {},
        {}, {}};
}

// A screen without a controller type (yet).
Screen screen(const char* route, const char* page, const char* title);

// Every row, in order: the account and shell pages, the dashboard's screens in the dashboard's order (the
// parent "master" between them, without a route), then the pages pushed from the screens.
const std::vector<Screen>& table();

// The row of a route; a route the table lacks gives the splash row.
const Screen& rowOf(const QString& route);
// The row of a dashboard screen id; null for an id the table lacks.
const Screen* rowOfScreenId(const QString& id);

// The lazy builders of every row's controller, in table order; a type registered already (the permanent
// dashboard controller) is left as it is.
void registerControllers(ControllerRegistry& registry);

// The page every screen whose page is not built yet opens.
QUrl placeholderUrl();

} // namespace screens
