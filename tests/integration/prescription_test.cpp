// The prescription page's controller against the stand-in clinic server, signed in as a cabin doctor: the
// visit opened, prefilled from the previous visit and priced; the save that checks it out (and keeps the form
// when refused or failed); the conversion to chronic care with its repricing, and the level change; the lists
// below the form, the writing pad's save (a failed one keeps the drawing), report uploads grouped by day, soft
// deletes and the profile link.

#include "server_suite.h"

#include "fault_proxy.h"

#include "app_environment.h"
#include "app_pages.h"
#include "banner_service.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "date_time_handler.h"
#include "dialog_service.h"
#include "edit_prescription_controller.h"
#include "form_actions.h"
#include "global_controller.h"
#include "image_picker.h"
#include "media_uploads.h"
#include "prescription_controller.h"
#include "timer_source.h"

#include <mivora/channels.h>
#include <mivora/plugin_registrar.h>
#include <mivora/plugins/image_compress.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>
#include <QDate>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// SetUp writes these two into the doctor's staff record and then signs in with them, so record and
// sign-in have to take them from the same place.
constexpr const char* kDoctorContact = "9000000371";
constexpr const char* kDoctorPassword = "cabin@371";

// Each test gets a fresh server and two identities: records are prepared through api() and added()
// with the suite's own sign-in, while the pages run with the doctor's token that SetUp puts in
// storage. The helpers build patients, visits and media, drive the page's form, and read the
// result back from the server, so a check does not depend on what the page believes.
class PrescriptionTest : public ServerSuite {
protected:
    // The order matters: the clinic's settings and the medicine entries are written first, then
    // the doctor signs in, and only then are the global data fetched. A fetch made earlier would
    // leave the pages with old charges. A failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        freshServer();
        // A fatal failure inside a called function only ends that function; the wrapper makes it
        // end SetUp too.
        ASSERT_NO_FATAL_FAILURE(connectSignedIn());
        category_ = firstId("PatientCategory");
        cabinLevel_ = cabinLevelId();
        ASSERT_FALSE(cabinLevel_.empty());
        doctor_ = added("AdminStaff",
            {{"staffName", "Dr. Neel Kant"}, {"staffContact", kDoctorContact}, {"staffPassword", kDoctorPassword},
                {"accessLevel", cabinLevel_}});
        // The record is read first because the update is addressed by its _id. The charges all
        // differ (500, 300, 1500, 700 and 200, with 30 and 40 per day), so the amount a test finds
        // on the page also tells which charge was chosen.
        const Json clinic = api("common/getOne", {{"useModel", "BusinessInfo"}}).data();
        ASSERT_EQ(api("common/updateOne",
                      {{"useModel", "BusinessInfo"}, {"useUpdateWhere", clinic["_id"]},
                          {"useData",
                              {{"acuteConsultation", 500}, {"acuteDaily", 30}, {"acuteReactivationDays", 15},
                                  {"acuteReactivationCharges", 300}, {"basicConsultation", 1500}, {"basicDaily", 40},
                                  {"basicReactivationDays", 30}, {"basicReactivationCharges", 700},
                                  {"generalVisitCharges", 200}, {"medicineChargeDays", 7}, {"useChronicSeries", true},
                                  {"hideSachit", false}}}})
                      .status,
            200);
        // The conversion test expects the first number of this series, C/1, which holds only
        // because every test starts on a fresh server.
        added("ChronicSeries", {{"useSeries", "C"}, {"limitFrom", 1}, {"limitTill", 500}});
        // The form takes these entries by id, while the last dose on the page shows their names:
        // the id kept in medicine_ is seen there as "Sulphur", and posology_ as "HS".
        medicine_ = added("MedicineInfo", {{"valueType", "CABIN MEDICINE"}, {"valueName", "Sulphur"}});
        posology_ = added("MedicineInfo", {{"valueType", "CABIN POSOLOGY"}, {"valueName", "HS"}});
        repeat_ = added("MedicineInfo", {{"valueType", "VIAL REPETITION"}, {"valueName", "TDS"}});
        sachitPosology_ = added("MedicineInfo", {{"valueType", "SACHIT POSOLOGY"}, {"valueName", "BD"}});

