// The enquiries: the page request and its search, the day and time a row shows, and the conversion's body.

#include "patient_enquiry_controller.h"

#include "member_enquiry.h"

#include <gtest/gtest.h>

using mivora::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// Expects a pattern that is already escaped; i makes the search ignore case.
Json regex(const std::string& pattern)
{
    return {{"$regex", pattern}, {"$options", "i"}};
}

// The controller with its query templates, closed at once so that its ready hook (the first fetch) never runs.
struct Closed {
    PatientEnquiryController controller;
    Closed()
    {
        controller.onInit();
        controller.onClose();
    }
};

TEST(PatientEnquiry, TheSearchComesFirstEscapedOverThreeFieldsAndTheLiveStatusLast)
{
    // Builds the expected search over name, favour name and contact. The test compares without
    // sorting keys or conditions, so this order is part of what is checked.
    auto anyOf = [](const std::string& pattern) {
        return Json{{"$or",
            Json::array({{{"memberName", regex(pattern)}}, {{"memberFavourName", regex(pattern)}},
                {{"memberContact", regex(pattern)}}})}};
    };
    const Json live = {{"status", 1}};
    struct Case {
        const char* name;
        QString typed;
        Json where;
    };
    // An empty text adds no $or at all, while two spaces are searched for as typed and are not
    // trimmed away. Metacharacters get a backslash: "(Kaur.)*" becomes "\(Kaur\.\)\*", so it finds
    // that very text instead of acting as an expression.
    const Case cases[] = {
        {"no text", QString(), {{"$and", Json::array({live})}}},
        {"a name", u"Asha"_s, {{"$and", Json::array({anyOf("Asha"), live})}}},
        {"a contact", u"98765"_s, {{"$and", Json::array({anyOf("98765"), live})}}},
        {"metacharacters are literal", u"(Kaur.)*"_s, {{"$and", Json::array({anyOf(R"(\(Kaur\.\)\*)"), live})}}},
        {"brackets and alternation", u"[2]|x"_s, {{"$and", Json::array({anyOf(R"(\[2\]\|x)"), live})}}},
        {"spaces are typed text", u"  "_s, {{"$and", Json::array({anyOf("  "), live})}}},
    };
    for (const Case& c : cases) {
        // A new controller for each case, so that no search text is left over from the case
        // before.
        Closed fixture;
        fixture.controller.setTab1SearchText(c.typed);
        EXPECT_EQ(fixture.controller.pageRequest()["useWhere"], c.where) << c.name;
    }
}

TEST(PatientEnquiry, TheTabsAndThePageTheyAskFor)
{
    Closed fixture;
    PatientEnquiryController& controller = fixture.controller;
    EXPECT_EQ(controller.totalTabs(), 2);
    EXPECT_EQ(controller.tab1Title(), u"New Enquiries"_s);
    EXPECT_EQ(controller.tab2Title(), u"Medicine Repeat"_s);
    // Setting up and closing the controller must not leave the second tab marked as loading.
    EXPECT_FALSE(controller.isLoadingTab2());
    const Json page = controller.pageRequest();
    EXPECT_EQ(page["useModel"], "MemberEnquiry");
    EXPECT_EQ(page["useSort"], "memberEntryDate");
    EXPECT_EQ(page["useMessage"], "Enquiry Info");
    EXPECT_EQ(page["useLimit"], 100);
    EXPECT_EQ(page["usePage"], 1);
    // Both tabs read the same model, but the second asks for up to 1000 records in one go where
    // the first asks for pages of 100.
    EXPECT_EQ(controller.fetchTab2().value(u"useLimit"_s).toInt(), 1000);
    EXPECT_EQ(controller.fetchTab2().value(u"useModel"_s).toString(), u"MemberEnquiry"_s);
}

TEST(PatientEnquiry, TheRowShowsTheEnquirysDayOrTodayWithItsTime)
{
    // The current day is handed to whenText, so the case without a day gives the same text
    // whenever the test runs.
    const QDate today(2026, 3, 7);
    struct Case {
        const char* name;
        Json entryDate;
        const char* appTime;
        QString shown;
    };
    // Only a missing day is replaced by today: null with 18:05 shows "07-Mar-2026 @ 18:05". A
    // missing time is not replaced, and the text then ends after the "@ " with its space.
    const Case cases[] = {
        {"a day", "2025-12-24", "10:30", u"24-Dec-2025 @ 10:30"_s},
        {"no day", nullptr, "18:05", u"07-Mar-2026 @ 18:05"_s},
        {"no time", "2026-01-02", "", u"02-Jan-2026 @ "_s},
    };
    for (const Case& c : cases) {
        // The record is filled in completely, and just memberEntryDate and appTime change between
        // cases, so a difference in the text comes from those two.
        const Json record = {{"_id", "65f000000000000000000001"}, {"memberName", "A"}, {"memberFavourOf", ""},
            {"memberFavourName", ""}, {"memberContact", ""}, {"memberAddress", ""}, {"memberAdditionalContact", ""},
            {"memberEmail", ""}, {"memberPinCode", ""}, {"memberState", ""}, {"memberCountry", ""}, {"enquiryFor", ""},
            {"enquiryMsg", ""}, {"appTime", c.appTime}, {"memberEntryDate", c.entryDate}, {"status", 1},
            {"createdAt", "2026-01-01T00:00:00.000Z"}, {"updatedAt", "2026-01-01T00:00:00.000Z"}};
        const auto enquiry = mivora::MemberEnquiry::fromJson(record);
        EXPECT_EQ(patient_enquiry::whenText(enquiry, today), c.shown) << c.name;
    }
}

TEST(PatientEnquiry, TheConversionBodyStartsWithThePhotoAndEndsWithTheEnquiry)
{
    // The values hold an enquiryId of their own, placed second, to show that the form cannot
    // decide which enquiry is converted.
    const Json values = {{"memberName", "Neha"}, {"enquiryId", "typed over"}, {"giveAppointment", true},
        {"registrationType", "OLD"}, {"regNo", "F-1"}, {"memberTehsilHelp", "Khanna"}, {"memberTehsil", "Khanna"}};
    // A null photo name still has to give a profileImage key, with an empty text as its value.
    const Json body = patient_enquiry::conversionBody(values, QString(), u"65f000000000000000000009"_s);
    std::vector<std::string> keys;
    for (const auto& item : body.items())
        keys.push_back(item.key());
    // The two fixed keys come first, then the form's values in their own order. The enquiryId
    // leaves its second place and is written last, with the id passed as argument instead of
    // "typed over".
    EXPECT_EQ(keys,
        (std::vector<std::string>{"skipMiddleWare", "profileImage", "memberName", "giveAppointment", "registrationType",
            "regNo", "memberTehsilHelp", "memberTehsil", "enquiryId"}));
    EXPECT_EQ(body["skipMiddleWare"], true);
    EXPECT_EQ(body["profileImage"], "");
    EXPECT_EQ(body["enquiryId"], "65f000000000000000000009");
    // A photo name that is given goes into the body unchanged.
    EXPECT_EQ(patient_enquiry::conversionBody(values, u"pic.jpg"_s, u"x"_s)["profileImage"], "pic.jpg");
}

} // namespace
