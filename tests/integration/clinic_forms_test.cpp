// The clinic-settings forms of the settings drawer against the stand-in clinic server: what their saves send,
// what the server then holds, the start-up loads that follow, and the failures that keep the page open.

#include "server_suite.h"
#include "whole_fields.h"

#include "app_config.h"
#include "app_pages.h"
#include "banner_service.h"
#include "common_area_controller.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "form_actions.h"
#include "global_controller.h"
#include "media_uploads.h"
#include "storage_utils.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// Drives the two clinic-settings forms through the application's own controllers and checks three
// places after a save: the request body logged by the server, the record the server then holds,
// and the shared record the application reloads. The fixture writes a complete clinic, loads it as
// the application does and clears the request log, so the counts in a test cover its own traffic.
// A form is opened from its drawer entry, edited by field key and saved; the wait for a finished
// save looks for the closed page and the start-up loads in the log. That wait relies on a log
// cleared beforehand, since an older start-up load would satisfy it too.
GlobalController& global()
{
    return ControllerRegistry::instance().find<GlobalController>();
}

DashboardController& dashboard()
{
    return ControllerRegistry::instance().find<DashboardController>();
}

// Cuts a logged path down to its operation, so "x_api/common/getAll" becomes "common/getAll": the
// marker is five characters long and the last one in the path counts. A path without the marker
// comes back whole.
std::string tail(const std::string& path)
{
    const auto at = path.rfind("_api/");
    return at == std::string::npos ? path : path.substr(at + 5);
}

// Keeps the order in which the object yields its keys. The expected lists below are not
// alphabetical, so comparing against them pins the order of the sent fields as well as their
// presence.
std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items())
        out.push_back(key);
    return out;
}

// The clinic form's whole payload in sending order; a field added to the form, dropped or moved
// has to be matched here.
const std::vector<std::string> clinicKeys{"profileImage", "businessName", "businessContact",
    "businessAdditionalContact", "businessWebsite", "businessEmail", "ownerName", "address", "pinCode", "city", "state",
    "country", "mapLocation", "twitterBusiness", "facebookBusiness", "instagramBusiness", "whatsappBusiness",
    "bankName", "bankBranchName", "bankType", "bankHolder", "bankNumber", "bankIfsc", "invoiceWishes",
    "businessTagline", "termsConditions"};

// The presets form's payload in sending order, forty-five keys. It shares none with the clinic
// form's list, although both forms update the same record.
const std::vector<std::string> presetKeys{"acuteConsultation", "acuteDaily", "acuteReactivationDays",
    "acuteReactivationCharges", "basicConsultation", "basicDaily", "basicReactivationDays", "basicReactivationCharges",
    "advanceConsultation", "advanceDaily", "advanceReactivationDays", "advanceReactivationCharges", "nriConsultation",
    "nriDaily", "nriReactivationDays", "nriReactivationCharges", "basicCaseAppAdvance", "advanceCaseAppAdvance",
    "caseAppFullDayLimit", "caseAppHalfDayLimit", "generalVisitCharges", "medicineChargeDays", "preferredLanguage",
    "defaultPaymentMethod", "askFutureApp", "allowOldReg", "editCostPerDay", "editMedicineDays", "medAfterPay",
    "openWhatsApp", "hideSachit", "mutePharmacyNotify", "whatsappOnRegister", "whatsappOnApp", "whatsappOnCaseApp",
    "whatsappIfBalance", "whatsappOnCalendarModify", "whatsappOnAppReminder", "whatsappOnBirthday",
    "whatsappOnAnniversary", "smsOnRegister", "smsOnPayment", "emailOnLogin", "printLogo", "printBankDetails"};

// Messaging settings that live in the same clinic record but must not travel with the presets.
const char* const secretKeys[]
    = {"mailNamespace", "mailUser", "mailPass", "appId", "appAuthId", "smsSenderId", "whatsappSenderId"};

