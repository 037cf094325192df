// The tab protocol against the stand-in clinic server: paging, resets, late replies, soft delete and search.

#include "server_suite.h"

#include "../held_pool.h"
#include "fault_proxy.h"

#include "app_config.h"
#include "app_pages.h"
#include "banner_service.h"
#include "controller_registry.h"
#include "general_notes.h"
#include "global_controller.h"
#include "list_controller.h"
#include "list_utils.h"
#include "storage_utils.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// A one-tab list of clinic notes, searched by title and body, oldest first.
class NotesListController : public ListController {
    Q_OBJECT
public:
    // The page size is set twice, as useLimit in the query for the server and as pageSize on the
    // tab, and the two have to agree.
    explicit NotesListController(int pageSize)
        : ListController(1)
    {
        TabState* notes = tab(0);
        notes->setQuery({{"useModel", "GeneralNote"}, {"useWhere", Json::object()}, {"useSort", {{"createdAt", 1}}},
            {"useLimit", pageSize}, {"useMessage", "Note"}});
        notes->pageSize = pageSize;
        // The decoder fixes the record type of the tab. titles() reads the rows back as
        // GeneralNotes, so changing one means changing the other.
        notes->setDataModel(rowDecoder(&mivora::general_notes::generalNotesFromJson));
    }

    QCoro::Task<> fetchData(int index, QString reason) override
    {
        TabState* state = tab(index);
        // The check comes before the reason is noted, so reasons lists the fetches that went on to
        // a request and not the calls turned away at the end of the list.
        if (!state->moreData())
            co_return;
        reasons.push_back(reason);
        // Without a search text this stays empty, and the query carries just the status condition,
        // as the paging test checks.
        std::vector<Json> conditions;
        if (!state->searchText().isEmpty())
            conditions.push_back(common_utils::searchCondition(searchedFields(), state->searchText()));
        // No member is touched after this co_await, so the coroutine needs no guard of its own
        // against the controller being deleted while the request runs.
        co_await api_utils::fetchBodyData(this, index, pageBody(index, std::move(conditions)));
    }

    static QStringList searchedFields() { return {u"noteTitle"_s, u"noteBody"_s}; }

    QStringList titles() const
    {
        QStringList out;
        for (const mivora::GeneralNotes& note : tab1Data()->records<mivora::GeneralNotes>())
            out << QString::fromStdString(note.noteTitle);
        return out;
    }

    QStringList reasons;
};

class ListPagingTest : public ServerSuite {
protected:
    // No manual clock is installed here. Delays and banners run in real time, which is why these
    // tests wait with qWait().
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(connectSignedIn());
        // Start from an empty note list.
        const auto all = client_->api("common/getAll", {{"useModel", "GeneralNote"}, {"useLimit", 1000}}, token_);
        // Notes outlive the test that made them, so the live ones are hidden by setting status to
        // 0, the same update the application's delete sends. The sweep covers at most 1000 notes.
        for (const Json& note : all.data()["docs"])
            client_->api("common/updateOne",
                {{"useModel", "GeneralNote"}, {"useData", {{"status", 0}}}, {"useUpdateWhere", note["_id"]},
                    {"isDelete", true}},
                token_, "PUT");
        // The clean-up sent getAll and updateOne requests of its own. They have to leave the log
        // before a test counts those operations.
        client_->control({{"action", "requestLog"}, {"clear", true}});
    }
    void TearDown() override { BannerService::instance().reset(); }

    std::string insertNote(const std::string& title)
    {
        const auto reply = client_->api("common/insertOne",
            {{"useModel", "GeneralNote"}, {"useData", {{"noteTitle", title}, {"noteBody", "body of " + title}}}},
            token_);
        // EXPECT is used because the ASSERT macros need a function returning void. If the insert
        // fails, the caller may get an empty id.
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        QTest::qWait(2); // distinct creation times keep the order
        return reply.data().value("_id", std::string());
    }
    void insertNotes(int count)
    {
        for (int i = 1; i <= count; ++i)
            insertNote("note " + std::to_string(i));
    }

    // Requests of an operation seen by the server since the log was cleared.
    Json requests(const std::string& path)
    {
        Json out = Json::array();
        for (const Json& entry : client_->control({{"action", "requestLog"}}))
            if (entry.value("path", std::string()) == path)
                out.push_back(entry);
        return out;
    }
};

