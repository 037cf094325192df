// The OPD list and the cabin queue against the stand-in clinic server: the check-in tokens drawn from the list
// (the day's first, after the highest, after a check-in was taken back, and two desks at once), the rows the
// list shows and the three tabs of the cabin queue with its filter, and what a cabin row opens.

#include "server_suite.h"

#include "app_pages.h"
#include "banner_service.h"
#include "cabin_controller.h"
#include "clinic_opd_controller.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "date_time_handler.h"
#include "dialog_service.h"
#include "global_controller.h"
#include "list_utils.h"
#include "record_rows.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <set>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// Each case fills a clinic of its own with named visits, drives the OPD or cabin controller, and
// compares the rows shown with what the server stores. Patient names are the handle throughout:
// ids_ turns them into visit ids.
class OpdAndCabinTest : public ServerSuite {
protected:
    void SetUp() override
    {
        // Tokens are counted per day: each case starts on a clinic of its own.
        ASSERT_NO_FATAL_FAILURE(freshOnDashboard());
        category_ = firstId("PatientCategory");
        cabinLevel_ = cabinLevelId();
        ASSERT_FALSE(cabinLevel_.empty());
        // Both doctors are staff of the cabin level. They have to exist before fetchRecords(),
        // since doctorList() is checked right after that call; the size of 2 also proves that the
        // fresh clinic brought no doctor of its own.
        doctorA_ = added("AdminStaff",
            {{"staffName", "Dr. Asha Verma"}, {"staffContact", kDoctorContact}, {"staffPassword", kDoctorPassword},
                {"accessLevel", cabinLevel_}});
        doctorB_ = added("AdminStaff",
            {{"staffName", "Dr. Vikram Rao"}, {"staffContact", "9000000182"}, {"staffPassword", "cabin@182"},
                {"accessLevel", cabinLevel_}});
        QCoro::waitFor(global().fetchRecords());
        ASSERT_EQ(global().doctorList().size(), 2u);
    }
    void TearDown() override { closePages(); }

    static constexpr const char* kDoctorContact = "9000000181";
    static constexpr const char* kDoctorPassword = "cabin@181";

    static std::string day(int offset)
    {
        // Starts from the app's own notion of today, so a visit of day(0) falls on the day the
        // controllers work with. day(-2) is two days earlier; callers parse the result back as an
        // ISO date.
        return date_time_handler::serverDateText(
            QDate::fromString(date_time_handler::myTodayDate(), Qt::ISODate).addDays(offset))
            .toStdString();
    }
    // A visit of a new patient named `name`; `extra` over the visit's keys.
    std::string visit(const std::string& name, const Json& extra)
    {
        // The patient comes first because the visit refers to its id. The relation name is built
        // from the patient's name, which the search for "FATHER OF K" relies on: of the five
        // visits in that case it fits Kulwant alone.
        const std::string patient = added("MemberInfo",
            {{"memberName", name}, {"memberFavourOf", "S/O"}, {"memberFavourName", "Father of " + name},
                {"regNo", "R-" + name}, {"memberDistrict", "Ludhiana"}, {"patientCategory", category_},
                {"cabin", doctorA_}});
        Json data = {{"patient", patient}, {"patientCategory", category_}, {"cabin", doctorA_}, {"entryType", "en"},
            {"appointDate", day(0)}, {"appointTime", "09:30"}, {"appStatus", "PENDING"}};
        // A call with {} passes a JSON null, not an empty object, and update() throws on null; the
        // check lets {} mean the defaults: today, doctor A, PENDING.
        if (extra.is_object())
            data.update(extra);
        const std::string id = added("Appointment", data);
        ids_[name] = id;
        return id;
    }
    // The stored visit of that patient: {"appStatus", "checkInNumber"}.
    std::pair<std::string, std::int64_t> stored(const std::string& name)
    {
        const Json row
            = api("common/getOne", {{"useModel", "Appointment"}, {"useWhere", {{"_id", ids_[name]}}}}).data();
        // The fallbacks, an empty state and -1, differ from the PENDING and 0 of a visit that is
        // not checked in, so an absent key cannot pass for one.
        return {row.value("appStatus", std::string()), row.value("checkInNumber", std::int64_t(-1))};
    }
    // Puts a visit in a state with a token, as another desk would have.
    void setState(const std::string& name, const std::string& state, std::int64_t token)
    {
        // Writes straight to the server, past the controllers, so a list already loaded does not
        // show the change until it is fetched again.
        client_->setVisitState(ids_[name], {{"appStatus", state}, {"checkInNumber", token}});
    }

