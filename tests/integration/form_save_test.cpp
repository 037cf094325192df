// The common form page's open, save and delete roads against the stand-in clinic server: a list controller's
// form opens through its typed opener, saves through its owner and deletes through the one soft delete; a
// success closes the form page and only it, a failure keeps it open, the busy flag is cleared on every exit.

#include "server_suite.h"

#include "app_config.h"
#include "app_pages.h"
#include "banner_service.h"
#include "common_area_controller.h"
#include "controller_registry.h"
#include "dialog_service.h"
#include "form_actions.h"
#include "general_notes.h"
#include "global_controller.h"
#include "list_controller.h"
#include "list_utils.h"
#include "storage_utils.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// A screen's list controller with a form per tab: tab 1 every note, tab 2 the notes whose body is "pinned".
class NotesFormController : public ListController {
    Q_OBJECT
public:
    // What one openForm call received. referenceAtStart is the controller's edit reference before
    // the opener changes it, which lets a test tell a cleared reference from one left over by an
    // earlier form.
    struct Opening {
        int index;
        QString mode;
        QString reference;
        QString referenceAtStart;
    };

    // Both tabs query the same model and differ only in useMessage and in the condition fetchData
    // adds. A tab's query is more than a list filter: openForm takes the page title from it, and
    // save and delete requests are built on it.
    NotesFormController()
        : ListController(2)
    {
        for (int index : {0, 1}) {
            tab(index)->setQuery(
                {{"useModel", "GeneralNote"}, {"useWhere", Json::object()}, {"useSort", {{"createdAt", 1}}},
                    {"useLimit", 20}, {"useMessage", index == 0 ? "Note" : "Pinned Note"}});
            tab(index)->pageSize = 20;
            // openForm and titles() read rows as mivora::GeneralNotes, so this decoder must
            // produce that type.
            tab(index)->setDataModel(rowDecoder(&mivora::general_notes::generalNotesFromJson));
        }
    }

    QCoro::Task<> fetchData(int index, QString reason) override
    {
        // Returning before the reason is recorded means reasons holds only the fetches that went
        // on to send a request.
        if (!tab(index) || !tab(index)->moreData())
            co_return;
        reasons.append(reason);
        std::vector<Json> conditions;
        // Tab 1 puts its own condition in front of the status one, giving {"$and": [{"noteBody":
        // "pinned"}, {"status": 1}]} in the request. Tab 0 passes none and ends up with the status
        // condition alone.
        if (index == 1)
            conditions.push_back({{"noteBody", "pinned"}});
        co_await api_utils::fetchBodyData(this, index, pageBody(index, std::move(conditions)));
    }

    QCoro::Task<> openForm(int index, QString formMode, QString editReference) override
    {
        // Recorded before the EDIT branch below sets the reference, otherwise referenceAtStart
        // would show the new id instead of the state the opener was called in.
        openings.push_back({index, formMode, editReference, formEditReference()});
        QString title;
        if (formMode == u"EDIT") {
            setFormEditReference(editReference);
            // The title comes from the rows already loaded, not from a request. A test that edits
            // a note therefore inserts it and loads the list first; an id that is not among the
            // rows opens with an empty title.
            for (int row = 0; row < tab(index)->rows()->count(); ++row) {
                const auto* note = tab(index)->rows()->record<mivora::GeneralNotes>(row);
                if (note && note->id == editReference.toStdString())
                    title = QString::fromStdString(note->noteTitle);
            }
        }
        auto* form = new FormModel;
        form->add(u"noteTitle"_s, FormField::Kind::Text, u"Title"_s)
            .initial(title)
            .rules({form_validators::required()});
        // Starting tab 1's body at "pinned" makes a note saved from that tab match the tab's own
        // filter, so it shows up when the list is fetched again.
        form->add(u"noteBody"_s, FormField::Kind::MultiLine, u"Body"_s).initial(index == 1 ? u"pinned"_s : QString());
        // Only the tab's noun is passed, such as "Pinned Note". The word in front follows from
        // formMode: NEW gives "New Pinned Note" and EDIT gives "Edit Pinned Note".
        const QString formTitle = QString::fromStdString(tab(index)->query().at("useMessage").get<std::string>());
        common_utils::openCommonArea(common_utils::commonAreaArguments(this, formTitle, formMode, form, true, index));
        co_return;
    }

