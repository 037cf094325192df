// The list-screen frame loaded offscreen over a list controller with a cabin filter and a date range, served
// from memory: the title bar and its action, the filter drawer with its two fields, the day change, and the
// floating "Add New" of the selected tab.

#include "app_config.h"
#include "app_environment.h"
#include "controller_registry.h"
#include "date_time_handler.h"
#include "general_notes.h"
#include "global_controller.h"
#include "list_controller.h"
#include "list_filters.h"
#include "list_utils.h"
#include "variant_list_model.h"
#include "view_fixture.h"

#include <QCoro/QCoroTimer>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <utility>

using mivora::Json;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

const char* const hostQml = R"(
import QtQuick
import QtQuick.Controls
import Mivora

Item {
    id: host
    width: 600
    height: 700
    required property ListController controller
    required property CabinFilter cabin
    required property DateRangeFilter range
    property int printed: 0

    ListScreenFrame {
        id: frame
        anchors.fill: parent
        controller: host.controller
        actions: [
            ToolButton {
                objectName: "printAction"
                text: "\ue8ad"
                font.family: AppEnvironment.iconFamily("MaterialIcons")
                Accessible.name: "Print"
                onClicked: host.printed++
            }
        ]
        pages: [
            MyTab1DisplayArea {
                tab: host.controller.tab1State
                showSearch: true
                showFilter: true
                filterDrawer: frame.filterDrawer
                delegate: ItemDelegate {
                    required property string noteTitle
                    objectName: "noteRow"
                    width: ListView.view.width - 8
                    text: noteTitle
                }
            },
            MyTab2DisplayArea {
                tab: host.controller.tab2State
                delegate: ItemDelegate {
                    required property string noteTitle
                    objectName: "archiveRow"
                    width: ListView.view.width - 8
                    text: noteTitle
                }
            }
        ]
        filters: [
            DateRangeFilterField { range: host.range },
            CabinFilterField { filter: host.cabin }
        ]
    }
}
)";

const std::vector<mivora::StaffInfo>& doctors()
{
    // Built once and kept for the whole run, so the returned reference stays valid for callers.
    static const std::vector<mivora::StaffInfo> list = [] {
        std::vector<mivora::StaffInfo> out(2);
        out[0].id = "d1";
        out[0].staffName = "Dr. Asha Verma";
        out[1].id = "d2";
        out[1].staffName = "Dr. Vikram Rao";
        return out;
    }();
    return list;
}

// What one fetch was asked for.
struct Fetch {
    int index;
    QString reason;
    QString cabin;
    // Both ends are plain year-month-day text such as "2026-03-07", as the range gave them when
    // the fetch began.
    QString from;
    QString till;
};

// Notes by cabin and day, two tabs, answered from memory after a short wait. Its filter operation is the cabin
// filter's; the range follows the day at each fetch.
class CabinNotesController : public ListController {
    Q_OBJECT
public:
    CabinNotesController()
        : ListController(2)
    {
        for (int i = 0; i < 2; ++i)
            tab(i)->setDataModel(rowDecoder<mivora::GeneralNotes>());
        setTab2Title(u"Archive"_s);
        connect(&cabin, &CabinFilter::chosen, this, &CabinNotesController::filterHelper);
        // A picked range says nothing about the cabin, so the current one is passed on again;
        // otherwise the title and the next fetch would lose the chosen doctor.
        connect(&range, &DateRangeFilter::picked, this, [this] { filterHelper(cabin.cabinFilter()); });
    }

    void filterHelper(const QString& staffId)
    {
        // The filter is applied before the reset because fetchData() reads cabinFilter() as it
        // runs. With "d2" the title becomes "Notes @ Dr. Vikram Rao", with an empty id "Notes @
        // All".
        setTab1Title(cabin.apply(u"Notes"_s, staffId, doctors()));
        common_utils::resetThenFetchNewData(this, 0, u"filter"_s);
    }

