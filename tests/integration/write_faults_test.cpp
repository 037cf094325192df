// Saves through a fault proxy between the client and the stand-in clinic server: for every fault of the table
// and every write, the records on the server after the first press and after pressing Save again, the form
// (open after a failure, with Save free again) and the busy flag. A reply lost after the server acted must not
// make a second record when Save is pressed again, and after two faults in a row the form shows as stored what
// the server holds.

#include "server_suite.h"

#include "fault_proxy.h"

#include "app_pages.h"
#include "banner_service.h"
#include "chronic_series_controller.h"
#include "clinic_payment_controller.h"
#include "clinic_pharmacy_controller.h"
#include "common_area_controller.h"
#include "controller_registry.h"
#include "date_time_handler.h"
#include "edit_prescription_controller.h"
#include "form_actions.h"
#include "general_notes_controller.h"
#include "global_controller.h"
#include "list_utils.h"
#include "patient_enquiry_controller.h"
#include "prescription_controller.h"
#include "register_enquiry_controller.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;
using Fault = FaultProxy::Fault;

namespace {

// The banner shown says `lead` first, within 5 s.
bool bannerLeads(const QString& lead)
{
    return QTest::qWaitFor([&] { return BannerService::instance().message().startsWith(lead); }, 5000);
}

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
        EXPECT_TRUE(bannerLeads(u"Saved Before Your Change: Press Save Again To Apply It. Stored: "_s))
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
    EXPECT_TRUE(
        bannerLeads(common_utils::savedBeforeYourChange + u". Stored: Address Old Street. Yours: New Street."_s))
        << BannerService::instance().message().toStdString();
    EXPECT_EQ(form->field(u"memberAddress"_s)->errorText(), u"Stored: Old Street. Press Save to apply yours."_s);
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

// Two faults in a row on the same form: the first send is stored and its reply lost, the person changes the form
// and the second send fails too (cut before the server, a proxy's 500, or the server's refusal lost on the way
// back), then the person changes it again and saves: the server refuses the change and names the send it holds.
class TwoFaultsTest : public WriteFaultsTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WriteFaultsTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(openEveryDay());
        cash_ = firstId("PaymentMethod");
        medicine_ = added("MedicineInfo", {{"valueType", "CABIN MEDICINE"}, {"valueName", "Sulphur"}});
        posology_ = added("MedicineInfo", {{"valueType", "CABIN POSOLOGY"}, {"valueName", "HS"}});
        repetition_ = added("MedicineInfo", {{"valueType", "VIAL REPETITION"}, {"valueName", "TDS"}});
        QCoro::waitFor(global().fetchRecords());
    }

    Json docs(const std::string& model, const Json& where)
    {
        return api("common/getAll", {{"useModel", model}, {"useWhere", where}, {"useLimit", 0}}).data()["docs"];
    }
    // The records without the time of their last change.
    static Json withoutChangeTimes(Json records)
    {
        for (Json& record : records)
            record.erase("updatedAt");
        return records;
    }
    std::string patient(const std::string& name)
    {
        return added("MemberInfo",
            {{"memberName", name}, {"memberFavourOf", "S/O"}, {"memberFavourName", "Father of " + name},
                {"regNo", "T-" + name}, {"memberContact", "9812345678"}, {"patientCategory", category_},
                {"cabin", doctor_}, {"patientType", "ACUTE"}, {"priceHead", "consultation_charges"},
                {"priceValue", 200}, {"discount", 0}, {"dayPrice", 20}});
    }
    // A list read again from the server, as the screens do after a change.
    static bool reread(ListController& list)
    {
        QCoro::waitFor(common_utils::resetThenFetchNewData(&list, 0, u"server"_s));
        return settled(list);
    }
    static bool pageReady()
    {
        if (!QTest::qWaitFor([] { return Navigator::instance().currentRoute() == u"/common-area"_s; }, 5000))
            return false;
        auto* page = &ControllerRegistry::instance().find<CommonAreaController>();
        return QTest::qWaitFor([page] { return page->isReady() && !global().isSaving(); }, 5000);
    }
    // Save on the open common form page, back once the save has ended.
    static void pressSave()
    {
        ControllerRegistry::instance().find<CommonAreaController>().commonButtonClick();
        EXPECT_TRUE(QTest::qWaitFor([] { return !global().isSaving(); }, 15000));
    }
    static RegisterEnquiryController& desk()
    {
        return ControllerRegistry::instance().find<RegisterEnquiryController>();
    }
    // The prescription page shown now, the stored visit's edit page after a refusal.
    static PrescriptionController* prescriptionPage()
    {
        auto& registry = ControllerRegistry::instance();
        const QString route = Navigator::instance().currentRoute();
        if (route == u"/edit-prescription"_s)
            return &registry.find<EditPrescriptionController>();
        return route == u"/prescription"_s ? &registry.find<PrescriptionController>() : nullptr;
    }

    // One write whose form a person changes between faults.
    struct Write {
        const char* name;
        std::string operation; // what the proxy breaks
        // The form becomes the edit of the stored record (the record is read back by its id); else it stays on the
        // values of the stored send and says what was not saved.
        bool becomesEdit;
        QString field; // changed before every save
        std::array<QString, 3> typed;
        QString also; // changed before the second save only
        QString alsoTyped;
        std::function<FormModel*(int)> open; // the form of case n, filled, `field` holding typed[0]
        std::function<FormModel*()> form; // the form the person has now
        std::function<void()> save; // presses Save and comes back once the save has ended
        std::function<bool()> closed; // the form has gone
        std::function<Json()> stored; // what the stand-in holds of the case's write
        std::function<Json(const Json&)> held; // the value of `field` in what the stand-in holds
        std::function<Json(const QString&)> heldAs; // a typed value of `field` as the stand-in holds it
        // After the refusal, until the edit shows what the server gave (its file number); edits only.
        std::function<bool(const Json&)> showsStored = {};
        // A write read back from the patient's ledger: the source of its entries, and another desk's write of the
        // same source for the same patient (a bill of 400; `paid` paid), sent as this client sends it.
        const char* ledgerSource = nullptr;
        std::function<void(double paid)> anotherWrite = {};
        std::function<std::string()> patient = {};
        bool makesVisit = false; // the write makes the visit the refusal names; else it pays it
    };

    std::vector<Write> writes()
    {
        const auto money = [](const QString& typed) { return Json::array({typed.toDouble()}); };
        const auto text = [](const QString& typed) { return Json(typed.toStdString()); };
        const auto credits = [](const Json& stored) {
            Json amounts = Json::array();
            for (const Json& entry : stored["ledger"]) {
                if (entry["transType"] == "Credit")
                    amounts.push_back(entry["transAmount"]);
            }
            return amounts;
        };
        // A patient's ledger and visits.
        const auto ledgerAndVisits = [this](std::shared_ptr<std::string> member) {
            return [this, member] {
                return Json{{"ledger", docs("MemberTransaction", {{"memberId", *member}})},
                    {"visits", docs("Appointment", {{"patient", *member}})}};
            };
        };
        const auto registered = [this](const std::string& name) {
            return [this, name] {
                Json patients = withoutChangeTimes(docs("MemberInfo", {{"memberName", name}}));
                for (Json& patient : patients)
                    patient["visits"] = docs("Appointment", {{"patient", patient["_id"]}}).size();
                return patients;
            };
        };
        const auto fileNumberShown = [](const Json& stored) {
            return QTest::qWaitFor(
                [&] {
                    const FormModel* form = openedForm();
                    return form && stored.size() == 1
                        && ControllerRegistry::instance().find<CommonAreaController>().formMode() == u"EDIT"_s
                        && form->field(u"regNo"_s)->text() == QString::fromStdString(stored[0]["regNo"]);
                },
                5000);
        };
        std::vector<Write> out;

        {
            auto member = std::make_shared<std::string>();
            out.push_back({"bill", "custom/prescriptionPayment", false, u"paidAmount"_s, {u"300"_s, u"350"_s, u"360"_s},
                u"additionalCharges"_s, u"50"_s,
                [this, member](int n) -> FormModel* {
                    *member = patient("Bill " + std::to_string(n));
                    const std::string visit = added("Appointment",
                        {{"patient", *member}, {"patientCategory", category_}, {"cabin", doctor_}, {"entryType", "en"},
                            {"appointDate", date_time_handler::myTodayDate().toStdString()}, {"appStatus", "CHECKOUT"},
                            {"vialDays", 15}, {"cabinOut", "10:00"}});
                    auto& payments = ControllerRegistry::instance().find<ClinicPaymentController>();
                    if (!reread(payments))
                        return nullptr;
                    payments.prepareInputForm(u"EDIT"_s, QString::fromStdString(visit));
                    FormModel* form = pageReady() ? payments.billForm() : nullptr;
                    if (!form
                        || !QTest::qWaitFor(
                            [form] { return !form->field(u"currentBalance"_s)->text().isEmpty(); }, 5000))
                        return nullptr;
                    form->field(u"paymentMethod"_s)->edit(QString::fromStdString(cash_));
                    form->field(u"paidAmount"_s)->edit(u"300"_s);
                    return form;
                },
                [] { return openedForm(); }, [] { pressSave(); },
                [] { return Navigator::instance().currentRoute() != u"/common-area"_s; }, ledgerAndVisits(member),
                credits, money});
            out.back().ledgerSource = "Payment";
            out.back().anotherWrite = [this, member](double paid) {
                const std::string other = added("Appointment",
                    {{"patient", *member}, {"patientCategory", category_}, {"cabin", doctor_}, {"entryType", "en"},
                        {"appointDate", date_time_handler::myTodayDate().toStdString()}, {"appStatus", "CHECKOUT"},
                        {"vialDays", 15}, {"cabinOut", "11:00"}});
                Json body{{"appointId", other}, {"patient", *member}, {"appData", {{"vialDays", "15"}}},
                    {"debitData", ledgerEntry(*member, "Debit", "Payment", 400)}};
                if (paid > 0)
                    body["creditData1"] = ledgerEntry(*member, "Credit", "Payment", paid);
                ASSERT_EQ(api("custom/prescriptionPayment", body).status, 200);
            };
            out.back().patient = [member] { return *member; };
        }
        {
            auto member = std::make_shared<std::string>();
            out.push_back({"repeat", "custom/repeatPrescription", false, u"paidAmount"_s,
                {u"300"_s, u"350"_s, u"360"_s}, u"additionalCharges"_s, u"50"_s,
                [this, member](int n) -> FormModel* {
                    *member = patient("Repeat " + std::to_string(n));
                    added("Appointment",
                        {{"patient", *member}, {"patientCategory", category_}, {"cabin", doctor_}, {"entryType", "en"},
                            {"appointDate", "2026-01-05"}, {"appStatus", "CHECKOUT"}, {"vialDays", 4},
                            {"vialMedicine", "Vial"}});
                    if (!reread(desk()))
                        return nullptr;
                    QCoro::waitFor(desk().runAction(QString::fromStdString(*member), u"Repeat"_s));
                    FormModel* form = desk().repeatForm();
                    if (!form || !QTest::qWaitFor([form] { return openedForm() == form; }, 5000) || !pageReady())
                        return nullptr;
                    FormField* previous = form->field(u"repeatPrescription"_s);
                    if (previous->items().isEmpty())
                        return nullptr;
                    previous->edit(previous->items()[0].toMap().value(u"value"_s));
                    form->field(u"paymentMethod"_s)->edit(QString::fromStdString(cash_));
                    form->field(u"paidAmount"_s)->edit(u"300"_s);
                    return form;
                },
                [] { return desk().repeatForm(); }, [] { QCoro::waitFor(desk().saveRepeatMedicine()); },
                [] { return !desk().repeatForm() || openedForm() != desk().repeatForm(); }, ledgerAndVisits(member),
                credits, money});
            out.back().ledgerSource = "Repeat";
            out.back().anotherWrite = [this, member](double paid) {
                Json body{{"skipMiddleWare", true},
                    {"repeatApp",
                        {{"patient", *member}, {"patientCategory", category_}, {"cabin", doctor_},
                            {"entryType", "repeat"}, {"vialDays", 4}, {"vialMedicine", "Vial"}}},
                    {"debitData", ledgerEntry(*member, "Debit", "Repeat", 400)}};
                if (paid > 0)
                    body["creditData1"] = ledgerEntry(*member, "Credit", "Repeat", paid);
                ASSERT_EQ(api("custom/repeatPrescription", body).status, 200);
            };
            out.back().patient = [member] { return *member; };
            out.back().makesVisit = true;
        }
        {
            auto member = std::make_shared<std::string>();
            out.push_back(
                {"case appointment", "custom/giveCaseApp", false, u"caseAdvanceAmt"_s, {u"300"_s, u"350"_s, u"360"_s},
                    u"caseAppointDate"_s, date_time_handler::serverDateText(QDate::currentDate().addDays(3)),
                    [this, member](int n) -> FormModel* {
                        *member = patient("Case " + std::to_string(n));
                        if (!reread(desk()))
                            return nullptr;
                        QCoro::waitFor(desk().runAction(QString::fromStdString(*member), u"CaseApp"_s));
                        FormModel* form = desk().dialogForm();
                        if (desk().dialogKind() != u"CaseApp"_s || !form)
                            return nullptr;
                        form->field(u"caseAppointDate"_s)
                            ->edit(date_time_handler::serverDateText(QDate::currentDate().addDays(2)));
                        form->field(u"casePaymentMethod"_s)->edit(QString::fromStdString(cash_));
                        form->field(u"caseAdvanceAmt"_s)->edit(u"300"_s);
                        return form;
                    },
                    [] { return desk().dialogForm(); }, [] { QCoro::waitFor(desk().saveDialog()); },
                    [] { return desk().dialogKind().isEmpty(); }, ledgerAndVisits(member),
                    [](const Json& stored) {
                        Json amounts = Json::array();
                        for (const Json& entry : stored["ledger"])
                            amounts.push_back(entry["transAmount"]);
                        return amounts;
                    },
                    money});
        }
        {
            auto name = std::make_shared<std::string>();
            out.push_back({"new patient", "custom/saveNewMember", true, u"memberAddress"_s,
                {u"Street 1"_s, u"Street 2"_s, u"Street 3"_s}, u"memberPinCode"_s, u"141002"_s,
                [this, name](int n) -> FormModel* {
                    *name = "New Patient " + std::to_string(n);
                    CommonAreaController* page = openNew(desk());
                    if (!page)
                        return nullptr;
                    fillNewPatient(page->form(), QString::fromStdString(*name), category_, doctor_);
                    edit(page->form(), u"giveAppointment"_s, true);
                    edit(page->form(), u"memberAddress"_s, u"Street 1"_s);
                    return page->form();
                },
                [] { return openedForm(); }, [] { pressSave(); },
                [] { return Navigator::instance().currentRoute() != u"/common-area"_s; },
                [registered, name] { return registered(*name)(); },
                [](const Json& stored) { return stored.empty() ? Json() : stored[0]["memberAddress"]; }, text,
                fileNumberShown});
        }
        {
            auto name = std::make_shared<std::string>();
            out.push_back({"enquiry conversion", "custom/saveNewMember", true, u"memberAddress"_s,
                {u"Lane 1"_s, u"Lane 2"_s, u"Lane 3"_s}, u"memberPinCode"_s, u"141009"_s,
                [this, name](int n) -> FormModel* {
                    *name = "Enquiry " + std::to_string(n);
                    const std::string enquiry = added("MemberEnquiry",
                        {{"memberName", *name}, {"memberFavourOf", "W/O"}, {"memberFavourName", "Husband"},
                            {"memberContact", "97" + std::to_string(10000000 + n)}, {"memberAddress", "Lane 0"},
                            {"memberPinCode", "141008"}, {"memberState", "Punjab"}, {"memberCountry", "India"},
                            {"enquiryFor", "Dr. Fault Line"}, {"enquiryMsg", "Hair fall"}, {"appTime", "10:30"},
                            {"memberEntryDate", date_time_handler::myTodayDate().toStdString()}});
                    auto& enquiries = ControllerRegistry::instance().find<PatientEnquiryController>();
                    if (!reread(enquiries))
                        return nullptr;
                    enquiries.prepareInputForm(u"EDIT"_s, QString::fromStdString(enquiry));
                    if (!pageReady())
                        return nullptr;
                    FormModel* form = openedForm();
                    completeConversion(form, category_, doctor_);
                    edit(form, u"memberAddress"_s, u"Lane 1"_s);
                    return form;
                },
                [] { return openedForm(); },
                [] {
                    auto& enquiries = ControllerRegistry::instance().find<PatientEnquiryController>();
                    if (common_utils::innerPageValidation(&enquiries)) {
                        EXPECT_TRUE(QTest::qWaitFor([] { return !global().isSaving(); }, 15000));
                    }
                },
                [] { return Navigator::instance().currentRoute() != u"/common-area"_s; },
                [registered, name] { return registered(*name)(); },
                [](const Json& stored) { return stored.empty() ? Json() : stored[0]["memberAddress"]; }, text,
                fileNumberShown});
        }
        {
            // The prescription is the cabin doctor's: its cases come last, signed in as the doctor.
            auto member = std::make_shared<std::string>();
            out.push_back({"prescription", "custom/savePrescription", true, u"cabinPotency"_s,
                {u"30"_s, u"200"_s, u"1M"_s}, u"appNote"_s, u"After Food"_s,
                [this, member](int n) -> FormModel* {
                    if (doctorToken_.empty()) {
                        doctorToken_ = client_->signIn("9000000551", "cabin@551");
                        common_utils::setMyStorage("token", doctorToken_);
                        pushDashboard();
                        QCoro::waitFor(global().fetchInitData());
                        QCoro::waitFor(global().fetchRecords());
                        global().setSaving(false);
                    }
                    *member = patient("Prescribed " + std::to_string(n));
                    Navigator::instance().push(u"/prescription"_s,
                        QVariantMap{{u"useProfileId"_s, QString::fromStdString(*member)}, {u"entryType"_s, u"Direct"_s},
                            {u"appointId"_s, QString()}});
                    auto& page = ControllerRegistry::instance().find<PrescriptionController>();
                    if (!QTest::qWaitFor([&] { return !page.isPageLoading() && page.canSave(); }, 10000))
                        return nullptr;
                    FormModel* form = page.form();
                    edit(form, u"cabinMedicine"_s, QString::fromStdString(medicine_));
                    edit(form, u"cabinPotency"_s, u"30"_s);
                    edit(form, u"cabinPosology"_s, QString::fromStdString(posology_));
                    edit(form, u"vialMedicine"_s, u"SL"_s);
                    edit(form, u"vialRepeat"_s, QString::fromStdString(repetition_));
                    edit(form, u"vialDays"_s, QString::number(7 * std::max(1, page.chargeDaysMultiple())));
                    return form;
                },
                [] {
                    PrescriptionController* page = prescriptionPage();
                    return page ? page->form() : nullptr;
                },
                [] {
                    if (PrescriptionController* page = prescriptionPage())
                        QCoro::waitFor(page->saveFormData());
                },
                [] { return prescriptionPage() == nullptr; },
                [this, member] {
                    Json visits = Json::array();
                    for (const Json& visit : docs("Appointment", {{"patient", *member}})) {
                        Json kept = Json::object();
                        for (const char* key : {"_id", "cabinMedicine", "cabinPotency", "cabinPosology", "vialMedicine",
                                 "vialRepeat", "vialDays", "appNote", "appStatus", "createdAt"})
                            kept[key] = visit.value(key, Json());
                        visits.push_back(kept);
                    }
                    return visits;
                },
                [](const Json& stored) { return stored.empty() ? Json() : stored[0]["cabinPotency"]; }, text,
                [](const Json&) {
                    return QTest::qWaitFor(
                        [] {
                            auto* page = Navigator::instance().currentRoute() == u"/edit-prescription"_s
                                ? &ControllerRegistry::instance().find<EditPrescriptionController>()
                                : nullptr;
                            return page && !page->isPageLoading() && page->canSave();
                        },
                        10000);
                }});
        }
        return out;
    }

    // A ledger entry of a bill or repeat as the client sends it, paid in cash.
    Json ledgerEntry(const std::string& member, const char* type, const char* source, double amount) const
    {
        Json entry{{"memberId", member}, {"transAmount", amount}, {"transType", type}, {"transSource", source},
            {"transDescription", std::string(type) + " AT ANOTHER DESK"}, {"entryType", "Service"},
            {"transDate", date_time_handler::myTodayDate().toStdString()},
            {"transTime", date_time_handler::myTodayNowTimeNumber().toStdString()}};
        if (std::string(type) == "Credit")
            entry["transPaymentMethod"] = cash_;
        return entry;
    }

    std::string cash_, medicine_, posology_, repetition_, doctorToken_;
};

