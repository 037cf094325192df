// "Notes" and "Chronic Series" against the stand-in clinic server: a note written, found by its text (checked
// against the notes themselves), changed and deleted through its form; a series defined and corrected while it
// waits; a range whose start lies above its end refused by the form and by the server.

#include "server_suite.h"
#include "whole_fields.h"

#include "app_pages.h"
#include "banner_service.h"
#include "chronic_series.h"
#include "chronic_series_controller.h"
#include "common_area_controller.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "dialog_service.h"
#include "form_actions.h"
#include "general_notes.h"
#include "general_notes_controller.h"
#include "global_controller.h"
#include "list_utils.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// Works the notes and chronic-series lists through their forms and compares the sent request, the
// reloaded list and the server's answer. A test opens a list controller, waits until it has loaded
// and clears the request log; it then prepares an input form, edits its fields by key and saves,
// which waits for the form to close and the list to reload. Rows are looked up afresh after a
// reload, and ids are copied out before one. Direct calls to the server set up what the forms
// cannot, such as a deleted note or a series already in use.
class ClinicNotesTest : public ServerSuite {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(freshOnDashboard()); }

    void TearDown() override { closePages(); }

    // Finds the list's controller and waits for its first load; the log is cleared after that
    // wait, so the load itself does not count as one of the test's requests.
    template <class C> C& opened()
    {
        auto& controller = ControllerRegistry::instance().find<C>();
        EXPECT_TRUE(settled(controller));
        client_->control({{"action", "requestLog"}, {"clear", true}});
        return controller;
    }

    // Returns null when the form does not appear or does not become ready, and leaves the failing
    // to the caller's assertion. The route is checked first, because the registry is asked for the
    // controller of the page now on top. The pointer is not the caller's to delete.
    static CommonAreaController* openedForm()
    {
        if (!QTest::qWaitFor([] { return Navigator::instance().currentRoute() == u"/common-area"_s; }, 5000))
            return nullptr;
        auto* page = &ControllerRegistry::instance().find<CommonAreaController>();
        if (!QTest::qWaitFor([] { return !global().isSaving(); }, 2000))
            return nullptr;
        return page;
    }

    // True when the form has closed and the list has loaded again after it. A form that stays
    // open, for instance on a refused field, gives false after the first wait and the list is not
    // waited for.
    static bool saveForm(CommonAreaController* page, ListController& list)
    {
        page->commonButtonClick();
        const bool closed
            = QTest::qWaitFor([] { return Navigator::instance().depth() == 1 && !global().isSaving(); }, 10000);
        return closed && settled(list);
    }

    // Matches by the end of the path, so the caller need not know what the server puts before
    // "common/insertOne". An entry without a path counts as an empty one and is passed over.
    Json requests(const std::string& path)
    {
        Json out = Json::array();
        for (const Json& entry : client_->control({{"action", "requestLog"}}))
            if (entry.value("path", std::string()).ends_with(path))
                out.push_back(entry);
        return out;
    }

    // Titles in the order the list shows them; a test that does not care about order sorts them
    // itself.
    static QStringList titles(GeneralNotesController& c)
    {
        QStringList out;
        for (const auto& note : c.tab1Data()->records<mivora::GeneralNotes>())
            out << QString::fromStdString(note.noteTitle);
        return out;
    }

    // The search gives a position, which is then turned into the model's own row, so the result
    // does not point into the local list. Null when no note has that title; look it up again after
    // a reload.
    static const mivora::GeneralNotes* note(GeneralNotesController& c, const std::string& title)
    {
        const auto notes = c.tab1Data()->records<mivora::GeneralNotes>();
        const auto it = std::find_if(notes.begin(), notes.end(), [&](const auto& n) { return n.noteTitle == title; });
        return it == notes.end() ? nullptr : c.tab1Data()->record<mivora::GeneralNotes>(int(it - notes.begin()));
    }

    // The same lookup for a series, by its name; null when the list does not show it.
    static const mivora::ChronicSeries* series(ChronicSeriesController& c, const std::string& name)
    {
        const auto rows = c.tab1Data()->records<mivora::ChronicSeries>();
        const auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& s) { return s.useSeries == name; });
        return it == rows.end() ? nullptr : c.tab1Data()->record<mivora::ChronicSeries>(int(it - rows.begin()));
    }
};