class ClinicFormsTest : public ServerSuite {
protected:
    void SetUp() override
    {
        // A fatal assertion inside a helper returns from that helper alone; this wrapper makes
        // SetUp stop as well.
        ASSERT_NO_FATAL_FAILURE(connectSignedIn());
        Navigator::instance().reset();
        // The dashboard is the single page below the form, so a depth of 1 later means that the
        // form has closed.
        Navigator::instance().push(u"/dashboard"_s);

        const auto methods = client_->api("common/getAll", {{"useModel", "PaymentMethod"}}, token_);
        // The first payment method the server lists serves as the clinic's default, so the server
        // has to hold at least one.
        cashId_ = methods.data()["docs"][0]["_id"].get<std::string>();
        clinicId_ = storedClinic()["_id"].get<std::string>();
        // A complete clinic of its own fixture: every required field filled, presets and messaging secrets set.
        Json clinic = server_test::fixture("business_info");
        // Identity and bookkeeping keys are taken out of the fixture, so writing it back does not
        // overwrite those of the server's own record.
        for (const char* key : {"_id", "countryCode", "status", "createdAt", "updatedAt", "softVersion"})
            clinic.erase(key);
        clinic["businessAdditionalContact"] = "9876500002"; // ten digits, as the Indian rules want
        // A whole amount on purpose: the presets test expects it to travel as "500.0", with its
        // decimal kept.
        clinic["acuteConsultation"] = 500.0;
        clinic["defaultPaymentMethod"] = cashId_;
        // Without a logo the clinic form opens on its pick area; the logo test sets a name itself.
        clinic["profileImage"] = "";
        clinic_ = clinic;
        ASSERT_NO_FATAL_FAILURE(setClinic(clinic));
    }
    void TearDown() override
    {
        // Read before the reset takes the pages off the stack; zero means that no form page is
        // open and nothing needs disposing.
        const quint64 formPage = common_utils::openFormPageId();
        Navigator::instance().reset();
        if (formPage != 0)
            ControllerRegistry::instance().disposePage(formPage);
        BannerService::instance().reset();
    }

    // Asks the server directly, so a test sees what was really kept and not the application's
    // loaded copy.
    Json storedClinic()
    {
        return client_->api("common/getOne", {{"useModel", "BusinessInfo"}, {"useWhere", {{"status", 1}}}}, token_)
            .data();
    }

    // Writes the keys into the server's clinic record, then loads it as the application does.
    void setClinic(const Json& values)
    {
        // Carries just the given keys, which lets a test change one or two fields of the complete
        // clinic SetUp wrote.
        const auto reply = client_->api("common/updateOne",
            {{"useModel", "BusinessInfo"}, {"useData", values}, {"useUpdateWhere", clinicId_}}, token_, "PUT");
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        // The forms open on the application's shared record, so a change made behind its back has
        // to be loaded before a form is opened.
        QCoro::waitFor(global().fetchInitData());
        ASSERT_TRUE(global().businessInfo());
        ASSERT_FALSE(global().isRecordsLoading());
        // Comes last, because the load just above leaves its own requests in the log and the tests
        // count from an empty one.
        client_->control({{"action", "requestLog"}, {"clear", true}});
    }

    // Opens a form from the drawer's entry as the view would: its page controller is found while the page is on
    // top, then gets ready.
    CommonAreaController& open(bool clinic)
    {
        // Non-fatal checks are used here because googletest's fatal ones cannot stand in a
        // function that returns a value.
        EXPECT_TRUE(clinic ? dashboard().businessInfoDisplay() : dashboard().softwarePresetDisplay());
        auto& page = ControllerRegistry::instance().find<CommonAreaController>();
        // The saving flag also covers the form's preparation; a click before it drops would meet a
        // Save that is not yet enabled.
        EXPECT_TRUE(QTest::qWaitFor([] { return !global().isSaving(); }, 2000)) << "Save never became enabled";
        return page;
    }

    std::vector<Json> log()
    {
        std::vector<Json> out;
        for (const auto& entry : client_->control({{"action", "requestLog"}}))
            out.push_back(entry);
        return out;
    }

    // The log as a list of short names in order of arrival. Single-record reads get their model
    // appended, as in "common/getOne AdminStaff", because the start-up loads contain two of them
    // that would otherwise look alike.
    std::vector<std::string> operations()
    {
        std::vector<std::string> out;
        for (const Json& entry : log()) {
            std::string operation = tail(entry["path"].get<std::string>());
            if (operation == "common/getOne")
                operation += " " + entry["body"].value("useModel", std::string());
            out.push_back(operation);
        }
        return out;
    }