TEST_F(ListPagingTest, PagesUntilTheServerHasNoMore)
{
    // Seven notes in pages of three come as 3, 3 and 1. The short third page tells the list that
    // nothing is left.
    insertNotes(7);
    NotesListController list(3);
    common_utils::resetThenFetchNewData(&list, 0, u"filter"_s);
    EXPECT_TRUE(list.isLoadingTab1()); // cleared and loading before the request leaves
    ASSERT_TRUE(settled(list));
    EXPECT_EQ(list.titles(), (QStringList{u"note 1"_s, u"note 2"_s, u"note 3"_s}));
    EXPECT_TRUE(list.tab1MoreData());
    EXPECT_EQ(list.tab1UsePage(), 2);

    // query() still shows the request that was sent, with usePage 1, while tab1UsePage() has
    // already moved on to 2 for the next page.
    const Json sent = list.tab(0)->query();
    EXPECT_EQ(sent["useModel"], "GeneralNote");
    EXPECT_EQ(sent["useMessage"], "Note");
    EXPECT_EQ(sent["useWhere"], Json({{"$and", {{{"status", 1}}}}}));
    EXPECT_EQ(sent["useLimit"], 3);
    EXPECT_EQ(sent["usePage"], 1);

    list.fetchDataTab1(u"scroll"_s);
    ASSERT_TRUE(settled(list));
    EXPECT_EQ(list.tab1Data()->count(), 6);
    EXPECT_EQ(list.tab1UsePage(), 3);
    list.fetchDataTab1(u"scroll"_s);
    ASSERT_TRUE(settled(list));
    EXPECT_EQ(list.titles().last(), u"note 7"_s);
    EXPECT_EQ(list.tab1Data()->count(), 7);
    EXPECT_FALSE(list.tab1MoreData());
    EXPECT_EQ(list.tab1UsePage(), 3); // the page just fetched

    // With moreData() false, fetchData() returns before it notes a reason or sends anything, so
    // both counts below stay at three.
    list.fetchDataTab1(u"scroll"_s);
    QTest::qWait(100);
    EXPECT_EQ(requests("common/getAll").size(), 3u);
    EXPECT_EQ(list.reasons, (QStringList{u"filter"_s, u"scroll"_s, u"scroll"_s}));
}

TEST_F(ListPagingTest, ResetAskedWhileLoadingRunsOnceWhenTheLoadEnds)
{
    insertNotes(2);
    NotesListController list(20);
    // The delay names getAll alone, so the insert below is not held up and lands while the first
    // page is still open.
    client_->control({{"action", "delay"}, {"operation", "common/getAll"}, {"ms", 800}});
    common_utils::resetThenFetchNewData(&list, 0, u"filter"_s);
    // A save lands while the first page is on its way: the list must not keep the stale page.
    insertNote("saved meanwhile");
    ASSERT_TRUE(list.isLoadingTab1());
    common_utils::resetThenFetchNewData(&list, 0, u"server"_s);
    // Two resets are asked for during the load, but they merge into one and the later reason wins:
    // "server" never appears among the reasons.
    common_utils::resetThenFetchNewData(&list, 0, u"search"_s);
    EXPECT_EQ(list.tab1Data()->count(), 0);

    ASSERT_TRUE(settled(list));
    // The extra wait gives a wrongly queued third fetch time to show up in the request count.
    QTest::qWait(300);
    EXPECT_EQ(list.titles(), (QStringList{u"note 1"_s, u"note 2"_s, u"saved meanwhile"_s}));
    EXPECT_EQ(requests("common/getAll").size(), 2u);
    EXPECT_EQ(list.reasons, (QStringList{u"filter"_s, u"search"_s}));
}