        doctorToken_ = client_->signIn(kDoctorContact, kDoctorPassword);
        ASSERT_FALSE(doctorToken_.empty());
        // The stored token is replaced before the dashboard is pushed and the global data fetched,
        // so that both run as the doctor and not as the suite's own account.
        common_utils::setMyStorage("token", doctorToken_);
        pushDashboard();
        QCoro::waitFor(global().fetchInitData());
        QCoro::waitFor(global().fetchRecords());
        // Later lines dereference the fetched clinic record, so a fetch that brought nothing has
        // to stop the test here. The 7 shows that the settings written above have arrived; the
        // rule for the vial days rests on it.
        ASSERT_TRUE(global().staffInfo());
        ASSERT_EQ(global().businessInfo()->medicineChargeDays, 7);
    }
    // Runs also after a test that stopped at a failed ASSERT, so no page is carried over into the
    // next one.
    void TearDown() override { closePages(); }

    // Dates are counted from today, negative for the past, so that "30 days without medicine"
    // stays true on whatever day the tests run.
    static std::string day(int offset)
    {
        return QDate::currentDate().addDays(offset).toString(Qt::ISODate).toStdString();
    }
    // The defaults describe a patient who has not been priced yet: with dayPrice -1 the page shows
    // the clinic's daily charge, 30.0 for an acute patient. The discount of 5 is taken over as it
    // is.
    std::string patient(const std::string& name, const std::string& type, const Json& extra = Json::object())
    {
        Json data{{"memberName", name}, {"memberFavourOf", "S/O"}, {"memberFavourName", "Ram"}, {"regNo", "R-" + name},
            {"patientCategory", category_}, {"cabin", doctor_}, {"patientType", type}, {"dayPrice", -1},
            {"discount", 5}};
        // A key in extra replaces the default of the same name and a new key is added, so a test
        // names only what differs.
        data.update(extra);
        return added("MemberInfo", data);
    }
    // Inserts the visit directly in the given state, without passing through the steps a visit
    // normally takes. The offset is in days from today.
    std::string visit(const std::string& patientId, const std::string& state, int offset, const Json& extra = {})
    {
        Json data{{"patient", patientId}, {"patientCategory", category_}, {"cabin", doctor_}, {"entryType", "en"},
            {"appointDate", day(offset)}, {"appStatus", state}};
        // The default argument {} is a null Json, not an empty object, and update() throws on
        // null; hence the check.
        if (extra.is_object())
            data.update(extra);
        return added("Appointment", data);
    }
    // Reads the record from the server at the moment of the call. It asks common/getOne, so it
    // does not disturb the tests that count common/getAll.
    Json stored(const std::string& model, const std::string& id)
    {
        return api("common/getOne", {{"useModel", model}, {"useWhere", {{"_id", id}}}}).data();
    }

    // Opens the page as the cabin queue does and waits until its loads are done.
    PrescriptionController& open(const std::string& patientId, const QString& entryType, const std::string& appointId)
    {
        Navigator::instance().push(u"/prescription"_s,
            QVariantMap{{u"useProfileId"_s, QString::fromStdString(patientId)}, {u"entryType"_s, entryType},
                {u"appointId"_s, QString::fromStdString(appointId)}});
        auto& page = ControllerRegistry::instance().find<PrescriptionController>();
        // Waiting for the end of loading alone is not enough, since a failed opening also ends it;
        // canSave() tells the two apart. It is an EXPECT because ASSERT cannot be used in a
        // function that returns a value. A test that wants the opening to fail has to push the
        // route itself.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page.isPageLoading() && page.canSave(); }, 10000));
        return page;
    }
    // Gives the text as the field shows it, so amounts are compared as "300.0" and not as numbers.
    // A null QString equals an empty one, so a comparison with QString() means "nothing in the
    // field".
    static QString value(PrescriptionController& page, const char* name)
    {
        return page.form()->field(QString::fromLatin1(name))->text();
    }
    // Goes through the field's own edit(), so the field's check runs as well and errorText() can
    // be read right after.
    static void edit(PrescriptionController& page, const char* name, const QVariant& value)
    {
        page.form()->field(QString::fromLatin1(name))->edit(value);
    }
    // A cabin dose of potency 30 and seven days of the vial, enough to save.
    void prescribe(PrescriptionController& page) const
    {
        // Medicine, posology and repetition are ids of the entries SetUp made; potency, vial
        // medicine and days are plain text.
        edit(page, "cabinMedicine", QString::fromStdString(medicine_));
        edit(page, "cabinPotency", u"30"_s);
        edit(page, "cabinPosology", QString::fromStdString(posology_));
        edit(page, "vialMedicine", u"SL"_s);
        edit(page, "vialRepeat", QString::fromStdString(repeat_));
        // Seven is a multiple of the clinic's medicineChargeDays; with 10 the field would carry an
        // error.
        edit(page, "vialDays", u"7"_s);
    }
    // Counts the log entries whose path ends with the operation, whoever sent them. The log runs
    // on until it is cleared, so a test either clears it first or compares with a count taken
    // earlier.
    std::size_t requestsTo(const std::string& operation)
    {
        std::size_t count = 0;
        for (const Json& entry : client_->control({{"action", "requestLog"}}))
            count += entry["path"].get<std::string>().ends_with(operation) ? 1 : 0;
        return count;
    }

    // Waits until every list below the form has its first page (or has failed).
    static bool listsLoaded(PrescriptionController& page)
    {
        // A list that has not started yet is not loading either. It is recognised by claiming more
        // data while holding no rows and not having failed; without that second condition the wait
        // could end before the first request. A list that is truly empty passes because it no
        // longer claims more data.
        return QTest::qWaitFor(
            [&] {
                // The lists are numbered 0 for the checked-out visits, 1 for the writings, 2 for
                // the before media and 3 for the after media. The page's tab1 and tab2 accessors
                // count from one, so tab2Data() belongs to list 1.
                for (int list = 0; list < 4; ++list) {
                    const TabState* tab = page.tab(list);
                    if (tab->isLoading() || (tab->moreData() && tab->rows()->count() == 0 && !tab->failed()))
                        return false;
                }
                return true;
            },
            10000);
    }
    // R has to be the record type the list holds: Appointment for list 0, MemberMedia for the
    // others. The ids keep the order of the rows, so comparing them checks the sorting too.
    template <class R> static std::vector<std::string> idsOf(PrescriptionController& page, int list)
    {
        std::vector<std::string> ids;
        for (const R& row : page.tab(list)->rows()->template records<R>())
            ids.push_back(row.id);
        return ids;
    }
    // Only the record is made; no picture is uploaded under the file name it carries.
    std::string media(
        const std::string& patientId, const char* kind, const std::string& mediaDate, const char* file = "x.webp")
    {
        return added("MemberMedia",
            {{"memberId", patientId}, {"entryType", kind}, {"mediaDate", mediaDate}, {"profileImage", file}});
    }
    // A white sheet with one black stroke, encoded as PNG in memory. Each call draws the same
    // picture, so saving drawing() again stands for pressing save again on an unchanged pad.
    static QByteArray drawing()
    {
        QImage image(200, 80, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels until it is filled.
        image.fill(Qt::white);
        for (int x = 20; x < 180; ++x)
            image.setPixel(x, 40, qRgb(0, 0, 0));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    }
    // Waits for a question and answers it under its own request id. False means that no question
    // came within five seconds, which callers assert on so they don't go on waiting for an effect
    // that cannot follow.
    bool answerQuestion(bool yes)
    {
        if (!QTest::qWaitFor([] { return DialogService::instance().isOpen(); }, 5000))
            return false;
        DialogService::instance().answer(DialogService::instance().requestId(), yes);
        return true;
    }

    // An operation as the signed-in doctor.
    server_test::HttpReply asDoctor(const std::string& operation, const Json& body)
    {
        // The token is passed along explicitly, unlike api(), because these prescriptions are to
        // be saved as the doctor's own.
        return client_->api(operation, body, doctorToken_);
    }

    // Ids and the doctor's token, all given by the server in SetUp and only read by the tests.
    std::string category_, cabinLevel_, doctor_, doctorToken_, medicine_, posology_, repeat_, sachitPosology_;
};

