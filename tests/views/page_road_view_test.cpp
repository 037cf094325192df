// Pages read off the window's thread, from the real entry offscreen against the stand-in clinic server, signed
// in as a doctor on the cabin screen: pages held back on their worker thread land in the tab that asked for
// them when they are let go, whatever tab is shown by then, and a page for a tab that started over meanwhile is
// not shown.

#include "../held_pool.h"
#include "server_harness.h"

#include "app_pages.h"
#include "appointment.h"
#include "banner_service.h"
#include "cabin_controller.h"
#include "controller_registry.h"
#include "list_utils.h"
#include "view_fixture.h"

#include <QQuickItem>
#include <QtTest>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;

class PageRoadViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(startServer());
        QVERIFY(signIn());
        const std::string doctor = addCabinDoctor("Dr. Nirmal Sekhon", "9000000191", "cabin@191");
        QVERIFY(!doctor.empty());
        QCOMPARE(addVisitToday(doctor, "Kartar Kaur", {{"appStatus", "CHECKIN"}, {"checkIn", "09:40"}}), 200);
        QCOMPARE(addVisitToday(doctor, "Qadir Khan", {{"appStatus", "CHECKIN"}, {"entryType", "case"}}), 200);
        QCOMPARE(addVisitToday(doctor, "Tarsem Lal",
                     {{"appStatus", "CHECKOUT"}, {"cabinIn", "10:05"}, {"cabinOut", "10:20"}}),
            200);

        QVERIFY(signIn("9000000191", "cabin@191"));
        const QString error = launch(u"Cabin"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(openScreen(u"sideRow_Cabin"_s, u"cabinPage"_s, u"cabinRow_Kartar Kaur"_s));
        cabin_ = &ControllerRegistry::instance().find<CabinController>();
        QVERIFY(settlePages());
    }

    void init()
    {
        view_test::quietNotices();
        clearLog();
    }

    // Two tabs asked for while their pages are held back: each page lands in its own tab when let go, and the
    // tab shown is the last one chosen, with its own row only.
    void pagesLandInTheTabsThatAskedForThem()
    {
        HeldPool pool;
        click(visible(u"tabButton2"_s));
        QVERIFY(waitForPages(1));
        click(visible(u"tabButton3"_s));
        QVERIFY(waitForPages(2));
        QTRY_COMPARE(cabin_->selectedTab(), 2);
        QVERIFY(cabin_->isLoadingTab2() && cabin_->isLoadingTab3());
        QCOMPARE(cabin_->tab2Data()->count(), 0);
        QCOMPARE(cabin_->tab3Data()->count(), 0);
        QVERIFY(!visible(u"cabinRow_Tarsem Lal"_s));

        pool.release();
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"cabinRow_Tarsem Lal"_s), 10000);
        QTRY_VERIFY(!cabin_->isLoadingTab2() && !cabin_->isLoadingTab3());
        QCOMPARE(names(cabin_->tab2Data()), QStringList{u"Qadir Khan"_s});
        QCOMPARE(names(cabin_->tab3Data()), QStringList{u"Tarsem Lal"_s});
        QVERIFY(!visible(u"cabinRow_Qadir Khan"_s));
        QVERIFY(!visible(u"cabinRow_Kartar Kaur"_s));
        QCOMPARE(textIn(u"cabinRow_Tarsem Lal"_s, u"visitLine"_s), u"Cabin : 10:05 to 10:20"_s);
    }

    // The shown tab starts over while its page is held back: the older page is not shown, the newer one once.
    void pageForATabThatStartedOverIsNotShown()
    {
        QTRY_COMPARE(cabin_->selectedTab(), 2);
        HeldPool pool;
        cabin_->tab3State()->reset(u"topTabBar"_s);
        QVERIFY(waitForPages(1));
        QVERIFY(cabin_->isLoadingTab3());
        common_utils::preparePageVariables(cabin_, 2);
        cabin_->tab3State()->fetch(u"filter"_s);
        QVERIFY(waitForPages(2));
        QVERIFY(!visible(u"cabinRow_Tarsem Lal"_s));

        pool.release();
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"cabinRow_Tarsem Lal"_s), 10000);
        QTRY_VERIFY(!cabin_->isLoadingTab3());
        QTest::qWait(300);
        QCOMPARE(names(cabin_->tab3Data()), QStringList{u"Tarsem Lal"_s});
        QVERIFY(!cabin_->tab3State()->failed());
        QVERIFY(BannerService::instance().message().isEmpty());
    }

    void cleanupTestCase() { stopApp(); }

private:
    // The server has answered `count` page requests since the test began, and the replies are in.
    bool waitForPages(std::size_t count)
    {
        const bool answered = QTest::qWaitFor(
            [&] {
                std::size_t pages = 0;
                for (const Json& entry : client_->control({{"action", "requestLog"}}))
                    if (entry.value("path", std::string()) == "common/getAll")
                        ++pages;
                return pages >= count;
            },
            10000);
        QTest::qWait(300);
        return answered;
    }
    static QStringList names(RecordRows* rows)
    {
        QStringList out;
        for (const mivora::Appointment& visit : rows->records<mivora::Appointment>())
            out << QString::fromStdString(visit.patient.memberName);
        return out;
    }

    CabinController* cabin_ = nullptr;
};

MIVORA_VIEW_TEST_MAIN(PageRoadViewTest)
#include "page_road_view_test.moc"
