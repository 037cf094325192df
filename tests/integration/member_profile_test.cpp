// A patient's profile, ledger and media pages against the stand-in clinic server: the balance is summed from the
// whole ledger, overlapping reloads list each visit once, each of the three loads fails on its own, the ledger's
// save and delete roads renew the balance and the title, and the report and writing-pad pages group, save and
// delete media.

#include "server_suite.h"

#include "app_pages.h"
#include "banner_service.h"
#include "common_area_controller.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "dialog_service.h"
#include "form_actions.h"
#include "form_model.h"
#include "global_controller.h"
#include "list_utils.h"
#include "member_accounts_controller.h"
#include "member_medical_info_controller.h"
#include "member_profile_controller.h"
#include "member_timeline_controller.h"
#include "number_format.h"
#include "upload_slot.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// Opens a patient's profile on a server filled by each test, then goes on to the ledger, report
// and writing-pad pages above it. Records go in through entry(), visit() and media(), the profile
// is opened with the stored patient, and idle() must report true before its balance, texts or
// visits are read. The profile controller stays alive under the other pages, so a save or delete
// made there is checked by the balance it shows afterwards. Forms are saved through pressSave(),
// and the request log, cleared before the step under test, shows what was sent.
class MemberProfileTest : public ServerSuite {
protected:
    void SetUp() override
    {
        freshServer();
        ASSERT_NO_FATAL_FAILURE(connectSignedIn());
        category_ = firstId("PatientCategory");
        method_ = firstId("PaymentMethod");
        // The cabin given here comes back later as the sort id of a payment, and the name opens
        // the title of each page.
        patient_ = added("MemberInfo",
            {{"memberName", "Asha Verma"}, {"patientCategory", category_}, {"regNo", "P-7"},
                {"memberContact", "98140 12345"}, {"cabin", "cabin-9"}, {"memberEmail", "asha@example.com"}});
        pushDashboard();
        QCoro::waitFor(global().fetchInitData());
        QCoro::waitFor(global().fetchRecords());
        // Drops the requests of the setup itself, so the tests find their own at the front of the
        // log.
        client_->control({{"action", "requestLog"}, {"clear", true}});
    }
    void TearDown() override { closePages(); }

    // Stores one ledger line with working defaults and returns its id, by which tests edit or
    // delete it.
    std::string entry(const char* type, double amount, const char* day, const Json& extra = Json::object())
    {
        Json data{{"memberId", patient_}, {"transType", type}, {"transAmount", amount}, {"transDate", day},
            {"transSource", "Direct"}, {"transTime", 120000}};
        // A payment method goes with credits alone; debits and other types are stored without one.
        if (std::string(type) == "Credit")
            data["transPaymentMethod"] = method_;
        // Merged last, so a value in extra replaces the default: the ledger test turns the source
        // "Direct" into "Payment" this way.
        data.update(extra);
        return added("MemberTransaction", data);
    }
    // The default state is the one the profile lists. Any other state makes a visit that has to
    // stay off the list.
    std::string visit(const char* day, const char* state = "CHECKOUT")
    {
        return added("Appointment",
            {{"patient", patient_}, {"patientCategory", category_}, {"entryType", "en"}, {"appointDate", day},
                {"appStatus", state}});
    }
    std::string media(const char* kind, const char* day, const char* file)
    {
        return added(
            "MemberMedia", {{"memberId", patient_}, {"entryType", kind}, {"mediaDate", day}, {"profileImage", file}});
    }

