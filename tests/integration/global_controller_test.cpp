// The start-up loads of the global controller against the stand-in clinic server.

#include "server_suite.h"

#include "app_config.h"
#include "app_pages.h"
#include "banner_service.h"
#include "basic_api_provider.h"
#include "controller_registry.h"
#include "global_controller.h"
#include "json_store.h"
#include "project_constants.h"
#include "session_utils.h"
#include "storage_utils.h"
#include "timer_source.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using server_test::Json;
using namespace std::chrono_literals;

namespace {

const QString getAllPath = QStringLiteral("common/getAll");
const QString postMethod = QStringLiteral("POST");
const mivora::Json notesQuery = {{"useModel", "GeneralNote"}};

// A screen controller whose request may outlive it.
class SlowScreenController : public Controller {
    Q_OBJECT
public:
    // The task can resume after the screen has been left and this object destroyed, so nothing
    // after the co_await may touch a member until the guard has been checked.
    QCoro::Task<> load()
    {
        // The guard lives in the coroutine frame, not in the controller, so it can still be read
        // after the controller is gone. QPointer turns null when its object is destroyed.
        QPointer<SlowScreenController> self(this);
        const auto reply = co_await BasicApiProvider::jsonApi(getAllPath, postMethod, notesQuery, true);
        if (!self)
            co_return;
        rows = static_cast<int>(reply.size());
    }
    // -1 means that no reply has been stored yet; an empty reply would set it to 0.
    int rows = -1;
};

class GlobalControllerTest : public ServerSuite {
protected:
    // This hides the base class function of the same name, so the base set-up has to be called by
    // hand. The registration has to come before the tests that look up SlowScreenController.
    static void SetUpTestSuite()
    {
        ServerSuite::SetUpTestSuite();
        ControllerRegistry::instance().registerLazy<SlowScreenController>();
    }

    void SetUp() override
    {
        // A fatal assertion inside a helper returns from the helper alone. The macro makes SetUp
        // stop as well, before a test runs without a sign-in.
        ASSERT_NO_FATAL_FAILURE(connectSignedIn());
        // From here on banner delays and the wait before the update page pass through
        // clock_.advance(), not in real time. Network replies still take real time and need the
        // event loop.
        mivora::TimerSource::install(&clock_);
        common_utils::setStyleStorage("isDarkMode", false);
        // Tests start from a stack with this one route, so a later check can tell a page that was
        // opened from one left by an earlier test.
        Navigator::instance().replaceAll(QStringLiteral("/dashboard"));
    }
    void TearDown() override
    {
        // clock_ is a member of the fixture and dies with it after TearDown. The installed pointer
        // has to be withdrawn first or it would dangle.
        mivora::TimerSource::install(nullptr);
        BannerService::instance().reset();
    }

    // The controller belongs to the registry, not to the fixture, so its staff, lists and notices
    // carry over from one test to the next.
    GlobalController& global() { return ControllerRegistry::instance().find<GlobalController>(); }

    // Operations the server saw since the last clear, in order.
    std::vector<std::string> operations()
    {
        std::vector<std::string> out;
        // The request has no "clear" flag, so reading leaves the log as it is and a test can read
        // it again for the bodies.
        for (const auto& entry : client_->control({{"action", "requestLog"}}))
            out.push_back(entry["path"].get<std::string>());
        return out;
    }

    // The banners in the order the area shows them.
    QStringList bannerSequence()
    {
        QStringList out;
        auto& banners = BannerService::instance();
        for (int i = 0; i < 20; ++i) {
            clock_.advance(600ms);
            if (!banners.visible())
                break;
            out << banners.message();
            banners.hideVisible();
        }
        return out;
    }