TEST_F(ClinicNotesTest, ANoteIsWrittenChangedAndDeletedThroughItsForm)
{
    auto& notes = opened<GeneralNotesController>();
    EXPECT_EQ(notes.tab1Title(), u"Notes"_s);
    // The test counts on a server without notes, so that the list later holds exactly the one it
    // writes.
    EXPECT_TRUE(titles(notes).isEmpty());

    // Written: the title is required; an untouched description is sent empty.
    notes.prepareInputForm(u"NEW"_s);
    CommonAreaController* page = openedForm();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->pageTitle(), u"New Note Info"_s);
    EXPECT_FALSE(page->deleteVisible());
    FormModel* form = page->form();
    EXPECT_EQ(form->field(u"noteTitle"_s)->label(), u"Title"_s);
    EXPECT_EQ(form->field(u"noteBody"_s)->label(), u"Description"_s);
    // Pressed with the title still empty, to see the refusal at the field before anything valid is
    // typed.
    page->commonButtonClick();
    QTest::qWait(100);
    EXPECT_EQ(form->field(u"noteTitle"_s)->errorText(), u"This is Required"_s);
    EXPECT_TRUE(requests("common/insertOne").empty());
    form->field(u"noteTitle"_s)->edit(u"Stock reorder"_s);
    ASSERT_TRUE(saveForm(page, notes));
    const Json inserts = requests("common/insertOne");
    ASSERT_EQ(inserts.size(), 1u);
    // The body is compared whole, so the untouched description must be there as an empty text and
    // no further key may be sent.
    EXPECT_EQ(inserts[0]["body"]["useData"], (Json{{"noteTitle", "Stock reorder"}, {"noteBody", ""}}));
    EXPECT_EQ(inserts[0]["body"]["useModel"], "GeneralNote");
    EXPECT_EQ(titles(notes), QStringList{u"Stock reorder"_s});

    // Changed: the form opens on the note; Delete is offered.
    const mivora::GeneralNotes* stored = note(notes, "Stock reorder");
    ASSERT_TRUE(stored);
    // Id and time are copied now, since the save further down reloads the list this pointer leads
    // into.
    const std::string id = stored->id;
    const mivora::DateTime firstChange = stored->updatedAt;
    // Sets the two saves apart in time, as the later check wants the second change strictly after
    // the first.
    QTest::qWait(20);
    notes.prepareInputForm(u"EDIT"_s, QString::fromStdString(id));
    page = openedForm();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->pageTitle(), u"Edit Note Info"_s);
    EXPECT_TRUE(page->deleteVisible());
    EXPECT_EQ(page->form()->field(u"noteTitle"_s)->text(), u"Stock reorder"_s);
    EXPECT_EQ(page->form()->field(u"noteBody"_s)->text(), QString());
    // The line break is part of the test: it has to reach the server and come back unchanged.
    page->form()->field(u"noteBody"_s)->edit(u"Rhus Tox 30\nSac Lac No. 40"_s);
    // Clears away the requests made so far, so the update counted below is the one this save
    // sends.
    client_->control({{"action", "requestLog"}, {"clear", true}});
    ASSERT_TRUE(saveForm(page, notes));
    const Json updates = requests("common/updateOne");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]["body"]["useUpdateWhere"], id);
    // The unchanged title goes along with the new description; the form sends its full set of
    // values.
    EXPECT_EQ(updates[0]["body"]["useData"],
        (Json{{"noteTitle", "Stock reorder"}, {"noteBody", "Rhus Tox 30\nSac Lac No. 40"}}));
    // Looked up anew, because the list has been reloaded since the first pointer was taken.
    stored = note(notes, "Stock reorder");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->noteBody, "Rhus Tox 30\nSac Lac No. 40");
    EXPECT_GT(stored->updatedAt.toQDateTime(), firstChange.toQDateTime());

    // Deleted from its edit form after the confirmation.
    notes.prepareInputForm(u"EDIT"_s, QString::fromStdString(id));
    page = openedForm();
    ASSERT_TRUE(page);
    // Asks for confirmation and deletes nothing yet; the deletion follows from the answer given
    // below.
    page->askDelete();
    ASSERT_TRUE(DialogService::instance().isOpen());
    // The answer names the request it belongs to, so the id is taken from the dialog that is open
    // now.
    DialogService::instance().answer(DialogService::instance().requestId(), true);
    ASSERT_TRUE(QTest::qWaitFor([] { return Navigator::instance().depth() == 1 && !global().isSaving(); }, 10000));
    ASSERT_TRUE(settled(notes));
    EXPECT_TRUE(titles(notes).isEmpty());
    const auto gone = api("common/getOne", {{"useModel", "GeneralNote"}, {"useWhere", {{"_id", id}}}});
    // Deleting marks the record instead of removing it: the server still finds it by id, with
    // status 0, while the list leaves it out.
    EXPECT_EQ(gone.data()["status"], 0) << gone.body.toStdString();
}