    // Read back from the server and not built by hand, so the page gets the patient as it was
    // stored, with its id.
    mivora::MemberInfo storedPatient()
    {
        return mivora::MemberInfo::fromJson(
            api("common/getOne", {{"useModel", "MemberInfo"}, {"useWhere", {{"_id", patient_}}}}).data());
    }
    // Takes the member from the caller, so a test can read it early, before it tells the server to
    // fail a request.
    static MemberProfileController& openProfile(const mivora::MemberInfo& member)
    {
        Navigator::instance().push(u"/member-profile"_s, QVariant::fromValue(member));
        return ControllerRegistry::instance().find<MemberProfileController>();
    }
    MemberProfileController& openProfile() { return openProfile(storedPatient()); }
    // Both flags are needed: the reload covers the balance and the medical record, and the visit
    // list has a loading state of its own.
    static bool idle(MemberProfileController& profile)
    {
        return QTest::qWaitFor(
            [&profile] { return !profile.isReloading() && !profile.tab1State()->isLoading(); }, 10000);
    }
    // Returns the bodies alone, in the order sent, for requests whose path ends with the
    // operation.
    std::vector<Json> requestsTo(const std::string& operation)
    {
        std::vector<Json> bodies;
        for (const Json& logged : client_->control({{"action", "requestLog"}}))
            if (logged["path"].get<std::string>().ends_with(operation))
                bodies.push_back(logged["body"]);
        return bodies;
    }
    static std::vector<std::string> visitIds(MemberProfileController& profile)
    {
        std::vector<std::string> ids;
        for (const auto& row : profile.tab1Data()->records<mivora::Appointment>())
            ids.push_back(row.id);
        return ids;
    }
    // The form of the common form page on top (its controller is built when first asked for).
    static FormModel* formOnTop()
    {
        // The route is checked first because asking the registry would build the form's controller
        // even with no form page open.
        if (Navigator::instance().currentRoute() != u"/common-area"_s)
            return nullptr;
        return ControllerRegistry::instance().find<CommonAreaController>().form();
    }
    // An edit form is on top (a new form may take the address of the one closed before it).
    static bool editFormOnTop()
    {
        return formOnTop()
            && ControllerRegistry::instance().find<CommonAreaController>().pageTitle().startsWith(u"Edit ");
    }
    // Saves the open common form page as its Save button does and waits for the save to end.
    void pressSave()
    {
        auto& area = ControllerRegistry::instance().find<CommonAreaController>();
        // The page's ready hook (it clears the busy flag) runs on the next turn: a save started before it
        // would look finished at once.
        QTest::qWait(50);
        ASSERT_TRUE(QTest::qWaitFor([] { return !global().isSaving(); }, 2000));
        // Callers look at the banner after the save, so a message from an earlier attempt must not
        // be left in it.
        BannerService::instance().reset();
        area.commonButtonClick();
        // Lets the save get under way before the flag is watched. A failed wait is reported, but
        // the calling test goes on to its own checks.
        QTest::qWait(20);
        EXPECT_TRUE(QTest::qWaitFor([] { return !global().isSaving(); }, 10000));
    }

    std::string category_, method_, patient_;
};

// Mixes credits, debits, an unknown type and a deleted line, and compares the shown balance with a
// sum kept by the test itself.
TEST_F(MemberProfileTest, TheBalanceIsSummedFromALedgerLongerThanOnePage)
{
    // Debits add to the balance and credits take from it, so a positive figure means that debits
    // outweigh credits.
    double oracle = 0;
    for (int i = 0; i < 45; ++i) {
        const bool credit = i % 4 == 0;
        // The amounts carry more than two decimals on purpose: the first, 100.125, is kept as
        // 100.13. Every fourth line is a credit, which makes 12 credits and 33 debits.
        const double sent = 100.125 + i * 3.3;
        entry(credit ? "Credit" : "Debit", sent, "2026-02-10");
        // The server keeps amounts to two decimals, half away from zero on the decimal value.
        const double amount = common_utils::roundToTwoDecimals(sent);
        oracle += credit ? -amount : amount;
    }
    entry("Service", 40, "2026-02-11"); // neither word: a debit
    oracle += 40;
    // A line with status 0 has to be left out of the sum; counted, it would raise the balance by
    // 999.
    const std::string deleted = entry("Debit", 999, "2026-02-12");
    ASSERT_EQ(api("common/updateOne",
                  {{"useModel", "MemberTransaction"}, {"useUpdateWhere", deleted}, {"useData", {{"status", 0}}}})
                  .status,
        200);
    visit("2026-03-01");
    visit("2026-03-05");
    visit("2026-03-06", "CHECKIN"); // not checked out: not listed
    ASSERT_EQ(
        api("custom/updateMedicalInfo", {{"patient", patient_}, {"complaints", "Cough"}, {"history", "Asthma"}}).status,
        200);

    MemberProfileController& profile = openProfile();
    ASSERT_TRUE(idle(profile));
    // The sum of many doubles drifts in its last digits. Rounding it to three decimals removes
    // that drift and loses nothing, as the stored amounts have two.
    EXPECT_DOUBLE_EQ(profile.ledgerBalance(), QString::number(oracle, 'f', 3).toDouble());
    EXPECT_EQ(profile.complaintsText(), u"Cough"_s);
    EXPECT_EQ(profile.historyText(), u"Asthma"_s);
    EXPECT_EQ(visitIds(profile).size(), 2u);
    EXPECT_FALSE(profile.tab1MoreData());
    const auto ledgerReads = requestsTo("common/getAll");
    ASSERT_FALSE(ledgerReads.empty());
    EXPECT_EQ(ledgerReads.front()["useModel"], "MemberTransaction");
    // The ledger is asked for with a limit of 0 and not page by page, because a balance over part
    // of the lines would be wrong.
    EXPECT_EQ(ledgerReads.front()["useLimit"], 0);
}

