// The pharmacy queue and the print list as their screens ask for them: which visits each query selects, the
// newest change first for the poll, clearing one visit or all of them, and the e-mailed document.

#include "clinic_fixture.h"

#include "data_models.h"

#include <QDate>

#include <set>
#include <vector>

namespace server_test {
namespace {

// Stores visits in various states and checks which of them the screens' queries return, what
// clearing changes and when a document is mailed. visit() makes a patient and a checked-out visit
// of today, with the given values laid over the defaults; queue() builds the pharmacy condition
// and names() returns the patients it selects. Dates are relative to the current day. The tests
// share one server, so leftover visits must be kept out of exact comparisons.
class PharmacyPrintOpsTest : public ClinicTest {
protected:
    static void SetUpTestSuite()
    {
        ClinicTest::SetUpTestSuite();
        categoryId_ = call("common/getOne", {{"useModel", "PatientCategory"}}).data()["_id"].get<std::string>();
        const Json staff = call("common/getAll", {{"useModel", "AdminStaff"}}).data()["docs"];
        // Leaves the setup here when the list is empty, before its first element is read.
        ASSERT_FALSE(staff.empty());
        doctorA_ = staff[0]["_id"].get<std::string>();
        const Json level = call("common/getOne", {{"useModel", "AccessLevel"}}).data();
        // A second cabin beside the default one; a filter on its id selects only visits that a
        // test placed there.
        doctorB_ = insertId("AdminStaff",
            {{"staffName", "Second Cabin"}, {"staffContact", "9500000077"}, {"staffPassword", "cabin@123"},
                {"accessLevel", level["_id"]}});
        ASSERT_FALSE(doctorB_.empty());
    }

    // An ISO date counted from today: on 2024-03-01, day(-1) is 2024-02-29.
    static std::string day(int offset)
    {
        return QDate::currentDate().addDays(offset).toString(Qt::ISODate).toStdString();
    }
    // Creates a new patient for each visit and returns the id of the visit, not of the patient.
    static std::string visit(const std::string& name, const Json& values)
    {
        // Shared by all calls, so registration numbers stay distinct across the tests too.
        static int n = 0;
        const std::string patient = insertId("MemberInfo",
            {{"memberName", name}, {"patientCategory", categoryId_}, {"regNo", "PH-" + std::to_string(++n)}});
        Json data = {{"patient", patient}, {"patientCategory", categoryId_}, {"cabin", doctorA_},
            {"appointDate", day(0)}, {"appStatus", "CHECKOUT"}, {"entryType", "repeat"}, {"vialMedicine", "Placebo"}};
        // Replaces defaults key by key: {"cabin", doctorB_} moves the visit to the other cabin and
        // leaves the rest as set above.
        data.update(values);
        return insertId("Appointment", data);
    }
    // The names of the patients of the visits a condition selects, as the screens' pages ask for them.
    static std::set<std::string> names(const Json& conditions, const Json& sort = "cabinOut", int limit = 1000)
    {
        // Asks for the first page only, so matches beyond the limit would be missing from the
        // returned set.
        const HttpReply reply = call("common/getAll",
            {{"useModel", "Appointment"}, {"useWhere", {{"$and", conditions}}}, {"useSort", sort}, {"useLimit", limit},
                {"usePage", 1}});
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        std::set<std::string> out;
        for (const Json& row : reply.data()["docs"])
            out.insert(row["patient"]["memberName"].get<std::string>());
        return out;
    }
    // The date has only an upper bound, so visits of earlier days stay in the queue until they are
    // cleared. queue(true, "") gives five conditions: date, checkout, not cleared, paid and live.
    static Json queue(bool paidOnly, const std::string& cabin)
    {
        Json conditions = Json::array(
            {{{"appointDate", {{"$lte", day(0)}}}}, {{"appStatus", "CHECKOUT"}}, {{"isPharmacyDone", false}}});
        // False adds no condition, so it selects paid and unpaid visits alike, not just the
        // unpaid.
        if (paidOnly)
            conditions.push_back({{"isPaymentDone", true}});
        if (!cabin.empty())
            conditions.push_back({{"cabin", cabin}});
        conditions.push_back({{"status", 1}});
        return conditions;
    }

