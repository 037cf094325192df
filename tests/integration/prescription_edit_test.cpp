// The edit of a written prescription against the stand-in clinic server, signed in as a cabin doctor: the stored
// visit fills the form (a medicine removed since leaves only its own field empty), is repriced, and the save
// corrects the visit without checking it out again; no save while the visit is being repriced.

#include "server_suite.h"

#include "ledger_books.h"

#include "../scoped_time_zone.h"

#include "app_pages.h"
#include "banner_service.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "dialog_service.h"
#include "edit_prescription_controller.h"
#include "global_controller.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QTest>

#include <gtest/gtest.h>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// Used twice in SetUp, to create the doctor and to sign in as that doctor, so both places must
// agree.
constexpr const char* kDoctorContact = "9000000381";
constexpr const char* kDoctorPassword = "cabin@381";

// Fixture that signs in as a cabin doctor on a fresh server with known prices and medicine values.
// Each test stores a patient and visits, opens one visit through `openEdit`, waits until the page
// is loaded and priced, and compares the form, the charges and the record after saving.
class PrescriptionEditTest : public ServerSuite {
protected:
    void SetUp() override
    {
        freshServer();
        ASSERT_NO_FATAL_FAILURE(connectSignedIn());
        category_ = firstId("PatientCategory");
        const std::string cabinLevel = cabinLevelId();
        doctor_ = added("AdminStaff",
            {{"staffName", "Dr. Uma Rao"}, {"staffContact", kDoctorContact}, {"staffPassword", kDoctorPassword},
                {"accessLevel", cabinLevel}});
        const Json clinic = api("common/getOne", {{"useModel", "BusinessInfo"}}).data();
        // Each price has its own amount, so an expected value points to one setting: 200 is a
        // general visit, 300 a re-activation and 30 an acute day. Re-activation depends on the
        // limit of 2 days, and `hideSachit` is on so that a test can show a stored group in spite
        // of it.
        ASSERT_EQ(api("common/updateOne",
                      {{"useModel", "BusinessInfo"}, {"useUpdateWhere", clinic["_id"]},
                          {"useData",
                              {{"acuteConsultation", 500}, {"acuteDaily", 30}, {"acuteReactivationDays", 2},
                                  {"acuteReactivationCharges", 300}, {"generalVisitCharges", 200},
                                  {"medicineChargeDays", 7}, {"hideSachit", true}}}})
                      .status,
            200);
        medicine_ = added("MedicineInfo", {{"valueType", "CABIN MEDICINE"}, {"valueName", "Sulphur"}});
        removed_ = added("MedicineInfo", {{"valueType", "CABIN MEDICINE"}, {"valueName", "Old Remedy"}});
        posology_ = added("MedicineInfo", {{"valueType", "CABIN POSOLOGY"}, {"valueName", "HS"}});
        repeat_ = added("MedicineInfo", {{"valueType", "VIAL REPETITION"}, {"valueName", "TDS"}});
        sachitPosology_ = added("MedicineInfo", {{"valueType", "SACHIT POSOLOGY"}, {"valueName", "BD"}});
        // A medicine value removed since the visit was written.
        ASSERT_EQ(api("common/updateOne",
                      {{"useModel", "MedicineInfo"}, {"useUpdateWhere", removed_}, {"useData", {{"status", 0}}}})
                      .status,
            200);

        // The doctor's token replaces the stored one before the dashboard and the two fetches, so
        // that the client loads its data as the doctor. The records above are added first.
        const std::string token = client_->signIn(kDoctorContact, kDoctorPassword);
        ASSERT_FALSE(token.empty());
        common_utils::setMyStorage("token", token);
        pushDashboard();
        QCoro::waitFor(global().fetchInitData());
        QCoro::waitFor(global().fetchRecords());
        ASSERT_TRUE(global().businessInfo());
    }
    void TearDown() override { closePages(); }