TEST_F(MemberProfileTest, OverlappingReloadsListEachVisitOnce)
{
    for (const char* day : {"2026-03-01", "2026-03-02", "2026-03-03"})
        visit(day);
    entry("Debit", 300, "2026-03-01");
    // The first visit page comes late, so the later reloads start while it runs.
    client_->control({{"action", "delay"}, {"operation", "common/getAll"}, {"ms", 400}, {"times", 3}});
    MemberProfileController& profile = openProfile();
    // The returned task is dropped, but the coroutine keeps running, so this reload overlaps the
    // one that opening the page started.
    profile.fetchInitData(); // not awaited
    QTest::qWait(150);
    // At 150 ms the first delayed reply, held for 400 ms, is still on its way, so this call
    // arrives in the middle of a load.
    profile.fetchInitData(); // not awaited
    QTest::qWait(500);
    profile.fetchInitData(); // not awaited
    ASSERT_TRUE(idle(profile));
    // Waits once more, so that a reload queued behind the others or a late reply can still add
    // rows before they are counted.
    QTest::qWait(300);
    ASSERT_TRUE(idle(profile));
    const auto ids = visitIds(profile);
    EXPECT_EQ(ids.size(), 3u);
    // A set drops repeated ids, so equal sizes mean that no visit is listed twice.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
    // The single debit of 300 must be counted once; two ledger replies added together would show
    // 600.
    EXPECT_DOUBLE_EQ(profile.ledgerBalance(), 300.0);
}

TEST_F(MemberProfileTest, AFailedLedgerOrMedicalRecordLoadLeavesTheOthersLoading)
{
    visit("2026-03-01");
    visit("2026-03-04");
    entry("Debit", 250, "2026-03-01");
    ASSERT_EQ(
        api("custom/updateMedicalInfo", {{"patient", patient_}, {"complaints", "Fever"}, {"history", ""}}).status, 200);
    // Each case names the operation to fail and what the profile shows then: its own part empty,
    // the other part filled as usual.
    struct Case {
        const char* failing;
        double balance;
        const char* complaints;
    };
    // The ledger is the first list asked for, the medical record the only single record.
    const mivora::MemberInfo member = storedPatient();
    for (const Case& c : {Case{"common/getAll", 0.0, "Fever"}, Case{"common/getOne", 250.0, ""}}) {
        SCOPED_TRACE(c.failing);
        // One failure is enough, and it must be no more: the visits are read with the same list
        // operation as the ledger and have to succeed.
        client_->control({{"action", "fail"}, {"operation", c.failing}, {"times", 1}});
        // Passing the member read earlier matters here, since storedPatient() itself uses
        // common/getOne and would take the failure meant for the medical record.
        MemberProfileController& profile = openProfile(member);
        ASSERT_TRUE(idle(profile));
        EXPECT_DOUBLE_EQ(profile.ledgerBalance(), c.balance);
        EXPECT_EQ(profile.complaintsText(), QString::fromLatin1(c.complaints));
        EXPECT_EQ(visitIds(profile).size(), 2u);
        EXPECT_FALSE(profile.tab1State()->failed());
        // The profile has to be closed before the next case, so that the case opens the page anew
        // and sees its own loads.
        Navigator::instance().back();
        EXPECT_TRUE(QTest::qWaitFor([] { return Navigator::instance().currentRoute() == u"/dashboard"_s; }, 5000));
        QTest::qWait(50);
        BannerService::instance().reset();
    }
}