TEST_F(ListPagingTest, ReplyForATabResetSinceIsDropped)
{
    insertNotes(3);
    NotesListController list(20);
    client_->control({{"action", "delay"}, {"operation", "common/getAll"}, {"ms", 1500}});
    QElapsedTimer clock;
    clock.start();
    // Neither call resets the tab, so both requests are open at the same time and the second can
    // overtake the first.
    list.fetchDataTab1(u"init"_s); // late
    list.fetchDataTab1(u"scroll"_s); // answered at once
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.tab1Data()->count() == 3; }, 5000));
    // The list is idle while the late reply is still on its way; a reset now starts a new list.
    ASSERT_FALSE(list.isLoadingTab1());
    common_utils::resetThenFetchNewData(&list, 0, u"filter"_s);
    ASSERT_TRUE(settled(list));
    // The late reply is due at about 1500 ms. If the steps so far took 1400 ms or more, it may
    // have come before the reset and the test would prove nothing.
    ASSERT_LT(clock.elapsed(), 1400) << "the server did not answer the second request first";
    // Waits until 1800 ms after the start, some 300 ms past the late reply. With 200 ms gone it
    // waits 1600; the check above keeps the value above 400.
    QTest::qWait(1800 - static_cast<int>(clock.elapsed()));
    // The late reply holds the same three notes. If it were added to the new list, the count would
    // be 6.
    EXPECT_EQ(list.tab1Data()->count(), 3);
    EXPECT_FALSE(list.isLoadingTab1());
}

TEST_F(ListPagingTest, PageReadAfterItsTabStartedOverIsDropped)
{
    insertNotes(3);
    NotesListController list(20);
    // The pool has to be held before the first fetch, so that the page is received but not read
    // until release().
    HeldPool pool;
    list.fetchDataTab1(u"init"_s);
    // The reply is in and its page waits to be read; the tab starts over meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests("common/getAll").size() == 1; }, 5000));
    // The log shows that the server has seen the request, not that its reply has arrived. The wait
    // gives the reply time to get here.
    QTest::qWait(300);
    ASSERT_TRUE(list.isLoadingTab1());
    EXPECT_EQ(list.tab1Data()->count(), 0);
    // A full reset during a load would be put off until the load ends, as the test above shows.
    // Starting over and fetching are therefore called separately, to have two pages waiting at
    // once.
    common_utils::preparePageVariables(&list, 0);
    list.fetchDataTab1(u"filter"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests("common/getAll").size() == 2; }, 5000));
    QTest::qWait(300);
    EXPECT_EQ(list.tab1Data()->count(), 0);

    pool.release();
    ASSERT_TRUE(settled(list));
    QTest::qWait(200);
    // The older page was read as well, but only the newer one is shown, once.
    EXPECT_EQ(list.titles(), (QStringList{u"note 1"_s, u"note 2"_s, u"note 3"_s}));
    // Dropping an outdated page is not an error: the tab must not be marked as failed and no
    // banner may appear.
    EXPECT_FALSE(list.tab(0)->failed());
    EXPECT_TRUE(BannerService::instance().message().isEmpty());
}

TEST_F(ListPagingTest, ControllerDisposedDuringARequestIsLeftAlone)
{
    insertNotes(1);
    // The list is on the heap so that the test can delete it in the middle of a request.
    auto* list = new NotesListController(20);
    client_->control({{"action", "delay"}, {"operation", "common/getAll"}, {"ms", 400}});
    common_utils::resetThenFetchNewData(list, 0, u"filter"_s);
    // 100 ms lets the request leave but is well short of the 400 ms delay, so the delete falls
    // between request and reply.
    QTest::qWait(100);
    delete list;
    QTest::qWait(600); // the reply arrives for a controller that is gone
    SUCCEED();
}