    // The whole log entries of the updates, so a test can check method and body as well as how
    // many were sent.
    std::vector<Json> updates()
    {
        std::vector<Json> out;
        for (const Json& entry : log()) {
            if (tail(entry["path"].get<std::string>()) == "common/updateOne")
                out.push_back(entry);
        }
        return out;
    }

    // Save pressed; true once the page has left and the start-up loads have run again.
    bool saveAndReload(CommonAreaController& page)
    {
        page.commonButtonClick();
        return QTest::qWaitFor(
            [this] {
                // Fetched anew at each poll. The closed page alone would not do, as it can be seen
                // before the start-up loads begin; the last of those loads must be in the log and
                // the loading flag down again.
                const auto ops = operations();
                return Navigator::instance().depth() == 1 && !global().isSaving()
                    && std::find(ops.begin(), ops.end(), "common/getMultipleAll") != ops.end()
                    && !global().isRecordsLoading();
            },
            10000);
    }

    // Names the record in every direct update, and is the id the forms are expected to send.
    std::string clinicId_;
    // Id of the first listed payment method, the default the presets form opens with.
    std::string cashId_;
    Json clinic_; // what SetUp wrote
};

TEST_F(ClinicFormsTest, UnchangedClinicFormSendsEveryFieldAndReloadsTheStartUpRecords)
{
    CommonAreaController& page = open(true);
    EXPECT_EQ(page.pageTitle(), u"Edit Clinic Info"_s);
    EXPECT_FALSE(page.deleteVisible());
    EXPECT_FALSE(dashboard().upload()->isFileSelected()); // no logo: the pick area
    ASSERT_TRUE(saveAndReload(page));
    // Taken before the test reads the stored clinic, so that read cannot appear among the start-up
    // loads compared at the end.
    const auto ops = operations();

    const auto sent = updates();
    // Fatal, since the lines below index the first entry; it also shows that one click sends one
    // update.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["method"], "PUT");
    const Json& body = sent[0]["body"];
    EXPECT_EQ(
        keysOf(body), (std::vector<std::string>{"useModel", "useWhere", "useMessage", "useData", "useUpdateWhere"}));
    EXPECT_EQ(body["useModel"], "BusinessInfo");
    EXPECT_EQ(body["useWhere"], (Json{{"status", 1}}));
    EXPECT_EQ(body["useMessage"], "Clinic Info");
    EXPECT_EQ(body["useUpdateWhere"], clinicId_);
    // An untouched form still sends its full set of fields, not just the changed ones.
    EXPECT_EQ(keysOf(body["useData"]), clinicKeys);

    // Every field went with the value it had, and the server holds exactly that.
    const Json stored = storedClinic();
    for (const std::string& key : clinicKeys) {
        // Taken from what SetUp wrote, so a value altered on its way into the form, out of it or
        // into the server shows up under its key.
        const Json& expected = clinic_[key];
        EXPECT_EQ(body["useData"][key], expected) << key;
        EXPECT_EQ(stored[key], expected) << key;
    }

    // The success banner, then the start-up loads in their order.
    EXPECT_TRUE(QTest::qWaitFor([] { return BannerService::instance().visible(); }, 3000));
    EXPECT_EQ(BannerService::instance().message(), u"Clinic Info Updated Successfully"_s);
    const auto at = std::find(ops.begin(), ops.end(), "common/updateOne");
    // Guards the step past the found position below, which would run beyond the end if no update
    // had been logged.
    ASSERT_NE(at, ops.end());
    // Requests made while the form opened stand before the update and are left out. After it the
    // match is exact, so an extra load fails the test as surely as a changed order.
    EXPECT_EQ(std::vector<std::string>(at + 1, ops.end()),
        (std::vector<std::string>{"common/getOne AdminStaff", "common/getOne BusinessInfo", "common/getSoftwareVersion",
            "common/getMultipleAll"}));
}