    // A QCoro task starts at once, so everything up to the sleep runs inside the caller. The fetch
    // is therefore already recorded and the tab marked as loading when the call returns; the rows
    // follow about 100 ms later.
    QCoro::Task<> fetchData(int index, QString reason) override
    {
        TabState* state = tab(index);
        // Done ahead of the early return and of the record below, so a change of day reaches the
        // range even when the tab has nothing more to load, and the recorded days are the new
        // ones.
        range.followToday();
        if (!state->moreData())
            co_return;
        // Recorded only past the moreData() check, so the list counts loads that really began, not
        // calls that had nothing to do.
        fetches.append({index, reason, cabin.cabinFilter(), range.fromDate(), range.tillDate()});
        state->setLoading(true);
        // Put together before the wait, so the rows tell which cabin and day were asked for even
        // if the filter changes meanwhile. For tab 0, cabin "d2" and 7 March the first row reads
        // "note of d2 2026-03-07 #0".
        const QString title = (index == 0 ? u"note of "_s : u"archived of "_s)
            + (cabin.cabinFilter().isEmpty() ? u"all"_s : cabin.cabinFilter()) + u" "_s + range.fromDate();
        // The controller can be destroyed during the sleep. The guarded pointer turns null then,
        // and the coroutine ends without touching its members.
        QPointer<CabinNotesController> self(this);
        co_await QCoro::sleepFor(100ms);
        if (!self)
            co_return;
        Json docs = Json::array();
        // Counting from 10 keeps the suffix at two digits, so the 22-digit stem gives ids of 24
        // hexadecimal digits, the length of a MongoDB object id. The three ids are the same at
        // every fetch; only the titles differ.
        for (int i = 0; i < 3; ++i)
            docs.push_back({{"_id", "65f0c1a2b3c4d5e6f7a8b9" + std::to_string(10 + i)},
                {"noteTitle", QString(title + u" #"_s + QString::number(i)).toStdString()}, {"noteBody", ""},
                {"status", 1}, {"createdAt", "2026-03-07T09:00:00.000Z"}, {"updatedAt", "2026-03-07T09:00:00.000Z"}});
        common_utils::preparePageData(this, index, {{"data", {{"docs", docs}, {"hasNextPage", false}}}});
        // Cleared before the pending reset is looked at, so that reset starts on a tab that is no
        // longer loading. The exchange empties the slot first, so one request is run once.
        state->setLoading(false);
        // As the paging operations do: a reset asked for during the load runs now.
        if (auto pending = std::exchange(state->pendingReset, std::nullopt))
            common_utils::resetThenFetchNewData(this, index, *pending);
    }

    QCoro::Task<> openForm(int index, QString formMode, QString editReference) override
    {
        // Opens nothing, only notes the request as index, mode and reference. An empty reference
        // leaves the trailing space, as in "0 NEW ".
        forms.append(u"%1 %2 %3"_s.arg(index).arg(formMode, editReference));
        co_return;
    }

    // QML holds plain pointers to this filter and the range below, so the controller has to
    // outlive the view.
    CabinFilter cabin;
    DateRangeFilter range;
    QList<Fetch> fetches;
    QStringList forms;
};

QDateTime noonOf(QDate day)
{
    // Midday is twelve hours from either midnight, so a reading of this instant in a zone a few
    // hours away still falls on the same date.
    return QDateTime(day, QTime(12, 0)).toUTC();
}

} // namespace