    // The names of a tab's rows, in order.
    static std::vector<std::string> names(const ListController& controller, int index)
    {
        std::vector<std::string> out;
        for (const auto& row : controller.tab(index)->rows()->records<mivora::Appointment>())
            out.push_back(row.patient.memberName);
        return out;
    }
    // The controller of the registry once its ready hook has loaded the first page.
    template <class C> static C& ready()
    {
        auto& controller = ControllerRegistry::instance().find<C>();
        // The first page counts as loaded when the page number has moved past 1 or the list has no
        // more to give. EXPECT is used because ASSERT needs a function returning void, and this
        // one returns a reference.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return controller.tab(0)->usePage() > 1 || !controller.tab(0)->moreData(); }, 10000));
        EXPECT_TRUE(settled(controller));
        return controller;
    }

    // Taps a row: answers the confirmation with `confirm` (expecting `action` on its button) and waits for
    // the toggle and the refetch.
    void tap(ClinicOpdController& opd, const std::string& name, bool confirm, const QString& action)
    {
        // The task is kept and not awaited yet: it is held up by the confirmation, which this same
        // thread has to answer first. Waiting for it here would block that answer.
        auto toggle = opd.checkInToggle(QString::fromStdString(ids_[name]));
        ASSERT_TRUE(QTest::qWaitFor([] { return DialogService::instance().isOpen(); }, 5000)) << name;
        EXPECT_EQ(DialogService::instance().title(), u"Are you sure?"_s);
        EXPECT_EQ(DialogService::instance().message(), u"Proceed for "_s + QString::fromStdString(name));
        EXPECT_EQ(DialogService::instance().actionText(), action);
        DialogService::instance().answer(DialogService::instance().requestId(), confirm);
        QCoro::waitFor(std::move(toggle));
        ASSERT_TRUE(settled(opd));
    }

    // The check-in requests the server has seen since its log was cleared.
    std::size_t checkInRequests()
    {
        std::size_t count = 0;
        for (const Json& entry : client_->control({{"action", "requestLog"}})) {
            const std::string path = entry["path"].get<std::string>();
            // The || binds tighter than the ?:, so a path with either ending adds 1. stored() also
            // goes through common/getOne, so callers read this count before they call it.
            count += path.ends_with("common/getOne") || path.ends_with("common/updateOne") ? 1 : 0;
        }
        return count;
    }

    std::map<std::string, std::string> ids_;
    std::string category_, cabinLevel_, doctorA_, doctorB_;
};

TEST_F(OpdAndCabinTest, CheckInsDrawTheDaysNextTokenAndTakingOneBackFreesTheRow)
{
    visit("Amrit", {});
    visit("Baldev", {});
    visit("Chanan", {});
    visit("Dalip", {});
    visit("Ekam", {{"appStatus", "CHECKIN"}, {"entryType", "case"}});
    visit("Faqir", {});
    auto& opd = ready<ClinicOpdController>();
    // Ekam's case visit was checked in when added: the day's first token.
    ASSERT_EQ(stored("Ekam"), std::make_pair(std::string("CHECKIN"), std::int64_t(1)));
    // Back to PENDING with token 0, so that no token of the day is in use and the first step below
    // draws 1 again.
    setState("Ekam", "PENDING", 0);

    struct Step {
        const char* what;
        std::function<void()> before; // what another desk did first
        std::string tapped;
        bool confirm;
        QString action;
        std::string state;
        std::int64_t token;
    };
    // The steps build on each other. With Chanan set to 7, Baldev gets 8; Amrit's token drops to
    // 0, yet Dalip gets 9, as Baldev's 8 still stands; Amrit, checked in anew, gets 10 and not the
    // old 1.
    const std::vector<Step> steps = {
        {"none today: the first token", {}, "Amrit", true, u"Check-In"_s, "CHECKIN", 1},
        {"a cancelled confirmation sends nothing", {}, "Baldev", false, u"Check-In"_s, "PENDING", 0},
        {"the highest is 7: the next is 8", [&] { setState("Chanan", "CHECKIN", 7); }, "Baldev", true, u"Check-In"_s,
            "CHECKIN", 8},
        {"a check-in taken back", {}, "Amrit", true, u"Remove-Check-In"_s, "PENDING", 0},
        {"after one was taken back: still the highest plus 1", {}, "Dalip", true, u"Check-In"_s, "CHECKIN", 9},
        {"checked in again: a new token", {}, "Amrit", true, u"Check-In"_s, "CHECKIN", 10},
    };
    for (const Step& step : steps) {
        if (step.before) {
            step.before();
            QCoro::waitFor(common_utils::resetThenFetchNewData(&opd, 0, u"server"_s));
            ASSERT_TRUE(settled(opd));
        }
        client_->control({{"action", "requestLog"}, {"clear", true}});
        ASSERT_NO_FATAL_FAILURE(tap(opd, step.tapped, step.confirm, step.action)) << step.what;
        // A check-in looks the token up and writes it; taking one back only writes; a cancel sends nothing.
        EXPECT_EQ(checkInRequests(), !step.confirm ? 0u : step.action == u"Check-In"_s ? 2u : 1u) << step.what;
        EXPECT_EQ(stored(step.tapped), std::make_pair(step.state, step.token)) << step.what;
        // A cancelled step raises no success banner to wait for. After a confirmed one the banner
        // is reset, as the next step expects the same text and could be met by this one.
        if (step.confirm) {
            EXPECT_TRUE(QTest::qWaitFor(
                [] { return BannerService::instance().message() == u"Appointment Info Updated Successfully"_s; }, 3000))
                << step.what;
            BannerService::instance().reset();
        }
    }
    // The list: tokens first in the server's token order, then the rows without one.
    EXPECT_EQ(names(opd, 0), (std::vector<std::string>{"Chanan", "Baldev", "Dalip", "Amrit", "Ekam", "Faqir"}));
}