    static std::string day(int offset)
    {
        return QDate::currentDate().addDays(offset).toString(Qt::ISODate).toStdString();
    }
    // Stores a checked-out visit the given number of days from today, -10 being ten days ago.
    // Values in `extra` win over the defaults.
    std::string visit(const std::string& patientId, int offset, const Json& extra)
    {
        Json data{{"patient", patientId}, {"patientCategory", category_}, {"cabin", doctor_}, {"entryType", "en"},
            {"appointDate", day(offset)}, {"appStatus", "CHECKOUT"}, {"cabinOut", "11:40"}};
        data.update(extra);
        return added("Appointment", data);
    }
    // The visit as the server holds it, for checks after a save that do not rely on the form.
    Json stored(const std::string& id)
    {
        return api("common/getOne", {{"useModel", "Appointment"}, {"useWhere", {{"_id", id}}}}).data();
    }
    // Opens the page for one visit and returns without waiting: loading and pricing go on
    // afterwards, and tests wait for the state they need.
    EditPrescriptionController& openEdit(const std::string& patientId, const std::string& appointId)
    {
        Navigator::instance().push(u"/edit-prescription"_s,
            QVariantMap{{u"useProfileId"_s, QString::fromStdString(patientId)}, {u"entryType"_s, u"Edit"_s},
                {u"appointId"_s, QString::fromStdString(appointId)}});
        return ControllerRegistry::instance().find<EditPrescriptionController>();
    }
    // The text shown in a field. Fields that hold a record's id, such as `cabinPosology`, are
    // compared through their value instead.
    static QString value(PrescriptionController& page, const char* name)
    {
        return page.form()->field(QString::fromLatin1(name))->text();
    }
    // Counts logged requests whose path ends with the operation. Tests clear the log just before
    // saving, so the count belongs to that step.
    std::size_t requestsTo(const std::string& operation)
    {
        std::size_t count = 0;
        for (const Json& entry : client_->control({{"action", "requestLog"}}))
            count += entry["path"].get<std::string>().ends_with(operation) ? 1 : 0;
        return count;
    }

    std::string category_, doctor_, medicine_, removed_, posology_, repeat_, sachitPosology_;
};