TEST_F(PrescriptionTest, AQueuedVisitOpensPrefilledAndPricedWithTheLastDose)
{
    // What the page shows comes from two visits. The one 60 days ago carries complaints and
    // history, the one 40 days ago carries the medicines and says nothing of complaints, and the
    // page has to bring both together.
    const std::string p = patient("Amar", "ACUTE");
    ASSERT_EQ(asDoctor("custom/savePrescription",
                  {{"patient", p}, {"nowEntryType", "TOPD"}, {"appointId", ""}, {"vialMedicine", "x"},
                      {"complaints", "Joint pain"}, {"history", "Diabetic"},
                      {"appData", {{"appointDate", day(-60)}, {"cabin", doctor_}}}})
                  .status,
        200);
    // 40 days ago with 10 days of medicine: 30 days without, above the acute limit of 15.
    visit(p, "CHECKOUT", -40,
        {{"cabinMedicine", medicine_}, {"cabinPotency", "1M"}, {"cabinPosology", posology_},
            {"appNote", "Empty stomach"}, {"sachitMedicine", "Nux"}, {"noOfSachit", "3"},
            {"sachitPosology", sachitPosology_}, {"vialMedicine", "SL"}, {"vialRepeat", repeat_}, {"vialDays", 10}});
    const std::string queued = visit(p, "CHECKIN", 0, {{"checkIn", "09:00"}});

    auto& page = open(p, u"Cabin"_s, queued);
    EXPECT_EQ(page.useProfileData().value(u"memberName"_s).toString(), u"Amar"_s);
    EXPECT_EQ(page.complaintsText(), u"Joint pain"_s);
    EXPECT_EQ(value(page, "complaints"), u"Joint pain"_s);
    EXPECT_EQ(page.historyText(), u"Diabetic"_s);
    EXPECT_EQ(value(page, "sachitMedicine"), u"Nux"_s);
    EXPECT_EQ(value(page, "noOfSachit"), u"3"_s);
    EXPECT_EQ(value(page, "sachitPosology"), QString::fromStdString(sachitPosology_));
    EXPECT_EQ(value(page, "vialMedicine"), u"SL"_s);
    EXPECT_EQ(value(page, "vialRepeat"), QString::fromStdString(repeat_));
    EXPECT_EQ(value(page, "vialDays"), u"10"_s);
    EXPECT_EQ(value(page, "cabinMedicine"), QString()); // the cabin group is never prefilled
    EXPECT_EQ(page.chargeLabel(), u"ACUTE RE-ACTIVATION"_s);
    EXPECT_EQ(page.priceHead(), u"reactivation"_s);
    EXPECT_EQ(page.form()->field(u"priceValue"_s)->label(), u"ACUTE RE-ACTIVATION"_s);
    EXPECT_EQ(value(page, "priceValue"), u"300.0"_s);
    // The patient was stored with dayPrice -1, so this is the clinic's acute daily charge; the
    // discount on the next line is the patient's own 5.
    EXPECT_EQ(value(page, "dayPrice"), u"30.0"_s);
    EXPECT_EQ(value(page, "discount"), u"5.0"_s);
    EXPECT_EQ(page.form()->field(u"vialDays"_s)->label(), u"Vial No Of Days (Multiples of 7)"_s);
    EXPECT_TRUE(page.form()->field(u"giveCaseApp"_s)->visible());
    // The earlier visit holds ids for medicine and posology and the page shows their names;
    // potency and note are text already.
    EXPECT_EQ(page.lastDose().value(u"medicine"_s).toString(), u"Sulphur"_s);
    EXPECT_EQ(page.lastDose().value(u"potency"_s).toString(), u"1M"_s);
    EXPECT_EQ(page.lastDose().value(u"posology"_s).toString(), u"HS"_s);
    EXPECT_EQ(page.lastDose().value(u"note"_s).toString(), u"Empty stomach"_s);
    // Opening the page is not just reading: it moves the visit from CHECKIN to CABIN and enters
    // the doctor as the one attending.
    const Json opened = stored("Appointment", queued);
    EXPECT_EQ(opened["appStatus"], "CABIN");
    EXPECT_EQ(opened["attendCabin"], doctor_);

    // Vial days follow the clinic's multiple of 7.
    edit(page, "vialDays", u"10"_s);
    EXPECT_EQ(page.form()->field(u"vialDays"_s)->errorText(), u"Only multiples of 7 are acceptable"_s);
    edit(page, "vialDays", u"14"_s);
    EXPECT_EQ(page.form()->field(u"vialDays"_s)->errorText(), QString());
}

TEST_F(PrescriptionTest, TheSaveChecksTheVisitOutAndARefusedOrFailedSaveKeepsTheForm)
{
    const std::string p = patient("Balbir", "ACUTE");
    const std::string queued = visit(p, "CHECKIN", 0, {{"checkIn", "09:10"}});
    auto& page = open(p, u"Cabin"_s, queued);
    // There is no earlier visit, so the charge is the acute consultation of 500 and not a general
    // visit or a re-activation.
    EXPECT_EQ(page.chargeLabel(), u"ACUTE REGISTRATION"_s);
    EXPECT_EQ(value(page, "priceValue"), u"500.0"_s);

    // The fields are set one by one instead of through prescribe(), because the potency has to
    // stay empty for the refusal below.
    edit(page, "cabinMedicine", QString::fromStdString(medicine_));
    edit(page, "cabinPosology", QString::fromStdString(posology_));
    edit(page, "vialMedicine", u"SL"_s);
    edit(page, "vialRepeat", QString::fromStdString(repeat_));
    edit(page, "vialDays", u"14"_s);
    edit(page, "complaints", u"Fever since two days"_s);
    page.setRubricSearchText(u"FEAR"_s);
    // The suggestions arrive some time after the text is set, hence the wait. "FEAR" finds "Fear,
    // death, of", so the search does not mind upper and lower case.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page.rubricSuggestions().isEmpty(); }, 5000));
    EXPECT_TRUE(page.rubricSuggestions().contains(u"Fear, death, of"_s));
    // Picking only chooses the rubric; addRubric() puts it on the list, after which the search
    // text is empty for the next one.
    page.pickRubric(u"Fear, death, of"_s);
    page.addRubric();
    EXPECT_EQ(page.rubricList(), QStringList{u"Fear, death, of"_s});
    EXPECT_EQ(page.rubricSearchText(), QString());

    // No potency: refused before anything is sent; everything typed stays.
    client_->control({{"action", "requestLog"}, {"clear", true}});
    QCoro::waitFor(page.saveFormData());
    EXPECT_TRUE(
        QTest::qWaitFor([] { return BannerService::instance().message() == u"Cabin Potency Required"_s; }, 3000));
    EXPECT_EQ(requestsTo("custom/savePrescription"), 0u);
    // A refused save must not leave the global saving flag up.
    EXPECT_FALSE(global().isSaving());
    EXPECT_EQ(value(page, "vialMedicine"), u"SL"_s);

    // The server fails: the page stays with the form as it was.
    edit(page, "cabinPotency", u"200"_s);
    // The ordered failure hits one request only. The save pressed further down goes through
    // without anything being put back, and the tests below rely on the same.
    client_->control({{"action", "fail"}, {"operation", "custom/savePrescription"}, {"status", 500}});
    QCoro::waitFor(page.saveFormData());
    EXPECT_EQ(requestsTo("custom/savePrescription"), 1u);
    EXPECT_EQ(Navigator::instance().currentRoute(), u"/prescription"_s);
    EXPECT_EQ(value(page, "cabinPotency"), u"200"_s);
    EXPECT_EQ(page.rubricList(), QStringList{u"Fear, death, of"_s});
    // The failed save left the visit where the opening had put it, so it can still be checked out.
    EXPECT_EQ(stored("Appointment", queued)["appStatus"], "CABIN");
    EXPECT_TRUE(page.canSave());

    // Pressed twice quickly: one request; the visit leaves the cabin checked out, unpaid.
    BannerService::instance().reset();
    client_->control({{"action", "requestLog"}, {"clear", true}});
    // The event loop does not run between the two calls, so the second one can only be held off by
    // what the first has set before returning.
    page.save();
    page.save();
    // Once the route has changed the page may be gone; the checks below therefore read the
    // server's records and no longer touch the page.
    EXPECT_TRUE(QTest::qWaitFor([] { return Navigator::instance().currentRoute() != u"/prescription"_s; }, 10000));
    EXPECT_EQ(requestsTo("custom/savePrescription"), 1u);
    const Json saved = stored("Appointment", queued);
    EXPECT_EQ(saved["appStatus"], "CHECKOUT");
    EXPECT_FALSE(saved["cabinOut"].get<std::string>().empty());
    // The saved id comes back as the whole medicine entry, so its _id is what has to be compared.
    EXPECT_EQ(saved["cabinMedicine"]["_id"], medicine_);
    EXPECT_EQ(saved["cabinPotency"], "200");
    // Typed as text, stored as a number. The single rubric goes into rubrics1, while rubrics2 and
    // the untouched sachit group are stored as empty strings.
    EXPECT_EQ(saved["vialDays"], 14);
    EXPECT_EQ(saved["rubrics1"], "Fear, death, of");
    EXPECT_EQ(saved["rubrics2"], "");
    EXPECT_EQ(saved["isPaymentDone"], false);
    EXPECT_EQ(saved["sachitMedicine"], "");
    const Json member = stored("MemberInfo", p);
    // The price is also kept on the patient: 500 under the head of the consultation charges.
    EXPECT_EQ(member["priceHead"], "consultation_charges");
    EXPECT_EQ(member["priceValue"], 500.0);
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return BannerService::instance().message() == u"Prescription Saved Successfully"_s; }, 3000));
}