TEST_F(OpdAndCabinTest, TwoDesksCheckingInAtOnceGetTokensOfTheirOwn)
{
    visit("Gurmeet", {{"appStatus", "CHECKIN"}});
    visit("Harjit", {});
    visit("Inderjit", {});
    ClinicOpdController deskOne;
    ClinicOpdController deskTwo;
    // Two desks need two controllers, so they are built by hand and not taken from the registry;
    // their onInit() and onReady() hooks are then called here, and onClose() at the end.
    for (ClinicOpdController* desk : {&deskOne, &deskTwo}) {
        desk->onInit();
        desk->onReady();
        ASSERT_TRUE(settled(*desk));
        ASSERT_EQ(desk->tab1Data()->count(), 3);
    }
    // Both look-ups are answered late, after both were made: both find token 1 as the highest.
    client_->control({{"action", "delay"}, {"operation", "common/getOne"}, {"ms", 400}, {"times", 2}});
    auto first = deskOne.checkInToggle(QString::fromStdString(ids_["Harjit"]));
    auto second = deskTwo.checkInToggle(QString::fromStdString(ids_["Inderjit"]));
    // The two confirmations are answered one after the other, whichever is open. The short wait
    // runs the event loop, so the answered one is dealt with before the next look; it is far below
    // the 400 ms delay, so the look-ups overlap.
    for (int answered = 0; answered < 2; ++answered) {
        ASSERT_TRUE(QTest::qWaitFor([] { return DialogService::instance().isOpen(); }, 5000));
        DialogService::instance().answer(DialogService::instance().requestId(), true);
        QTest::qWait(10);
    }
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    ASSERT_TRUE(settled(deskOne) && settled(deskTwo));
    const auto harjit = stored("Harjit");
    const auto inderjit = stored("Inderjit");
    EXPECT_EQ(harjit.first, "CHECKIN");
    EXPECT_EQ(inderjit.first, "CHECKIN");
    // Which desk comes first is not fixed, so the tokens are compared as a set. Two equal tokens,
    // 2 and 2, would shrink it to one element and fail.
    EXPECT_EQ((std::set<std::int64_t>{harjit.second, inderjit.second}), (std::set<std::int64_t>{2, 3}));
    deskOne.onClose();
    deskTwo.onClose();
}