TEST_F(ClinicNotesTest, TheSearchFindsWhatTheNotesHoldAndASaveCarriesIt)
{
    // The texts hold characters with a meaning in search patterns, such as brackets, dots, a plus
    // and an asterisk, so a search that took them as a pattern would find other notes than the
    // plain match.
    const std::vector<std::pair<std::string, std::string>> stored{
        {"Stock (urgent)", "Order 2-dram vials"},
        {"Courier", "Parcel to C.D. Nagar; fee 50%"},
        {"Holiday", "Closed on 15th [Sunday]"},
        {"a+b", "mixing table"},
        {"Rates", "Consultation * 2 after 6 pm"},
        {"Deleted one", "stock of nothing"},
    };
    for (const auto& [title, body] : stored)
        added("GeneralNote", {{"noteTitle", title}, {"noteBody", body}});
    // The id is needed to delete this note through the server; its body contains "stock", which
    // makes it a false hit if deleted notes were searched.
    const std::string deleted
        = api("common/getOne", {{"useModel", "GeneralNote"}, {"useWhere", {{"noteTitle", "Deleted one"}}}})
              .data()["_id"]
              .get<std::string>();
    ASSERT_EQ(api("common/updateOne",
                  {{"useModel", "GeneralNote"}, {"useUpdateWhere", deleted}, {"useData", {{"status", 0}}},
                      {"isDelete", true}})
                  .status,
        200);
    // Opened after the notes are in place and one is deleted, so the first load already sees the
    // final set.
    auto& notes = opened<GeneralNotesController>();

    // What the search should find, worked out from the live notes with a plain case-blind substring match.
    auto expected = [&stored](const QString& search) {
        QStringList out;
        for (const auto& [title, body] : stored) {
            // Still in the table but no longer live, so no search may return it, not even the
            // empty one.
            if (title == "Deleted one")
                continue;
            const QString t = QString::fromStdString(title);
            const QString b = QString::fromStdString(body);
            // An empty search matches all live notes. For "stock" the result is just "Stock
            // (urgent)", and for "." just "Courier", whose body holds "C.D. Nagar".
            if (search.isEmpty() || t.contains(search, Qt::CaseInsensitive) || b.contains(search, Qt::CaseInsensitive))
                out << t;
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    // Taken as a pattern, ".", "^" or "|" would match all notes; as plain text the first finds one
    // and the other two find none. The empty text comes last and brings the full list back.
    for (const QString& search : {u"stock"_s, u"(URGENT)"_s, u"c.d."_s, u"."_s, u"50%"_s, u"[sunday]"_s, u"a+b"_s,
             u"* 2"_s, u"2-"_s, u"^"_s, u"|"_s, u""_s}) {
        notes.setTab1SearchText(search);
        // Starts the list over with the new text; the rows of the search before it must not remain
        // among the results.
        common_utils::resetThenFetchNewData(&notes, 0, u"search"_s);
        ASSERT_TRUE(settled(notes));
        QStringList found = titles(notes);
        // Both sides are sorted, so the comparison is about which notes are found and not about
        // their order.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected(search)) << search.toStdString();
    }

    // A note saved while a search is shown carries that search beside its values.
    notes.setTab1SearchText(u"stock"_s);
    common_utils::resetThenFetchNewData(&notes, 0, u"search"_s);
    ASSERT_TRUE(settled(notes));
    // The searches above have filled the log; from here on it holds what the form causes.
    client_->control({{"action", "requestLog"}, {"clear", true}});
    notes.prepareInputForm(u"NEW"_s);
    CommonAreaController* page = openedForm();
    ASSERT_TRUE(page);
    page->form()->field(u"noteTitle"_s)->edit(u"Stock taking"_s);
    ASSERT_TRUE(saveForm(page, notes));
    const Json inserts = requests("common/insertOne");
    ASSERT_EQ(inserts.size(), 1u);
    const Json& where = inserts[0]["body"]["useWhere"]["$and"];
    // Fatal, because the two parts are indexed next; the body is printed to show what was sent
    // instead.
    ASSERT_EQ(where.size(), 2u) << inserts[0]["body"].dump();
    EXPECT_TRUE(where[0].contains("$or"));
    // The second part keeps deleted notes out, beside the search in the first.
    EXPECT_EQ(where[1], (Json{{"status", 1}}));
    // The new title contains the search text, so the note belongs in the list that is still
    // filtered by it.
    EXPECT_TRUE(titles(notes).contains(u"Stock taking"_s));
}

TEST_F(ClinicNotesTest, ASeriesIsDefinedAndCorrectedWhileItWaits)
{
    auto& list = opened<ChronicSeriesController>();
    EXPECT_EQ(list.tab1Title(), u"Chronic Series"_s);

    list.prepareInputForm(u"NEW"_s);
    CommonAreaController* page = openedForm();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->pageTitle(), u"New Chronic Series"_s);
    EXPECT_FALSE(page->deleteVisible());
    FormModel* form = page->form();
    EXPECT_EQ(form->field(u"useSeries"_s)->label(), u"Chronic Series"_s);
    EXPECT_EQ(form->field(u"limitFrom"_s)->label(), u"Series Start From"_s);
    EXPECT_EQ(form->field(u"limitTill"_s)->label(), u"Series End Till"_s);
    form->field(u"useSeries"_s)->edit(u"C-2027"_s);
    // Whole numbers typed here travel as text, "1" and "500", and are read back from the list as
    // numbers below.
    form->field(u"limitFrom"_s)->edit(u"1"_s);
    form->field(u"limitTill"_s)->edit(u"500"_s);
    ASSERT_TRUE(saveForm(page, list));
    const Json inserts = requests("common/insertOne");
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(inserts[0]["body"]["useData"], (Json{{"useSeries", "C-2027"}, {"limitFrom", "1"}, {"limitTill", "500"}}));
    const Json lists = requests("common/getAll");
    ASSERT_FALSE(lists.empty());
    // The last list request is the reload after the save; with no search set it asks for live
    // records and nothing else.
    EXPECT_EQ(lists.back()["body"]["useWhere"], (Json{{"status", 1}}));
    const mivora::ChronicSeries* added = series(list, "C-2027");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->limitFrom, 1);
    EXPECT_EQ(added->limitTill, 500);
    // A new series waits its turn, and in this state it can still be opened and corrected.
    EXPECT_EQ(added->seriesStatus, "NEXT");
    // Copied out of the row, as it is used again after the list has been reloaded more than once.
    const QString id = QString::fromStdString(added->id);

    // Corrected: the form opens on the series, without Delete.
    list.prepareInputForm(u"EDIT"_s, id);
    page = openedForm();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->pageTitle(), u"Edit Chronic Series"_s);
    // Unlike a note, a series offers no deletion, even on its edit form.
    EXPECT_FALSE(page->deleteVisible());
    EXPECT_EQ(page->form()->field(u"limitFrom"_s)->text(), u"1"_s);
    EXPECT_EQ(page->form()->field(u"limitTill"_s)->text(), u"500"_s);
    page->form()->field(u"limitTill"_s)->edit(u"750"_s);
    client_->control({{"action", "requestLog"}, {"clear", true}});
    ASSERT_TRUE(saveForm(page, list));
    const Json updates = requests("common/updateOne");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]["body"]["useUpdateWhere"], id.toStdString());
    // Name and start are sent along unchanged, the start again as text.
    EXPECT_EQ(updates[0]["body"]["useData"], (Json{{"useSeries", "C-2027"}, {"limitFrom", "1"}, {"limitTill", "750"}}));
    ASSERT_TRUE(series(list, "C-2027"));
    EXPECT_EQ(series(list, "C-2027")->limitTill, 750);

    // Once the server draws from it, the series is current and opens no form.
    const Json clinic = api("common/getOne", {{"useModel", "BusinessInfo"}}).data();
    // Switches the clinic to numbering from series; the conversion below then draws its number
    // from the one just defined.
    ASSERT_EQ(api("common/updateOne",
                  {{"useModel", "BusinessInfo"}, {"useUpdateWhere", clinic["_id"]},
                      {"useData", {{"useChronicSeries", true}}}})
                  .status,
        200);
    const std::string category = api("common/getOne", {{"useModel", "PatientCategory"}}).data()["_id"];
    // Written with this-> because the local pointer of the same name hides the inherited helper.
    const std::string patient
        = this->added("MemberInfo", {{"memberName", "Series Patient"}, {"patientCategory", category}});
    // Converting a patient makes the server take the first number of the series, which turns it
    // from waiting to current.
    ASSERT_EQ(api("custom/convertToChronic", {{"memberId", patient}}).status, 200);
    // The change was made on the server behind the application's back, so the list has to be
    // fetched again to show it.
    common_utils::resetThenFetchNewData(&list, 0, u"topTabBar"_s);
    ASSERT_TRUE(settled(list));
    ASSERT_TRUE(series(list, "C-2027"));
    EXPECT_EQ(series(list, "C-2027")->seriesStatus, "CURRENT");
    // The series starts at 1 and one patient has been converted, so it stands at 1.
    EXPECT_EQ(series(list, "C-2027")->currentlyAt, 1);
    list.prepareInputForm(u"EDIT"_s, id);
    QTest::qWait(100);
    // The request to edit is passed over without a page: the list remains the one page on the
    // stack.
    EXPECT_EQ(Navigator::instance().depth(), 1);
}