TEST_F(PrescriptionEditTest, AStoredVisitWithARemovedMedicineOpensFilledAndIsCorrected)
{
    // The day price of -1 leaves the patient without a rate of their own: the form is expected to
    // show the clinic's 30.
    const std::string p = added("MemberInfo",
        {{"memberName", "Tara"}, {"regNo", "R-Tara"}, {"patientCategory", category_}, {"cabin", doctor_},
            {"patientType", "ACUTE"}, {"dayPrice", -1}, {"discount", 5}});
    added("MedicalRecord", {{"patient", p}, {"complaints", "Cough"}, {"history", "Asthma"}});
    // The visit before the edited one; its Sulphur is what the page later shows as the last dose.
    visit(
        p, -40, {{"vialDays", 30}, {"cabinMedicine", medicine_}, {"cabinPotency", "30"}, {"cabinPosology", posology_}});
    // Paid, 10 days ago for 10 days; it is the edited visit.
    const std::string edited = visit(p, -10,
        {{"cabinMedicine", removed_}, {"cabinPotency", "1M"}, {"cabinPosology", posology_}, {"sachitMedicine", "SL"},
            {"noOfSachit", "2"}, {"sachitPosology", sachitPosology_}, {"vialMedicine", "Arnica Q"},
            {"vialRepeat", repeat_}, {"vialDays", 10}, {"appNote", "After food"}, {"visitDetails", "Better"},
            {"giveCaseApp", true}, {"rubrics1", "A"}, {"rubrics2", "Fear, death, of"}, {"isPaymentDone", true}});

    auto& page = openEdit(p, edited);
    // Loading and pricing end separately, so both are awaited: `canSave` stays false while the
    // visit is priced, and the charge checks below would come too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.isPageLoading() && page.canSave(); }, 10000))
        << BannerService::instance().message().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.visitDateText().isEmpty(); }, 5000));

    // Everything but the removed medicine is filled, the sachit group too although the clinic hides it.
    EXPECT_EQ(value(page, "cabinMedicine"), QString());
    EXPECT_EQ(value(page, "cabinPotency"), u"1M"_s);
    // The removed medicine empties its own field, but the posology beside it is still a valid
    // value and keeps its id.
    EXPECT_EQ(page.form()->field(u"cabinPosology"_s)->value().toString(), QString::fromStdString(posology_));
    // The clinic hides this group, yet the visit has values in it; hidden, they could be neither
    // seen nor cleared by the doctor.
    EXPECT_TRUE(page.form()->field(u"sachitMedicine"_s)->visible());
    EXPECT_EQ(value(page, "sachitMedicine"), u"SL"_s);
    EXPECT_EQ(value(page, "noOfSachit"), u"2"_s);
    EXPECT_EQ(value(page, "vialMedicine"), u"Arnica Q"_s);
    EXPECT_EQ(value(page, "vialDays"), u"10"_s);
    EXPECT_EQ(value(page, "visitDetails"), u"Better"_s);
    EXPECT_EQ(page.form()->field(u"giveCaseApp"_s)->value().toBool(), true);
    EXPECT_EQ(value(page, "complaints"), u"Cough"_s);
    // Just the text of `rubrics2` shows up in the list. Its commas belong to one entry and must
    // not split it in three.
    EXPECT_EQ(page.rubricList(), QStringList{u"Fear, death, of"_s});
    EXPECT_EQ(page.visitDateText(), QDate::currentDate().addDays(-10).toString(u"dd-MMM-yyyy"_s));
    // 10 days without a multiple of 7 is marked at once.
    EXPECT_EQ(page.form()->field(u"vialDays"_s)->errorText(), u"Only multiples of 7 are acceptable"_s);
    // Paid: its own 10 days ran out today, so no re-activation; priced as a general visit.
    EXPECT_EQ(page.chargeLabel(), u"GENERAL VISIT"_s);
    EXPECT_EQ(value(page, "priceValue"), u"200.0"_s);
    EXPECT_EQ(value(page, "dayPrice"), u"30.0"_s);
    EXPECT_TRUE(page.hasLastDose());
    // Comes from the visit 40 days ago and not from the edited one, whose own medicine has been
    // removed.
    EXPECT_EQ(page.doseMedicine(), u"Sulphur"_s);
    EXPECT_EQ(page.tab(0)->rows()->count(), 0); // no earlier visits on this page

    // The doctor corrects the days, clears the sachit and the stale cabin group, and saves.
    client_->control({{"action", "requestLog"}, {"clear", true}});
    // 14 is a multiple of 7 and so lifts the error that the stored 10 caused.
    page.form()->field(u"vialDays"_s)->edit(u"14"_s);
    // The potency would otherwise stay behind without its medicine, whose field came up empty.
    page.form()->field(u"cabinPotency"_s)->edit(QString());
    // Clearing the medicine is enough to empty its group: the number and the posology are not
    // touched here, yet both are expected to be blank in the stored visit.
    page.form()->field(u"sachitMedicine"_s)->edit(QString());
    page.form()->field(u"visitDetails"_s)->edit(u"Corrected"_s);
    QCoro::waitFor(page.saveFormData());
    EXPECT_EQ(requestsTo("custom/savePrescription"), 1u) << BannerService::instance().message().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return BannerService::instance().message() == u"Prescription Updated Successfully"_s; }, 3000));
    const Json row = stored(edited);
    // Status, time of leaving the cabin and payment are as before the edit, which shows that the
    // save did not run the visit through check-out again.
    EXPECT_EQ(row["appStatus"], "CHECKOUT");
    EXPECT_EQ(row["cabinOut"], "11:40");
    EXPECT_EQ(row["isPaymentDone"], true);
    EXPECT_EQ(row["vialDays"], 14);
    EXPECT_EQ(row["visitDetails"], "Corrected");
    // The remaining entry moves up to the first place on saving, and the second is written as
    // empty.
    EXPECT_EQ(row["rubrics1"], "Fear, death, of");
    EXPECT_EQ(row["rubrics2"], "");
    // A cleared reference to a medicine value is stored as null, while the plain text fields below
    // become empty strings.
    EXPECT_TRUE(row["cabinMedicine"].is_null());
    EXPECT_EQ(row["sachitMedicine"], "");
    EXPECT_EQ(row["noOfSachit"], "");
    EXPECT_TRUE(row["sachitPosology"].is_null());
    // After a successful save the page closes itself.
    EXPECT_NE(Navigator::instance().currentRoute(), u"/edit-prescription"_s);
}