// Walks one debit of 700 and one new credit through refusal, save, edit and delete, and follows
// the balance on the profile below and in the ledger's title.
TEST_F(MemberProfileTest, TheLedgerRecordsMoneyReceivedAndRenewsTheBalanceAfterSaveAndDelete)
{
    // The source and time differ from the defaults, so that the edit further down can show that
    // both are kept.
    const std::string debit = entry("Debit", 700, "2026-03-01", {{"transSource", "Payment"}, {"transTime", 93015}});
    MemberProfileController& profile = openProfile();
    ASSERT_TRUE(idle(profile));
    ASSERT_DOUBLE_EQ(profile.ledgerBalance(), 700.0);

    client_->control({{"action", "requestLog"}, {"clear", true}});
    Navigator::instance().push(u"/member-accounts"_s);
    auto& ledger = ControllerRegistry::instance().find<MemberAccountsController>();
    // The ledger page gets no argument of its own; it works on the profile already open beneath
    // it.
    EXPECT_EQ(ledger.profile(), &profile);
    ASSERT_TRUE(QTest::qWaitFor([&ledger] { return ledger.tab1Data()->count() == 1; }, 10000));
    EXPECT_EQ(ledger.pageTitle(), u"Asha Verma's Ledger  ["_s + common_utils::indianPriceFormat(700.0) + u"]"_s);

    // A new credit without a payment method is refused before anything is sent.
    ledger.prepareInputForm(u"NEW"_s);
    ASSERT_TRUE(QTest::qWaitFor([] { return formOnTop() != nullptr; }, 5000))
        << BannerService::instance().message().toStdString() << " on "
        << Navigator::instance().currentRoute().toStdString();
    FormModel* form = formOnTop();
    form->field(u"transAmount"_s)->setValue(u"500.5"_s);
    form->field(u"transDescription"_s)->setValue(u"Cash at desk"_s);
    pressSave();
    EXPECT_TRUE(
        QTest::qWaitFor([] { return BannerService::instance().message() == u"Payment Method Required"_s; }, 3000))
        << BannerService::instance().message().toStdString();
    EXPECT_TRUE(requestsTo("common/insertOne").empty());
    // The refused form stays open with its amount and description, so the second attempt needs to
    // add no more than the payment method.
    EXPECT_EQ(formOnTop(), form);

    form->field(u"transPaymentMethod"_s)->setValue(QString::fromStdString(method_));
    pressSave();
    const auto inserts = requestsTo("common/insertOne");
    ASSERT_EQ(inserts.size(), 1u);
    const Json& sent = inserts[0]["useData"];
    EXPECT_EQ(sent["transType"], "Credit");
    EXPECT_EQ(sent["transSource"], "Direct");
    // The patient's cabin from SetUp. The type "Credit" and the source "Direct" were not typed
    // either, so the form or its controller supplies them.
    EXPECT_EQ(sent["paySortId"], "cabin-9");
    EXPECT_EQ(sent["transTime"].get<std::string>().size(), 6u);
    EXPECT_EQ(sent["memberId"], patient_);
    // 700 of debit less 500.5 of credit leaves 199.5. Both are exact in binary, so comparing with
    // == is sound here.
    ASSERT_TRUE(QTest::qWaitFor([&profile] { return profile.ledgerBalance() == 199.5; }, 10000));
    EXPECT_EQ(ledger.pageTitle(), u"Asha Verma's Ledger  ["_s + common_utils::indianPriceFormat(199.5) + u"]"_s);
    ASSERT_TRUE(QTest::qWaitFor([&ledger] { return ledger.tab1Data()->count() == 2; }, 10000));

    // The edit of a debit: no payment method offered or sent; it stays a debit with its source and time.
    client_->control({{"action", "requestLog"}, {"clear", true}});
    ledger.prepareInputForm(u"EDIT"_s, QString::fromStdString(debit));
    // Checks the title and not just that a form exists, because the closing credit form could
    // otherwise be taken for the edit form.
    ASSERT_TRUE(QTest::qWaitFor([] { return editFormOnTop(); }, 5000));
    form = formOnTop();
    EXPECT_FALSE(form->field(u"transPaymentMethod"_s)->enabled());
    EXPECT_EQ(form->field(u"transAmount"_s)->text(), u"700.0"_s);
    form->field(u"transAmount"_s)->setValue(u"650"_s);
    pressSave();
    const auto updates = requestsTo("common/updateOne");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_FALSE(updates[0]["useData"].contains("transPaymentMethod"));
    EXPECT_EQ(updates[0]["useUpdateWhere"], debit);
    const Json stored
        = api("common/getOne", {{"useModel", "MemberTransaction"}, {"useWhere", {{"_id", debit}}}}).data();
    // The form for money received makes credits, so an edit sent with its defaults would turn this
    // debit into one and change the balance by twice its amount.
    EXPECT_EQ(stored["transType"], "Debit");
    EXPECT_EQ(stored["transSource"], "Payment");
    EXPECT_EQ(stored["transTime"], 93015);
    // 650 less 500.5: the edited amount has taken the place of the 700.
    ASSERT_TRUE(QTest::qWaitFor([&profile] { return profile.ledgerBalance() == 149.5; }, 10000));

    // A delete renews the balance and the title too.
    ASSERT_TRUE(QTest::qWaitFor([] { return Navigator::instance().currentRoute() == u"/member-accounts"_s; }, 5000));
    // The list must be back in full before the next edit, which looks for the debit by its id.
    ASSERT_TRUE(
        QTest::qWaitFor([&ledger] { return !ledger.isLoadingTab1() && ledger.tab1Data()->count() == 2; }, 10000));
    ledger.prepareInputForm(u"EDIT"_s, QString::fromStdString(debit));
    ASSERT_TRUE(QTest::qWaitFor([] { return Navigator::instance().currentRoute() == u"/common-area"_s; }, 5000));
    QCoro::waitFor(api_utils::commonDeleteFormData(&ledger, 0));
    // With the debit gone, the credit alone is left, so the balance falls below zero and the title
    // has to show the negative amount.
    ASSERT_TRUE(QTest::qWaitFor([&profile] { return profile.ledgerBalance() == -500.5; }, 10000));
    EXPECT_EQ(ledger.pageTitle(), u"Asha Verma's Ledger  ["_s + common_utils::indianPriceFormat(-500.5) + u"]"_s);
    ASSERT_TRUE(QTest::qWaitFor([&ledger] { return ledger.tab1Data()->count() == 1; }, 10000));
}