// A series' numbers, bounded by the table the stand-in's tests share: one past either end is refused at its field
// and nothing is sent; the ends are saved and kept.
TEST_F(ClinicNotesTest, ASeriesNumbersRefuseAtTheFieldWhatTheServerRefuses)
{
    using namespace whole_fields;
    auto& list = opened<ChronicSeriesController>();
    list.prepareInputForm(u"NEW"_s);
    CommonAreaController* page = openedForm();
    ASSERT_TRUE(page);
    FormModel* form = page->form();
    // The name is filled first, so that the number fields alone can be what holds the save back.
    form->field(u"useSeries"_s)->edit(u"Widest"_s);
    // The lambda tells the shared check whether the log is still free of inserts after a refused
    // value.
    refusedPastEitherEnd(*page, 2, [this] { return requests("common/insertOne").empty(); });
    typeAt(*form, Lowest);
    // Replaces the lowest value just typed into the end field, so a single save tests both
    // extremes: 0 as the start and 999999999 as the end. It also keeps the end from lying below
    // the start.
    form->field(u"limitTill"_s)->edit(u"999999999"_s);
    EXPECT_EQ(form->field(u"limitTill"_s)->errorText(), QString());
    ASSERT_TRUE(saveForm(page, list));
    const mivora::ChronicSeries* added = series(list, "Widest");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->limitFrom, 0);
    EXPECT_EQ(added->limitTill, 999999999);
}