TEST_F(PrescriptionTest, AConversionRepricesTheVisitAndSaveWaitsForIt)
{
    const std::string p = patient("Chand", "ACUTE");
    // Seven days of medicine given five days ago still last two more, so there is no gap without
    // medicine and the visit is a general one. The same record supplies the vial fields that are
    // saved at the end.
    visit(p, "CHECKOUT", -5, {{"vialMedicine", "SL"}, {"vialRepeat", repeat_}, {"vialDays", 7}});
    const std::string queued = visit(p, "CHECKIN", 0);
    auto& page = open(p, u"Cabin"_s, queued);
    EXPECT_EQ(page.chargeLabel(), u"GENERAL VISIT"_s);
    EXPECT_EQ(page.chronicAction(), u"conversion"_s);

    // Cancelled: nothing is sent.
    client_->control({{"action", "requestLog"}, {"clear", true}});
    page.chronicTapped();
    ASSERT_TRUE(QTest::qWaitFor([] { return DialogService::instance().isOpen(); }, 5000));
    EXPECT_EQ(DialogService::instance().title(), u"Convert Chand to BASIC CHRONIC"_s);
    EXPECT_EQ(DialogService::instance().actionText(), u"Yes"_s);
    DialogService::instance().answer(DialogService::instance().requestId(), false);
    // That nothing is sent cannot be waited for, so a wrongly sent request gets a moment to reach
    // the log before it is counted.
    QTest::qWait(100);
    EXPECT_EQ(requestsTo("custom/convertToChronic"), 0u);

    // Converted while the repricing is slow: no save until it is done.
    client_->control({{"action", "delay"}, {"operation", "custom/updateCabinVisit"}, {"ms", 1500}});
    // The id of the cancelled question is remembered so that the wait below ends only on a new
    // question and the answer does not go to the old one.
    const auto cancelled = DialogService::instance().requestId();
    page.chronicTapped();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return DialogService::instance().isOpen() && DialogService::instance().requestId() != cancelled; },
        5000));
    DialogService::instance().answer(DialogService::instance().requestId(), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.isPricing(); }, 5000))
        << BannerService::instance().message().toStdString();
    // The new type and number are on the page before the new price is; this is the state in which
    // a save would store the old charges for a chronic patient.
    EXPECT_EQ(page.useProfileData().value(u"patientType"_s).toString(), u"BASIC CHRONIC"_s);
    EXPECT_EQ(page.useProfileData().value(u"regNo"_s).toString(), u"C/1"_s);
    EXPECT_FALSE(page.canSave());
    client_->control({{"action", "requestLog"}, {"clear", true}});
    edit(page, "vialDays", u"14"_s);
    // Calls the save directly instead of relying on a disabled button: saveFormData() itself has
    // to hold back while the repricing runs.
    QCoro::waitFor(page.saveFormData());
    EXPECT_EQ(requestsTo("custom/savePrescription"), 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.canSave(); }, 10000));
    // A repeat visit of a chronic patient whose medicine lasted: a general visit at the clinic's charge.
    EXPECT_EQ(page.chargeLabel(), u"GENERAL VISIT"_s);
    // The daily charge went from the acute 30 to the basic 40. The case form offer disappears, and
    // the chronic button now changes the level instead of converting.
    EXPECT_EQ(value(page, "dayPrice"), u"40.0"_s);
    EXPECT_FALSE(page.form()->field(u"giveCaseApp"_s)->visible());
    EXPECT_EQ(page.chronicAction(), u"level"_s);

    // Only the vial is prescribed here, taken over from the earlier visit with 14 days typed
    // during the repricing. The cabin group is empty, and then no potency is asked for.
    QCoro::waitFor(page.saveFormData());
    EXPECT_EQ(requestsTo("custom/savePrescription"), 1u);
    EXPECT_EQ(stored("Appointment", queued)["appStatus"], "CHECKOUT");
    EXPECT_EQ(stored("MemberInfo", p)["dayPrice"], 40.0);
}

TEST_F(PrescriptionTest, ACaseVisitIsARegistrationAndTheLevelChangeKeepsThePrices)
{
    // The patient is stored with an old price of 99 under another head, which the page must
    // replace with the charge of this visit.
    const std::string p = patient("Dalip", "BASIC CHRONIC", {{"priceHead", "gen_visit_charges"}, {"priceValue", 99}});
    // Thirty days of medicine from three days ago would make an ordinary visit a general one. The
    // entry type "case" goes before that and makes it a registration at 1500.
    visit(p, "CHECKOUT", -3, {{"vialDays", 30}});
    const std::string queued = visit(p, "CHECKIN", 0, {{"entryType", "case"}});
    auto& page = open(p, u"Cabin Case"_s, queued);
    EXPECT_EQ(page.chargeLabel(), u"BASIC CHRONIC REGISTRATION"_s);
    EXPECT_EQ(value(page, "priceValue"), u"1500.0"_s);
    EXPECT_FALSE(page.form()->field(u"giveCaseApp"_s)->visible());

    // The spy has to exist before the tap, since the signal is counted right after the call with
    // no wait in between. A patient who is chronic already gets the level dialog, opened with the
    // present type, and no yes/no question.
    QSignalSpy dialog(&page, &PrescriptionController::levelDialogRequested);
    page.chronicTapped();
    ASSERT_EQ(dialog.size(), 1);
    EXPECT_EQ(dialog.at(0).at(0).toString(), u"BASIC CHRONIC"_s);
    EXPECT_TRUE(QCoro::waitFor(page.toggleChronic(u"ADVANCE CHRONIC"_s)));
    EXPECT_EQ(stored("MemberInfo", p)["patientType"], "ADVANCE CHRONIC");
    EXPECT_EQ(page.useProfileData().value(u"patientType"_s).toString(), u"ADVANCE CHRONIC"_s);
    // The type has changed, but the price fixed when the visit was opened stays, label included.
    EXPECT_EQ(page.chargeLabel(), u"BASIC CHRONIC REGISTRATION"_s);
    EXPECT_EQ(value(page, "priceValue"), u"1500.0"_s);
    // This level is refused: the call returns false and the stored type remains that of the change
    // before.
    EXPECT_FALSE(QCoro::waitFor(page.toggleChronic(u"NRI"_s)));
    EXPECT_EQ(stored("MemberInfo", p)["patientType"], "ADVANCE CHRONIC");
}

} // namespace

