// Saves through a fault proxy between the client and the stand-in clinic server: for every fault of the table
// and every write, the records on the server after the first press and after pressing Save again, the form
// (open after a failure, with Save free again) and the busy flag. A reply lost after the server acted must not
// make a second record when Save is pressed again.

#include "server_suite.h"

#include "fault_proxy.h"

#include "app_pages.h"
#include "banner_service.h"
#include "chronic_series_controller.h"
#include "common_area_controller.h"
#include "controller_registry.h"
#include "form_actions.h"
#include "general_notes_controller.h"
#include "global_controller.h"
#include "register_enquiry_controller.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;
using Fault = FaultProxy::Fault;

namespace {

class WriteFaultsTest : public ServerSuite {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(freshOnDashboard());
        category_ = firstId("PatientCategory");
        doctor_ = added("AdminStaff",
            {{"staffName", "Dr. Fault Line"}, {"staffContact", "9000000551"}, {"staffPassword", "cabin@551"},
                {"accessLevel", cabinLevelId()}});
        QCoro::waitFor(global().fetchRecords());
        global().setSaving(false); // as the home page does when it opens: the program starts busy
        proxy_ = std::make_unique<FaultProxy>(server_->port());
        app_config::setApiBase(proxy_->baseUrl());
    }
    void TearDown() override
    {
        closePages();
        app_config::setApiBase(server_->baseUrl());
        proxy_.reset();
    }

    std::size_t count(const std::string& model)
    {
        return api("common/getAll", {{"useModel", model}, {"useWhere", Json::object()}, {"useLimit", 0}})
            .data()["docs"]
            .size();
    }

    // Opens the list's form for a new record and waits for the page to be ready (a page that becomes ready
    // clears the busy flag).
    static CommonAreaController* openNew(ListController& list)
    {
        EXPECT_TRUE(settled(list));
        list.prepareInputForm(u"NEW"_s);
        if (!QTest::qWaitFor([] { return Navigator::instance().currentRoute() == u"/common-area"_s; }, 5000))
            return nullptr;
        auto* page = &ControllerRegistry::instance().find<CommonAreaController>();
        return QTest::qWaitFor([page] { return page->isReady(); }, 5000) ? page : nullptr;
    }

    // One write at the desk: its list, how its form is filled, and the model its record lands in.
    struct Write {
        const char* name;
        std::string operation; // what the proxy breaks
        std::string model;
        std::function<ListController&()> list;
        std::function<void(FormModel*, int)> fill;
        // A field a person changes after a failed save, and the stored key it lands in.
        const char* changed;
        const char* storedKey;
    };

    std::vector<Write> writes()
    {
        return {
            {"note", "common/insertOne", "GeneralNote",
                []() -> ListController& { return ControllerRegistry::instance().find<GeneralNotesController>(); },
                [](FormModel* form, int n) { edit(form, u"noteTitle"_s, u"Note %1"_s.arg(n)); }, "noteTitle",
                "noteTitle"},
            {"series", "common/insertOne", "ChronicSeries",
                []() -> ListController& { return ControllerRegistry::instance().find<ChronicSeriesController>(); },
                [](FormModel* form, int n) {
                    edit(form, u"useSeries"_s, u"S%1"_s.arg(n));
                    edit(form, u"limitFrom"_s, u"%1"_s.arg(n * 1000));
                    edit(form, u"limitTill"_s, u"%1"_s.arg(n * 1000 + 99));
                },
                "useSeries", "useSeries"},
            {"registration", "custom/saveNewMember", "MemberInfo",
                []() -> ListController& { return ControllerRegistry::instance().find<RegisterEnquiryController>(); },
                [this](FormModel* form, int n) {
                    fillNewPatient(form, u"Patient %1"_s.arg(n), category_, doctor_);
                    edit(form, u"giveAppointment"_s, true);
                },
                "memberName", "memberName"},
        };
    }

    std::string category_, doctor_;
    std::unique_ptr<FaultProxy> proxy_;
};

