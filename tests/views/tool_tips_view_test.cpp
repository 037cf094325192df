// Tool tips as a pointer shows them over the real application, signed in to a demo stand-in clinic: a tip stays
// off the control it names and off the texts around it that a person is reading, at 1366x768 and 1920x1080.

#include "server_harness.h"
#include "view_fixture.h"

#include "app_pages.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "list_controller.h"
#include "register_enquiry_controller.h"
#include "screen_choice.h"
#include "screen_table.h"
#include "tab_state.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

class ToolTipsViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString error = launchDemo(u"OPD Register"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void init() { view_test::quietNotices(); }

    void cleanupTestCase() { stopApp(); }

    // The register's floating "Add New" shows its tip clear of the list's rows; the Manual Age button's tip
    // stays off the date field it belongs to.
    void tipsLeaveTheirTextsClear_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    void tipsLeaveTheirTextsClear()
    {
        QFETCH(QSize, size);
        window_->resize(size);
        QVERIFY(backToFirstPage());
        auto& dashboard = ControllerRegistry::instance().find<DashboardController>();
        for (const screens::Screen& row : screens::table()) {
            if (row.route == u"/register-enquiry"_s)
                QVERIFY(screens::chooseOnDashboard(dashboard, row));
        }
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"registerEnquiryPage"_s), 10000);
        auto& register_ = ControllerRegistry::instance().find<RegisterEnquiryController>();
        QTRY_VERIFY_WITH_TIMEOUT(register_.tab1Data()->count() > 0 && !register_.isLoadingTab1(), 10000);
        QQuickItem* list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = visible(u"rowsTab1"_s)) && list->property("count").toInt() > 0, 10000);
        QVERIFY(settlePages());
        QTest::qWait(300);
        // The list is long enough to reach the floating button.
        QVERIFY(list->property("contentHeight").toReal() > list->height());

        QStringList overlaps;
        QQuickItem* add = visible(u"addNewButton"_s);
        const QRectF addTip = tipOf(add);
        QVERIFY(!addTip.isEmpty());
        if (addTip.intersects(boxOf(add)))
            overlaps << u"\"Add New\" over its button"_s;
        QQuickItem* content = list->property("contentItem").value<QQuickItem*>();
        const QRectF shown = boxOf(list);
        for (QQuickItem* row : content->childItems()) {
            const QRectF rowBox = boxOf(row) & shown;
            if (row->isVisible() && !row->objectName().isEmpty() && !rowBox.isEmpty() && addTip.intersects(rowBox))
                overlaps << u"\"Add New\" over "_s + row->objectName();
        }

        click(add, 300);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"fieldAction_memberDob"_s), 5000);
        QVERIFY(settlePages());
        QTest::qWait(300);
        QQuickItem* age = visible(u"fieldAction_memberDob"_s);
        const QRectF ageTip = tipOf(age);
        QVERIFY(!ageTip.isEmpty());
        if (ageTip.intersects(boxOf(visible(u"field_memberDob"_s))) || ageTip.intersects(boxOf(age)))
            overlaps << u"\"Manual Age\" over its date field"_s;
        Navigator::instance().back();
        QVERIFY(settlePages());
        QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(u"; "_s)));
    }

private:
    static QRectF boxOf(QQuickItem* item)
    {
        return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
    }

    // The window's shared tool tip.
    QObject* sharedTip() const
    {
        for (QQuickItem* item : root()->childItems()) {
            if (auto* tip = item->property("sharedTip").value<QObject*>())
                return tip;
        }
        return nullptr;
    }

    // Where the tip of `host` shows while the pointer rests on it (empty when none shows); the pointer then
    // leaves and the tip goes.
    QRectF tipOf(QQuickItem* host)
    {
        if (!host)
            return {};
        // The offscreen platform turns hover effects off; on a desk the pointer over the control shows its tip.
        host->setProperty("hoverEnabled", true);
        const QPoint centre = boxOf(host).center().toPoint();
        QTest::mouseMove(window_.get(), centre + QPoint(2, 2));
        QTest::mouseMove(window_.get(), centre);
        QObject* tip = nullptr;
        QQuickItem* plate = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    tip = sharedTip();
                    plate = tip ? tip->property("background").value<QQuickItem*>() : nullptr;
                    return plate && tip->property("visible").toBool() && tip->property("opacity").toReal() > 0.99;
                },
                view_test::scaled(5000)))
            return {};
        QTest::qWait(100);
        const QRectF box = boxOf(plate);
        QTest::mouseMove(window_.get(), QPoint(window_->width() / 2, 2));
        QTest::qWait(50);
        return box;
    }
};

MIVORA_VIEW_TEST_MAIN(ToolTipsViewTest)

#include "tool_tips_view_test.moc"
