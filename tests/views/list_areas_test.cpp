// The tab bar and the list display areas, loaded offscreen from the application's QML module over a list
// controller that serves pages from memory: rows, the next page on scrolling, search, empty and offline views.

#include "view_fixture.h"
#include "app_config.h"
#include "app_environment.h"
#include "controller_registry.h"
#include "general_notes.h"
#include "global_controller.h"
#include "list_controller.h"
#include "list_utils.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>
#include <QtQuickTest/quicktest.h>

using mivora::Json;
using namespace std::chrono_literals;
using view_test::findVisible;
using namespace Qt::Literals::StringLiterals;

namespace {

const char* const hostQml = R"(
import QtQuick
import QtQuick.Controls
import Mivora

Item {
    id: host
    width: 480
    height: 640
    required property ListController controller

    MyTabBar {
        id: bar
        controller: host.controller
        width: parent.width
    }
    MyTab1DisplayArea {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        tab: host.controller.tab1State
        showSearch: true
        showFilter: true
        delegate: ItemDelegate {
            required property string noteTitle
            required property int index
            objectName: "noteRow"
            width: ListView.view.width - 8
            height: 48
            text: noteTitle
        }
    }
}
)";

// Two tabs of notes answered from memory after a short wait, 20 to a page, searched by title.
class MemoryNotesController : public ListController {
    Q_OBJECT
public:
    MemoryNotesController() : ListController(2)
    {
        for (int i = 0; i < 2; ++i) {
            tab(i)->pageSize = 20;
            tab(i)->setDataModel(rowDecoder(&mivora::general_notes::generalNotesFromJson));
        }
        setTab1Title(u"Notes"_s);
        setTab2Title(u"Archive"_s);
    }

    QCoro::Task<> fetchData(int index, QString reason) override
    {
        TabState* state = tab(index);
        if (!state->moreData())
            co_return;
        fetches.append(qMakePair(index, reason));
        state->setLoading(true);
        state->setFailed(false);
        const int page = state->usePage();
        const QString search = state->searchText();
        QPointer<MemoryNotesController> self(this);
        co_await QCoro::sleepFor(500ms);
        while (self && self->holdPages)
            co_await QCoro::sleepFor(20ms);
        if (!self)
            co_return;
        if (failPages) {
            state->setFailed(true);
            state->setLoading(false);
            co_return;
        }
        common_utils::preparePageData(this, index, pageReply(page, search));
        state->setLoading(false);
    }

    static Json pageReply(int page, const QString& search)
    {
        Json all = Json::array();
        for (int i = 1; i <= total; ++i) {
            const std::string title = "note " + std::to_string(i);
            if (!search.isEmpty() && !QString::fromStdString(title).contains(search))
                continue;
            all.push_back({{"_id", "65f0c1a2b3c4d5e6f7a8b9" + std::to_string(10 + i)},
                           {"noteTitle", title},
                           {"noteBody", "<b>body</b>"},
                           {"status", 1},
                           {"createdAt", "2026-03-07T09:00:00.000Z"},
                           {"updatedAt", "2026-03-07T09:00:00.000Z"}});
        }
        Json docs = Json::array();
        const int first = (page - 1) * 20;
        for (int i = first; i < first + 20 && i < static_cast<int>(all.size()); ++i)
            docs.push_back(all[static_cast<std::size_t>(i)]);
        const bool more = first + 20 < static_cast<int>(all.size());
        return {{"data", {{"docs", docs}, {"hasNextPage", more}, {"nextPage", more ? Json(page + 1) : Json(nullptr)}}}};
    }

    static constexpr int total = 45;
    QList<QPair<int, QString>> fetches;
    bool failPages = false; // every fetch fails, as with the server gone
    bool holdPages = false; // pages asked for arrive once it is false again
};

} // namespace

class ListAreasTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QQuickStyle::setStyle(u"Material"_s);
        AppEnvironment::instance().setDataFolder(QStringLiteral(MIVORA_DATA_FOLDER));
        // The global controller's start-up load goes to a port where nothing listens.
        app_config::setApiBase(u"http://127.0.0.1:9/"_s);
        ControllerRegistry::instance().registerPermanent(new GlobalController);
        QVERIFY(dir_.isValid());
        view_.setInitialProperties({{u"controller"_s, QVariant::fromValue(static_cast<ListController*>(&controller_))}});
        const QString shown = view_test::showHost(view_, dir_, hostQml);
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
        view_.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&view_));
    }

    void firstPageShowsPlaceholderThenRows()
    {
        QVERIFY(item(u"emptyView"_s)); // a fresh tab
        controller_.fetchDataTab1(u"init"_s);
        QTRY_VERIFY(item(u"skeletonList"_s));
        QVERIFY(!item(u"searchTab1"_s)); // the placeholder replaces the search row too
        QTRY_VERIFY(item(u"noteRow"_s));
        QVERIFY(!item(u"skeletonList"_s));
        QCOMPARE(value(u"rowsTab1"_s, "count").toInt(), 20);
        QCOMPARE(value(u"noteRow"_s, "text").toString(), u"note 1"_s);
        QVERIFY(item(u"searchTab1"_s));
        QVERIFY(item(u"filterTab1"_s));
    }

    void scrollingNearTheEndFetchesTheNextPageOnce()
    {
        QCOMPARE(controller_.fetches.size(), 1);
        // The page comes once the list rests: one that came during the flick would let it reach the new end.
        controller_.holdPages = true;
        scrollToEnd();
        controller_.holdPages = false;
        QTRY_COMPARE_WITH_TIMEOUT(value(u"rowsTab1"_s, "count").toInt(), 40, 15000);
        QCOMPARE(controller_.fetches.size(), 2);
        QCOMPARE(controller_.fetches.last(), qMakePair(0, u"scroll"_s));
        QVERIFY(!item(u"skeletonList"_s)); // later pages keep the rows on screen
        scrollToEnd();
        QTRY_COMPARE_WITH_TIMEOUT(value(u"rowsTab1"_s, "count").toInt(), 45, 15000);
        QTRY_VERIFY(!controller_.isLoadingTab1());
        QVERIFY(!controller_.tab1MoreData());
        QVERIFY(!item(u"loaderRowTab1"_s));
        scrollToEnd();
        QTest::qWait(200);
        QCOMPARE(controller_.fetches.size(), 3); // nothing more to fetch
    }

    void typingStoresTheTextAndEnterSearches()
    {
        scrollToStart();
        QQuickItem* field = item(u"searchTab1"_s);
        QVERIFY(field);
        click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        type(u"note 4"_s);
        QCOMPARE(controller_.tab1SearchText(), u"note 4"_s);
        QTest::qWait(150);
        QCOMPARE(controller_.fetches.size(), 3); // typing alone fetches nothing
        QTest::keyClick(&view_, Qt::Key_Return);
        QTRY_VERIFY(item(u"skeletonList"_s));
        QTRY_VERIFY(item(u"noteRow"_s));
        QCOMPARE(controller_.fetches.last(), qMakePair(0, u"search"_s));
        QCOMPARE(value(u"rowsTab1"_s, "count").toInt(), 7); // "note 4" and "note 40" to "note 45"
        QCOMPARE(value(u"searchTab1"_s, "text").toString(), u"note 4"_s);
    }

    void aSearchWithoutMatchesShowsTheEmptyView()
    {
        QQuickItem* field = item(u"searchTab1"_s);
        click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        type(u"x"_s);
        QTest::keyClick(&view_, Qt::Key_Return);
        QTRY_VERIFY(item(u"emptyView"_s));
        QCOMPARE(value(u"messageTitle"_s, "text").toString(), u"Content unavailable"_s);
        QCOMPARE(value(u"messageText"_s, "text").toString(), u"Content not found"_s);
        QCOMPARE(value(u"messageTitle"_s, "textFormat").toInt(), int(Qt::PlainText));
        QTRY_COMPARE(value(u"messageAnimation"_s, "status").toInt(), 2); // ready: the file is a valid animation
        QVERIFY(item(u"searchTab1"_s)); // the search row stays above the empty view

        // Clearing the field refetches at once.
        field = item(u"searchTab1"_s);
        click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        const int before = static_cast<int>(controller_.fetches.size());
        for (int i = 0; i < 7; ++i)
            QTest::keyClick(&view_, Qt::Key_Backspace);
        QTRY_COMPARE(static_cast<int>(controller_.fetches.size()), before + 1);
        QTRY_COMPARE_WITH_TIMEOUT(value(u"rowsTab1"_s, "count").toInt(), 20, 15000);
    }

    void offlineHidesEverythingAndKeepsTheRows()
    {
        auto& global = ControllerRegistry::instance().find<GlobalController>();
        const int fetches = static_cast<int>(controller_.fetches.size());
        global.updateConnectionStatus(u"none"_s);
        QTRY_VERIFY(item(u"offlineView"_s));
        QVERIFY(!item(u"searchTab1"_s));
        QVERIFY(!item(u"noteRow"_s));
        QCOMPARE(value(u"messageTitle"_s, "text").toString(), u"Network Error"_s);
        QCOMPARE(value(u"messageText"_s, "text").toString(), u"Internet not found !!"_s);
        QTRY_COMPARE(value(u"messageAnimation"_s, "status").toInt(), 2);
        global.updateConnectionStatus(u"wifi"_s);
        QTRY_VERIFY(item(u"noteRow"_s));
        QCOMPARE(value(u"rowsTab1"_s, "count").toInt(), 20);
        QCOMPARE(static_cast<int>(controller_.fetches.size()), fetches); // no refetch on return
    }

    // A next page that fails ends its loader row (no spinner turning for nothing) and keeps the rows; scrolling
    // to the end again asks again.
    void aFailedNextPageEndsItsLoaderRowAndScrollingAgainRetries()
    {
        QCOMPARE(value(u"rowsTab1"_s, "count").toInt(), 20);
        controller_.failPages = true;
        const int before = static_cast<int>(controller_.fetches.size());
        controller_.holdPages = true;
        scrollToEnd();
        controller_.holdPages = false;
        QTRY_COMPARE(static_cast<int>(controller_.fetches.size()), before + 1);
        QTRY_VERIFY(controller_.tab1State()->failed() && !controller_.isLoadingTab1());
        QTRY_VERIFY(!item(u"loaderRowTab1"_s));
        QCOMPARE(value(u"rowsTab1"_s, "count").toInt(), 20);
        QVERIFY(item(u"noteRow"_s)); // the rows stay, not the offline view

        controller_.failPages = false;
        // Already at the end: one more stroke past it.
        QQuickItem* rows = list();
        QVERIFY(rows);
        const QPointF from = rows->mapToScene(QPointF(rows->width() / 2, rows->height() - 60));
        const QPointF to = rows->mapToScene(QPointF(rows->width() / 2, 60));
        controller_.holdPages = true;
        QTest::mousePress(&view_, Qt::LeftButton, Qt::NoModifier, from.toPoint());
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(&view_, (from + (to - from) * (step / 10.0)).toPoint(), 16);
        QTest::mouseRelease(&view_, Qt::LeftButton, Qt::NoModifier, to.toPoint(), 200);
        QTRY_COMPARE(static_cast<int>(controller_.fetches.size()), before + 2);
        QTRY_VERIFY(!rows->property("moving").toBool());
        controller_.holdPages = false;
        QTRY_COMPARE_WITH_TIMEOUT(value(u"rowsTab1"_s, "count").toInt(), 40, 15000);
        QVERIFY(!controller_.tab1State()->failed());
        scrollToStart();
    }

    void tappingATabSelectsAndResetsIt()
    {
        QCOMPARE(value(u"tabButton1"_s, "text").toString(), u"Notes"_s);
        click(item(u"tabButton2"_s));
        QCOMPARE(controller_.selectedTab(), 1);
        QTRY_COMPARE(controller_.fetches.last(), qMakePair(1, u"topTabBar"_s));
        QTRY_COMPARE(controller_.tab2Data()->count(), 20);
        const int before = static_cast<int>(controller_.fetches.size());
        click(item(u"tabButton2"_s)); // the selected tab again: cleared and fetched again
        QTRY_COMPARE(static_cast<int>(controller_.fetches.size()), before + 1);
        QTRY_COMPARE(controller_.tab2Data()->count(), 20);
    }