TEST_F(PrescriptionEditTest, AnOlderVisitIsPricedFromTheVisitBeforeItWestOfUtc)
{
    // Days are stored as UTC midnight; in New York that instant is the evening before.
    const ScopedTimeZone west("America/New_York");
    const std::string p = added("MemberInfo",
        {{"memberName", "Wasim"}, {"regNo", "R-Wasim"}, {"patientCategory", category_}, {"cabin", doctor_},
            {"patientType", "ACUTE"}, {"dayPrice", -1}});
    // The visit before the edited one: its medicine ran out 2 days ago, at the limit of 2. A later visit, 5 days
    // ago without medicine, must not count.
    visit(p, -60, {{"vialMedicine", "SL"}, {"vialDays", 58}});
    // The edited visit lies between the two others, so the page has to pick the one before it by
    // date and not simply the patient's latest.
    const std::string edited = visit(p, -40, {{"vialMedicine", "Arnica Q"}, {"vialRepeat", repeat_}, {"vialDays", 14}});
    // Were this visit used, its medicine would have run out 5 days ago, beyond the limit of 2, and
    // the charge would be the 300 of a re-activation. The visit 60 days ago with 58 days of
    // medicine gives 2 and stays within it.
    visit(p, -5, {{"vialMedicine", "SL"}, {"vialDays", 0}});

    auto& page = openEdit(p, edited);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.isPageLoading() && page.canSave(); }, 10000))
        << BannerService::instance().message().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.chargeLabel().isEmpty(); }, 5000));
    EXPECT_EQ(page.chargeLabel(), u"GENERAL VISIT"_s);
    EXPECT_EQ(page.priceHead(), u"gen_visit_charges"_s);
    EXPECT_EQ(value(page, "priceValue"), u"200.0"_s);
    EXPECT_EQ(value(page, "dayPrice"), u"30.0"_s);
    // The stored day must be shown as it is; turned into New York time it would come out one day
    // earlier.
    EXPECT_EQ(page.visitDateText(), QDate::currentDate().addDays(-40).toString(u"dd-MMM-yyyy"_s));

    // The correction is saved; it writes nothing to the ledger.
    page.form()->field(u"vialDays"_s)->edit(u"7"_s);
    QCoro::waitFor(page.saveFormData());
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return BannerService::instance().message() == u"Prescription Updated Successfully"_s; }, 3000))
        << BannerService::instance().message().toStdString();
    EXPECT_EQ(stored(edited)["vialDays"], 7);
    // Read from the server after the save: no ledger entry and a balance of 0 show that the price
    // on the form was not booked.
    const ledger_books::Books books = ledger_books::read(*client_, token_, p);
    EXPECT_EQ(books.entries, 0u);
    EXPECT_EQ(books.balance, 0);
}