TEST_F(ClinicFormsTest, EditedClinicFormWithTheLogoRemovedClearsTheLogoAndReplacesTheSharedRecord)
{
    // The name has to be in the shared record before the form opens, because the form takes its
    // chosen image from there.
    setClinic({{"profileImage", "1704867311204-amrit-logo.png"}});
    CommonAreaController& page = open(true);
    // A clinic with a logo opens with it chosen.
    EXPECT_TRUE(dashboard().upload()->isFileSelected());
    EXPECT_EQ(dashboard().upload()->firstImageName(), u"1704867311204-amrit-logo.png"_s);

    // Drops the chosen image without picking another; the save must then send an empty name rather
    // than leave the key out, or the server would keep the old logo.
    common_utils::removeImage(dashboard().upload());
    page.form()->field(u"businessName"_s)->edit(u"Amrit Homoeo Care Ludhiana"_s);
    ASSERT_TRUE(saveAndReload(page));

    const auto sent = updates();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["body"]["useData"]["profileImage"], "");
    EXPECT_EQ(sent[0]["body"]["useData"]["businessName"], "Amrit Homoeo Care Ludhiana");
    const Json stored = storedClinic();
    EXPECT_EQ(stored["profileImage"], "");
    EXPECT_EQ(stored["businessName"], "Amrit Homoeo Care Ludhiana");
    // Asked for again after the save, as the reload puts a new record in place; the edit must be
    // visible there too and not just on the server.
    EXPECT_EQ(global().businessInfo()->businessName, "Amrit Homoeo Care Ludhiana");
    EXPECT_EQ(global().businessInfo()->profileImage, "");
}

TEST_F(ClinicFormsTest, UnchangedPresetsSendExactlyTheirFortyFiveKeysWithRealsAsTexts)
{
    CommonAreaController& page = open(false);
    EXPECT_EQ(page.pageTitle(), u"Edit Presets Info"_s);
    EXPECT_FALSE(page.deleteVisible());
    ASSERT_TRUE(saveAndReload(page));

    const auto sent = updates();
    ASSERT_EQ(sent.size(), 1u);
    const Json& body = sent[0]["body"];
    EXPECT_EQ(body["useMessage"], "Presets Info");
    EXPECT_EQ(body["useUpdateWhere"], clinicId_);
    const Json& data = body["useData"];
    // Exact equality of keys, so a preset that is left out, doubled or added is caught even where
    // its value is not checked below.
    EXPECT_EQ(keysOf(data), presetKeys);
    // Reals are sent as text with their decimal: 500.0 goes as "500.0", while the whole number of
    // days further down goes as "30" without one.
    EXPECT_EQ(data["acuteConsultation"], "500.0");
    EXPECT_EQ(data["acuteDaily"], "25.0");
    EXPECT_EQ(data["nriReactivationCharges"], "1000.0");
    EXPECT_EQ(data["acuteReactivationDays"], "30");
    EXPECT_EQ(data["medicineChargeDays"], "7");
    EXPECT_EQ(data["preferredLanguage"], "PUNJABI");
    EXPECT_EQ(data["defaultPaymentMethod"], cashId_);
    // Switches stay JSON booleans, unlike the numbers, and are sent when off as well as when on.
    EXPECT_EQ(data["askFutureApp"], true);
    EXPECT_EQ(data["whatsappOnBirthday"], false);
    // The key comparison above already rules these out; the loop names the very setting that
    // slipped into the request.
    for (const char* secret : secretKeys)
        EXPECT_FALSE(data.contains(secret)) << secret;

    // The server keeps its types: the record reads back as it was.
    const Json stored = storedClinic();
    // The text "500.0" was sent, yet a number is read back: the server converts by the field's
    // type.
    EXPECT_EQ(stored["acuteConsultation"], 500.0);
    EXPECT_EQ(stored["acuteReactivationDays"], 30);
    EXPECT_EQ(stored["whatsappOnRegister"], true);
    EXPECT_EQ(global().businessInfo()->acuteConsultation, 500.0);
}