private:
    QQuickItem* item(const QString& name) { return findVisible(view_.rootObject(), name); }
    QQuickItem* list() { return item(u"rowsTab1"_s); }
    // A property of the visible item of that name; an invalid value when there is none.
    QVariant value(const QString& name, const char* property)
    {
        QQuickItem* found = item(name);
        return found ? found->property(property) : QVariant();
    }

    void click(QQuickItem* target)
    {
        view_test::click(&view_, target);
    }

    void type(const QString& text)
    {
        view_test::typeText(&view_, text);
    }

    // Drags the list with the mouse, stroke after stroke, until it rests at that end or a page is loading.
    void drag(bool towardsEnd)
    {
        QQuickItem* rows = list();
        QVERIFY(rows);
        const QPointF top = rows->mapToScene(QPointF(rows->width() / 2, 60));
        const QPointF bottom = rows->mapToScene(QPointF(rows->width() / 2, rows->height() - 60));
        const QPointF from = towardsEnd ? bottom : top;
        const QPointF to = towardsEnd ? top : bottom;
        const char* end = towardsEnd ? "atYEnd" : "atYBeginning";
        // Rows just added are laid out at the next polish: until then the list may still read as at its end.
        QVERIFY(QQuickTest::qWaitForPolish(rows, view_test::scaled(5000)));
        const auto fetches = controller_.fetches.size();
        for (int stroke = 0; stroke < 20 && !rows->property(end).toBool() && controller_.fetches.size() == fetches;
             ++stroke) {
            QTest::mousePress(&view_, Qt::LeftButton, Qt::NoModifier, from.toPoint());
            for (int step = 1; step <= 10; ++step)
                QTest::mouseMove(&view_, (from + (to - from) * (step / 10.0)).toPoint(), 16);
            QTest::mouseRelease(&view_, Qt::LeftButton, Qt::NoModifier, to.toPoint(), 200);
            QTRY_VERIFY(!rows->property("moving").toBool());
        }
    }
    void scrollToEnd() { drag(true); }
    void scrollToStart() { drag(false); }

    QTemporaryDir dir_;
    MemoryNotesController controller_;
    QQuickView view_;
};

QTEST_MAIN(ListAreasTest)
#include "list_areas_test.moc"