// Every write, after a lost reply and a second fault, then a change: what the form shows as stored, field by
// field, is what the stand-in holds, and the stand-in holds the first send alone. A form that stays on the stored
// send says under each changed field what was not saved, and Save then gets the stored send's own answer and
// writes nothing; a form that becomes the stored record's edit keeps the person's values over what the server
// gave, and Save stores them on that record, the change of the send that never arrived included.
TEST_F(TwoFaultsTest, AfterTwoFaultsTheFormShowsAsStoredWhatTheServerHolds)
{
    struct Faults {
        const char* name;
        Fault second;
        QString banner; // after the second save
    };
    const std::vector<Faults> table{
        {"lost reply, then cut before the server", Fault::Cut, u"Server Not Available!"_s},
        {"lost reply, then a 500", Fault::ServerError, u"Server Error (500)"_s},
        {"lost reply twice", Fault::LoseReply, u"Server Not Available!"_s},
    };
    int n = 0;
    for (const Write& write : writes()) {
        for (const Faults& faults : table) {
            SCOPED_TRACE(std::string(write.name) + " / " + faults.name);
            FormModel* form = write.open(++n);
            ASSERT_TRUE(form);
            // What the first send holds, field by field, and the fields the person filled.
            std::map<QString, QString> first;
            QStringList filled;
            for (const FormField* field : form->fields()) {
                if (field->holdsValue())
                    first[field->name()] = field->text();
                if (field->changed())
                    filled << field->name();
            }

            const int broken = proxy_->broken();
            proxy_->breakRequests(write.operation, Fault::LoseReply);
            write.save();
            proxy_->heal();
            EXPECT_EQ(proxy_->broken(), broken + 1);
            const Json stored = write.stored();
            ASSERT_EQ(write.held(stored), write.heldAs(write.typed[0])) << stored.dump();
            ASSERT_FALSE(write.closed());
            BannerService::instance().reset();

            edit(write.form(), write.field, write.typed[1]);
            edit(write.form(), write.also, write.alsoTyped);
            proxy_->breakRequests(write.operation, faults.second);
            write.save();
            proxy_->heal();
            EXPECT_EQ(proxy_->broken(), broken + 2);
            EXPECT_TRUE(bannerSays(faults.banner)) << BannerService::instance().message().toStdString();
            ASSERT_FALSE(write.closed());
            EXPECT_EQ(write.stored(), stored);
            BannerService::instance().reset();

            edit(write.form(), write.field, write.typed[2]);
            write.save();
            EXPECT_TRUE(bannerSays(u"This Form Was Already Saved"_s))
                << BannerService::instance().message().toStdString();
            EXPECT_EQ(write.stored(), stored) << "the refusal wrote nothing";
            ASSERT_FALSE(write.closed());
            if (!write.becomesEdit) {
                // Back on the first send, field by field, each change said not saved under its field.
                ASSERT_EQ(write.form(), form);
                for (const FormField* field : form->fields()) {
                    if (field->holdsValue()) {
                        EXPECT_EQ(field->text().toStdString(), first[field->name()].toStdString())
                            << field->name().toStdString();
                    }
                }
                const QString notSaved = u"Stored: \u20b9300.00. Your \u20b9360.00 was not saved."_s;
                EXPECT_EQ(form->field(write.field)->errorText().toStdString(), notSaved.toStdString());
                EXPECT_TRUE(form->field(write.also)->errorText().startsWith(u"Stored: "_s))
                    << form->field(write.also)->errorText().toStdString();
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] { return BannerService::instance().message().startsWith(u"Saved Before Your Change. "_s); },
                    5000))
                    << BannerService::instance().message().toStdString();
                EXPECT_TRUE(BannerService::instance().message().contains(
                    u"Stored: "_s + form->field(write.field)->label().trimmed() + u' ' + notSaved.mid(8)))
                    << BannerService::instance().message().toStdString();
                BannerService::instance().reset();

                // Save: the stored send's own answer; nothing is written again.
                write.save();
                EXPECT_TRUE(QTest::qWaitFor(write.closed, 10000)) << BannerService::instance().message().toStdString();
                EXPECT_EQ(write.stored(), stored);
            } else {
                // The stored record's edit, with what the server gave where the person typed nothing, and every
                // value the person typed, the one whose send never arrived included.
                ASSERT_TRUE(write.showsStored(stored)) << BannerService::instance().message().toStdString();
                FormModel* shown = write.form();
                ASSERT_TRUE(shown);
                for (const QString& name : filled) {
                    if (name != write.field && name != write.also && shown->field(name)) {
                        EXPECT_EQ(shown->field(name)->text().toStdString(), first[name].toStdString())
                            << name.toStdString();
                    }
                }
                EXPECT_EQ(shown->field(write.field)->text().toStdString(), write.typed[2].toStdString());
                EXPECT_EQ(shown->field(write.also)->text().toStdString(), write.alsoTyped.toStdString());
                // Under each changed field and in a held banner: what is stored, and that Save applies the change.
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] {
                        return shown->field(write.field)->errorText()
                            == u"Stored: "_s + write.typed[0] + u". Press Save to apply yours."_s;
                    },
                    5000))
                    << shown->field(write.field)->errorText().toStdString();
                EXPECT_TRUE(shown->field(write.also)->errorText().startsWith(u"Stored: "_s))
                    << shown->field(write.also)->errorText().toStdString();
                EXPECT_TRUE(bannerLeads(common_utils::savedBeforeYourChange + u". Stored: "_s))
                    << BannerService::instance().message().toStdString();
                EXPECT_TRUE(BannerService::instance().message().contains(shown->field(write.field)->label().trimmed()
                    + u' ' + write.typed[0] + u". Yours: "_s + write.typed[2] + u'.'))
                    << BannerService::instance().message().toStdString();
                EXPECT_EQ(BannerService::instance().heldCount(), 1);
                BannerService::instance().reset();

                write.save();
                EXPECT_TRUE(QTest::qWaitFor(write.closed, 10000)) << BannerService::instance().message().toStdString();
                Json expected = stored;
                ASSERT_EQ(expected.size(), 1u) << expected.dump();
                expected[0][write.field.toStdString()] = write.heldAs(write.typed[2]);
                expected[0][write.also.toStdString()] = write.alsoTyped.toStdString();
                EXPECT_EQ(write.stored(), expected);
                EXPECT_EQ(BannerService::instance().heldCount(), 0) << "saved: nothing is left to say";
            }
            closePages();
            pushDashboard();
        }
    }
}