TEST_F(ClinicNotesTest, AStartAboveTheEndIsRefusedByTheFormAndTheServer)
{
    auto& list = opened<ChronicSeriesController>();
    list.prepareInputForm(u"NEW"_s);
    CommonAreaController* page = openedForm();
    ASSERT_TRUE(page);
    FormModel* form = page->form();
    form->field(u"useSeries"_s)->edit(u"Backwards"_s);
    form->field(u"limitFrom"_s)->edit(u"500"_s);
    form->field(u"limitTill"_s)->edit(u"100"_s);
    // Appears while typing, before any click: each number is valid by itself, and it is 100
    // against a start of 500 that is refused. The message stands at the end field.
    EXPECT_EQ(form->field(u"limitTill"_s)->errorText(), u"Series End Lies Below Its Start"_s);
    page->commonButtonClick();
    QTest::qWait(200);
    EXPECT_EQ(Navigator::instance().currentRoute(), u"/common-area"_s);
    EXPECT_FALSE(global().isSaving());
    // The form stopped the save on its own, so the server's refusal has to be tested by a direct
    // call further down.
    EXPECT_TRUE(requests("common/insertOne").empty());

    // Put right, it saves.
    form->field(u"limitTill"_s)->edit(u"900"_s);
    // Correcting the end clears the message at once, without another click on Save.
    EXPECT_EQ(form->field(u"limitTill"_s)->errorText(), QString());
    ASSERT_TRUE(saveForm(page, list));
    EXPECT_TRUE(series(list, "Backwards"));

    // The server refuses such a series from any client, and writes nothing.
    const auto refused = api("common/insertOne",
        {{"useModel", "ChronicSeries"},
            {"useData", {{"useSeries", "Other"}, {"limitFrom", "500"}, {"limitTill", "100"}}}});
    // Sent past the form and refused all the same, so the rule does not depend on the client.
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.message(), "ValidationError: Series Start Lies Above Its End");
    common_utils::resetThenFetchNewData(&list, 0, u"topTabBar"_s);
    ASSERT_TRUE(settled(list));
    EXPECT_FALSE(series(list, "Other"));
    // The corrected series is the one row; the refused one left no trace in the freshly fetched
    // list.
    EXPECT_EQ(list.tab1Data()->count(), 1);
}

} // namespace