    QCoro::Task<> saveForm(int form) override
    {
        saves.append(form);
        // Reset on entry because a test may save twice with the same controller and polls this
        // flag to learn that a save has ended.
        finished = false;
        if (sendNothing) {
            finished = true;
            co_return;
        }
        QPointer<NotesFormController> self(this);
        FormModel* open = common_utils::openForm();
        // The request is put together before the first suspension, while the form page is still
        // open, from the tab's last query, the field values and the edit reference.
        FormRequest request = common_utils::formSaveRequest(tab(form)->query(), open->values(), formEditReference());
        // The page id is evaluated now, not when the reply arrives, so a success can close the
        // page that sent the request even if another page is on top by then.
        reply = co_await common_utils::sendFormRequest(common_utils::openFormPageId(), std::move(request));
        if (!self)
            co_return;
        // A refused save leaves reply empty and skips the refetch. After a success, finished turns
        // true while this fetch is still running, so tests that look at the rows call settled()
        // first.
        if (reply)
            common_utils::resetThenFetchNewData(this, selectedTab(), u"server"_s); // not awaited
        finished = true;
    }

    // Titles in row order; the delete test compares them as an ordered list.
    QStringList titles(int index) const
    {
        QStringList out;
        for (int row = 0; row < tab(index)->rows()->count(); ++row)
            out << QString::fromStdString(tab(index)->rows()->record<mivora::GeneralNotes>(row)->noteTitle);
        return out;
    }

    std::vector<Opening> openings;
    QList<int> saves;
    QStringList reasons;
    // Makes saveForm return without a request, as an owner does that decides there is nothing to
    // send.
    bool sendNothing = false;
    bool finished = false;
    // Holds a value after an accepted save and is empty after a refused one.
    std::optional<Json> reply;
};

class FormSaveTest : public ServerSuite {
protected:
    // Each test starts signed in, with the staff record loaded, "/dashboard" as the only route and
    // an empty request log. A closed form page therefore shows as depth 1, and the sign-in traffic
    // is not in the log.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(connectSignedIn());
        QCoro::waitFor(global().fetchUserData());
        ASSERT_TRUE(global().staffInfo());
        Navigator::instance().reset();
        Navigator::instance().push(u"/dashboard"_s);
        client_->control({{"action", "requestLog"}, {"clear", true}});
    }
    void TearDown() override
    {
        // Answering false ends a confirmation that a failed test left open without confirming its
        // delete.
        DialogService::instance().answer(DialogService::instance().requestId(), false);
        // The id is read before the reset empties the routes. Zero means no form page is open, and
        // then there is nothing to dispose of.
        const quint64 formPage = common_utils::openFormPageId();
        Navigator::instance().reset();
        if (formPage != 0)
            ControllerRegistry::instance().disposePage(formPage);
        BannerService::instance().reset();
    }

    static GlobalController& global() { return ControllerRegistry::instance().find<GlobalController>(); }

    // Both tabs fetched afresh, as the screen shows them.
    static bool load(NotesFormController& list)
    {
        // Neither fetch is awaited here; both are started and settled() then waits for the two
        // tabs together.
        common_utils::resetThenFetchNewData(&list, 0, u"filter"_s);
        common_utils::resetThenFetchNewData(&list, 1, u"filter"_s);
        return settled(list, {0, 1});
    }

    // The add button or a row's edit action, then the page as the view gets it, once Save is enabled.
    CommonAreaController* open(NotesFormController& list, const QString& mode, const QString& reference = {})
    {
        common_utils::prepareInputForm(&list, mode, reference);
        // A null return covers both ways of failing, the form page not being on top and the busy
        // flag not clearing within two seconds, so callers assert on the pointer before using it.
        if (Navigator::instance().currentRoute() != u"/common-area"_s)
            return nullptr;
        auto* page = &ControllerRegistry::instance().find<CommonAreaController>();
        // Waiting the flag out here means that a busy state seen after a later click belongs to
        // that click and not to the opening.
        if (!QTest::qWaitFor([] { return !global().isSaving(); }, 2000))
            return nullptr;
        return page;
    }

    std::string insertNote(const std::string& title, const std::string& body = "plain")
    {
        // The note goes straight to the server through the test client, bypassing controllers and
        // forms. The check is an EXPECT because a fatal assertion cannot be used in a function
        // that returns a value.
        const auto reply = client_->api("common/insertOne",
            {{"useModel", "GeneralNote"}, {"useData", {{"noteTitle", title}, {"noteBody", body}}}}, token_);
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        QTest::qWait(2); // distinct creation times keep the order
        return reply.data().value("_id", std::string());
    }

    // Asks the server itself, so a test can check what was stored independently of what the list
    // shows.
    Json notesTitled(const std::string& title)
    {
        const auto reply = client_->api(
            "common/getAll", {{"useModel", "GeneralNote"}, {"useWhere", {{"noteTitle", title}}}}, token_);
        return reply.data()["docs"];
    }

    // Gives 1 for a live note and 0 for a soft-deleted one. A reply without the field gives a null
    // Json, which equals neither.
    Json statusOf(const std::string& id)
    {
        return client_->api("common/getOne", {{"useModel", "GeneralNote"}, {"useWhere", {{"_id", id}}}}, token_)
            .data()
            .value("status", Json());
    }

    // Log entries since the last clear whose path ends in the given one, so the part of the path
    // in front does not matter. Tests that count entries either clear the log first or count an
    // operation their preparation does not use.
    Json requests(const std::string& path)
    {
        Json out = Json::array();
        for (const Json& entry : client_->control({{"action", "requestLog"}}))
            if (entry.value("path", std::string()).ends_with(path))
                out.push_back(entry);
        return out;
    }

    // Answers the page's delete confirmation.
    static void confirmDelete(CommonAreaController& page, bool accept)
    {
        // The fatal check below only leaves this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        page.askDelete();
        ASSERT_TRUE(DialogService::instance().isOpen());
        EXPECT_EQ(DialogService::instance().title(), u"Are you sure?"_s);
        EXPECT_EQ(DialogService::instance().message(), u"You won't be able to revert this!"_s);
        EXPECT_EQ(DialogService::instance().actionText(), u"Delete"_s);
        DialogService::instance().answer(DialogService::instance().requestId(), accept);
    }
};