// Qt Test runs the slots in the order they are declared, and they share one view and one
// controller. State carries over: the new-day case expects the doctor "d1" chosen in the range
// case before it, and the last cases start from the second tab.
class ListFrameTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The clock is fixed before the controller exists, so its first range and fetch already
        // fall on this Saturday, which the expected texts are written for.
        setToday(QDate(2026, 3, 7));
        // Qt Quick Controls takes its style when the module is first loaded, so this has to come
        // before any QML.
        QQuickStyle::setStyle(u"Material"_s);
        AppEnvironment::instance().setDataFolder(QStringLiteral(MIVORA_DATA_FOLDER));
        // The global controller's start-up load goes to a port where nothing listens; its doctor choices are
        // set here.
        app_config::setApiBase(u"http://127.0.0.1:9/"_s);
        auto* global = new GlobalController;
        ControllerRegistry::instance().registerPermanent(global);
        global->doctorFilterItems()->setRows(list_filters::cabinFilterItems(doctors()));

        controller_ = std::make_unique<CabinNotesController>();
        // The first load, with no cabin chosen. It starts before the view is shown, so the wait
        // for "noteRow" at the end covers both the screen and the rows.
        controller_->filterHelper(QString());
        QVERIFY(dir_.isValid());
        // The cast makes the variant hold the base type that the host's `controller` property
        // declares. The filter and range go in as addresses of the controller's own members.
        view_.setInitialProperties(
            {{u"controller"_s, QVariant::fromValue(static_cast<ListController*>(controller_.get()))},
                {u"cabin"_s, QVariant::fromValue(&controller_->cabin)},
                {u"range"_s, QVariant::fromValue(&controller_->range)}});
        // The helper answers with the error text, empty when the host is shown.
        const QString shown = view_test::showHost(view_, dir_, hostQml);
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
        view_.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&view_));
        QTRY_VERIFY(item(u"noteRow"_s));
    }

    void cleanupTestCase() { date_time_handler::setClock({}); }

    // The bar holds the tabs and the screen's action; the first tab is titled by its filter.
    void titleBarShowsTheTabsAndActions()
    {
        QCOMPARE(text(u"tabButton1"_s), u"Notes @ All"_s);
        QCOMPARE(text(u"tabButton2"_s), u"Archive"_s);
        QCOMPARE(text(u"noteRow"_s), u"note of all 2026-03-07 #0"_s);
        QQuickItem* print = item(u"printAction"_s);
        QVERIFY(print);
        QQuickItem* bar = item(u"myTabBar"_s);
        // Compared in scene coordinates, since the two items may have different parents: the
        // action's left edge must not lie before the tab bar's right edge.
        QVERIFY(print->mapToScene(QPointF()).x() >= bar->mapToScene(QPointF(bar->width(), 0)).x());
        click(print);
        QTRY_COMPARE(view_.rootObject()->property("printed").toInt(), 1);
    }

    // The filter button opens "Filters"; a doctor chosen there names the tab and refetches it for that cabin.
    void choosingADoctorInTheDrawerFiltersTheTab()
    {
        click(item(u"filterTab1"_s));
        QTRY_VERIFY(item(u"filtersHeading"_s));
        QCOMPARE(text(u"filtersHeading"_s), u"Filters"_s);
        QQuickItem* cabins = item(u"filter1Cabin"_s);
        QVERIFY(cabins);
        // "All" and the two doctors.
        QCOMPARE(cabins->property("count").toInt(), 3);
        QCOMPARE(cabins->property("displayText").toString(), u"All"_s);
        QCOMPARE(text(u"date_range_1"_s), u"Sat, 07-03-2026 - Sat, 07-03-2026"_s);

        const auto before = controller_->fetches.size();
        click(cabins);
        QTRY_VERIFY(choice(u"Dr. Vikram Rao"_s));
        click(choice(u"Dr. Vikram Rao"_s));
        // The list must be gone before the next click, or it could still take that click.
        QTRY_VERIFY(!dropDownOpen(cabins));
        QTRY_COMPARE(text(u"tabButton1"_s), u"Notes @ Dr. Vikram Rao"_s);
        // The fetch is recorded as it starts, so its reason and cabin can be compared right after
        // the count rises. The row text comes only after the controller's wait and needs a
        // retrying check.
        QTRY_COMPARE(controller_->fetches.size(), before + 1);
        QCOMPARE(controller_->fetches.last().reason, u"filter"_s);
        QCOMPARE(controller_->fetches.last().cabin, u"d2"_s);
        QTRY_COMPARE(cabins->property("displayText").toString(), u"Dr. Vikram Rao"_s);
        QTRY_COMPARE(text(u"noteRow"_s), u"note of d2 2026-03-07 #0"_s);

        // "All" again: no cabin, the title says so.
        click(cabins);
        QTRY_VERIFY(choice(u"All"_s));
        click(choice(u"All"_s));
        QTRY_VERIFY(!dropDownOpen(cabins));
        QTRY_COMPARE(text(u"tabButton1"_s), u"Notes @ All"_s);
        // A null and an empty QString compare equal, so this holds for either form of "no cabin".
        QTRY_COMPARE(controller_->fetches.last().cabin, QString());
        QTRY_COMPARE(text(u"noteRow"_s), u"note of all 2026-03-07 #0"_s);
    }

    // Two days picked in the drawer's calendar become the range, keep the chosen cabin and refetch.
    void pickingARangeRefetchesWithTheCabinKept()
    {
        // The case before may have left the drawer open, and a second click on the filter button
        // is then not wanted.
        if (!item(u"filtersHeading"_s)) {
            click(item(u"filterTab1"_s));
            QTRY_VERIFY(item(u"filtersHeading"_s));
        }
        QQuickItem* cabins = item(u"filter1Cabin"_s);
        click(cabins);
        QTRY_VERIFY(choice(u"Dr. Asha Verma"_s));
        click(choice(u"Dr. Asha Verma"_s));
        QTRY_VERIFY(!dropDownOpen(cabins));
        QTRY_COMPARE(text(u"tabButton1"_s), u"Notes @ Dr. Asha Verma"_s);
        QTRY_COMPARE(text(u"noteRow"_s), u"note of d1 2026-03-07 #0"_s);

        // Counted after the doctor's own fetch has ended, so the rise below belongs to the
        // calendar alone.
        const auto before = controller_->fetches.size();
        click(item(u"date_range_1"_s));
        QTRY_VERIFY(item(u"day-2026-3-2"_s));
        // The first day only begins the range; the second completes it. Two clicks thus give one
        // fetch, from 2 to 5 March.
        click(item(u"day-2026-3-2"_s));
        click(item(u"day-2026-3-5"_s));
        QTRY_COMPARE(text(u"date_range_1"_s), u"Mon, 02-03-2026 - Thu, 05-03-2026"_s);
        QTRY_COMPARE(controller_->fetches.size(), before + 1);
        // Refers into the controller's list, where a further fetch could move the entries, so it
        // is read straight away.
        const Fetch& fetch = controller_->fetches.last();
        QCOMPARE(fetch.from, u"2026-03-02"_s);
        QCOMPARE(fetch.till, u"2026-03-05"_s);
        QCOMPARE(fetch.cabin, u"d1"_s);
        QCOMPARE(text(u"tabButton1"_s), u"Notes @ Dr. Asha Verma"_s);
        QTRY_VERIFY(!popupShown(u"datePickerPopup"_s));
    }

    // The first fetch on a later day puts the range back on that day, and the drawer shows it.
    void aNewDayPutsTheRangeOnToday()
    {
        closeDrawer();
        QTest::qWait(500);
        QTRY_VERIFY(!item(u"filtersHeading"_s));
        // Moving the clock fetches nothing by itself. The click on the tab below does, and
        // followToday() then sees the later day.
        setToday(QDate(2026, 3, 8));
        click(item(u"tabButton1"_s));
        // Earlier fetches in this run were made for "filter", so waiting for this reason makes
        // sure the days compared next belong to the new fetch.
        QTRY_COMPARE(controller_->fetches.last().reason, u"topTabBar"_s);
        QCOMPARE(controller_->fetches.last().from, u"2026-03-08"_s);
        QCOMPARE(controller_->fetches.last().till, u"2026-03-08"_s);
        // The cabin "d1" outlasts the change of day; only the range is put back.
        QTRY_COMPARE(text(u"noteRow"_s), u"note of d1 2026-03-08 #0"_s);
        click(item(u"filterTab1"_s));
        QTRY_VERIFY(item(u"filtersHeading"_s));
        QCOMPARE(text(u"date_range_1"_s), u"Sun, 08-03-2026 - Sun, 08-03-2026"_s);
        closeDrawer();
        QTRY_VERIFY(!item(u"filtersHeading"_s));
    }

    // "Add New" opens the add form of the tab that is selected.
    void addNewOpensTheSelectedTabsForm()
    {
        QQuickItem* add = item(u"addNewButton"_s);
        QVERIFY(add);
        QCOMPARE(add->property("text").toString(), u"\ue145"_s); // an icon only: the name is for people
        click(add);
        QTRY_COMPARE(controller_->forms, QStringList{u"0 NEW "_s});
        QCOMPARE(controller_->formEditReference(), u"0"_s);

        click(item(u"tabButton2"_s));
        QTRY_VERIFY(item(u"archiveRow"_s));
        // The lookup finds visible items only, so this shows that the first tab's rows have left
        // the screen.
        QVERIFY(!item(u"noteRow"_s));
        click(item(u"addNewButton"_s));
        QTRY_COMPARE(controller_->forms.size(), 2);
        QCOMPARE(controller_->forms.last(), u"1 NEW "_s);
    }

    // Scrolled to its end, the list's last row lies clear above the floating button.
    void theLastRowEndsAboveTheFloatingButton()
    {
        QQuickItem* host = view_.rootObject();
        // Read before lowList() lowers the host, to be put back at the end.
        const qreal height = host->height();
        QQuickItem* list = lowList();
        QVERIFY(list);
        // The largest contentY the list can scroll to. With an origin of 0, content of 300, a
        // bottom margin of 80 and a height of 200, it is 180. Leaving out the margin would stop
        // short of the room kept for the button.
        const double end = list->property("originY").toDouble() + list->property("contentHeight").toDouble()
            + list->property("bottomMargin").toDouble() - list->height();
        QVERIFY(end > 0); // more rows than fit: the list scrolls
        list->setProperty("contentY", end);
        QVERIFY(QQuickTest::qWaitForPolish(&view_, view_test::scaled(5000)));
        QTest::qWait(50);

        double lastBottom = 0;
        const QQuickItem* contentItem = list->property("contentItem").value<QQuickItem*>();
        // Child items come in no promised row order and may include other items, so the rows are
        // picked by name and the lowest bottom edge is kept.
        for (const QQuickItem* row : contentItem->childItems()) {
            if (row->objectName() == u"noteRow"_s && row->isVisible())
                lastBottom = std::max(lastBottom, row->mapToScene(QPointF(0, row->height())).y());
        }
        const QQuickItem* add = item(u"addNewButton"_s);
        QVERIFY(add);
        QVERIFY2(lastBottom <= add->mapToScene(QPointF()).y(),
            qPrintable(
                u"last row ends at %1, the button starts at %2"_s.arg(lastBottom).arg(add->mapToScene(QPointF()).y())));
        host->setHeight(height);
    }

    // Wherever the list is scrolled, no row shows under the floating button: the rows keep beside it.
    void noRowPassesUnderTheFloatingButton()
    {
        QQuickItem* host = view_.rootObject();
        const qreal height = host->height();
        QQuickItem* list = lowList();
        const QQuickItem* add = item(u"addNewButton"_s);
        QVERIFY(list && add);
        const QRectF button = add->mapRectToScene(QRectF(0, 0, add->width(), add->height()));
        const QRectF shown = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        // The smallest contentY, with the top margin in view; together with `last` it bounds the
        // scrolling, and the loop tries both ends and the middle.
        const double first = list->property("originY").toDouble() - list->property("topMargin").toDouble();
        const double last = list->property("originY").toDouble() + list->property("contentHeight").toDouble()
            + list->property("bottomMargin").toDouble() - list->height();
        for (const double y : {first, (first + last) / 2, last}) {
            list->setProperty("contentY", y);
            QVERIFY(QQuickTest::qWaitForPolish(&view_, view_test::scaled(5000)));
            const QQuickItem* contentItem = list->property("contentItem").value<QQuickItem*>();
            for (const QQuickItem* row : contentItem->childItems()) {
                if (row->objectName() != u"noteRow"_s || !row->isVisible())
                    continue;
                // Cut to the list's own area, because a row scrolled partly out of it is not seen
                // there. A row wholly outside leaves an empty rectangle, which passes.
                const QRectF seen = row->mapRectToScene(QRectF(0, 0, row->width(), row->height())) & shown;
                QVERIFY2(seen.isEmpty() || !seen.intersects(button),
                    qPrintable(u"at %1 a row shows under the button"_s.arg(y)));
            }
        }
        host->setHeight(height);
    }