TEST_F(ClinicFormsTest, TypedPresetsTravelAsTheirDigits)
{
    CommonAreaController& page = open(false);
    FormModel* form = page.form();
    // An edited amount travels as typed, so both decimals of 500.05 must survive the trip to the
    // server and back.
    form->field(u"acuteConsultation"_s)->edit(u"500.05"_s); // digits added after the point
    form->field(u"basicDaily"_s)->edit(u"30."_s); // the zero after the point deleted
    form->field(u"nriReactivationDays"_s)->edit(u"120"_s);
    form->field(u"preferredLanguage"_s)->edit(u"ENGLISH"_s);
    form->field(u"hideSachit"_s)->edit(true);
    ASSERT_TRUE(saveAndReload(page));

    const auto sent = updates();
    ASSERT_EQ(sent.size(), 1u);
    const Json& data = sent[0]["body"]["useData"];
    EXPECT_EQ(data["acuteConsultation"], "500.05");
    // The bare point left by the edit is dropped on sending: "30." goes as "30" and is read back
    // as 30.0.
    EXPECT_EQ(data["basicDaily"], "30");
    EXPECT_EQ(data["nriReactivationDays"], "120");
    const auto& clinic = *global().businessInfo();
    EXPECT_EQ(clinic.acuteConsultation, 500.05);
    EXPECT_EQ(clinic.basicDaily, 30.0);
    EXPECT_EQ(clinic.nriReactivationDays, 120);
    EXPECT_EQ(clinic.preferredLanguage, "ENGLISH");
    EXPECT_TRUE(clinic.hideSachit);
}

// The presets' whole numbers, bounded by the table the stand-in's tests share: one past an end is refused at its
// field and Save sends nothing; each end is saved and kept.
TEST_F(ClinicFormsTest, PresetWholeNumbersRefuseAtTheFieldWhatTheServerRefuses)
{
    using namespace whole_fields;
    // The refused places come first and leave the clinic as it was; the two ends that are accepted
    // are then saved one after the other.
    for (const Place place : {Above, Below, Highest, Lowest}) {
        SCOPED_TRACE(place);
        CommonAreaController& page = open(false);
        // Kept from the time the form is open, because the round ends after the page has left and
        // its controller still has to be disposed by id.
        const quint64 formPage = common_utils::openFormPageId();
        // Fills the whole-number fields for this place and returns the cases it typed, each with
        // the key and the value the server should then hold.
        const std::vector<whole_numbers::Case> typed = typeAt(*page.form(), place);
        if (place == Below) {
            EXPECT_TRUE(typed.empty()); // no minus is taken
            Navigator::instance().back();
        } else if (place == Above) {
            EXPECT_EQ(typed.size(), 5u); // re-activation days of two types, the two case limits, the charge days
            page.commonButtonClick();
            // Nothing signals that a request was not sent, so a wrongly sent one is given time to
            // reach the log.
            QTest::qWait(300);
            EXPECT_TRUE(updates().empty());
            EXPECT_EQ(Navigator::instance().currentRoute(), u"/common-area"_s);
            Navigator::instance().back();
        } else {
            // Fatal, as a save that did not finish would leave the values of an earlier round to
            // be compared.
            ASSERT_TRUE(saveAndReload(page));
            const Json stored = storedClinic();
            for (const whole_numbers::Case& c : typed)
                EXPECT_EQ(stored[c.key], c.stored) << c.key;
        }
        // Ends this round's controller, so that the next one opens a form of its own without the
        // values or errors typed here.
        ControllerRegistry::instance().disposePage(formPage);
        // Without this the wait after the second accepted save would already find the start-up
        // loads of the first and return too early.
        client_->control({{"action", "requestLog"}, {"clear", true}});
    }
}