TEST_F(PrescriptionEditTest, NoSaveWhileTheVisitIsBeingRepriced)
{
    const std::string p = added("MemberInfo",
        {{"memberName", "Vir"}, {"regNo", "R-Vir"}, {"patientCategory", category_}, {"cabin", doctor_},
            {"patientType", "BASIC CHRONIC"}, {"dayPrice", 0}});
    const std::string edited = visit(p, -3, {{"vialMedicine", "SL"}, {"vialRepeat", repeat_}, {"vialDays", 7}});
    // Holding the pricing reply back for 1.5 s gives the test a stretch in which the page is
    // loaded but not yet priced.
    client_->control({{"action", "delay"}, {"operation", "custom/updateCabinVisit"}, {"ms", 1500}});
    auto& page = openEdit(p, edited);
    // Waits for the loading alone; waiting for `canSave` as well would skip the state under test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.isPageLoading(); }, 10000));
    ASSERT_TRUE(page.isPricing());
    EXPECT_FALSE(page.canSave());
    client_->control({{"action", "requestLog"}, {"clear", true}});
    // Calls the save directly, past any disabled button, to show that the method itself holds the
    // request back while pricing runs.
    QCoro::waitFor(page.saveFormData());
    EXPECT_EQ(requestsTo("custom/savePrescription"), 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.canSave(); }, 10000));
    // No previous visit: the registration charge of the type, whatever the patient's own day price says.
    EXPECT_EQ(page.priceHead(), u"consultation_charges"_s);
    EXPECT_EQ(value(page, "vialMedicine"), u"SL"_s);
    EXPECT_EQ(value(page, "dayPrice"), u"0.0"_s);
    // The stored 7 days pass the check on multiples of 7, so nothing but the pricing stood in the
    // way of the save.
    EXPECT_TRUE(page.form()->field(u"vialDays"_s)->errorText().isEmpty());
    // The same call now sends one request, so the earlier refusal has left nothing behind that
    // blocks a later save.
    QCoro::waitFor(page.saveFormData());
    EXPECT_EQ(requestsTo("custom/savePrescription"), 1u) << BannerService::instance().message().toStdString();
}

TEST_F(PrescriptionEditTest, AConversionFillsTheStoredVisitAgainPricedForChronicCare)
{
    const Json clinic = api("common/getOne", {{"useModel", "BusinessInfo"}}).data();
    ASSERT_EQ(api("common/updateOne",
                  {{"useModel", "BusinessInfo"}, {"useUpdateWhere", clinic["_id"]},
                      {"useData", {{"useChronicSeries", true}, {"basicConsultation", 1500}, {"basicDaily", 40}}}})
                  .status,
        200);
    // The conversion is set up with a chronic series that has free numbers, here C from 1 to 500,
    // as the clinic now uses such series.
    added("ChronicSeries", {{"useSeries", "C"}, {"limitFrom", 1}, {"limitTill", 500}});
    // SetUp loaded the clinic before these changes, so it is fetched again for the page to work
    // with the new settings.
    QCoro::waitFor(global().fetchInitData());
    const std::string p = added("MemberInfo",
        {{"memberName", "Zoya"}, {"regNo", "R-Zoya"}, {"patientCategory", category_}, {"cabin", doctor_},
            {"patientType", "ACUTE"}, {"dayPrice", -1}});
    // The patient's one visit, so nothing precedes it and it is priced as a registration, first
    // acute and then chronic.
    const std::string edited = visit(p, -2, {{"vialMedicine", "Arnica Q"}, {"vialRepeat", repeat_}, {"vialDays", 7}});
    auto& page = openEdit(p, edited);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.isPageLoading() && page.canSave(); }, 10000));
    EXPECT_EQ(page.chargeLabel(), u"ACUTE REGISTRATION"_s);
    // Unsaved text, there to show that the conversion fills the form from the stored visit again
    // and does not keep what was typed.
    page.form()->field(u"vialMedicine"_s)->edit(u"Typed, not saved"_s);

    page.chronicTapped();
    ASSERT_TRUE(QTest::qWaitFor([] { return DialogService::instance().isOpen(); }, 5000));
    EXPECT_EQ(DialogService::instance().title(), u"Convert Zoya to BASIC CHRONIC"_s);
    DialogService::instance().answer(DialogService::instance().requestId(), true);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page.chargeLabel() == u"BASIC CHRONIC REGISTRATION"_s && page.canSave(); }, 10000))
        << BannerService::instance().message().toStdString();
    EXPECT_EQ(value(page, "vialMedicine"), u"Arnica Q"_s);
    // The clinic's daily rate for basic chronic care, 40, in place of the acute 30.
    EXPECT_EQ(value(page, "dayPrice"), u"40.0"_s);
    EXPECT_FALSE(page.form()->field(u"giveCaseApp"_s)->visible());
}

} // namespace