TEST_F(ListPagingTest, SoftDeleteHidesTheRecordClosesTheFormAndRefetches)
{
    insertNote("keep");
    const std::string doomed = insertNote("delete me");
    auto& global = ControllerRegistry::instance().find<GlobalController>();
    // The right to delete comes with the staff member, so the member has to be loaded first.
    // Without one the delete is refused before anything is sent.
    QCoro::waitFor(global.fetchUserData());
    ASSERT_TRUE(global.staffInfo().has_value());

    NotesListController list(20);
    common_utils::resetThenFetchNewData(&list, 0, u"filter"_s);
    ASSERT_TRUE(settled(list));
    ASSERT_EQ(list.tab1Data()->count(), 2);

    Navigator::instance().replaceAll(u"/general-notes"_s);
    // The form lies on top of the list page, so closing it after the delete must uncover
    // "/general-notes".
    Navigator::instance().push(u"/common-area"_s);
    list.setFormEditReference(QString::fromStdString(doomed));
    client_->control({{"action", "requestLog"}, {"clear", true}});
    QCoro::waitFor(api_utils::commonDeleteFormData(&list, 0));
    EXPECT_FALSE(global.isSaving());
    EXPECT_EQ(Navigator::instance().currentRoute(), u"/general-notes"_s);

    const Json updates = requests("common/updateOne");
    ASSERT_EQ(updates.size(), 1u);
    const Json& body = updates[0]["body"];
    // A delete is an update that sets status to 0; the record stays in the store. The id comes
    // from the form's edit reference, while the model and page match the tab's query.
    EXPECT_EQ(body["useData"], Json({{"status", 0}}));
    EXPECT_EQ(body["useUpdateWhere"], doomed);
    EXPECT_EQ(body["isDelete"], true);
    EXPECT_EQ(body["skipMiddleWare"], true);
    EXPECT_EQ(body["useModel"], "GeneralNote");
    EXPECT_EQ(body["usePage"], 1);

    // The delete returns before the list has been fetched again, so the refetch has to be waited
    // for separately.
    ASSERT_TRUE(settled(list));
    EXPECT_EQ(list.titles(), QStringList{u"keep"_s});
    EXPECT_EQ(list.reasons.last(), u"server"_s);
}

TEST_F(ListPagingTest, SoftDeleteKeepsThePageOfAUserWhoLeftTheForm)
{
    const std::string doomed = insertNote("delete me");
    auto& global = ControllerRegistry::instance().find<GlobalController>();
    QCoro::waitFor(global.fetchUserData());
    NotesListController list(20);
    // Three pages are stacked so that one pop too many shows: if the reply closed a page after the
    // user had already gone back, the route would be "/dashboard".
    Navigator::instance().replaceAll(u"/dashboard"_s);
    Navigator::instance().push(u"/general-notes"_s);
    Navigator::instance().push(u"/common-area"_s);
    list.setFormEditReference(QString::fromStdString(doomed));
    client_->control({{"action", "delay"}, {"operation", "common/updateOne"}, {"ms", 500}});
    bool done = false;
    // The list and the flag are passed as parameters because a coroutine copies those into its
    // frame. Captures would live in the temporary lambda, which is gone when the coroutine
    // resumes.
    [](ListController* c, bool* flag) -> QCoro::Task<> {
        co_await api_utils::commonDeleteFormData(c, 0);
        *flag = true;
    }(&list, &done);
    QTest::qWait(100);
    Navigator::instance().back(); // the user leaves the form before the reply
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    EXPECT_EQ(Navigator::instance().currentRoute(), u"/general-notes"_s);
    EXPECT_FALSE(global.isSaving());
}

TEST_F(ListPagingTest, SoftDeleteWithoutTheRightSendsNothing)
{
    const std::string note = insertNote("stays");
    auto& global = ControllerRegistry::instance().find<GlobalController>();
    global.forgetStaff(); // no member, no rights
    NotesListController list(20);
    list.setFormEditReference(QString::fromStdString(note));
    // Saving is switched on by hand, as if a form had started the delete. A refusal has to switch
    // it off again, or the form would stay busy.
    global.setSaving(true);
    QCoro::waitFor(api_utils::commonDeleteFormData(&list, 0));
    EXPECT_FALSE(global.isSaving());
    QTest::qWait(600);
    EXPECT_EQ(BannerService::instance().message(), u"Limited Access!"_s);
    EXPECT_TRUE(requests("common/updateOne").empty());
}