TEST_F(MemberProfileTest, ReportsAreGroupedByDayAndSavedOnlyWithAnImageOfThePagesKind)
{
    // Three files of one kind on two days, and one of the other kind on a shared day, which must
    // not appear in the group of that day.
    media("Before", "2026-03-07", "b1.webp");
    media("Before", "2026-03-07", "b2.webp");
    media("Before", "2026-03-02", "b3.webp");
    media("After", "2026-03-07", "a1.webp");
    MemberProfileController& profile = openProfile();
    ASSERT_TRUE(idle(profile));

    client_->control({{"action", "requestLog"}, {"clear", true}});
    // The title passed along selects the kind: it names the page, filters the list and becomes the
    // entry type of what is saved there.
    Navigator::instance().push(u"/member-medical-info"_s, QVariantMap{{u"selectedTitle"_s, u"Before"_s}});
    auto& reports = ControllerRegistry::instance().find<MemberMedicalInfoController>();
    EXPECT_EQ(reports.pageTitle(), u"Asha Verma's Before Media"_s);
    ASSERT_TRUE(QTest::qWaitFor([&reports] { return reports.mediaGroups()->count() == 2; }, 10000));
    const auto& groups = reports.mediaGroups()->groups();
    // The later day comes first, so 7 March with two files is group 0 and 2 March with one is
    // group 1.
    ASSERT_EQ(groups[0].mediaList.size(), 2u);
    EXPECT_EQ(groups[0].mediaDate.date(), QDate(2026, 3, 7));
    EXPECT_EQ(groups[1].mediaList.size(), 1u);
    EXPECT_EQ(groups[1].mediaList[0].profileImage, "b3.webp");

    // Without an image nothing is sent.
    reports.prepareInputForm(u"NEW"_s);
    ASSERT_TRUE(QTest::qWaitFor([] { return formOnTop() != nullptr; }, 5000))
        << BannerService::instance().message().toStdString() << " on "
        << Navigator::instance().currentRoute().toStdString();
    FormModel* form = formOnTop();
    form->field(u"remarks"_s)->setValue(u"Skin patch"_s);
    pressSave();
    EXPECT_TRUE(
        QTest::qWaitFor([] { return BannerService::instance().message() == u"Media File is Required"_s; }, 3000))
        << BannerService::instance().message().toStdString();
    EXPECT_TRUE(requestsTo("common/insertOne").empty());

    // Sets the upload slot as a finished upload would leave it, with a name and the selected mark,
    // so no file has to be sent.
    reports.upload()->setFirstImageName(u"b4.webp"_s);
    reports.upload()->setFileSelected(true);
    // An existing day is chosen, so the new file has to join that group and not open a third.
    form->field(u"mediaDate"_s)->setValue(u"2026-03-02"_s);
    pressSave();
    const auto inserts = requestsTo("common/insertOne");
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(inserts[0]["useData"]["entryType"], "Before");
    EXPECT_EQ(inserts[0]["useData"]["profileImage"], "b4.webp");
    // The group count is 2 before and after the save, so the row count of 4 is what shows that the
    // new list has arrived.
    ASSERT_TRUE(QTest::qWaitFor(
        [&reports] { return reports.mediaGroups()->count() == 2 && reports.tab1Data()->count() == 4; }, 10000));
    EXPECT_EQ(reports.mediaGroups()->groups()[1].mediaList.size(), 2u);

    // An edit keeps the kind and shows the stored image.
    const auto b3 = reports.mediaGroups()->groups()[1].mediaList[0];
    // The form must be gone before the edit opens, or the wait for a form on top could be met by
    // the old one.
    ASSERT_TRUE(
        QTest::qWaitFor([] { return Navigator::instance().currentRoute() == u"/member-medical-info"_s; }, 5000));
    reports.prepareInputForm(u"EDIT"_s, QString::fromStdString(b3.id));
    ASSERT_TRUE(QTest::qWaitFor([] { return editFormOnTop(); }, 5000));
    // The slot must already hold the stored image and count as selected; without that, changing
    // the remarks alone would be refused for want of a file.
    EXPECT_EQ(reports.upload()->firstImageName(), QString::fromStdString(b3.profileImage));
    EXPECT_TRUE(reports.upload()->isFileSelected());
    formOnTop()->field(u"remarks"_s)->setValue(u"Changed"_s);
    pressSave();
    const Json stored = api("common/getOne", {{"useModel", "MemberMedia"}, {"useWhere", {{"_id", b3.id}}}}).data();
    EXPECT_EQ(stored["entryType"], "Before");
    EXPECT_EQ(stored["remarks"], "Changed");
}

