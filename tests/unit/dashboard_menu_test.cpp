// The menus built from the screen table and page controls, and the bars of the home chart.

#include "dashboard_controller.h"
#include "home_page_controller.h"

#include <gtest/gtest.h>

using mivora::Json;

namespace {

QStringList L(std::initializer_list<const char*> texts)
{
    QStringList out;
    for (const char* text : texts)
        out << QString::fromUtf8(text);
    return out;
}

// Top entries need two lists because a refused one stays visible but disabled. Side entries need
// only one, since a refused one disappears.
struct MenuCase {
    const char* name;
    Json pageControls;
    QStringList top;        // titles of the top entries
    QStringList topEnabled; // titles of those enabled
    QStringList side;       // titles of the side entries
    QStringList subs;       // titles of the sub-entries of Master
};

// Keeps the order of the screens, so the comparisons also check how the menu is sorted.
QStringList titles(const std::vector<common_models::ConnectedScreen>& screens, bool enabledOnly = false)
{
    QStringList out;
    for (const auto& screen : screens) {
        if (!enabledOnly || screen.isEnabled)
            out << screen.title;
    }
    return out;
}

const QStringList allTop = L({"Home", "Register/Enquiry", "Clinic OPD", "Payments", "Pharmacy"});
const QStringList allSide = L({"Cabin", "Print & Share", "OPD Register", "Patient Enquiry", "Materia Medica", "Notes",
                          "Master"});
const QStringList allSubs = L({"Chronic Series", "Medicine & Patient", "Calendar & Payment", "Login Controls"});

TEST(DashboardMenu, BuildsMenusFromPageControls)
{
    // A screen is refused only by an explicit false, so an empty map, a null value and unknown ids
    // all leave the full menus. The keys are screen ids, not titles: "packPayments" controls
    // "Calendar & Payment", and "generalNotes" controls "Notes".
    const std::vector<MenuCase> cases{
        {"empty map", Json::object(), allTop, allTop, allSide, allSubs},
        {"not a map", Json(), allTop, allTop, allSide, allSubs},
        {"all true", {{"home", true}, {"cabin", true}, {"master", true}}, allTop, allTop, allSide, allSubs},
        {"refused top stays, locked",
         {{"clinicOpd", false}, {"home", false}},
         allTop,
         L({"Register/Enquiry", "Payments", "Pharmacy"}),
         allSide,
         allSubs},
        {"refused side left out",
         {{"cabin", false}, {"generalNotes", false}},
         allTop,
         allTop,
         L({"Print & Share", "OPD Register", "Patient Enquiry", "Materia Medica", "Master"}),
         allSubs},
        {"refused master hides allowed children",
         {{"master", false}, {"chronicSeries", true}},
         allTop,
         allTop,
         L({"Cabin", "Print & Share", "OPD Register", "Patient Enquiry", "Materia Medica", "Notes"}),
         QStringList()},
        {"allowed master without children",
         {{"chronicSeries", false}, {"medicinePatient", false}, {"packPayments", false}, {"loginControls", false}},
         allTop,
         allTop,
         allSide,
         QStringList()},
        {"one refused child", {{"packPayments", false}}, allTop, allTop, allSide,
         L({"Chronic Series", "Medicine & Patient", "Login Controls"})},
        {"unknown ids ignored", {{"somethingElse", false}}, allTop, allTop, allSide, allSubs},
    };
    const auto table = dashboard_menu::screenTable();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds from the same constant table, so a refusal in one case cannot carry
        // over to the next.
        const auto menus = dashboard_menu::buildMenus(table, c.pageControls);
        EXPECT_EQ(titles(menus.top), c.top);
        EXPECT_EQ(titles(menus.top, true), c.topEnabled);
        EXPECT_EQ(titles(menus.side), c.side);
        const auto master = std::find_if(menus.side.begin(), menus.side.end(),
                                         [](const auto& s) { return s.id == QStringLiteral("master"); });
        // A missing Master and a Master without children both give an empty list here. The check
        // of the side titles above tells the two apart.
        EXPECT_EQ(master == menus.side.end() ? QStringList() : titles(master->subScreens), c.subs);
        for (const auto& entry : menus.top)
            EXPECT_FALSE(entry.wasOpened);
    }
}

