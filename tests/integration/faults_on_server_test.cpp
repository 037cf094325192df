// The client against the stand-in clinic server when things go wrong on the way: a save whose reply is lost,
// and start-up loads that fail and then succeed on "Retry".

#include "server_suite.h"

#include "app_pages.h"
#include "banner_service.h"
#include "common_area_controller.h"
#include "controller_registry.h"
#include "form_actions.h"
#include "global_controller.h"
#include "storage_utils.h"
#include "timer_source.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

GlobalController& global()
{
    return ControllerRegistry::instance().find<GlobalController>();
}

class FaultsOnServerTest : public ServerSuite {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(connectSignedIn());
        Navigator::instance().reset();
        Navigator::instance().push(u"/dashboard"_s);
    }
    void TearDown() override
    {
        const quint64 formPage = common_utils::openFormPageId();
        Navigator::instance().reset();
        if (formPage != 0)
            ControllerRegistry::instance().disposePage(formPage);
        mivora::TimerSource::install(nullptr);
        BannerService::instance().reset();
    }

    // Requests of `operation` the server saw since the last clear.
    int seen(const std::string& operation)
    {
        int count = 0;
        for (const auto& entry : client_->control({{"action", "requestLog"}}))
            count += entry["path"].get<std::string>().ends_with(operation) ? 1 : 0;
        return count;
    }
};

// A note form on the common form page, saved as a list screen saves its forms.
struct NoteForm {
    bool finished = false;
    std::optional<Json> reply;

    QCoro::Task<> send(FormRequest request)
    {
        finished = false;
        reply = co_await common_utils::sendFormRequest(common_utils::openFormPageId(), std::move(request));
        finished = true;
    }

    CommonAreaController& open()
    {
        auto* form = new FormModel;
        form->add(u"noteTitle"_s, FormField::Kind::Text, u"Title"_s).rules({form_validators::required()});
        common_utils::openCommonArea(common_utils::commonAreaArguments(
            u"Note"_s, u"NEW"_s, form,
            [this] {
                const Json queryMap = {{"useModel", "GeneralNote"}, {"useMessage", "Note"}};
                send(common_utils::formSaveRequest(queryMap, common_utils::openForm()->values(), u"0"_s));
            },
            {}, false));
        auto& page = ControllerRegistry::instance().find<CommonAreaController>();
        EXPECT_TRUE(QTest::qWaitFor([] { return !global().isSaving(); }, 2000));
        return page;
    }
};

// The connection breaks after the server got the save and before its reply: the client cannot tell whether the
// note was stored, so it does not send it again by itself. The failure shows and the form stays with its values.
TEST_F(FaultsOnServerTest, SaveWhoseReplyIsLostIsSentOnceAndKeepsTheForm)
{
    NoteForm note;
    QPointer<CommonAreaController> page(&note.open());
    page->form()->field(u"noteTitle"_s)->edit(u"Lost reply note"_s);
    client_->control({{"action", "drop"}, {"operation", "common/insertOne"}, {"ms", 1500}});
    page->commonButtonClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return note.finished; }, 10000));
    QTest::qWait(200); // room for a second attempt, were there one

    EXPECT_EQ(seen("common/insertOne"), 1);
    EXPECT_FALSE(note.reply.has_value());
    EXPECT_FALSE(global().isSaving());
    ASSERT_TRUE(page);
    EXPECT_EQ(Navigator::instance().currentRoute(), u"/common-area"_s);
    EXPECT_EQ(page->form()->field(u"noteTitle"_s)->value().toString(), u"Lost reply note"_s);
    ASSERT_TRUE(QTest::qWaitFor([] { return BannerService::instance().visible(); }, 2000));
    EXPECT_EQ(BannerService::instance().message(), u"Server Not Available!"_s);
}

// "Retry" on the first of several start-up banners reloads everything; the banners of the loads that have now
// succeeded go instead of showing one after the other over the loaded dashboard.
TEST_F(FaultsOnServerTest, RetryBannersOfLoadsThatSucceededSinceAreDismissed)
{
    mivora::ManualTimerSource clock;
    mivora::TimerSource::install(&clock);
    global().forgetStaff(); // as after a sign-out: no member from an earlier sign-in
    client_->control({{"action", "fail"}, {"operation", "common/getOne"}, {"status", 500},
        {"message", "ServerError: Staff Store Down"}});
    QCoro::waitFor(global().fetchInitData());

    auto& banners = BannerService::instance();
    clock.advance(600ms);
    ASSERT_EQ(banners.message(), u"Staff Store Down"_s);
    clock.advance(BannerService::hideDelay);
    ASSERT_EQ(banners.message(), u"Data Loading Error2!"_s);
    ASSERT_EQ(banners.waitingCount(), 2); // "Data Loading Error4!" and "Data Loading Error1!"

    banners.triggerAction();
    ASSERT_TRUE(QTest::qWaitFor([] { return !global().isRecordsLoading(); }, 10000));
    QTest::qWait(50);
    clock.advance(1s);
    EXPECT_FALSE(banners.visible()) << banners.message().toStdString();
    EXPECT_EQ(banners.waitingCount(), 0);
    EXPECT_EQ(banners.pendingCount(), 0);

    // A banner of a load that failed again stays.
    client_->control({{"action", "fail"}, {"operation", "common/getMultipleAll"}, {"status", 500},
        {"message", "ServerError: Lookups Down"}});
    QCoro::waitFor(global().fetchInitData());
    clock.advance(600ms);
    EXPECT_EQ(banners.message(), u"Lookups Down"_s);
    clock.advance(BannerService::hideDelay);
    EXPECT_EQ(banners.message(), u"Data Loading Error3!"_s);
    clock.advance(1h);
    EXPECT_EQ(banners.message(), u"Data Loading Error3!"_s);
}

} // namespace