// Runs the whole road once per tab, with a new controller each time: load, open, fill in, save,
// close, refetch.
TEST_F(FormSaveTest, TheSelectedTabChoosesTheOpenerAndTheSave)
{
    struct Case {
        int tab;
        QString pageTitle;
        int save;
        Json useWhere;
    };
    // The expected useWhere is not the empty object set in the constructor but the one left by the
    // tab's last fetch. That is why the list is loaded before the form is saved.
    const std::vector<Case> cases{
        {0, u"New Note"_s, 0, {{"$and", {{{"status", 1}}}}}},
        {1, u"New Pinned Note"_s, 1, {{"$and", {{{"noteBody", "pinned"}}, {{"status", 1}}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        NotesFormController list;
        ASSERT_TRUE(load(list));
        list.setSelectedTab(c.tab);
        // A leftover reference would turn a new note into an update of an old one. It has to be
        // back to "0" by the time the opener runs.
        list.setFormEditReference(u"stale"_s);
        CommonAreaController* page = open(list, u"NEW"_s);
        ASSERT_TRUE(page);
        ASSERT_EQ(list.openings.size(), 1u);
        EXPECT_EQ(list.openings[0].index, c.tab);
        EXPECT_EQ(list.openings[0].referenceAtStart, u"0"_s);
        EXPECT_EQ(page->owner(), &list);
        EXPECT_EQ(page->pageTitle(), c.pageTitle);
        EXPECT_FALSE(page->deleteVisible());
        EXPECT_EQ(Navigator::instance().routes(), (QStringList{u"/dashboard"_s, u"/common-area"_s}));

        const std::string title = "Saved from tab " + std::to_string(c.tab);
        page->form()->field(u"noteTitle"_s)->edit(QString::fromStdString(title));
        // Drops what loading and opening sent, so the single insert counted below is the one from
        // the save.
        client_->control({{"action", "requestLog"}, {"clear", true}});
        page->commonButtonClick();
        // Checked with no event loop turn in between: the flag must already be up when the click
        // returns, which is what blocks a second click.
        EXPECT_TRUE(global().isSaving());
        // Both conditions are needed, since saveForm sets finished itself while the busy flag is
        // cleared outside it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return list.finished && !global().isSaving(); }, 10000));
        EXPECT_EQ(list.saves, QList<int>{c.save});
        EXPECT_TRUE(list.reply.has_value());
        EXPECT_EQ(Navigator::instance().routes(), QStringList{u"/dashboard"_s});

        // The insert carries the tab's last request and the form's values.
        const Json inserts = requests("common/insertOne");
        ASSERT_EQ(inserts.size(), 1u);
        EXPECT_EQ(inserts[0]["body"]["useWhere"], c.useWhere);
        EXPECT_EQ(inserts[0]["body"]["useData"]["noteTitle"], title);
        ASSERT_EQ(notesTitled(title).size(), 1u);

        // The selected tab is fetched again with the new note.
        ASSERT_TRUE(settled(list, {0, 1}));
        EXPECT_EQ(list.reasons.last(), u"server"_s);
        EXPECT_TRUE(list.titles(c.tab).contains(QString::fromStdString(title)));
    }
}

TEST_F(FormSaveTest, EditOpensWithTheRecordAndUpdatesIt)
{
    const std::string id = insertNote("Draft");
    NotesFormController list;
    ASSERT_TRUE(load(list));
    CommonAreaController* page = open(list, u"EDIT"_s, QString::fromStdString(id));
    ASSERT_TRUE(page);
    EXPECT_EQ(list.openings.at(0).referenceAtStart, u"0"_s);
    EXPECT_EQ(list.formEditReference(), QString::fromStdString(id));
    EXPECT_EQ(page->pageTitle(), u"Edit Note"_s);
    EXPECT_TRUE(page->deleteVisible());
    EXPECT_EQ(page->form()->field(u"noteTitle"_s)->value().toString(), u"Draft"_s);

    page->form()->field(u"noteTitle"_s)->edit(u"Final"_s);
    page->commonButtonClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.finished && !global().isSaving(); }, 10000));
    // No log clear is needed before this count, because the preparation uses an insert and fetches
    // but no update.
    const Json updates = requests("common/updateOne");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]["method"], "PUT");
    EXPECT_EQ(updates[0]["body"]["useUpdateWhere"], id);
    EXPECT_EQ(notesTitled("Final").size(), 1u);
    // With the old title gone, the save is shown to have changed the note in place and not added a
    // second one.
    EXPECT_TRUE(notesTitled("Draft").empty());
}

