// Pages read off the window's thread, from the real entry offscreen against the stand-in clinic server, signed
// in as a doctor on the cabin screen: pages held back on their worker thread land in the tab that asked for
// them when they are let go, whatever tab is shown by then, and a page for a tab that started over meanwhile is
// not shown.

#include "server_harness.h"

#include "app_pages.h"
#include "appointment.h"
#include "banner_service.h"
#include "cabin_controller.h"
#include "controller_registry.h"
#include "list_utils.h"
#include "view_test_support.h"

#include <mivora/engine.h>

#include <QDate>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

#include <memory>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// The worker threads' pool with its one thread taken: pages read off the window's thread wait for `release`.
class HeldPool {
public:
    HeldPool()
        : threads_(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        QThreadPool::globalInstance()->start([this] { held_.acquire(); });
    }
    ~HeldPool()
    {
        release();
        QThreadPool::globalInstance()->waitForDone(10000);
        QThreadPool::globalInstance()->setMaxThreadCount(threads_);
    }
    void release()
    {
        if (!released_)
            held_.release();
        released_ = true;
    }

private:
    int threads_;
    QSemaphore held_;
    bool released_ = false;
};

} // namespace

class PageRoadViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        server_ = std::make_unique<server_test::ServerProcess>();
        QVERIFY(server_->running());
        client_ = std::make_unique<server_test::HttpClient>(server_->baseUrl());
        const std::string owner = client_->signIn(server_test::kOwnerContact, server_test::kOwnerPassword);
        auto api = [&](const std::string& operation, const Json& body) {
            return client_->api(operation, body, owner, operation == "common/updateOne" ? "PUT" : "POST");
        };
        std::string cabinLevel;
        const Json levels = api("common/getAll", {{"useModel", "AccessLevel"}}).data();
        for (const Json& level : levels["docs"]) {
            if (level["status"] == 3)
                cabinLevel = level["_id"].get<std::string>();
        }
        QVERIFY(!cabinLevel.empty());
        const std::string doctor = api("common/insertOne",
            {{"useModel", "AdminStaff"},
                {"useData",
                    {{"staffName", "Dr. Nirmal Sekhon"}, {"staffContact", "9000000191"}, {"staffPassword", "cabin@191"},
                        {"accessLevel", cabinLevel}}}})
                                       .data()
                                       .value("_id", std::string());
        QVERIFY(!doctor.empty());
        const std::string category
            = api("common/getOne", {{"useModel", "PatientCategory"}}).data()["_id"].get<std::string>();
        const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
        auto visit = [&](const std::string& name, const Json& extra) {
            const Json member = {{"memberName", name}, {"memberFavourOf", "S/O"}, {"memberFavourName", "Gurdial"},
                {"regNo", "R-" + name.substr(0, 3)}, {"memberDistrict", "Ludhiana"}, {"patientCategory", category},
                {"cabin", doctor}};
            const std::string patient = api("common/insertOne", {{"useModel", "MemberInfo"}, {"useData", member}})
                                            .data()
                                            .value("_id", std::string());
            Json data = {{"patient", patient}, {"patientCategory", category}, {"cabin", doctor}, {"entryType", "en"},
                {"appointDate", today}, {"appointTime", "09:30"}, {"appStatus", "CHECKIN"}};
            data.update(extra);
            return api("common/insertOne", {{"useModel", "Appointment"}, {"useData", data}}).status;
        };
        QCOMPARE(visit("Kartar Kaur", {{"checkIn", "09:40"}}), 200);
        QCOMPARE(visit("Qadir Khan", {{"entryType", "case"}}), 200);
        QCOMPARE(visit("Tarsem Lal", {{"appStatus", "CHECKOUT"}, {"cabinIn", "10:05"}, {"cabinOut", "10:20"}}), 200);

        const std::string token = client_->signIn("9000000191", "cabin@191");
        QVERIFY(!token.empty());
        client_->acknowledgeVersion(token);
        window_ = std::make_unique<QQuickWindow>();
        QString error;
        engine_ = view_test::startSignedIn(*window_, server_->baseUrl(), token, u"Cabin"_s, error);
        QVERIFY2(engine_, qPrintable(error));

        click(visible(u"sideRow_Cabin"_s));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"cabinPage"_s), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"cabinRow_Kartar Kaur"_s), 10000);
        cabin_ = &ControllerRegistry::instance().find<CabinController>();
        QVERIFY(view_test::settlePages(window_.get()));
    }

    void init()
    {
        view_test::quietNotices();
        client_->control({{"action", "requestLog"}, {"clear", true}});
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

    void cleanupTestCase()
    {
        engine_.reset();
        window_.reset();
        client_.reset();
        server_.reset();
    }

private:
    QQuickItem* root() const { return window_->contentItem(); }
    QQuickItem* visible(const QString& name) const { return view_test::findVisible(root(), name); }
    QString textIn(const QString& within, const QString& name) const
    {
        QQuickItem* item = view_test::findVisibleIn(root(), within, name);
        return item ? item->property("text").toString() : QString();
    }
    void click(QQuickItem* item)
    {
        QVERIFY(item);
        view_test::click(window_.get(), item);
        QTest::qWait(30);
    }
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

    std::unique_ptr<server_test::ServerProcess> server_;
    std::unique_ptr<server_test::HttpClient> client_;
    std::unique_ptr<QQuickWindow> window_;
    std::unique_ptr<mivora::engine::Engine> engine_;
    CabinController* cabin_ = nullptr;
};

MIVORA_VIEW_TEST_MAIN(PageRoadViewTest)
#include "page_road_view_test.moc"