    mivora::ManualTimerSource clock_;
};

// The operation of a logged path, with or without the API prefix.
std::string tail(const std::string& path)
{
    // The added 5 is the length of the marker "_api/". For "/x_api/common/getOne" the marker is
    // found at 2, so the result starts at 7 and is "common/getOne". A path without the marker
    // comes back whole.
    const auto at = path.rfind("_api/");
    return at == std::string::npos ? path : path.substr(at + 5);
}

TEST_F(GlobalControllerTest, SignedInLoadsRunInOrderAndFillTheLookupLists)
{
    QCoro::waitFor(global().fetchInitData());

    std::vector<std::string> seen;
    for (const auto& path : operations())
        seen.push_back(tail(path));
    // The comparison covers order and number: a repeated, missing or swapped request fails it. The
    // two getOne requests look alike here, so their bodies are compared below to show that staff
    // comes before business.
    EXPECT_EQ(seen, (std::vector<std::string>{"common/getOne", "common/getOne", "common/getSoftwareVersion",
                                              "common/getMultipleAll"}));
    const Json log = client_->control({{"action", "requestLog"}});
    EXPECT_EQ(log[0]["body"]["useModel"], "AdminStaff");
    EXPECT_EQ(log[1]["body"]["useModel"], "BusinessInfo");
    const Json& lookups = log[3]["body"]["useData"];
    // The five lookup queries travel in one request. The size is asserted first because the lines
    // below index the array by position.
    ASSERT_EQ(lookups.size(), 5u);
    EXPECT_EQ(lookups[3]["useModel"], "ClinicCalendar");
    EXPECT_EQ(lookups[3]["useLimit"], 300);
    EXPECT_EQ(lookups[3]["useWhere"]["$and"][1], Json({{"status", 1}}));

    EXPECT_FALSE(global().isInitLoading());
    EXPECT_FALSE(global().isUserLoading());
    EXPECT_FALSE(global().isRecordsLoading());
    ASSERT_TRUE(global().staffInfo().has_value());
    EXPECT_EQ(global().staffInfo()->staffContact, server_test::kOwnerContact);
    EXPECT_TRUE(global().businessInfo().has_value());
    // Row 0 is the "All" entry, which stands ahead of the doctors even when there are none.
    EXPECT_EQ(global().doctorFilterItems()->get(0).value(QStringLiteral("label")), QStringLiteral("All"));
    // A fresh clinic has no calendar: the notice asks for it.
    EXPECT_GE(global().notices()->indexOf(QStringLiteral("message"), QStringLiteral("Holiday Calendar Update is Required")), 0);
}

TEST_F(GlobalControllerTest, LookupRecordsFillTheirListsInTheServersOrder)
{
    freshServer();
    // The sign-in from SetUp was made before the fresh server, so it is repeated here. The inserts
    // below send token_.
    ASSERT_NO_FATAL_FAILURE(connectSignedIn());
    // ASSERT_EQ works here because the lambda returns void. It leaves the lambda and not the test,
    // so the later inserts still run after a failure, and the streamed model name tells which one
    // failed.
    const auto insert = [this](const char* model, const Json& data) {
        ASSERT_EQ(client_->api("common/insertOne", {{"useModel", model}, {"useData", data}}, token_).status, 200)
            << model;
    };
    insert("PaymentMethod", {{"methodName", "UPI"}});
    insert("PaymentMethod", {{"methodName", "Bank Card"}});
    insert("PatientCategory", {{"categoryName", "Senior"}});
    struct Value {
        const char* type;
        const char* name;
        const char* abbreviation;
    };
    // The five values go to the same model and differ in valueType, so the load has to sort them
    // into the right lists by that text. "OTHER KIND" belongs to none of the lists checked below;
    // if it leaked into one, the exact comparisons would fail.
    for (const Value& value : {Value{"CABIN MEDICINE", "Arnica", "ARN"}, Value{"CABIN POSOLOGY", "Twice Daily", "BD"},
                               Value{"SACHIT POSOLOGY", "Morning", ""}, Value{"VIAL REPETITION", "Weekly", ""},
                               Value{"OTHER KIND", "Stray", ""}})
        insert("MedicineInfo", {{"valueType", value.type}, {"valueName", value.name},
                                {"cabinDataAbbreviation", value.abbreviation}});

    QCoro::waitFor(global().fetchRecords());
    ASSERT_FALSE(global().isRecordsLoading());
    const auto labels = [](VariantListModel* list) {
        QStringList out;
        for (int row = 0; row < list->count(); ++row)
            out << list->get(row).value(QStringLiteral("label")).toString();
        return out;
    };
    // The clinic's own methods besides the two added, sorted by name; items and records side by side.
    const QStringList methods = labels(global().paymentMethodItems());
    // The clinic's own method names are not fixed in this test, so the list is compared with a
    // sorted copy of itself. "UPI" was inserted before "Bank Card" and has to come out after it.
    QStringList sorted = methods;
    sorted.sort();
    EXPECT_EQ(methods, sorted);
    EXPECT_TRUE(methods.contains(QStringLiteral("UPI")) && methods.contains(QStringLiteral("Bank Card")));
    // Row n of the item list and element n of paymentMethods() have to be the same method. The
    // equal sizes are asserted first because the loop uses one row number for both.
    ASSERT_EQ(global().paymentMethods().size(), static_cast<std::size_t>(methods.size()));
    for (int row = 0; row < methods.size(); ++row) {
        const auto& method = global().paymentMethods()[static_cast<std::size_t>(row)];
        EXPECT_EQ(global().paymentMethodItems()->get(row).value(QStringLiteral("value")).toString(),
                  QString::fromStdString(method.id));
        EXPECT_EQ(methods[row], QString::fromStdString(method.methodName));
    }
    EXPECT_TRUE(labels(global().patientCategoryItems()).contains(QStringLiteral("Senior")));
    // QList::value(0) gives an empty string for an empty list, so a missing entry fails the
    // comparison where operator[] would be out of range.
    EXPECT_EQ(labels(global().doctorFilterItems()).value(0), QStringLiteral("All"));
    EXPECT_EQ(labels(global().cabinPosologyItems()), QStringList({QStringLiteral("Twice Daily")}));
    EXPECT_EQ(labels(global().sachitPosologyItems()), QStringList({QStringLiteral("Morning")}));
    EXPECT_EQ(labels(global().vialRepetitionItems()), QStringList({QStringLiteral("Weekly")}));
    // The option lists have another row shape than the item lists: the name is in mainValue and
    // the abbreviation in subText, in place of label and value. The count is asserted before row 0
    // is read.
    ASSERT_EQ(global().cabinMedicineOptions()->count(), 1);
    const QVariantMap medicine = global().cabinMedicineOptions()->get(0);
    EXPECT_EQ(medicine.value(QStringLiteral("mainValue")), QStringLiteral("Arnica"));
    EXPECT_EQ(medicine.value(QStringLiteral("subText")), QStringLiteral("ARN"));
    // The same posology record fills two lists, the items checked above and these options.
    EXPECT_EQ(global().cabinPosologyOptions()->count(), 1);
}

TEST_F(GlobalControllerTest, FailedStaffLoadStopsTheMenusAndLookupsUntilRetry)
{
    global().forgetStaff(); // as after a sign-out: no member from an earlier sign-in
    // The "ServerError: " prefix is not shown: the banner below reads "Staff Store Down". The
    // retry at the end succeeds without a call that lifts this failure, so it must be used up by
    // then.
    client_->control({{"action", "fail"}, {"operation", "common/getOne"}, {"status", 500},
                      {"message", "ServerError: Staff Store Down"}});
    QCoro::waitFor(global().fetchInitData());

    std::vector<std::string> seen;
    for (const auto& path : operations())
        seen.push_back(tail(path));
    // The lookups depend on the staff load. After its failure the request for them must not be
    // sent at all, not merely fail.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "common/getMultipleAll"), 0);
    EXPECT_TRUE(global().isUserLoading()); // the dashboard keeps its progress indicator

    // The failed request's own banner, then the two retry banners in order. Retry banners stay until acted on.
    auto& banners = BannerService::instance();
    // Banners follow the manual clock, so the test moves it before it reads one. After a banner is
    // hidden, 3 seconds are enough for the next in the queue to appear.
    clock_.advance(600ms);
    EXPECT_EQ(banners.message(), QStringLiteral("Staff Store Down"));
    banners.hideVisible();
    clock_.advance(3s);
    EXPECT_EQ(banners.message(), QStringLiteral("Data Loading Error2!"));
    banners.hideVisible();
    // The clinic has not acknowledged this version's release note, and whether the member may see it cannot be
    // told without the member: the clinic-record load fails too.
    clock_.advance(3s);
    EXPECT_EQ(banners.message(), QStringLiteral("Data Loading Error4!"));
    banners.hideVisible();
    clock_.advance(3s);
    // This banner is left on show on purpose, because triggerAction() below acts on it.
    EXPECT_EQ(banners.message(), QStringLiteral("Data Loading Error1!"));

    // "Retry" reruns every load; this time they succeed.
    client_->control({{"action", "requestLog"}, {"clear", true}});
    banners.triggerAction();
    // The test has no task to wait for after triggerAction(), so it turns the event loop in real
    // time until the lookup load, the last step, has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!global().isRecordsLoading(), 5000);
    EXPECT_FALSE(global().isUserLoading());
    EXPECT_EQ(tail(operations().back()), "common/getMultipleAll");
}

TEST_F(GlobalControllerTest, InvalidTokenReplySignsOutLocallyAndDisposesScreenControllers)
{
    // The route is pushed before the controller is looked up, so that the controller belongs to
    // that screen and goes when the screen goes.
    Navigator::instance().push(QStringLiteral("/general-notes"));
    ControllerRegistry::instance().find<SlowScreenController>();
    ASSERT_TRUE(ControllerRegistry::instance().isLive(QStringLiteral("SlowScreenController")));

    client_->control({{"action", "fail"}, {"operation", "common/getOne"}, {"status", 401},
                      {"message", "UnauthorizedError: Invalid Token"}});
    QCoro::waitFor(global().fetchUserData());
    // deleteLater() waits for the event loop. Sending the deferred deletes now makes sure that
    // disposed controllers are really destroyed before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The check below reads the file itself, so pending changes of the store have to be written
    // out first.
    mivora::JsonStore::container(project_constants::mainStore).flush();

    EXPECT_FALSE(common_utils::isLoggedIn());
    QFile main(mivora::JsonStore::container(project_constants::mainStore).mainPath());
    ASSERT_TRUE(main.open(QIODevice::ReadOnly));
    // An empty object shows that the sign-out clears the whole main store and not just the token.
    // The style store is separate and keeps isDarkMode, which SetUp wrote.
    EXPECT_EQ(main.readAll(), QByteArray("{}"));
    EXPECT_EQ(common_utils::getStyleStorage("isDarkMode"), common_utils::StoreValue(false));
    // The stack is replaced, not added to: with "/dashboard" or "/general-notes" still below,
    // going back would return to a signed-in page.
    EXPECT_EQ(Navigator::instance().routes(), QStringList{QStringLiteral("/splash")});
    EXPECT_FALSE(ControllerRegistry::instance().isLive(QStringLiteral("SlowScreenController")));
    // The signed-out member's rights are gone with it.
    EXPECT_FALSE(global().staffInfo().has_value());
}

TEST_F(GlobalControllerTest, ControllerDisposedWhileItsRequestIsInFlightIsLeftAlone)
{
    // The 300 ms delay keeps the request open while the screen is left and its controller
    // destroyed.
    client_->control({{"action", "delay"}, {"operation", "common/getAll"}, {"ms", 300}});
    Navigator::instance().push(QStringLiteral("/general-notes"));
    // A QCoro task starts running when it is called, so the request is already under way when
    // back() disposes the controller. The task is kept in order to wait for its end.
    auto task = ControllerRegistry::instance().find<SlowScreenController>().load();
    Navigator::instance().back();
    // Without this the controller could still be alive when the reply comes, and the null guard in
    // load() would not be tried.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(ControllerRegistry::instance().isLive(QStringLiteral("SlowScreenController")));
    QCoro::waitFor(std::move(task)); // resumes after its controller is gone, touches nothing
    SUCCEED();
}

TEST_F(GlobalControllerTest, LookupListsStayConsistentModelsThroughAReload)
{
    // The testers are attached before the loads so that they see the row signals of the first fill
    // and of the reload. In Fatal mode the first broken model rule aborts the run.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    for (VariantListModel* model : global().lookupLists())
        testers.push_back(std::make_unique<QAbstractItemModelTester>(
            model, QAbstractItemModelTester::FailureReportingMode::Fatal));
    for (VariantListModel* model : global().fixedLists())
        testers.push_back(std::make_unique<QAbstractItemModelTester>(
            model, QAbstractItemModelTester::FailureReportingMode::Fatal));
    QCoro::waitFor(global().fetchInitData());
    // fetchInitData() has already filled the lookup lists, so this second load replaces rows that
    // exist, which is where wrong remove and insert signals would show.
    QCoro::waitFor(global().fetchRecords());
    EXPECT_EQ(global().stateItems()->count(), 38);
}

TEST_F(GlobalControllerTest, ForcedUpdateWithAnotherVersionOpensTheUpdatePageTenSecondsLater)
{
    // With the stored token set to null, the version check has to work without a sign-in.
    common_utils::setMyStorage("token", nullptr);
    client_->control({{"action", "setVersion"},
                      {"version", {{"softVersion", "9.9.9"}, {"forceUpdate", true}, {"specialMessage", "Clinic closed on Friday"},
                                   {"softMessage", "Faster lists"}}}});
    // Earlier tests may have left notices, so the check is relative. With 2 before, there must be
    // 3 after, and the new one is at row 2.
    const int noticesBefore = global().notices()->count();
    QCoro::waitFor(global().checkMyVersion());
    EXPECT_EQ(global().notices()->count(), noticesBefore + 1);
    EXPECT_EQ(global().notices()->get(noticesBefore).value(QStringLiteral("message")),
              QStringLiteral("Clinic closed on Friday"));
    // Stopping at 9 seconds and again at 10 pins the delay from both sides: an update page that
    // opens early fails the first check, a late one the second.
    clock_.advance(9s);
    EXPECT_EQ(Navigator::instance().currentRoute(), QStringLiteral("/dashboard"));
    clock_.advance(1s);
    EXPECT_EQ(Navigator::instance().currentRoute(), QStringLiteral("/app-update"));
    // The server keeps the version it was given. The application's own version is put back so that
    // later tests do not meet 9.9.9 and its forced update.
    client_->control({{"action", "setVersion"},
                      {"version", {{"softVersion", global().packageInfo().toStdString()}, {"forceUpdate", true},
                                   {"specialMessage", ""}, {"softMessage", ""}}}});
}

TEST_F(GlobalControllerTest, PasswordChangeRefusesShortPasswordsAndSignsInWithTheNewOne)
{
    // The spy is connected before the change is asked for, so the signal cannot come unseen.
    QSignalSpy updated(&global(), &GlobalController::passwordUpdated);
    // Five characters are one short of the minimum. The refusal has to happen locally, which the
    // empty request log below confirms.
    global().setNewPassword(QStringLiteral("12345"));
    global().changePassword();
    clock_.advance(600ms);
    EXPECT_EQ(BannerService::instance().message(), QStringLiteral("Minimum 6 Characters Required"));
    BannerService::instance().hideVisible();
    EXPECT_TRUE(operations().empty());

    global().setNewPassword(QStringLiteral("renewed@123"));
    global().changePassword();
    ASSERT_TRUE(updated.wait(5000));
    clock_.advance(600ms);
    EXPECT_EQ(BannerService::instance().message(), QStringLiteral("Password Changed"));
    // A sign-in with the new password shows that the server really stored it; the banner alone
    // would not prove that.
    EXPECT_FALSE(client_->signIn(server_test::kOwnerContact, "renewed@123").empty());

    // Back to the suite's password for the tests that follow.
    common_utils::setMyStorage("token", client_->signIn(server_test::kOwnerContact, "renewed@123"));
    global().setNewPassword(QString::fromLatin1(server_test::kOwnerPassword));
    global().changePassword();
    // QSignalSpy::wait() waits for a new emission, so the signal recorded for the first change
    // does not satisfy it.
    ASSERT_TRUE(updated.wait(5000));
}

} // namespace

#include "global_controller_test.moc"