TEST_F(FormSaveTest, InvalidFormSendsNothingAndKeepsSaveEnabled)
{
    NotesFormController list;
    CommonAreaController* page = open(list, u"NEW"_s);
    ASSERT_TRUE(page);
    page->commonButtonClick();
    // Validation comes before the owner is asked, so saveForm is not entered at all and the flag
    // is down straight after the click.
    EXPECT_TRUE(list.saves.isEmpty());
    EXPECT_FALSE(global().isSaving());
    EXPECT_EQ(page->form()->field(u"noteTitle"_s)->errorText(), u"This is Required"_s);
    EXPECT_EQ(Navigator::instance().currentRoute(), u"/common-area"_s);
    EXPECT_TRUE(requests("common/insertOne").empty());
}

TEST_F(FormSaveTest, ServerFailureKeepsTheFormOpenWithItsValues)
{
    NotesFormController list;
    CommonAreaController* page = open(list, u"NEW"_s);
    ASSERT_TRUE(page);
    // Turns null if the failed save destroys the page controller, so the checks below do not go
    // through a dangling pointer.
    QPointer<CommonAreaController> guard(page);
    page->form()->field(u"noteTitle"_s)->edit(u"Refused note"_s);
    // The failure is used up by one insert: the second click below succeeds without another
    // control call.
    client_->control({{"action", "fail"}, {"operation", "common/insertOne"}, {"status", 400},
        {"message", "ValidationError: Title taken"}});
    page->commonButtonClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.finished; }, 10000));

    EXPECT_FALSE(list.reply.has_value());
    EXPECT_FALSE(global().isSaving());
    EXPECT_EQ(Navigator::instance().currentRoute(), u"/common-area"_s);
    ASSERT_TRUE(guard);
    EXPECT_EQ(guard->form()->field(u"noteTitle"_s)->value().toString(), u"Refused note"_s);
    EXPECT_TRUE(notesTitled("Refused note").empty());

    // The same form saves once the server accepts again.
    guard->commonButtonClick();
    // finished may still be true from the first attempt. That attempt left reply empty, so asking
    // for both waits for the second one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.finished && list.reply; }, 10000));
    EXPECT_EQ(Navigator::instance().routes(), QStringList{u"/dashboard"_s});
    EXPECT_FALSE(global().isSaving());
}