// The fixture sits in the unnamed namespace above and is still visible here, because both are in
// one translation unit.
TEST_F(PrescriptionTest, TheListsHoldTheCheckedOutVisitsAndTheLiveMediaOfEachKind)
{
    const std::string p = patient("Gurdev", "ACUTE");
    const std::string other = patient("Other", "ACUTE");
    std::vector<std::string> visits;
    // The visits lie 3, 6, 9 and so on up to 63 days back, so the vector is ordered newest first,
    // just as the list is expected to be.
    for (int n = 1; n <= 21; ++n)
        visits.push_back(visit(p, "CHECKOUT", -n * 3, {{"vialMedicine", "V" + std::to_string(n)}, {"vialDays", 3}}));
    // Three visits that must stay out of the list: one still pending, one of another patient, and
    // the one being opened today.
    visit(p, "PENDING", 2);
    visit(other, "CHECKOUT", -1);
    const std::string queued = visit(p, "CHECKIN", 0, {{"checkIn", "09:30"}});
    const std::string writing = media(p, "Writing", day(-2));
    // The two before media of today are inserted around an older one, so grouping by neighbouring
    // inserts would give a wrong result; the date has to decide.
    const std::string b1 = media(p, "Before", day(0));
    const std::string b2 = media(p, "Before", day(-6));
    const std::string b3 = media(p, "Before", day(0));
    const std::string gone = media(p, "Before", day(0));
    // A soft delete keeps the record and sets its status to 0. The medium has today's date, so it
    // would show up in the first group if the status were ignored.
    ASSERT_EQ(
        api("common/updateOne",
            {{"useModel", "MemberMedia"}, {"useUpdateWhere", gone}, {"useData", {{"status", 0}}}, {"isDelete", true}})
            .status,
        200);
    const std::string after = media(p, "After", day(-1));
    media(other, "Before", day(0));

    auto& page = open(p, u"Cabin"_s, queued);
    ASSERT_TRUE(listsLoaded(page));
    // The 20 newest checked-out visits, a progress row under them for the 21st.
    EXPECT_EQ(idsOf<mivora::Appointment>(page, 0), std::vector<std::string>(visits.begin(), visits.begin() + 20));
    EXPECT_TRUE(page.tab1MoreData());
    EXPECT_EQ(idsOf<mivora::MemberMedia>(page, 1), std::vector<std::string>{writing});
    EXPECT_EQ(idsOf<mivora::MemberMedia>(page, 3), std::vector<std::string>{after});
    EXPECT_FALSE(page.tab2MoreData());
    // Today's two reports form the first group, six days ago the second.
    ASSERT_EQ(page.beforeGroups()->count(), 2);
    const auto& groups = page.beforeGroups()->groups();
    // Both media of today have the same date, so their order within the group is not part of the
    // check; the ids are sorted and compared with the smaller and the larger one.
    std::vector<std::string> today, earlier;
    for (const auto& m : groups[0].mediaList)
        today.push_back(m.id);
    for (const auto& m : groups[1].mediaList)
        earlier.push_back(m.id);
    std::sort(today.begin(), today.end());
    EXPECT_EQ(today, (std::vector<std::string>{std::min(b1, b3), std::max(b1, b3)}));
    EXPECT_EQ(earlier, std::vector<std::string>{b2});
    EXPECT_EQ(page.beforeGroups()->data(page.beforeGroups()->index(0), MediaGroupRows::MediaDateRole).toString(),
        date_time_handler::peopleDateText(QDate::currentDate()));
    EXPECT_EQ(page.afterGroups()->count(), 1);

    // The history card of the newest earlier visit.
    const QVariantMap card = page.historyCard(QString::fromStdString(visits.front()));
    EXPECT_EQ(card.value(u"daysAgo"_s).toString(), u"3 Days Ago"_s);
    EXPECT_EQ(card.value(u"vialMedicine"_s).toString(), u"V1"_s);
}

TEST_F(PrescriptionTest, TheHistoryTabShowsTheMedicalHistoryAndTheTabsFollowTheWindowWidth)
{
    const std::string p = patient("Harleen", "ACUTE");
    ASSERT_EQ(asDoctor("custom/savePrescription",
                  {{"patient", p}, {"nowEntryType", "TOPD"}, {"appointId", ""}, {"vialMedicine", "x"},
                      {"history", "Asthma"}, {"appData", {{"appointDate", day(-30)}, {"cabin", doctor_}}}})
                  .status,
        200);
    auto& page = open(p, u"Direct"_s, "");
    // Five tabs stand over four lists, because the second tab shows the medical history, which is
    // a field of the form.
    EXPECT_EQ(page.tabItems().size(), 5);
    EXPECT_EQ(page.selectedIndex(), 0);
    FormField* history = page.form()->field(u"history"_s);
    EXPECT_FALSE(history->visible());
    page.setSelectedIndex(1);
    EXPECT_TRUE(history->visible());
    // The saved history reaches the field after the tab has been opened, so it is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return history->text() == u"Asthma"_s; }, 2000));
    edit(page, "history", u"Asthma, since 2019"_s);
    EXPECT_EQ(page.historyText(), u"Asthma, since 2019"_s);
    page.setSelectedIndex(2);
    EXPECT_FALSE(history->visible());
    EXPECT_EQ(page.historyText(), u"Asthma, since 2019"_s); // still sent whatever tab is open
    // With five tabs the last index is 4; an index beyond it is ignored and the selection stays at
    // 2.
    page.setSelectedIndex(9);
    EXPECT_EQ(page.selectedIndex(), 2);
}

TEST_F(PrescriptionTest, AWritingIsRecordedOnlyAfterItsUploadAndAFailedSaveKeepsTheDrawing)
{
    const std::string p = patient("Inder", "ACUTE");
    auto& page = open(p, u"Direct"_s, "");
    ASSERT_TRUE(listsLoaded(page));
    QSignalSpy cleared(&page, &PrescriptionController::writingSaved);

    // The upload fails: nothing recorded, the pad is not cleared, the flag is down again.
    client_->control({{"action", "fail"}, {"operation", "common/media/"}, {"status", 500}});
    page.saveWriting(drawing());
    // The flag is up as soon as saveWriting() returns. Without that, the wait on the next line
    // could end before the upload had begun.
    EXPECT_TRUE(page.upload()->isSavingSignature());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.upload()->isSavingSignature(); }, 10000));
    EXPECT_EQ(cleared.count(), 0);
    // The upload passes but its record fails: the drawing still stays.
    client_->control({{"action", "fail"}, {"operation", "common/insertOne"}, {"status", 500}});
    page.saveWriting(drawing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.upload()->isSavingSignature(); }, 10000));
    EXPECT_EQ(cleared.count(), 0);
    EXPECT_EQ(page.tab2Data()->count(), 0);

    // Saved: recorded as today's writing, the pad cleared and the list fetched again.
    page.saveWriting(drawing());
    // Both conditions belong together: the pad is cleared exactly once, and the flag comes down
    // after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cleared.count() == 1 && !page.upload()->isSavingSignature(); }, 10000));
    EXPECT_TRUE(page.upload()->writingImageName().isEmpty());
    // The list is fetched again only after the save, so the new row needs a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.tab2Data()->count() == 1; }, 10000));
    const mivora::MemberMedia* saved = page.tab(1)->rows()->record<mivora::MemberMedia>(0);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->entryType, "Writing");
    EXPECT_EQ(saved->memberId, p);
    EXPECT_EQ(page.mediaDayText(1, QString::fromStdString(saved->id)),
        date_time_handler::peopleDateText(QDate::currentDate()));
    // The day is stored as midnight UTC of the local date, not as the present moment converted to
    // UTC, which could fall on the neighbouring day.
    EXPECT_EQ(stored("MemberMedia", saved->id)["mediaDate"], day(0) + "T00:00:00.000Z");

    // An empty drawing sends nothing.
    const std::size_t uploads = requestsTo("common/media/documents");
    page.saveWriting(QByteArray());
    QTest::qWait(100);
    EXPECT_EQ(requestsTo("common/media/documents"), uploads);
    EXPECT_FALSE(page.upload()->isSavingSignature());
}