private:
    // The first tab's list with its rows, in a window too low for the three of them to fit.
    QQuickItem* lowList()
    {
        // The "Add New" case leaves the second tab selected. The click also reloads the first tab,
        // hence the wait for both a row and the end of loading. Null is returned on a timeout, and
        // callers check for it.
        click(item(u"tabButton1"_s));
        if (!QTest::qWaitFor([this] { return item(u"noteRow"_s) && !controller_->isLoadingTab1(); }, 5000))
            return nullptr;
        view_.rootObject()->setHeight(260);
        if (!QQuickTest::qWaitForPolish(&view_, view_test::scaled(5000)))
            return nullptr;
        return item(u"rowsTab1"_s);
    }

    static void setToday(QDate day)
    {
        const QDateTime instant = noonOf(day);
        // The instant is captured by value, so the clock stands still until the next call and does
        // not depend on this function's locals.
        date_time_handler::setClock([instant] { return instant; });
    }

    QQuickItem* item(const QString& name) { return view_test::findVisible(view_.contentItem(), name); }
    QString text(const QString& name)
    {
        QQuickItem* found = item(name);
        // A missing item gives an empty text, so a comparison fails with a readable message and a
        // retrying one can go on waiting.
        return found ? found->property("text").toString() : QString();
    }
    // The visible entry of an open drop-down showing that text.
    QQuickItem* choice(const QString& label) { return view_test::findButton(view_.contentItem(), label); }
    void click(QQuickItem* target) { view_test::click(&view_, target); }
    // Whether the drop-down's list is still on screen (opening or closing).
    static bool dropDownOpen(QQuickItem* box)
    {
        // A Controls popup is a QObject but not an item, so it is reached through the box's
        // property, not by the item search.
        const QObject* popup = box->property("popup").value<QObject*>();
        return popup && popup->property("visible").toBool();
    }
    bool popupShown(const QString& name)
    {
        const QObject* popup = view_.findChild<QObject*>(name);
        return popup && popup->property("visible").toBool();
    }
    // A press beside the drawer closes it.
    void closeDrawer()
    {
        // Needs the strip 20 pixels from the right edge to be free of the drawer.
        QTest::mouseClick(&view_, Qt::LeftButton, {}, QPoint(view_.width() - 20, view_.height() / 2));
    }

    QTemporaryDir dir_;
    // Made before the view and gone after it.
    std::unique_ptr<CabinNotesController> controller_;
    QQuickView view_;
};

QTEST_MAIN(ListFrameTest)
#include "list_frame_test.moc"