TEST_F(ClinicFormsTest, FailedSaveKeepsThePageOpenWithItsValuesAndClearsTheBusyFlag)
{
    CommonAreaController& page = open(true);
    // Turns null if the controller is destroyed with its page, so the check further down can tell
    // a closed form from an open one without touching a dead object.
    QPointer<CommonAreaController> guard(&page);
    page.form()->field(u"city"_s)->edit(u"Jalandhar"_s);
    // Covers one update: the second save of this test gets through without the failure being
    // lifted.
    client_->control({{"action", "fail"}, {"operation", "common/updateOne"}});
    page.commonButtonClick();
    // Raised within the click itself, before the event loop runs again, so a second click would
    // find the form busy.
    EXPECT_TRUE(global().isSaving());
    // Both conditions are needed: the request must have reached the server and the flag must have
    // dropped after its answer.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !updates().empty() && !global().isSaving(); }, 10000));
    // Leaves time for a late page change or start-up load, which the next checks would otherwise
    // miss.
    QTest::qWait(300);

    EXPECT_EQ(Navigator::instance().currentRoute(), u"/common-area"_s);
    ASSERT_TRUE(guard);
    EXPECT_EQ(guard->form()->field(u"city"_s)->value().toString(), u"Jalandhar"_s);
    EXPECT_EQ(operations().back(), "common/updateOne"); // no start-up load after a failure
    // The fixture's city is still there, so the failed update wrote nothing.
    EXPECT_EQ(storedClinic()["city"], "Ludhiana");
    EXPECT_TRUE(QTest::qWaitFor([] { return BannerService::instance().visible(); }, 3000));
    EXPECT_EQ(BannerService::instance().kind(), BannerService::Kind::Error);

    // The same page saves once the server accepts again.
    ASSERT_TRUE(saveAndReload(*guard));
    // The edit made before the failure was never typed again; it comes from the form that stayed
    // open.
    EXPECT_EQ(storedClinic()["city"], "Jalandhar");
}

TEST_F(ClinicFormsTest, WithoutADefaultPaymentMethodThePresetsCannotBeSavedUntilOneIsChosen)
{
    // One value is empty and the other is not among the language choices, the two ways a stored
    // choice can fail to match.
    setClinic({{"defaultPaymentMethod", ""}, {"preferredLanguage", "GERMAN"}});
    CommonAreaController& page = open(false);
    FormField* method = page.form()->field(u"defaultPaymentMethod"_s);
    FormField* language = page.form()->field(u"preferredLanguage"_s);
    ASSERT_TRUE(method && language);
    // No choice shown for an empty or unknown value.
    EXPECT_TRUE(method->value().isNull());
    EXPECT_TRUE(language->value().isNull());

    page.commonButtonClick();
    QTest::qWait(200);
    EXPECT_TRUE(updates().empty());
    EXPECT_FALSE(global().isSaving());
    EXPECT_EQ(Navigator::instance().currentRoute(), u"/common-area"_s);
    // Both fields report at once; the check does not stop at the first one that is empty.
    EXPECT_EQ(method->errorText(), u"This is Required"_s);
    EXPECT_EQ(language->errorText(), u"This is Required"_s);

    method->edit(QString::fromStdString(cashId_));
    page.commonButtonClick();
    // Choosing the payment method alone must not release the save, so the log is again given time
    // to show a wrong one.
    QTest::qWait(200);
    EXPECT_TRUE(updates().empty()); // the language is still unchosen
    language->edit(u"HINDI"_s);
    ASSERT_TRUE(saveAndReload(page));
    const Json stored = storedClinic();
    EXPECT_EQ(stored["defaultPaymentMethod"], cashId_);
    EXPECT_EQ(stored["preferredLanguage"], "HINDI");
}

// Each test runs in a process of its own, whose start-up load ran signed out: no clinic record is loaded.
TEST(ClinicFormsWithoutRecord, DrawerEntriesWarnAndOpenNothing)
{
    // With a record loaded the entries would open their forms, so the warning could not be tested;
    // this happens when the tests share one process.
    if (global().businessInfo())
        GTEST_SKIP() << "an earlier test of this process loaded the clinic record";
    BannerService::instance().reset();
    Navigator::instance().reset();
    Navigator::instance().push(u"/dashboard"_s);

    // False tells the caller that no page was opened, the opposite of what the fixture's opening
    // helper expects.
    EXPECT_FALSE(dashboard().businessInfoDisplay());
    EXPECT_FALSE(dashboard().softwarePresetDisplay());
    // Compares the whole stack, so a form pushed on top or a replaced dashboard fails alike.
    EXPECT_EQ(Navigator::instance().routes(), QStringList{u"/dashboard"_s});
    ASSERT_TRUE(QTest::qWaitFor([] { return BannerService::instance().visible(); }, 3000));
    EXPECT_EQ(BannerService::instance().kind(), BannerService::Kind::Warning);
    EXPECT_EQ(BannerService::instance().message(), u"Clinic Data Not Available!"_s);
    // This test has no fixture to tidy up after it, so it clears the banner and the pages itself.
    BannerService::instance().reset();
    Navigator::instance().reset();
}

} // namespace