// The writing pad through a proxy that breaks its upload or its record: whatever breaks, pressing save again
// leaves one file and one "Writing" record for the drawing, and the pad is cleared once.
TEST_F(PrescriptionTest, OneDrawingIsOneFileAndOneRecordWhateverTheNetworkDoes)
{
    using Fault = FaultProxy::Fault;
    // One step of the save together with the way the network breaks it; the name appears in the
    // message when a check fails.
    struct Case {
        const char* name;
        const char* operation; // what the proxy breaks
        Fault fault;
    };
    // Both steps of the save, upload and record, each meet three faults. The lost replies are the
    // hardest: the server has already kept the file or the record, the page has heard of a
    // failure, and the second press must not add another.
    const std::vector<Case> cases{
        {"upload's reply lost", "common/media/", Fault::LoseReply},
        {"upload cut", "common/media/", Fault::Cut},
        {"upload's 500 page", "common/media/", Fault::ServerError},
        {"record's reply lost", "common/insertOne", Fault::LoseReply},
        {"record cut", "common/insertOne", Fault::Cut},
        {"record's 500 page", "common/insertOne", Fault::ServerError},
    };
    // The files are counted on the server's disk, since a file uploaded twice would not show in
    // the records.
    const QDir documents(server_->dataFolder() + u"/media"_s);
    const auto files = [&] {
        int count = 0;
        QDirIterator it(documents.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            count += it.filePath().contains(u"/documents/"_s) ? 1 : 0;
        }
        return count;
    };
    FaultProxy proxy(server_->port());
    // The address is changed before the page is opened, so that the page's requests pass through
    // the proxy.
    app_config::setApiBase(proxy.baseUrl());
    const std::string p = patient("Harbans", "ACUTE");
    auto& page = open(p, u"Direct"_s, "");
    ASSERT_TRUE(listsLoaded(page));
    QSignalSpy cleared(&page, &PrescriptionController::writingSaved);
    // Asks the server for this patient's writings rather than the page's list, which may be behind
    // after a fault.
    const auto writings = [&] {
        return api("common/getAll",
            {{"useModel", "MemberMedia"}, {"useWhere", {{"memberId", p}, {"entryType", "Writing"}}}, {"useLimit", 0}})
            .data()["docs"]
            .size();
    };
    int line = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case its own drawing.
        QImage image(200, 80, QImage::Format_ARGB32);
        image.fill(Qt::white);
        // The black pixel moves one place per case, from x = 11 in the first to x = 16 in the
        // last. Equal pictures could be taken for the same drawing saved again, and a case would
        // then add nothing.
        image.setPixel(10 + ++line, 40, qRgb(0, 0, 0));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // The counts are taken anew for each case, so the checks speak of what the two presses of
        // this case add together.
        const int filesBefore = files();
        const std::size_t recordsBefore = writings();
        const int clearedBefore = static_cast<int>(cleared.count());

        proxy.breakRequests(c.operation, c.fault);
        page.saveWriting(png);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.upload()->isSavingSignature(); }, 15000));
        proxy.heal();
        // Even if the file or the record did reach the server, the page has no confirmation of it
        // and must not wipe the pad.
        EXPECT_EQ(cleared.count(), clearedBefore); // the drawing stays on the pad
        // The same bytes once more, now over a healthy connection. Whatever the first press left
        // on the server has to be taken up: one file and one record for both presses.
        page.saveWriting(png);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.upload()->isSavingSignature(); }, 15000));
        EXPECT_EQ(cleared.count(), clearedBefore + 1);
        EXPECT_EQ(writings(), recordsBefore + 1);
        EXPECT_EQ(files(), filesBefore + 1);
        BannerService::instance().reset();
    }
    // The proxy ends with this function while the pages are closed afterwards in TearDown, so the
    // address goes back to the server itself first.
    app_config::setApiBase(server_->baseUrl());
}

TEST_F(PrescriptionTest, ReportsUploadedOnTheAfterTabAreAfterMediaAndOnlyThatListIsFetchedAgain)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The image compression plugin is registered on channels that live only in this test. The
    // environment holds a pointer to them, so the previous one is kept and put back at the end,
    // before the local object is destroyed.
    mivora::engine::Channels channels;
    mivora::engine::PluginRegistrar registrar{channels, folder.path()};
    RegisterImageCompressPlugin(&registrar);
    auto* previousChannels = AppEnvironment::instance().channels();
    AppEnvironment::instance().setChannels(&channels);
    QStringList picked;
    for (const char* name : {"a.png", "b.png"}) {
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        picked << folder.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(image.save(picked.back(), "PNG"));
    }
    // Hands over the two pictures only when several may be picked, so the test also shows that the
    // report upload asks for several. The list is captured by reference: clearing it later changes
    // what the chooser returns, and the chooser has to be removed before the list goes out of
    // scope.
    ImagePicker::instance().setChooser([&](bool multiple) { return multiple ? picked : QStringList(); });

    const std::string p = patient("Jaspal", "ACUTE");
    const std::string before = media(p, "Before", day(-3));
    auto& page = open(p, u"Direct"_s, "");
    ASSERT_TRUE(listsLoaded(page));
    // The after tab has index 4 but its list is number 3, because the medical history takes a tab
    // without having a list. The open tab decides the kind the reports are stored as.
    page.setSelectedIndex(4);
    const std::size_t beforeFetches = requestsTo("common/getAll");
    page.uploadReports();
    // The flag is first seen going up and then coming down; waiting only for it to be down could
    // succeed before the upload starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.upload()->isFileUploading(); }, 5000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !page.upload()->isFileUploading() && page.afterGroups()->count() == 1; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.tab(3)->rows()->count() == 2; }, 10000));
    for (const auto& m : page.tab(3)->rows()->records<mivora::MemberMedia>()) {
        EXPECT_EQ(m.entryType, "After");
        EXPECT_EQ(m.memberId, p);
    }
    // Two pictures uploaded on the same day make one group with two entries.
    EXPECT_EQ(page.afterGroups()->groups().front().mediaList.size(), 2u);
    // Only the after list was asked for again; the before list is as it was.
    EXPECT_EQ(requestsTo("common/getAll"), beforeFetches + 1);
    EXPECT_EQ(idsOf<mivora::MemberMedia>(page, 2), std::vector<std::string>{before});

    // Nothing picked: a warning and no upload.
    picked.clear();
    page.uploadReports();
    EXPECT_TRUE(QTest::qWaitFor([] { return BannerService::instance().message() == u"No Media Selected"_s; }, 5000));
    EXPECT_FALSE(page.upload()->isFileUploading());

    // The chooser and the channels both refer to locals of this test, so both are taken back while
    // those still exist.
    ImagePicker::instance().setChooser({});
    AppEnvironment::instance().setChannels(previousChannels);
}