// A held banner outlasts the banners that hide themselves: one raised after it shows, hides 2 s later by the banner
// area's own clock, and the held one shows again with the same words.
bool staysPastABanner(const QString& words)
{
    auto& banners = BannerService::instance();
    if (!QTest::qWaitFor([&] { return banners.message() == words; }, 10000))
        return false;
    const QString probe = u"Another Banner"_s;
    banners.raise(BannerService::Kind::Success, probe);
    if (!QTest::qWaitFor([&] { return banners.message() == probe; }, 5000))
        return false;
    return QTest::qWaitFor([&] { return banners.message() != probe; }, 10000) && banners.message() == words;
}

// The server holds a send the form no longer has: the first send cut before the server, the second stored with its
// reply lost, each of the next fourteen cut or its refusal lost in turn, the seventeenth refused. The form closes,
// and a warning that stays until the person dismisses it says the change was not saved and names what the
// stand-in holds, read back from it (the second send's amount), beside the amount not saved; where the refusal
// names no record to read back, it says so and names no value. So it does where another write of the same
// patient's ledger source lands within seconds of the stored one (another desk's bill or repeat, paid or not, or
// a payment alone): which entries are the form's is not known, and no other write's amount, nor a sum with it, is
// named as stored. The pharmacy handing the day's medicine out later changes the visit: a repeat, which made its
// visit, is still read back; a bill, known only by its visit's last change, is not.
TEST_F(TwoFaultsTest, AFormWithoutTheStoredSendNamesWhatIsStoredUntilDismissed)
{
    struct Beside {
        const char* name;
        std::function<void(const Write&)> write; // right after the stored send
        Json credits; // the amounts it pays
        bool later = false; // the pharmacy clears the day's queue before the last send, seconds after the stored one
    };
    const std::vector<Beside> besides{
        {"alone", {}, Json::array()},
        {"another write of the patient's, paid", [](const Write& write) { write.anotherWrite(150); },
            Json::array({150.0})},
        {"another write of the patient's, unpaid", [](const Write& write) { write.anotherWrite(0); }, Json::array()},
        {"a payment alone of the same source",
            [this](const Write& write) {
                added("MemberTransaction", ledgerEntry(write.patient(), "Credit", write.ledgerSource, 150));
            },
            Json::array({150.0})},
        {"the pharmacy clearing the day's queue later", {}, Json::array(), true},
    };
    // How far apart in time the live ledger entries of `source` were written, in ms.
    const auto spreadMs = [](const Json& stored, const char* source) {
        std::vector<QDateTime> times;
        for (const Json& entry : stored["ledger"]) {
            if (entry["transSource"] == source && entry["status"] == 1) {
                times.push_back(QDateTime::fromString(
                    QString::fromStdString(entry["createdAt"].get<std::string>()), Qt::ISODateWithMs));
            }
        }
        const auto [first, last] = std::minmax_element(times.begin(), times.end());
        return times.empty() ? qint64(0) : first->msecsTo(*last);
    };
    int n = 200;
    for (const Write& write : writes()) {
        for (const Beside& beside : besides) {
            if ((beside.write || beside.later) && !write.ledgerSource)
                continue;
            SCOPED_TRACE(std::string(write.name) + " / " + beside.name);
            FormModel* form = write.open(++n);
            ASSERT_TRUE(form);
            const QString label = form->field(write.field)->label().trimmed();
            // The value of send k.
            const auto sent = [&](int k) {
                return write.becomesEdit ? write.typed[0] + u' ' + QString::number(k) : QString::number(300 + k);
            };
            Json stored;
            QElapsedTimer sinceStored;
            for (int k = 1; k <= 17; ++k) {
                SCOPED_TRACE(k);
                if (k == 17 && beside.later) {
                    // Past the reading's window of one write (5 s) on the server's clock.
                    EXPECT_TRUE(QTest::qWaitFor([&] { return sinceStored.elapsed() > 6000; }, 10000));
                    ASSERT_EQ(api("custom/clearPharmacy",
                                  clinic_pharmacy::clearAllBody(date_time_handler::myTodayDate(), false))
                                  .status,
                        200);
                    stored = write.stored();
                    for (const Json& visit : stored["visits"])
                        ASSERT_EQ(visit["isPharmacyDone"], true) << stored.dump();
                }
                edit(write.form(), write.field, sent(k));
                Fault fault = k == 2 || k % 2 == 0 ? Fault::LoseReply : Fault::Cut;
                if (k == 17)
                    fault = write.becomesEdit ? Fault::Unnamed : Fault::None;
                proxy_->breakRequests(write.operation, fault);
                write.save();
                proxy_->heal();
                if (k == 2) {
                    sinceStored.start();
                    stored = write.stored();
                    ASSERT_EQ(write.held(stored), write.heldAs(sent(2))) << stored.dump();
                    if (beside.write) {
                        ASSERT_NO_FATAL_FAILURE(beside.write(write));
                        stored = write.stored();
                        Json held = write.heldAs(sent(2));
                        held.insert(held.end(), beside.credits.begin(), beside.credits.end());
                        ASSERT_EQ(write.held(stored), held) << stored.dump();
                        // Both within the reading's window of one write (5 s), with room for a slow run.
                        ASSERT_LT(spreadMs(stored, write.ledgerSource), 4000) << stored.dump();
                    }
                }
                if (k < 17) {
                    ASSERT_FALSE(write.closed());
                    BannerService::instance().reset();
                }
            }
            EXPECT_EQ(write.stored(), stored) << "the stand-in holds the second send alone";
            EXPECT_TRUE(QTest::qWaitFor(write.closed, 10000))
                << Navigator::instance().currentRoute().toStdString() << (openedForm() ? " with a form" : " no form")
                << (write.form() ? " kept" : " gone");

            const QString notSaved = common_utils::changeNotSaved + u' ';
            EXPECT_TRUE(bannerLeads(notSaved)) << BannerService::instance().message().toStdString();
            const QString words = BannerService::instance().message();
            if (write.becomesEdit || beside.write || (beside.later && !write.makesVisit)) {
                EXPECT_EQ(words.toStdString(), QString(notSaved + common_utils::storedNotReadBack).toStdString());
            } else {
                EXPECT_TRUE(
                    words.contains(u"Stored: "_s + label + u" \u20b9302.00. Your \u20b9317.00 was not saved."_s))
                    << words.toStdString();
                EXPECT_FALSE(words.contains(common_utils::storedNotReadBack));
            }
            EXPECT_TRUE(staysPastABanner(words)) << BannerService::instance().message().toStdString();
            EXPECT_EQ(BannerService::instance().heldCount(), 1);
            BannerService::instance().triggerAction(); // "Dismiss"
            EXPECT_EQ(BannerService::instance().heldCount(), 0);
            EXPECT_FALSE(BannerService::instance().visible());
            EXPECT_EQ(write.stored(), stored);
            BannerService::instance().reset();
            closePages();
            pushDashboard();
        }
    }
}