TEST_F(WriteFaultsTest, EveryFaultLeavesOneRecordAtMostAndSaveFreeToPressAgain)
{
    struct Case {
        const char* name;
        Fault fault;
        bool storedByFirstPress;
        bool formClosedByFirstPress;
        QString banner; // after the first press
    };
    const std::vector<Case> faults{
        {"slow reply", Fault::Delay, true, true, {}},
        {"reply lost after the write", Fault::LoseReply, true, false, u"Server Not Available!"_s},
        {"cut before the server", Fault::Cut, false, false, u"Server Not Available!"_s},
        {"500 page of a proxy", Fault::ServerError, false, false, u"Server Error (500)"_s},
    };
    int n = 0;
    for (const Write& write : writes()) {
        for (const Case& c : faults) {
            SCOPED_TRACE(std::string(write.name) + " / " + c.name);
            ++n;
            ListController& list = write.list();
            CommonAreaController* page = openNew(list);
            ASSERT_TRUE(page);
            FormModel* form = page->form();
            write.fill(form, n);
            const std::size_t before = count(write.model);

            proxy_->breakRequests(write.operation, c.fault, 1500);
            page->commonButtonClick();
            EXPECT_TRUE(global().isSaving()); // busy while it is on its way
            ASSERT_TRUE(QTest::qWaitFor([] { return !global().isSaving(); }, 15000));
            proxy_->heal();
            EXPECT_EQ(count(write.model), before + (c.storedByFirstPress ? 1 : 0));
            if (!c.banner.isEmpty()) {
                EXPECT_TRUE(bannerSays(c.banner)) << BannerService::instance().message().toStdString();
            }

            if (!c.formClosedByFirstPress) {
                // The form stays with its values and Save can be pressed again: the second press writes what the
                // first did not, and nothing twice.
                ASSERT_EQ(Navigator::instance().currentRoute(), u"/common-area"_s);
                ASSERT_EQ(openedForm(), form);
                BannerService::instance().reset();
                page->commonButtonClick();
                ASSERT_TRUE(QTest::qWaitFor([] { return !global().isSaving(); }, 15000));
            }
            EXPECT_TRUE(
                QTest::qWaitFor([] { return Navigator::instance().currentRoute() != u"/common-area"_s; }, 5000));
            EXPECT_EQ(count(write.model), before + 1);
            EXPECT_TRUE(settled(list));
            BannerService::instance().reset();
        }
    }
}

// A new form is a new submission: the same values saved twice through two forms are two records.
TEST_F(WriteFaultsTest, ANewFormIsANewSubmission)
{
    auto& notes = ControllerRegistry::instance().find<GeneralNotesController>();
    for (int i = 0; i < 2; ++i) {
        CommonAreaController* page = openNew(notes);
        ASSERT_TRUE(page);
        edit(page->form(), u"noteTitle"_s, u"Same title"_s);
        page->commonButtonClick();
        ASSERT_TRUE(QTest::qWaitFor([] { return Navigator::instance().currentRoute() != u"/common-area"_s; }, 10000))
            << BannerService::instance().message().toStdString();
        ASSERT_TRUE(settled(notes));
    }
    EXPECT_EQ(count("GeneralNote"), 2u);
}

// Changed values after a lost reply are not a second record either: the server refuses them, since the form was
// saved, and names the stored record. The form becomes that record's edit, so the next Save stores the change
// on it: one record, holding the change.
TEST_F(WriteFaultsTest, AnEditAfterALostReplyBecomesTheEditOfTheStoredRecord)
{
    int n = 100;
    for (const Write& write : writes()) {
        SCOPED_TRACE(write.name);
        ++n;
        ListController& list = write.list();
        CommonAreaController* page = openNew(list);
        ASSERT_TRUE(page);
        write.fill(page->form(), n);
        const std::size_t before = count(write.model);
        proxy_->breakRequests(write.operation, Fault::LoseReply);
        page->commonButtonClick();
        ASSERT_TRUE(QTest::qWaitFor([] { return !global().isSaving(); }, 15000));
        proxy_->heal();
        ASSERT_EQ(count(write.model), before + 1);
        BannerService::instance().reset();

        const QString changedText = u"Changed %1"_s.arg(n);
        edit(page->form(), QString::fromLatin1(write.changed), changedText);
        page->commonButtonClick();
        ASSERT_TRUE(QTest::qWaitFor([] { return !global().isSaving(); }, 15000));
        EXPECT_TRUE(bannerSays(u"This Form Was Already Saved"_s));
        // Still open, now as the edit of the stored record.
        ASSERT_EQ(Navigator::instance().currentRoute(), u"/common-area"_s);
        EXPECT_EQ(page->formMode(), u"EDIT"_s);
        EXPECT_TRUE(page->pageTitle().startsWith(u"Edit "_s));
        EXPECT_NE(list.formEditReference(), u"0"_s);
        EXPECT_EQ(page->form()->field(QString::fromLatin1(write.changed))->text(), changedText);
        EXPECT_TRUE(QTest::qWaitFor(
            [] {
                return BannerService::instance().message()
                    == u"Saved Before Your Change: Press Save Again To Apply It"_s;
            },
            5000))
            << BannerService::instance().message().toStdString();
        BannerService::instance().reset();

        // Save again: the change is stored on the record, and no second one is made.
        page->commonButtonClick();
        ASSERT_TRUE(QTest::qWaitFor([] { return Navigator::instance().currentRoute() != u"/common-area"_s; }, 15000))
            << BannerService::instance().message().toStdString();
        EXPECT_EQ(count(write.model), before + 1);
        const Json stored = api("common/getOne",
            {{"useModel", write.model}, {"useWhere", {{"_id", list.formEditReference().toStdString()}}}})
                                .data();
        EXPECT_EQ(stored[write.storedKey], changedText.toStdString()) << stored.dump();
        EXPECT_TRUE(settled(list));
        BannerService::instance().reset();
    }
}