TEST_F(ListPagingTest, SearchTextIsMatchedLiterally)
{
    struct Case {
        QString search;
        QStringList expected;
    };
    // The body repeats the title, so both searched fields agree and the body adds no match of its
    // own.
    insertNote("a+b plan");
    insertNote("aab plan");
    insertNote("(ab) [x]");
    insertNote("ab.*");
    // Read as a regular expression, "a+b" would match "aab plan" and miss "a+b plan", "(ab" would
    // be invalid, ".*" would match all four notes and "^a" would find three. "PLAN" shows that
    // case is still ignored.
    const std::vector<Case> cases{
        {u"a+b"_s, {u"a+b plan"_s}},
        {u"(ab"_s, {u"(ab) [x]"_s}},
        {u"[x]"_s, {u"(ab) [x]"_s}},
        {u".*"_s, {u"ab.*"_s}},
        {u"PLAN"_s, {u"a+b plan"_s, u"aab plan"_s}},
        {u"^a"_s, {}},
    };
    for (const Case& c : cases) {
        NotesListController list(20);
        list.setTab1SearchText(c.search);
        common_utils::resetThenFetchNewData(&list, 0, u"search"_s);
        ASSERT_TRUE(settled(list)) << c.search.toStdString();
        EXPECT_EQ(list.titles(), c.expected) << c.search.toStdString();
    }
}

// A failed first page: a list whose connection failed says so ("Network Error"); one that got an answer it
// could not use says "Loading Failed" with the banner's text, which sends nobody to check a working cable.
TEST_F(ListPagingTest, AFailedPageTellsAFailedConnectionFromAFailedReply)
{
    using Fault = FaultProxy::Fault;
    struct Case {
        const char* name;
        Fault fault; // through the proxy; None: to a port where nothing listens
        bool connection;
        QString text; // the banner's
    };
    const std::vector<Case> cases{
        {"refused", Fault::None, true, u"Server Not Available!"_s},
        {"cut before the server", Fault::Cut, true, u"Server Not Available!"_s},
        {"reply lost", Fault::LoseReply, true, u"Server Not Available!"_s},
        {"500 page", Fault::ServerError, false, u"Server Error (500)"_s},
        {"truncated reply", Fault::Truncate, false, u"Invalid Server Reply!"_s},
    };
    insertNotes(2);
    FaultProxy proxy(server_->port());
    for (const Case& c : cases) {
        // Three cases expect the same text, so a banner left from the case before could pass for
        // this one's.
        BannerService::instance().reset();
        if (c.fault == Fault::None) {
            // Nothing listens on this port, so the connection itself is refused and no reply
            // exists. This case does not use the proxy.
            app_config::setApiBase(u"http://127.0.0.1:1/"_s);
        } else {
            app_config::setApiBase(proxy.baseUrl());
            proxy.breakRequests("common/getAll", c.fault);
        }
        NotesListController list(20);
        common_utils::resetThenFetchNewData(&list, 0, u"filter"_s);
        ASSERT_TRUE(settled(list)) << c.name;
        // The same pointer is read again after the reload, so the checks there show that the tab
        // itself has dropped its failure.
        const TabState* tab = list.tab(0);
        EXPECT_TRUE(tab->failed()) << c.name;
        EXPECT_EQ(list.tab1Data()->count(), 0) << c.name;
        // What counts is whether an answer came back. A lost reply is a failed connection even
        // though the request may have reached the server, whereas a 500 or a truncated reply is an
        // answer.
        EXPECT_EQ(tab->connectionFailed(), c.connection) << c.name;
        EXPECT_EQ(tab->failureText(), c.text) << c.name;
        // The banner says the same.
        EXPECT_TRUE(bannerSays(c.text)) << c.name << ": " << BannerService::instance().message().toStdString();

        // Loaded again once the fault has gone: no failure is left to show.
        proxy.heal();
        // This also leads the refused case away from its dead port; for the others the address is
        // unchanged.
        app_config::setApiBase(proxy.baseUrl());
        common_utils::resetThenFetchNewData(&list, 0, u"topTabBar"_s);
        ASSERT_TRUE(settled(list)) << c.name;
        EXPECT_FALSE(tab->failed()) << c.name;
        EXPECT_FALSE(tab->connectionFailed()) << c.name;
        EXPECT_TRUE(tab->failureText().isEmpty()) << c.name;
        EXPECT_EQ(list.tab1Data()->count(), 2) << c.name;
    }
    // The address is shared by the whole application and the proxy ends with this test, so later
    // tests need the server's own address back.
    app_config::setApiBase(server_->baseUrl());
}

} // namespace

#include "list_paging_test.moc"