TEST(DashboardMenu, NonBooleanControlFailsTheBuild)
{
    const auto table = dashboard_menu::screenTable();
    // A control that is present must be a boolean. The number 1, the text "true" and null all
    // throw, whereas a missing key simply allows the screen.
    for (const Json& value : {Json(1), Json("true"), Json(nullptr)})
        EXPECT_ANY_THROW(dashboard_menu::buildMenus(table, {{"cabin", value}})) << value.dump();
}

TEST(DashboardMenu, TableHoldsSixteenScreensInOrder)
{
    const auto table = dashboard_menu::screenTable();
    QStringList ids;
    // Writes each screen's children directly after it. Twelve screens and the four children of
    // Master make up the sixteen ids.
    for (const auto& entry : table) {
        ids << entry.id;
        for (const auto& sub : entry.subScreens)
            ids << sub.id;
    }
    EXPECT_EQ(ids, L({"home", "registerEnquiry", "clinicOpd", "clinicPayment", "clinicPharmacy", "cabin",
                                "clinicPrint", "opdRegister", "patientEnquiry", "materiaMedicaView", "generalNotes",
                                "master", "chronicSeries", "medicinePatient", "packPayments", "loginControls"}));
    // Index 11 is Master, which only groups its sub-entries and has no page of its own.
    EXPECT_TRUE(table[11].view.isEmpty());
    EXPECT_EQ(table[0].view.fileName(), QStringLiteral("HomePageView.qml"));
}

// Dates the counts from 1 March 2024 onwards, one day each. The day is written as "0" plus one
// digit, so a list may hold at most nine counts.
std::vector<mivora::VisitGraph> visits(const std::vector<std::int64_t>& counts)
{
    std::vector<mivora::VisitGraph> out;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const std::string date = "2024-03-0" + std::to_string(i + 1) + "T00:00:00.000Z";
        out.push_back(mivora::VisitGraph::fromJson(Json{{"date", date}, {"count", counts[i]}}));
    }
    return out;
}

TEST(HomeChart, BarsFromTheVisitList)
{
    struct Case {
        const char* name;
        std::vector<std::int64_t> counts;
        std::vector<std::int64_t> bars;
        const char* firstLabel;
    };
    // From eight entries on, entry 0 is skipped and the next seven are drawn: {9, 1, ..., 7} gives
    // bars 1 to 7, and the first label is the second day. Shorter lists are drawn whole, and a
    // zero between other values stays, as in {4, 0, 2}. If all the counts to be drawn are zero
    // there are no bars, even when the skipped entry 0 holds 9.
    const std::vector<Case> cases{
        {"eight entries skip entry 0", {9, 1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7}, "02-Mar"},
        {"nine entries use 1 to 7", {9, 1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7}, "02-Mar"},
        {"zeros after entry 0 draw nothing", {9, 0, 0, 0, 0, 0, 0, 0}, {}, ""},
        {"fewer entries drawn as sent", {4, 0, 2}, {4, 0, 2}, "01-Mar"},
        {"one entry", {3}, {3}, "01-Mar"},
        {"empty", {}, {}, ""},
        {"short list of zeros", {0, 0}, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bars = home_figures::chartBars(visits(c.counts));
        std::vector<std::int64_t> heights;
        for (const auto& bar : bars)
            heights.push_back(bar.count);
        EXPECT_EQ(heights, c.bars);
        // front() on an empty vector is undefined, so the label is read only when there are bars.
        if (!bars.empty()) {
            EXPECT_EQ(bars.front().label, QString::fromUtf8(c.firstLabel));
        }
    }
}

} // namespace
