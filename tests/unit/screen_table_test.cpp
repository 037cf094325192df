#include "screen_table.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Rules an edit of the table must keep: one row per route, page, title, controller type and screen id (the
// routes, the placeholder titles, the registration and the page controls are keyed by them), and a dashboard
// tree whose children follow a side entry.
TEST(ScreenTable, RowsAreUniqueAndTheDashboardTreeIsWellFormed)
{
    QSet<QString> routes, pages, titles, ids;
    QSet<QByteArray> controllers;
    bool sideSeen = false;
    for (const screens::Screen& row : screens::table()) {
        SCOPED_TRACE(row.title.toStdString());
        EXPECT_FALSE(titles.contains(row.title));
        titles.insert(row.title);
        if (!row.route.isEmpty()) {
            EXPECT_TRUE(row.route.startsWith(u'/'));
            EXPECT_FALSE(routes.contains(row.route));
            routes.insert(row.route);
            EXPECT_TRUE(row.page.endsWith(u"View"_s));
            EXPECT_FALSE(pages.contains(row.page));
            pages.insert(row.page);
        } else {
            // Only the parent entry of the side menu has no page.
            EXPECT_EQ(row.placement, u"Side"_s);
            EXPECT_FALSE(row.controller);
        }
        if (row.controller) {
            EXPECT_FALSE(controllers.contains(row.controller.name()));
            controllers.insert(row.controller.name());
        }
        if (!row.onDashboard())
            continue;
        EXPECT_FALSE(ids.contains(row.screenId));
        ids.insert(row.screenId);
        EXPECT_TRUE(QStringList({u"Top"_s, u"Side"_s, u"Sub"_s}).contains(row.placement));
        EXPECT_FALSE(row.icon.family.isEmpty());
        if (row.placement == u"Side"_s)
            sideSeen = true;
        if (row.placement == u"Sub"_s) {
            EXPECT_TRUE(sideSeen) << "a child before any side entry";
        }
        if (row.placement == u"Top"_s) {
            EXPECT_FALSE(sideSeen) << "top entries come first";
        }
    }
    EXPECT_EQ(routes.size(), 34);
    EXPECT_EQ(ids.size(), 16);
}

TEST(ScreenTable, RoutesFindTheirRowsAndUnknownNamesTheSplash)
{
    for (const screens::Screen& row : screens::table()) {
        if (!row.route.isEmpty()) {
            EXPECT_EQ(&screens::rowOf(row.route), &row) << row.route.toStdString();
        }
    }
    EXPECT_EQ(screens::rowOf(u"/no-such-page"_s).route, u"/splash"_s);
    EXPECT_EQ(screens::rowOf(QString()).route, u"/splash"_s);
    EXPECT_EQ(screens::rowOfScreenId(u"loginControls"_s)->route, u"/login-controls"_s);
    EXPECT_EQ(screens::rowOfScreenId(u"nothing"_s), nullptr);
    EXPECT_EQ(screens::rowOfScreenId(QString()), nullptr);
}

TEST(ScreenTable, EveryScreenHasItsPageAndController)
{
    EXPECT_EQ(screens::rowOf(u"/login-controls"_s).pageUrl(), QUrl(u"qrc:/Mivora/LoginControlsView.qml"_s));
    for (const screens::Screen& row : screens::table()) {
        if (row.route.isEmpty())
            continue; // a menu heading
        EXPECT_TRUE(row.isBuilt()) << row.route.toStdString();
        EXPECT_TRUE(row.controller) << row.route.toStdString();
        EXPECT_NE(row.pageUrl(), screens::placeholderUrl()) << row.route.toStdString();
    }
}

} // namespace