// A new patient whose reply was lost, changed and saved again: the form becomes the stored patient's edit, filled
// from the stored patient where the person typed nothing, so the file number the server gave shows. Saved as that
// edit, the patient holds the change and every value the server set (file number, registration day, the first
// visit and its token), and the next patient is given the next file number.
TEST_F(WriteFaultsTest, ANewPatientChangedAfterALostReplyKeepsWhatTheServerGave)
{
    auto& list = ControllerRegistry::instance().find<RegisterEnquiryController>();
    CommonAreaController* page = openNew(list);
    ASSERT_TRUE(page);
    FormModel* form = page->form();
    fillNewPatient(form, u"Lost Reply Kaur"_s, category_, doctor_);
    edit(form, u"memberAddress"_s, u"Old Street"_s);
    proxy_->breakRequests("custom/saveNewMember", Fault::LoseReply);
    page->commonButtonClick();
    ASSERT_TRUE(QTest::qWaitFor([] { return !global().isSaving(); }, 15000));
    proxy_->heal();
    auto patients = [this] {
        return api("common/getAll", {{"useModel", "MemberInfo"}, {"useWhere", {{"memberName", "Lost Reply Kaur"}}}})
            .data()["docs"];
    };
    ASSERT_EQ(patients().size(), 1u);
    const Json first = patients()[0];
    const std::string fileNumber = first["regNo"];
    ASSERT_FALSE(fileNumber.empty());
    auto visits = [this](const Json& patient) {
        return api("common/getAll", {{"useModel", "Appointment"}, {"useWhere", {{"patient", patient["_id"]}}}})
            .data()["docs"];
    };
    const Json firstVisits = visits(first);
    ASSERT_EQ(firstVisits.size(), 1u);
    BannerService::instance().reset();

    edit(form, u"memberAddress"_s, u"New Street"_s);
    page->commonButtonClick();
    ASSERT_TRUE(QTest::qWaitFor([] { return !global().isSaving(); }, 15000));
    EXPECT_TRUE(bannerSays(u"This Form Was Already Saved"_s));
    ASSERT_EQ(Navigator::instance().currentRoute(), u"/common-area"_s);
    EXPECT_EQ(page->formMode(), u"EDIT"_s);
    EXPECT_EQ(list.formEditReference(), QString::fromStdString(first["_id"]));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return form->field(u"regNo"_s)->text() == QString::fromStdString(fileNumber); }, 5000))
        << form->field(u"regNo"_s)->text().toStdString();
    EXPECT_EQ(form->field(u"memberAddress"_s)->text(), u"New Street"_s);
    EXPECT_FALSE(form->field(u"giveAppointment"_s)->enabled()) << "an edit gives no first visit";
    EXPECT_TRUE(bannerSays(common_utils::savedBeforeYourChange)) << BannerService::instance().message().toStdString();
    BannerService::instance().reset();

    page->commonButtonClick();
    ASSERT_TRUE(QTest::qWaitFor([] { return Navigator::instance().currentRoute() != u"/common-area"_s; }, 15000))
        << BannerService::instance().message().toStdString();
    ASSERT_EQ(patients().size(), 1u);
    const Json patient = patients()[0];
    EXPECT_EQ(patient["memberAddress"], "New Street");
    for (const char* key : {"_id", "regNo", "memberEntryDate", "patientType", "memberDob", "memberName", "createdAt"})
        EXPECT_EQ(patient[key], first[key]) << key;
    const Json after = visits(patient);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]["checkInNumber"], firstVisits[0]["checkInNumber"]);
    EXPECT_EQ(after[0]["appointDate"], firstVisits[0]["appointDate"]);
    EXPECT_TRUE(settled(list));

    // The next patient is given another number.
    page = openNew(list);
    ASSERT_TRUE(page);
    fillNewPatient(page->form(), u"Next Kaur"_s, category_, doctor_);
    page->commonButtonClick();
    ASSERT_TRUE(QTest::qWaitFor([] { return Navigator::instance().currentRoute() != u"/common-area"_s; }, 15000));
    const Json next = api("common/getAll", {{"useModel", "MemberInfo"}, {"useWhere", {{"memberName", "Next Kaur"}}}})
                          .data()["docs"];
    ASSERT_EQ(next.size(), 1u);
    EXPECT_NE(next[0]["regNo"], fileNumber);
}

} // namespace