// Asks for the same delete twice, refusing the first time and agreeing the second, so the refusal
// is tested on an image that is still there.
TEST_F(MemberProfileTest, AWritingPadImageIsDeletedOnlyAfterTheQuestionIsConfirmed)
{
    media("Writing", "2026-03-07", "w1.png");
    media("Writing", "2026-03-05", "w2.png");
    media("Before", "2026-03-05", "b1.webp");
    MemberProfileController& profile = openProfile();
    ASSERT_TRUE(idle(profile));
    Navigator::instance().push(u"/member-timeline"_s);
    auto& writing = ControllerRegistry::instance().find<MemberTimelineController>();
    EXPECT_EQ(writing.pageTitle(), u"Asha Verma's Writing Pad"_s);
    ASSERT_TRUE(QTest::qWaitFor([&writing] { return writing.tab1Data()->count() == 2; }, 10000));
    // Held by value, as the list is fetched again after the delete while the loop still uses this
    // id. The newest day comes first, hence w1.
    const auto first = writing.tab1Data()->records<mivora::MemberMedia>().front();
    EXPECT_EQ(first.profileImage, "w1.png");
    EXPECT_EQ(writing.mediaDayText(QString::fromStdString(first.id)), u"07-Mar-2026"_s);

    for (const bool confirm : {false, true}) {
        client_->control({{"action", "requestLog"}, {"clear", true}});
        writing.deleteMedia(QString::fromStdString(first.id));
        ASSERT_TRUE(QTest::qWaitFor([] { return DialogService::instance().isOpen(); }, 5000));
        EXPECT_EQ(DialogService::instance().title(), u"Are you sure?"_s);
        // The answer carries the id of the open question, which ties it to this dialog.
        DialogService::instance().answer(DialogService::instance().requestId(), confirm);
        // Gives a delete that ignored the answer time to reach the log before the log is checked.
        QTest::qWait(100);
        if (!confirm) {
            EXPECT_TRUE(requestsTo("common/updateOne").empty());
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&writing] { return writing.tab1Data()->count() == 1; }, 10000));
        EXPECT_EQ(writing.tab1Data()->records<mivora::MemberMedia>().front().profileImage, "w2.png");
        const auto deletes = requestsTo("common/updateOne");
        ASSERT_EQ(deletes.size(), 1u);
        // The delete travels as an update marked isDelete, so it is looked for among the updates.
        EXPECT_EQ(deletes[0]["isDelete"], true);
    }
}

} // namespace