TEST_F(OpdAndCabinTest, TheListShowsTheRangeTheCabinAndTheSearch)
{
    // The list starts on today and all cabins: Lakhan's visit is two days old and Mohan is checked
    // out, so neither shows. Jaspal has token 1 and Nirmal 2; Kulwant waits without one and comes
    // last.
    visit("Jaspal", {{"appStatus", "CHECKIN"}});
    visit("Kulwant", {{"cabin", doctorB_}});
    visit("Lakhan", {{"appointDate", day(-2)}});
    visit("Mohan", {{"appStatus", "CHECKOUT"}});
    visit("Nirmal", {{"appStatus", "CABIN"}, {"entryType", "case"}});
    auto& opd = ready<ClinicOpdController>();
    EXPECT_EQ(opd.tab1Title(), u"OPD @ All"_s);
    EXPECT_EQ(names(opd, 0), (std::vector<std::string>{"Jaspal", "Nirmal", "Kulwant"}));
    EXPECT_FALSE(opd.isTappable(QString::fromStdString(ids_["Nirmal"]))) << "with the doctor";
    EXPECT_TRUE(opd.isTappable(QString::fromStdString(ids_["Jaspal"])));
    EXPECT_EQ(opd.cabinLine(QString::fromStdString(ids_["Kulwant"])), u"Dr. Vikram Rao"_s);

    struct Case {
        const char* what;
        std::function<void()> act;
        QString title;
        std::vector<std::string> rows;
    };
    // State carries over from row to row. Once the range is widened to three days back it stays,
    // so dropping the doctor brings Lakhan in with the rest; the search then narrows the list to
    // Kulwant, and clearing it restores the four.
    const std::vector<Case> cases = {
        {"doctor A", [&] { opd.filterHelper(QString::fromStdString(doctorA_)); }, u"OPD @ Dr. Asha Verma"_s,
            {"Jaspal", "Nirmal"}},
        {"a wider range keeps the doctor",
            [&] {
                opd.range()->pick(
                    QDateTime(QDate::fromString(QString::fromStdString(day(-3)), Qt::ISODate), QTime(12, 0)),
                    QDateTime(QDate::fromString(QString::fromStdString(day(0)), Qt::ISODate), QTime(12, 0)));
            },
            u"OPD @ Dr. Asha Verma"_s, {"Jaspal", "Nirmal", "Lakhan"}},
        {"an id that is no doctor's: all cabins", [&] { opd.filterHelper(u"65f0c1a2b3c4d5e6f7a8b900"_s); },
            u"OPD @ All"_s, {"Jaspal", "Nirmal", "Kulwant", "Lakhan"}},
        {"a search over name, relation and file number",
            [&] {
                opd.setTab1SearchText(u"FATHER OF K"_s);
                opd.resetThenFetch(0, u"search"_s);
            },
            u"OPD @ All"_s, {"Kulwant"}},
        {"clearing the search",
            [&] {
                opd.setTab1SearchText(QString());
                opd.resetThenFetch(0, u"search"_s);
            },
            u"OPD @ All"_s, {"Jaspal", "Nirmal", "Kulwant", "Lakhan"}},
    };
    for (const Case& c : cases) {
        c.act();
        ASSERT_TRUE(settled(opd)) << c.what;
        EXPECT_EQ(opd.tab1Title(), c.title) << c.what;
        EXPECT_EQ(names(opd, 0), c.rows) << c.what;
    }
    // Another day's row shows its day and does not react.
    const QString lakhan = QString::fromStdString(ids_["Lakhan"]);
    EXPECT_FALSE(opd.isTappable(lakhan));
    // Kulwant's line above was the doctor's name alone; a row of another day adds that day after
    // it.
    EXPECT_EQ(opd.cabinLine(lakhan),
        u"Dr. Asha Verma | "_s
            + date_time_handler::peopleDateText(QDate::fromString(QString::fromStdString(day(-2)), Qt::ISODate)));
    client_->control({{"action", "requestLog"}, {"clear", true}});
    // Nobody answers a dialog here, so both calls have to finish on their own: one visit is of
    // another day, the other is with the doctor.
    QCoro::waitFor(opd.checkInToggle(lakhan));
    QCoro::waitFor(opd.checkInToggle(QString::fromStdString(ids_["Nirmal"])));
    EXPECT_FALSE(DialogService::instance().isOpen());
    EXPECT_EQ(checkInRequests(), 0u);
    EXPECT_EQ(stored("Nirmal"), std::make_pair(std::string("CABIN"), std::int64_t(2)));
}