// A form that became the stored record's edit after a lost reply, left without pressing Save: its change was not
// applied, and a warning that stays until dismissed says so, naming the values not saved. The stand-in holds the
// first send alone.
TEST_F(TwoFaultsTest, AnEditLeftWithItsChangeNotAppliedSaysSoUntilDismissed)
{
    int n = 300;
    for (const Write& write : writes()) {
        if (!write.becomesEdit)
            continue;
        SCOPED_TRACE(write.name);
        FormModel* form = write.open(++n);
        ASSERT_TRUE(form);
        proxy_->breakRequests(write.operation, Fault::LoseReply);
        write.save();
        proxy_->heal();
        const Json stored = write.stored();
        ASSERT_FALSE(write.closed());
        BannerService::instance().reset();

        edit(write.form(), write.field, write.typed[1]);
        write.save();
        ASSERT_TRUE(write.showsStored(stored)) << BannerService::instance().message().toStdString();
        FormModel* shown = write.form();
        ASSERT_TRUE(shown);
        const QString label = shown->field(write.field)->label().trimmed();
        EXPECT_TRUE(bannerLeads(common_utils::savedBeforeYourChange + u". Stored: "_s))
            << BannerService::instance().message().toStdString();
        BannerService::instance().reset();

        Navigator::instance().back();
        ASSERT_TRUE(QTest::qWaitFor(write.closed, 10000));
        const QString words
            = common_utils::changeLeftUnsaved + u". Not saved: "_s + label + u' ' + write.typed[1] + u'.';
        EXPECT_TRUE(staysPastABanner(words)) << BannerService::instance().message().toStdString();
        EXPECT_EQ(BannerService::instance().heldCount(), 1);
        BannerService::instance().triggerAction(); // "Dismiss"
        EXPECT_EQ(BannerService::instance().heldCount(), 0);
        EXPECT_EQ(write.stored(), stored);
        BannerService::instance().reset();
        closePages();
        pushDashboard();
    }
}

} // namespace