TEST_F(PrescriptionTest, AMediumIsDeletedOnlyAfterTheQuestionAndLeavesItsList)
{
    const std::string p = patient("Kuldeep", "ACUTE");
    const std::string keep = media(p, "Before", day(-1));
    const std::string drop = media(p, "Before", day(0));
    auto& page = open(p, u"Direct"_s, "");
    ASSERT_TRUE(listsLoaded(page));
    ASSERT_EQ(page.tab(2)->rows()->count(), 2);

    // Without the delete right: "Limited Access!" and no question.
    page.deleteMedia(2, QString::fromStdString(drop));
    // The wait is expected to run out: no question may open within 300 ms.
    EXPECT_FALSE(QTest::qWaitFor([] { return DialogService::instance().isOpen(); }, 300));
    EXPECT_TRUE(QTest::qWaitFor([] { return BannerService::instance().message() == u"Limited Access!"_s; }, 2000));
    const Json level = stored("AccessLevel", cabinLevel_);
    // The stored rights are copied and one is added, so the update writes back the whole set and
    // the other rights stay as they were.
    Json controls = level["activityControls"];
    controls["delete_data"] = true;
    ASSERT_EQ(api("common/updateOne",
                  {{"useModel", "AccessLevel"}, {"useUpdateWhere", cabinLevel_},
                      {"useData", {{"activityControls", controls}}}})
                  .status,
        200);
    // The page judges by the rights fetched earlier, so the changed level takes effect only after
    // a new fetch.
    QCoro::waitFor(global().fetchInitData());
    BannerService::instance().reset();

    page.deleteMedia(2, QString::fromStdString(drop));
    ASSERT_TRUE(answerQuestion(false));
    // After a "No" there is nothing to wait for, so a wrongly sent delete gets a moment before the
    // status is read; 1 is a live medium.
    QTest::qWait(100);
    EXPECT_EQ(stored("MemberMedia", drop)["status"], 1);

    page.deleteMedia(2, QString::fromStdString(drop));
    ASSERT_TRUE(answerQuestion(true));
    // The list is fetched again after the delete, and the wait covers the end of that fetch, so
    // the count of requests taken further down is stable.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.tab(2)->rows()->count() == 1 && !page.tab(2)->isLoading(); }, 10000));
    EXPECT_EQ(idsOf<mivora::MemberMedia>(page, 2), std::vector<std::string>{keep});
    EXPECT_EQ(page.beforeGroups()->count(), 1);
    // The record is still there with status 0; only the list has lost it.
    EXPECT_EQ(stored("MemberMedia", drop)["status"], 0);
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return BannerService::instance().message() == u"Media Entry Deleted Successfully"_s; }, 3000));

    // A failed delete keeps the list as it is.
    client_->control({{"action", "fail"}, {"operation", "common/updateOne"}, {"status", 500}});
    const std::size_t fetches = requestsTo("common/getAll");
    page.deleteMedia(2, QString::fromStdString(keep));
    ASSERT_TRUE(answerQuestion(true));
    ASSERT_TRUE(QTest::qWaitFor([] { return BannerService::instance().message().contains(u"Test Failure"_s); }, 5000));
    QTest::qWait(100);
    // A list is fetched again only after a delete that succeeded, so the number of fetches must
    // not have grown.
    EXPECT_EQ(requestsTo("common/getAll"), fetches);
    EXPECT_EQ(page.tab(2)->rows()->count(), 1);
}

TEST_F(PrescriptionTest, TheProfileLinkIsEditedThroughItsDialogAndOpensOnlyAsAWebAddress)
{
    const Json clinic = api("common/getOne", {{"useModel", "BusinessInfo"}}).data();
    // The link is shown only when the clinic has it switched on, and the page reads this from the
    // global data; hence the new fetch before the page is opened.
    ASSERT_EQ(
        api("common/updateOne",
            {{"useModel", "BusinessInfo"}, {"useUpdateWhere", clinic["_id"]}, {"useData", {{"profileLink", true}}}})
            .status,
        200);
    QCoro::waitFor(global().fetchInitData());
    // The stored link is an address that would run a script. The page shows it as text but does
    // not offer to open it.
    const std::string p = patient("Lakhwinder", "ACUTE", {{"profileLink", "javascript:alert(1)"}});
    auto& page = open(p, u"Direct"_s, "");
    EXPECT_TRUE(page.showsProfileLink());
    EXPECT_EQ(page.profileLinkText(), u"javascript:alert(1)"_s);
    EXPECT_FALSE(page.canOpenProfileLink());

    QSignalSpy opened(&page, &PrescriptionController::profileLinkEditorRequested);
    QSignalSpy done(&page, &PrescriptionController::profileLinkEditorDone);
    page.editProfileLink();
    ASSERT_TRUE(page.profileLinkForm());
    // wait() counts only signals sent after it is called. The request for the dialog therefore
    // comes from the event loop, once editProfileLink() has returned and the form already exists.
    EXPECT_TRUE(opened.wait(2000));
    FormField* link = page.profileLinkForm()->field(u"profileLink"_s);
    EXPECT_EQ(link->text(), u"javascript:alert(1)"_s);
    // Required: an empty link is not sent.
    link->edit(QString());
    EXPECT_FALSE(QCoro::waitFor(page.saveProfileLink()));
    EXPECT_EQ(link->errorText(), u"This is Required"_s);
    // A failed update keeps the dialog and the old link.
    link->edit(u"https://records.example/p/42"_s);
    client_->control({{"action", "fail"}, {"operation", "common/updateOne"}, {"status", 500}});
    EXPECT_FALSE(QCoro::waitFor(page.saveProfileLink()));
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(page.profileLinkText(), u"javascript:alert(1)"_s);

    // Saves the link typed before the failure without typing it again, which shows that the
    // dialog's form has kept it.
    EXPECT_TRUE(QCoro::waitFor(page.saveProfileLink()));
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(page.profileLinkText(), u"https://records.example/p/42"_s);
    // The https address can be opened, unlike the one it replaced.
    EXPECT_TRUE(page.canOpenProfileLink());
    EXPECT_EQ(stored("MemberInfo", p)["profileLink"], "https://records.example/p/42");
    EXPECT_FALSE(global().isSaving());
}