TEST_F(FormSaveTest, ASaveThatSendsNothingStillEndsTheBusyState)
{
    NotesFormController list;
    list.sendNothing = true;
    CommonAreaController* page = open(list, u"NEW"_s);
    ASSERT_TRUE(page);
    page->form()->field(u"noteTitle"_s)->edit(u"Kept"_s);
    page->commonButtonClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.finished; }, 2000));
    EXPECT_EQ(list.saves, QList<int>{0});
    // Polled instead of checked at once, because finished is set inside saveForm, before the code
    // that called it has resumed and cleared the flag.
    EXPECT_TRUE(QTest::qWaitFor([] { return !global().isSaving(); }, 2000));
    EXPECT_EQ(Navigator::instance().currentRoute(), u"/common-area"_s);
}

TEST_F(FormSaveTest, AFormWhoseOwnerIsGoneSavesAndDeletesNothing)
{
    const std::string id = insertNote("Orphan");
    // Allocated on the heap so that it can be destroyed while its form page stays open.
    auto* list = new NotesFormController;
    ASSERT_TRUE(load(*list));
    CommonAreaController* page = open(*list, u"EDIT"_s, QString::fromStdString(id));
    ASSERT_TRUE(page);
    delete list;
    EXPECT_EQ(page->owner(), nullptr);

    page->commonButtonClick();
    ASSERT_NO_FATAL_FAILURE(confirmDelete(*page, true));
    // There is no event to wait for when nothing should happen, so a fixed pause gives a stray
    // request time to reach the log.
    QTest::qWait(300);
    EXPECT_FALSE(global().isSaving());
    EXPECT_EQ(Navigator::instance().currentRoute(), u"/common-area"_s);
    EXPECT_TRUE(requests("common/updateOne").empty());
    EXPECT_EQ(statusOf(id), 1);
}

TEST_F(FormSaveTest, ALateSuccessLeavesThePageTheUserMovedOnToAlone)
{
    NotesFormController list;
    CommonAreaController* page = open(list, u"NEW"_s);
    ASSERT_TRUE(page);
    page->form()->field(u"noteTitle"_s)->edit(u"Late note"_s);
    // The reply is held back 600 ms, long enough for the two navigation steps below to run first.
    client_->control({{"action", "delay"}, {"operation", "common/insertOne"}, {"ms", 600}});
    page->commonButtonClick();
    // The user leaves the form and opens another page before the reply arrives.
    Navigator::instance().back();
    Navigator::instance().push(u"/member-timeline"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.finished; }, 10000));

    EXPECT_TRUE(list.reply.has_value());
    EXPECT_FALSE(global().isSaving());
    // Closing whatever page is on top would leave only "/dashboard" here. The timeline page
    // surviving shows that the close is tied to the form's own page.
    EXPECT_EQ(Navigator::instance().routes(), (QStringList{u"/dashboard"_s, u"/member-timeline"_s}));
    EXPECT_EQ(notesTitled("Late note").size(), 1u);
}