TEST_F(OpdAndCabinTest, TheCabinTabsShowTheirOwnVisitsAndOpenThemForDoctors)
{
    // The first tab takes checked-in or in-cabin visits of type "en", the second Qadir's case
    // visit, the third the checked-out ones. Rattan ("topd", not checked out), Sohan (still
    // pending) and Vir (yesterday) belong to none of them.
    visit("Om", {{"appStatus", "CHECKIN"}});
    visit("Pritam", {{"appStatus", "CABIN"}});
    visit("Qadir", {{"appStatus", "CHECKIN"}, {"entryType", "case"}});
    visit("Rattan", {{"appStatus", "CHECKIN"}, {"entryType", "topd"}});
    visit("Sohan", {});
    visit("Tarsem", {{"appStatus", "CHECKOUT"}, {"cabinIn", "10:05"}, {"cabinOut", "10:20"}});
    visit("Ujagar", {{"appStatus", "CHECKOUT"}, {"entryType", "topd"}, {"cabinOut", "09:10"}});
    visit("Vir", {{"appStatus", "CHECKIN"}, {"appointDate", day(-1)}});
    visit("Waryam", {{"appStatus", "CHECKIN"}});
    api("common/updateOne",
        {{"useModel", "Appointment"}, {"useUpdateWhere", ids_["Waryam"]}, {"useData", {{"cabin", doctorB_}}}});
    visit("Xavier", {{"appStatus", "CHECKIN"}});
    api("common/updateOne",
        {{"useModel", "Appointment"}, {"useUpdateWhere", ids_["Xavier"]}, {"isDelete", true},
            {"useData", Json::object()}});

    auto& cabin = ready<CabinController>();
    struct Case {
        QString cabinFilter;
        std::vector<std::string> tabs[3];
    };
    // Ujagar leads the third tab, out at 09:10 against Tarsem's 10:20, though added later. A
    // filter that is no doctor's id gives the same rows as an empty one.
    const std::vector<Case> cases = {
        {QString(), {{"Om", "Pritam", "Waryam"}, {"Qadir"}, {"Ujagar", "Tarsem"}}},
        {QString::fromStdString(doctorA_), {{"Om", "Pritam"}, {"Qadir"}, {"Ujagar", "Tarsem"}}},
        {QString::fromStdString(doctorB_), {{"Waryam"}, {}, {}}},
        {u"not-a-doctor"_s, {{"Om", "Pritam", "Waryam"}, {"Qadir"}, {"Ujagar", "Tarsem"}}},
    };
    for (const Case& c : cases) {
        // The filter is set while the first tab is open, so index 0 is not selected again below;
        // the other tabs are selected and awaited one by one.
        cabin.selectTab(0);
        ASSERT_TRUE(settled(cabin));
        cabin.filterHelper(c.cabinFilter);
        for (int index = 0; index < 3; ++index) {
            if (index > 0)
                cabin.selectTab(index);
            ASSERT_TRUE(settled(cabin, {index}));
            EXPECT_EQ(names(cabin, index), c.tabs[index])
                << "filter " << c.cabinFilter.toStdString() << " tab " << index;
        }
        EXPECT_EQ(cabin.tab1Title(), u"Appointments"_s);
    }
    cabin.filterHelper(QString());
    ASSERT_TRUE(settled(cabin, {2}));
    EXPECT_EQ(cabin.cabinTimes(2, QString::fromStdString(ids_["Tarsem"])), u"Cabin : 10:05 to 10:20"_s);
    EXPECT_EQ(cabin.cabinTimes(2, QString::fromStdString(ids_["Ujagar"])), u"Cabin : NA to 09:10"_s);

    // The owner is no doctor: a queued visit does not open; a prescribed one opens the profile.
    const int depth = Navigator::instance().depth();
    cabin.selectTab(1);
    ASSERT_TRUE(settled(cabin, {1}));
    EXPECT_FALSE(cabin.canOpenVisit());
    cabin.openRow(1, QString::fromStdString(ids_["Qadir"]));
    EXPECT_EQ(Navigator::instance().depth(), depth);
    cabin.openRow(2, QString::fromStdString(ids_["Tarsem"]));
    EXPECT_EQ(Navigator::instance().currentRoute(), u"/member-profile"_s);
    Navigator::instance().back();

    // A doctor opens the case visit on the prescription page.
    const std::string doctor = client_->signIn(kDoctorContact, kDoctorPassword);
    ASSERT_FALSE(doctor.empty());
    // Same controller and rows, new user: once the token is stored and the user fetched,
    // canOpenVisit() turns true without the queue being loaded again.
    common_utils::setMyStorage("token", doctor);
    QCoro::waitFor(global().fetchUserData());
    ASSERT_TRUE(cabin.canOpenVisit());
    cabin.openRow(1, QString::fromStdString(ids_["Qadir"]));
    EXPECT_EQ(Navigator::instance().currentRoute(), u"/prescription"_s);
    const QVariantMap arguments = Navigator::instance().currentArguments().toMap();
    EXPECT_EQ(arguments.value(u"entryType"_s).toString(), u"Cabin Case"_s);
    EXPECT_EQ(arguments.value(u"appointId"_s).toString().toStdString(), ids_["Qadir"]);
    const Json qadir
        = api("common/getOne", {{"useModel", "Appointment"}, {"useWhere", {{"_id", ids_["Qadir"]}}}}).data();
    // The profile id is the patient's, not the visit's; getOne returns the patient as an object,
    // so its _id is read one level down.
    EXPECT_EQ(arguments.value(u"useProfileId"_s).toString().toStdString(), qadir["patient"]["_id"]);
}

} // namespace