    static inline std::string categoryId_, doctorA_, doctorB_;
};

TEST_F(PharmacyPrintOpsTest, QueueAndPrintListSelectExactlyTheirVisits)
{
    // Names carry a run tag so the visits of other tests in this server stay out of the comparison.
    visit("Q paid A", {{"isPaymentDone", true}});
    // Belongs to the full queue but not to the paid one or the print list.
    visit("Q unpaid A", {{"isPaymentDone", false}});
    visit("Q paid B", {{"isPaymentDone", true}, {"cabin", doctorB_}});
    visit("Q yesterday", {{"isPaymentDone", true}, {"appointDate", day(-1)}});
    // Meets every queue condition except the date, as does the widest print list's only extra day
    // ahead.
    visit("Q tomorrow", {{"isPaymentDone", true}, {"appointDate", day(1)}});
    // Gone from the queue but still on the print list, whose conditions do not look at
    // isPharmacyDone.
    visit("Q cleared", {{"isPaymentDone", true}, {"isPharmacyDone", true}});
    visit("Q in cabin", {{"appStatus", "CABIN"}});
    // Paid, checked out and of today, so only the status set below can keep it out.
    const std::string gone = visit("Q deleted", {{"isPaymentDone", true}});
    ASSERT_EQ(
        call("common/updateOne",
            {{"useModel", "Appointment"}, {"useUpdateWhere", gone}, {"useData", {{"status", 0}}}, {"isDelete", true}})
            .status,
        200);
    auto tagged = [](std::set<std::string> all) {
        // rfind with position 0 matches only at the start of the name, so a "Q " further inside
        // does not count.
        std::erase_if(all, [](const std::string& name) { return name.rfind("Q ", 0) != 0; });
        return all;
    };
    using Names = std::set<std::string>;
    struct Case {
        const char* what;
        Json conditions;
        Names expected;
    };
    // The queue reaches back to yesterday by its upper bound alone, while the print list for today
    // has both bounds and leaves yesterday out. The unpaid visit appears only where payment is not
    // asked for.
    const std::vector<Case> cases = {
        {"every cabin", queue(false, ""), Names{"Q paid A", "Q unpaid A", "Q paid B", "Q yesterday"}},
        {"paid first", queue(true, ""), Names{"Q paid A", "Q paid B", "Q yesterday"}},
        {"one cabin", queue(false, doctorB_), Names{"Q paid B"}},
        {"print list, today",
            Json::array(
                {{{"$and",
                     Json::array({{{"appointDate", {{"$gte", day(0)}}}}, {{"appointDate", {{"$lte", day(0)}}}}})}},
                    {{"appStatus", "CHECKOUT"}}, {{"isPaymentDone", true}}, {{"status", 1}}}),
            Names{"Q paid A", "Q paid B", "Q cleared"}},
        {"print list, yesterday to tomorrow",
            Json::array(
                {{{"$and",
                     Json::array({{{"appointDate", {{"$gte", day(-1)}}}}, {{"appointDate", {{"$lte", day(1)}}}}})}},
                    {{"appStatus", "CHECKOUT"}}, {{"isPaymentDone", true}}, {{"status", 1}}}),
            Names{"Q paid A", "Q paid B", "Q cleared", "Q yesterday", "Q tomorrow"}},
    };
    // The sort key has no effect on the result here, since sets are compared.
    for (const Case& c : cases)
        EXPECT_EQ(tagged(names(c.conditions, "checkInNumber")), c.expected) << c.what;
}

// The poll asks for one visit, sorted by last change, and so learns of a change without reading
// the whole queue.
TEST_F(PharmacyPrintOpsTest, PollSeesTheNewestChangeOfTheQueueFirst)
{
    visit("Poll first", {{"isPaymentDone", true}});
    // Created between the two paid visits, so being paid later, not being created last, is what
    // brings it to the front.
    const std::string unpaid = visit("Poll unpaid", {{"isPaymentDone", false}});
    visit("Poll second", {{"isPaymentDone", true}});
    // Returns the patient's name of the paid visit changed last, or an empty string when the queue
    // is empty.
    auto newest = [&] {
        const HttpReply reply = call("common/getAll",
            {{"useModel", "Appointment"}, {"useWhere", {{"$and", queue(true, "")}}}, {"useSort", {{"updatedAt", -1}}},
                {"useLimit", 1}, {"usePage", 1}});
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        EXPECT_LE(reply.data()["docs"].size(), 1u);
        return reply.data()["docs"].empty() ? std::string()
                                            : reply.data()["docs"][0]["patient"]["memberName"].get<std::string>();
    };
    // Second is the later of the two paid visits; the unpaid one does not match the condition yet.
    EXPECT_EQ(newest(), "Poll second");
    // Paying the older visit makes it the newest entry of a paid-only queue.
    client().setVisitState(unpaid, {{"isPaymentDone", true}});
    EXPECT_EQ(newest(), "Poll unpaid");
}

TEST_F(PharmacyPrintOpsTest, ClearingMarksOnlyCheckedOutVisitsOfTheCondition)
{
    // An empty object keeps all defaults; a plain {} would become null, which update() refuses
    // with an exception.
    const std::string one = visit("Clear one", Json::object());
    const std::string other = visit("Clear other cabin", {{"cabin", doctorB_}});
    const std::string waiting = visit("Clear still in cabin", {{"appStatus", "CABIN"}});
    const std::string future = visit("Clear tomorrow", {{"appointDate", day(1)}});
    // Reads the visit again from the server, so the checks see what was stored, not what a reply
    // claimed.
    auto done = [](const std::string& id) {
        return call("common/getOne", {{"useModel", "Appointment"}, {"useWhere", {{"_id", id}}}})
            .data()["isPharmacyDone"]
            .get<bool>();
    };

    // One visit, as the tap does.
    const HttpReply single = call("common/updateOne",
        {{"useModel", "Appointment"}, {"useWhere", Json::object()}, {"useMessage", "Appointment Info"},
            {"useData", {{"isPharmacyDone", true}}}, {"useUpdateWhere", one}, {"skipMiddleWare", true}});
    ASSERT_EQ(single.status, 200) << single.body.toStdString();
    EXPECT_TRUE(done(one));
    // The update names one id, so the other waiting visit must be unchanged.
    EXPECT_FALSE(done(other));

    // A condition naming a visit still in the cabin leaves it alone.
    ASSERT_EQ(
        call("custom/clearPharmacy", {{"useModel", "Appointment"}, {"useWhere", {{"_id", waiting}}}}).status, 200);
    // The request succeeds with 200 although the visit it names is not changed, so the flag has to
    // be read to tell.
    EXPECT_FALSE(done(waiting));

    // "Clear All": the queue without its cabin part clears every cabin, and nothing after today.
    const HttpReply all = call("custom/clearPharmacy",
        {{"useModel", "Appointment"}, {"useWhere", {{"$and", queue(false, "")}}}, {"skipMiddleWare", true}});
    ASSERT_EQ(all.status, 200) << all.body.toStdString();
    EXPECT_EQ(all.json["message"], "Pharmacy Cleared Successfully");
    // This visit is in the second cabin, which shows that a condition without a cabin reaches
    // both.
    EXPECT_TRUE(done(other));
    EXPECT_FALSE(done(waiting));
    EXPECT_FALSE(done(future));
    // Holds for visits left by other tests as well, since the clearing was not limited to this
    // test's own.
    EXPECT_TRUE(names(queue(false, "")).empty());

    // Four bodies to refuse: another model, no condition, a condition that is plain text, and an
    // unknown operator.
    for (const Json& body : {Json{{"useModel", "MemberInfo"}, {"useWhere", {{"_id", future}}}},
             Json{{"useModel", "Appointment"}}, Json{{"useModel", "Appointment"}, {"useWhere", "all"}},
             Json{{"useModel", "Appointment"}, {"useWhere", {{"$where", "1"}}}}})
        EXPECT_EQ(call("custom/clearPharmacy", body).status, 400) << body.dump();
    // The first refused body named this visit's id, so it must still be uncleared.
    EXPECT_FALSE(done(future));
}

TEST_F(PharmacyPrintOpsTest, EmailGoesToTheConfirmedAddressWithTheDocument)
{
    const std::string id = visit("Mail Patient", {{"isPaymentDone", true}});
    const Json stored = call("common/getOne", {{"useModel", "Appointment"}, {"useWhere", {{"_id", id}}}}).data();
    // The request needs two ids: the patient's as selectedId and the visit's as appId.
    const std::string patient = stored["patient"]["_id"].get<std::string>();
    const Json opening = {{"selectedId", patient}, {"selectedType", "paymentSlip"}, {"useEmail", "old@example.in"},
        {"useContact", "9800000000"}, {"nowBalance", 0}, {"appId", id}};
    client().control({{"action", "clear"}});
    // Later counts are compared with this one, taken after the outbox was cleared.
    const auto before = client().control({{"action", "outbox"}, {"dbName", kClinicDb}}).size();

    // Without "sendEmail" nothing is mailed, whatever address the map holds.
    Json plain = opening;
    plain["useThisEmail"] = "someone@example.in";
    ASSERT_EQ(call("share/getPdf", plain).status, 200);
    EXPECT_EQ(client().control({{"action", "outbox"}, {"dbName", kClinicDb}}).size(), before);

    Json mail = opening;
    mail["useThisEmail"] = "new@example.in";
    mail["sendEmail"] = true;
    const HttpReply sent = call("share/getPdf", mail);
    ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
    EXPECT_EQ(sent.json["message"], "Email Sent Successfully");
    const Json outbox = client().control({{"action", "outbox"}, {"dbName", kClinicDb}});
    // Exactly one more mail, so the last entry is the one just sent.
    ASSERT_EQ(outbox.size(), before + 1);
    // The address confirmed in useThisEmail is used, not the old one in useEmail.
    EXPECT_EQ(outbox.back()["to"], "new@example.in");
    EXPECT_EQ(outbox.back()["document"], "paymentSlip");
    // The outbox is read as JSON, so the file's bytes come as base64 text.
    const QByteArray attachment
        = QByteArray::fromBase64(QByteArray::fromStdString(outbox.back()["attachment"].get<std::string>()));
    // A PDF file begins with these characters.
    EXPECT_TRUE(attachment.startsWith("%PDF"));
    const auto buffer = mivora::pdf_buffer::pdfBufferFromJson(sent.data().dump());
    // The reply carries the document too; its length must match that of the mailed one.
    EXPECT_EQ(buffer.pdfServerBuffer.data.size(), static_cast<std::size_t>(attachment.size()));

    // A false "sendEmail" or a blank address sends nothing.
    Json off = mail;
    // The address is still filled in, so only the flag can hold the mail back.
    off["sendEmail"] = false;
    EXPECT_EQ(call("share/getPdf", off).status, 200);
    Json blank = mail;
    blank["useThisEmail"] = "  ";
    // Two spaces count as no address, and with sending asked for the request is refused rather
    // than answered without a mail.
    EXPECT_EQ(call("share/getPdf", blank).status, 400);
    // Still the one mail from before, so neither of the last two requests sent any.
    EXPECT_EQ(client().control({{"action", "outbox"}, {"dbName", kClinicDb}}).size(), before + 1);
}

} // namespace
} // namespace server_test
