// `clinic_server --demo`: the build's demo account signs in at once, every list decodes with the client's own
// decoders, the day's queue holds visits in every state, and a second start seeds nothing more.

#include "server_harness.h"

#include "data_models.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTemporaryDir>

#include <functional>
#include <map>

namespace server_test {
namespace {

// Starts a server over the given data folder, checks the seeded clinic through its HTTP API and
// returns how many documents each listed model reports. The test calls it twice with one folder,
// so the second server opens what the first left, and equal counts show that nothing was added.
// Every check in here therefore runs on both the fresh and the reopened data. The checks are
// EXPECTs because ASSERT macros need a function that returns void.
std::map<std::string, std::size_t> countsAfterSignIn(const QString& folder)
{
    ServerProcess server({true, false, {QStringLiteral("--demo")}, folder});
    HttpClient client(server.baseUrl());
    const std::string token = client.signIn(MIVORA_DEMO_USER, MIVORA_DEMO_PASSWORD, "91", MIVORA_DEMO_CONTACT);
    // Only whether a decoder throws matters, so its result is dropped. MedicalRecord has an empty
    // one: for that model just the status and the total are checked.
    const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> lists = {
        {"AccessLevel", [](const std::string& t) { mivora::access_controls::accessControlsFromJson(t); }},
        {"AdminStaff", [](const std::string& t) { mivora::staff_info::staffInfoFromJson(t); }},
        {"Appointment", [](const std::string& t) { mivora::appointment::appointmentFromJson(t); }},
        {"ChronicSeries", [](const std::string& t) { mivora::chronic_series::chronicSeriesFromJson(t); }},
        {"ClinicCalendar", [](const std::string& t) { mivora::clinic_calendar::clinicCalendarFromJson(t); }},
        {"GeneralNote", [](const std::string& t) { mivora::general_notes::generalNotesFromJson(t); }},
        {"MedicalRecord", [](const std::string&) {}},
        {"MedicineInfo", [](const std::string& t) { mivora::medicine_info::medicineInfoFromJson(t); }},
        {"MemberEnquiry", [](const std::string& t) { mivora::member_enquiry::memberEnquiryFromJson(t); }},
        {"MemberInfo", [](const std::string& t) { mivora::member_info::memberInfoFromJson(t); }},
        {"MemberMedia", [](const std::string& t) { mivora::member_media::memberMediaFromJson(t); }},
        {"MemberTransaction", [](const std::string& t) { mivora::member_transaction::memberTransactionFromJson(t); }},
        {"PatientCategory", [](const std::string& t) { mivora::patient_category::patientCategoryFromJson(t); }},
        {"PaymentMethod", [](const std::string& t) { mivora::payment_methods::paymentMethodsFromJson(t); }},
    };
    std::map<std::string, std::size_t> counts;
    for (const auto& [model, decode] : lists) {
        const HttpReply reply = client.api("common/getAll", {{"useModel", model}, {"useLimit", 400}}, token);
        EXPECT_EQ(reply.status, 200) << model;
        EXPECT_NO_THROW(decode(docsText(reply))) << model;
        // The count kept is the reply's own total, not the length of the decoded page, which was
        // asked for with a limit of 400.
        counts[model] = reply.data()["totalDocs"].get<std::size_t>();
    }
    const HttpReply clinic
        = client.api("common/getOne", {{"useModel", "BusinessInfo"}, {"useWhere", {{"status", 1}}}}, token);
    EXPECT_NO_THROW(mivora::business_info::businessInfoFromJson(clinic.data().dump()));
    EXPECT_NO_THROW(mivora::dashboard_data::dashboardDataFromJson(
        client.api("custom/dashboardData", Json::object(), token).data().dump()));

    // Today's queue in every state, paid and unpaid, dispensed and not.
    const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
    // The last filter leaves payment out, so a dispensed visit satisfies it paid or unpaid, while
    // the one before it needs a paid visit still waiting for its medicine.
    for (const Json& where : {Json{{"appStatus", "PENDING"}}, Json{{"appStatus", "CHECKIN"}},
             Json{{"appStatus", "CABIN"}}, Json{{"appStatus", "CHECKOUT"}, {"isPaymentDone", false}},
             Json{{"appStatus", "CHECKOUT"}, {"isPaymentDone", true}, {"isPharmacyDone", false}},
             Json{{"appStatus", "CHECKOUT"}, {"isPharmacyDone", true}}}) {
        // Elements of a braced list are const, so the date goes into a copy, which is also what a
        // failure prints.
        Json condition = where;
        condition["appointDate"] = today;
        EXPECT_FALSE(client.api("common/getAll", {{"useModel", "Appointment"}, {"useWhere", condition}}, token)
                         .data()["docs"]
                         .empty())
            << condition.dump();
    }
    // The patients of the checked-out visits are priced as a prescription save leaves them: a charge head and its
    // price, and the day price of their type, never the -1 of "the clinic's rate".
    const Json unpaid = client
                            .api("common/getAll",
                                {{"useModel", "Appointment"}, {"useLimit", 400},
                                    {"useWhere", {{"appStatus", "CHECKOUT"}, {"isPaymentDone", false}}}},
                                token)
                            .data()["docs"];
    // An empty list would let the loop below pass without checking a single price.
    EXPECT_FALSE(unpaid.empty());
    const std::map<std::string, double> daily{{"ACUTE", 20}, {"BASIC CHRONIC", 30}, {"ADVANCE CHRONIC", 45}};
    for (const Json& visit : unpaid) {
        const Json& patient = visit["patient"];
        EXPECT_TRUE(patient.is_object()) << visit.dump();
        // A failed EXPECT does not stop the loop, and the reads below need the patient's record
        // itself, not a bare id.
        if (!patient.is_object())
            continue;
        // An ACUTE patient must carry 20, for example. A type outside the three makes `at` throw,
        // which fails the test too.
        EXPECT_EQ(patient["dayPrice"], daily.at(patient["patientType"].get<std::string>())) << patient.dump();
        EXPECT_GT(patient["priceValue"].get<double>(), 0) << patient.dump();
        const std::string head = patient["priceHead"].get<std::string>();
        EXPECT_TRUE(head == "consultation_charges" || head == "gen_visit_charges" || head == "reactivation") << head;
    }
    // A doctor and the front desk sign in with the same password.
    for (const char* staff : {"9876543211", "9876543220"})
        client.signIn(staff, MIVORA_DEMO_PASSWORD, "91", MIVORA_DEMO_CONTACT);
    return counts;
}

TEST(DemoSeedTest, DemoClinicSignsInDecodesAndIsSeededOnce)
{
    // Owned by the test, so the data outlives the first server and is removed only after the
    // second has gone.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto first = countsAfterSignIn(folder.path());
    EXPECT_GE(first.at("MemberInfo"), 300u);
    EXPECT_GE(first.at("AdminStaff"), 5u);
    EXPECT_EQ(first.at("AccessLevel"), 3u);
    EXPECT_EQ(first.at("ChronicSeries"), 2u);
    EXPECT_GE(first.at("ClinicCalendar"), 365u);
    // Strictly more transactions than patients: one each would not be enough.
    EXPECT_GT(first.at("MemberTransaction"), first.at("MemberInfo"));
    const auto second = countsAfterSignIn(folder.path());
    // Map equality compares every model and its total, so a single extra row in one of them fails
    // here.
    EXPECT_EQ(first, second);
}

} // namespace
} // namespace server_test