TEST_F(FormSaveTest, ConfirmedDeleteSoftDeletesWithTheFormsTabRequest)
{
    // A second note in the same tab shows that the delete hits one id and not everything the tab's
    // filter matches.
    insertNote("Stays pinned", "pinned");
    const std::string id = insertNote("Doomed", "pinned");
    NotesFormController list;
    ASSERT_TRUE(load(list));
    list.setSelectedTab(1);
    ASSERT_EQ(list.titles(1), (QStringList{u"Stays pinned"_s, u"Doomed"_s}));
    // Copied before the form opens, as the base for the body the delete is expected to send.
    const Json tab2Request = list.tab(1)->query();
    CommonAreaController* page = open(list, u"EDIT"_s, QString::fromStdString(id));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->pageTitle(), u"Edit Pinned Note"_s);
    ASSERT_TRUE(page->deleteVisible());

    // "Cancel" does nothing.
    client_->control({{"action", "requestLog"}, {"clear", true}});
    ASSERT_NO_FATAL_FAILURE(confirmDelete(*page, false));
    QTest::qWait(50);
    EXPECT_TRUE(requests("common/updateOne").empty());
    EXPECT_EQ(Navigator::instance().currentRoute(), u"/common-area"_s);

    ASSERT_NO_FATAL_FAILURE(confirmDelete(*page, true));
    ASSERT_TRUE(QTest::qWaitFor([] { return Navigator::instance().depth() == 1 && !global().isSaving(); }, 10000));
    const Json updates = requests("common/updateOne");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]["method"], "PUT");
    // The whole body is compared, so an extra or missing key fails too. The delete is the tab's
    // request with useData set to status 0, the note's id as useUpdateWhere and the two flags.
    Json expected = tab2Request;
    expected["useData"] = {{"status", 0}};
    expected["useUpdateWhere"] = id;
    expected["skipMiddleWare"] = true;
    expected["isDelete"] = true;
    EXPECT_EQ(updates[0]["body"], expected);

    EXPECT_TRUE(QTest::qWaitFor([] { return BannerService::instance().visible(); }, 3000));
    ASSERT_TRUE(settled(list, {0, 1}));
    EXPECT_EQ(list.reasons.last(), u"server"_s);
    EXPECT_EQ(list.titles(1), QStringList{u"Stays pinned"_s});
    // The record can still be read after the delete; only its status went from 1 to 0, which is
    // enough to take it out of the list.
    EXPECT_EQ(statusOf(id), 0);
}

TEST_F(FormSaveTest, DeleteWithoutTheDeleteRightSendsNothingAndKeepsTheForm)
{
    // This level allows adding and editing but not deleting, so the form opens for EDIT as usual
    // and only the delete is refused.
    const auto level = client_->api("common/insertOne",
        {{"useModel", "AccessLevel"},
            {"useData",
                {{"accessName", "No Deletes"},
                    {"activityControls", {{"add_data", true}, {"edit_data", true}, {"delete_data", false}}}}}},
        token_);
    ASSERT_EQ(level.status, 200) << level.body.toStdString();
    const auto staff = client_->api("common/insertOne",
        {{"useModel", "AdminStaff"},
            {"useData",
                {{"staffName", "Desk Clerk"}, {"staffContact", "9000000091"}, {"staffPassword", "clerk@91"},
                    {"accessLevel", level.data()["_id"]}}}},
        token_);
    ASSERT_EQ(staff.status, 200) << staff.body.toStdString();
    // The app's stored token is swapped first and the user data fetched after it, so the rights in
    // the global controller become the clerk's. token_ is untouched, and insertNote and statusOf
    // go on using the fixture's sign-in.
    common_utils::setMyStorage("token", client_->signIn("9000000091", "clerk@91"));
    QCoro::waitFor(global().fetchUserData());
    ASSERT_EQ(global().staffInfo()->staffName, "Desk Clerk");

    const std::string id = insertNote("Protected");
    NotesFormController list;
    ASSERT_TRUE(load(list));
    CommonAreaController* page = open(list, u"EDIT"_s, QString::fromStdString(id));
    ASSERT_TRUE(page);
    client_->control({{"action", "requestLog"}, {"clear", true}});
    ASSERT_NO_FATAL_FAILURE(confirmDelete(*page, true));
    EXPECT_TRUE(QTest::qWaitFor([] { return BannerService::instance().visible(); }, 3000));
    EXPECT_EQ(BannerService::instance().message(), u"Limited Access!"_s);
    EXPECT_FALSE(global().isSaving());
    EXPECT_EQ(Navigator::instance().currentRoute(), u"/common-area"_s);
    // The banner alone does not prove that no request was sent, so the log is read only after a
    // further pause.
    QTest::qWait(200);
    EXPECT_TRUE(requests("common/updateOne").empty());
    EXPECT_EQ(statusOf(id), 1);
}

TEST_F(FormSaveTest, OpeningWithoutArgumentsClosesThePage)
{
    Navigator::instance().push(u"/common-area"_s);
    // The result is not needed. With no view in the test, this lookup stands in for the one a view
    // makes, and the controller then finds no arguments and closes its page.
    ControllerRegistry::instance().find<CommonAreaController>();
    ASSERT_TRUE(QTest::qWaitFor([] { return Navigator::instance().depth() == 1; }, 2000));
    EXPECT_EQ(Navigator::instance().currentRoute(), u"/dashboard"_s);
}

} // namespace

#include "form_save_test.moc"