// A Direct visit's save whose reply is lost after the server stored it: Save is free again, and pressing it
// again is answered with the first answer; one visit, not two. The page hears that it is no longer busy after
// every failure, so the mouse can press Save again.
TEST_F(PrescriptionTest, ASaveWhoseReplyIsLostIsOneVisitAndSaveIsFreeAgain)
{
    const std::string p = patient("Jaswant", "ACUTE");
    FaultProxy proxy(server_->port());
    app_config::setApiBase(proxy.baseUrl());
    auto& page = open(p, u"Direct"_s, "");
    prescribe(page);
    const auto visits = [&] {
        return api("common/getAll", {{"useModel", "Appointment"}, {"useWhere", {{"patient", p}}}})
            .data()["docs"]
            .size();
    };
    ASSERT_EQ(visits(), 0u);
    // What the screen is told: the busy flag and Save as each change is announced.
    std::vector<std::pair<bool, bool>> heard;
    // Both values are read at the moment of the announcement, as a screen bound to the signal
    // would read them. A canSave() that turned true only afterwards would be recorded here as
    // false.
    QObject::connect(&page, &PrescriptionController::isBusyChanged, &page,
        [&] { heard.emplace_back(page.isBusy(), page.canSave()); });

    // The form is not touched between the two faults, so both attempts and the press below carry
    // the same prescription.
    for (const FaultProxy::Fault fault : {FaultProxy::Fault::ServerError, FaultProxy::Fault::LoseReply}) {
        heard.clear();
        proxy.breakRequests("custom/savePrescription", fault);
        QCoro::waitFor(page.saveFormData());
        proxy.heal();
        EXPECT_EQ(Navigator::instance().currentRoute(), u"/prescription"_s);
        ASSERT_FALSE(heard.empty());
        // The first announcement has to find the page busy with Save closed.
        EXPECT_EQ(heard.front(), std::make_pair(true, false));
        EXPECT_EQ(heard.back(), std::make_pair(false, true)); // the last word: free to press
        EXPECT_EQ(value(page, "cabinPotency"), u"30"_s);
    }
    EXPECT_EQ(visits(), 1u); // the lost reply's save was stored

    page.save();
    EXPECT_TRUE(QTest::qWaitFor([] { return Navigator::instance().currentRoute() != u"/prescription"_s; }, 10000));
    EXPECT_EQ(visits(), 1u);
    app_config::setApiBase(server_->baseUrl());
}

// The save's reply is lost after the server stored the visit; the doctor changes the potency and a rubric and saves
// again: the server refuses the changed prescription. The stored visit's edit page takes the place of the page,
// holding the doctor's change over the stored visit and saying Save applies it; Save there stores the change on
// the one visit.
TEST_F(PrescriptionTest, AChangeAfterALostReplyOpensTheStoredVisitsEditWithTheChange)
{
    const std::string p = patient("Kartar", "ACUTE");
    FaultProxy proxy(server_->port());
    app_config::setApiBase(proxy.baseUrl());
    auto& page = open(p, u"Direct"_s, "");
    prescribe(page);
    edit(page, "appNote", u"After food"_s);
    proxy.breakRequests("custom/savePrescription", FaultProxy::Fault::LoseReply);
    QCoro::waitFor(page.saveFormData());
    proxy.heal();
    ASSERT_EQ(Navigator::instance().currentRoute(), u"/prescription"_s);
    BannerService::instance().reset();

    // Changed after the server had stored the visit with potency 30. The same form sent again
    // would be answered as a repeat; this one differs and is refused.
    edit(page, "cabinPotency", u"200"_s);
    page.pickRubric(u"Fear Of Dark"_s);
    page.addRubric();
    page.save();
    ASSERT_TRUE(QTest::qWaitFor([] { return Navigator::instance().currentRoute() == u"/edit-prescription"_s; }, 10000));
    EXPECT_TRUE(bannerSays(u"This Form Was Already Saved"_s));
    Json visits = api("common/getAll", {{"useModel", "Appointment"}, {"useWhere", {{"patient", p}}}}).data()["docs"];
    ASSERT_EQ(visits.size(), 1u);
    // The refused save has changed nothing on the server: still one visit with the first potency.
    EXPECT_EQ(visits[0]["cabinPotency"], "30");
    const std::string visitId = visits[0]["_id"];
    EXPECT_EQ(Navigator::instance().currentArguments().toMap().value(u"appointId"_s).toString().toStdString(), visitId);

    auto& editPage = ControllerRegistry::instance().find<EditPrescriptionController>();
    // Two waits, because the edit page first loads the stored visit and the doctor's change is
    // laid over it after that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editPage.isPageLoading() && editPage.canSave(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return value(editPage, "cabinPotency") == u"200"_s; }, 5000));
    // The fields the doctor left alone are there as well, so the change does not empty the rest of
    // the form.
    EXPECT_EQ(value(editPage, "vialMedicine"), u"SL"_s);
    EXPECT_EQ(value(editPage, "appNote"), u"After food"_s);
    EXPECT_TRUE(editPage.rubricList().contains(u"Fear Of Dark"_s));
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return BannerService::instance().message().startsWith(common_utils::savedBeforeYourChange); }, 5000))
        << BannerService::instance().message().toStdString();

    BannerService::instance().reset();
    editPage.save();
    EXPECT_TRUE(QTest::qWaitFor([] { return Navigator::instance().currentRoute() != u"/edit-prescription"_s; }, 10000));
    // The visits are read afresh: the change is now on the same single visit, next to the values
    // from the first save.
    visits = api("common/getAll", {{"useModel", "Appointment"}, {"useWhere", {{"patient", p}}}}).data()["docs"];
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0]["cabinPotency"], "200");
    EXPECT_EQ(visits[0]["vialMedicine"], "SL");
    EXPECT_EQ(visits[0]["appNote"], "After food");
    EXPECT_EQ(visits[0]["appStatus"], "CHECKOUT");
    app_config::setApiBase(server_->baseUrl());
}

// The visit's opening fails: the page shows the failure instead of a blank form priced at 0, saves nothing and
// asks for no list; "Retry" opens the visit and the page goes on as after a good opening.
TEST_F(PrescriptionTest, AVisitThatFailedToOpenShowsTheFailureAndRetryOpensIt)
{
    const std::string p = patient("Lakhbir", "ACUTE");
    // An earlier visit gives the page something to prefill, so the retry below can be told from a
    // form that was merely unlocked.
    visit(p, "CHECKOUT", -3, {{"vialMedicine", "SL"}, {"vialDays", 7}});
    client_->control({{"action", "requestLog"}, {"clear", true}});
    client_->control({{"action", "fail"}, {"operation", "custom/updateCabinVisit"}, {"status", 500}});
    // The route is pushed here directly because open() waits until the page can save, which it
    // cannot after a failed opening.
    Navigator::instance().push(u"/prescription"_s,
        QVariantMap{{u"useProfileId"_s, QString::fromStdString(p)}, {u"entryType"_s, u"Direct"_s},
            {u"appointId"_s, QString()}});
    auto& page = ControllerRegistry::instance().find<PrescriptionController>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.openingFailed(); }, 10000));
    EXPECT_FALSE(page.isPageLoading());
    EXPECT_FALSE(page.canSave());
    // Called past the closed Save button: the method itself must send nothing as long as the visit
    // is not open.
    QCoro::waitFor(page.saveFormData());
    EXPECT_EQ(requestsTo("custom/savePrescription"), 0u);
    // A list that was wrongly started gets 200 ms to show up in the log.
    QTest::qWait(200);
    EXPECT_EQ(requestsTo("common/getAll"), 0u); // no list below a form that is not shown
    EXPECT_EQ(Navigator::instance().currentRoute(), u"/prescription"_s);

    // The ordered failure was used up by the first opening, so this one reaches the server
    // normally.
    page.retryOpening();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.canSave(); }, 10000));
    EXPECT_FALSE(page.openingFailed());
    EXPECT_EQ(value(page, "vialMedicine"), u"SL"_s); // prefilled from the previous visit
    EXPECT_FALSE(page.chargeLabel().isEmpty());
    // The lists held back until now are loaded after the retry, which the count on the next line
    // confirms.
    EXPECT_TRUE(listsLoaded(page));
    EXPECT_GT(requestsTo("common/getAll"), 0u);
}
