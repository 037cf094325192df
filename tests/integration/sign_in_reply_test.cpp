// The sign-in attempt against a peer whose successful sign-in replies carry no token: nothing is stored and the
// sign-in page stays with what was typed.

#include "raw_http_peer.h"

#include "app_config.h"
#include "app_pages.h"
#include "banner_service.h"
#include "controller_registry.h"
#include "global_controller.h"
#include "json_store.h"
#include "login_controller.h"
#include "project_constants.h"
#include "storage_utils.h"
#include "timer_source.h"

#include <QCoro/QCoroTask>
#include <QFile>

#include <gtest/gtest.h>

#include <vector>

using mivora::Json;
using namespace std::chrono_literals;

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Runs the real login controller against a raw peer whose answer each case sets. The main store is
// erased and the route stack holds only "/login" before the attempt, so anything found there later
// was put there by the attempt.
class SignInReplyTest : public testing::Test {
protected:
    void SetUp() override
    {
        mivora::TimerSource::install(&clock_);
        BannerService::instance().reset();
        mivora::JsonStore::container(project_constants::mainStore).erase();
        app_config::setApiBase(peer_.base());
        Navigator::instance().replaceAll(text("/login"));
    }
    void TearDown() override
    {
        clock_.advance(2s); // the button's way back to "idle"
        Navigator::instance().reset();
        BannerService::instance().reset();
        // Comes after the clock's last advance, which must still reach the button's timer, and
        // before clock_ is destroyed with the fixture.
        mivora::TimerSource::install(nullptr);
    }

    mivora::ManualTimerSource clock_;
    RawHttpPeer peer_;
};

TEST_F(SignInReplyTest, ReplyWithoutATokenStoresNothingAndKeepsTheTypedValues)
{
    struct Case {
        const char* name;
        QByteArray body;
    };
    // Each body goes out with status 200, so only its content can fail the sign-in. The cases
    // cover a wrong type, a token nested one level too deep, a missing or null value, and text
    // that is no token. "aaaa.bbbb.cccc" has three dotted parts, so a check of the shape alone
    // would let it through.
    const std::vector<Case> cases{
        {"a number", R"({"data":12345})"},
        {"an object", R"({"data":{"token":"eyJh.eyJf.c2ln"}})"},
        {"no data", R"({"message":"Signed In"})"},
        {"null", R"({"data":null})"},
        {"plain words", R"({"data":"Welcome back"})"},
        {"payload not JSON", R"({"data":"aaaa.bbbb.cccc"})"},
        {"two megabytes of token characters", R"({"data":")" + QByteArray(2'000'000, 'a') + R"("})"},
    };
    auto& store = mivora::JsonStore::container(project_constants::mainStore);
    auto& global = ControllerRegistry::instance().find<GlobalController>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda refers to this round's case, so the handler is set anew before every attempt.
        peer_.handler = [&](const RawRequest&) { return PeerAction{PeerAction::Send, jsonResponse(200, c.body)}; };
        auto& login = ControllerRegistry::instance().find<LoginController>();
        login.fillMasterContact(text("9876543210"), text("IN"));
        // With the contact known to be valid, a failure further down comes from the reply and not
        // from the input.
        ASSERT_TRUE(login.masterContactValid());
        FormModel* form = login.builderFormKey();
        form->field(text("loginUserName"))->edit(text("9000000001"));
        form->field(text("loginPassword"))->edit(text("typed-password"));
        // The peer's list grows over the rounds, so the check after the attempt compares against
        // this count: one request more, with no retry and no follow-up fetch.
        const auto before = peer_.requests().size();

        QCoro::waitFor(login.attempt());

        EXPECT_EQ(peer_.requests().size(), before + 1);
        clock_.advance(BannerService::showDelay);
        EXPECT_EQ(BannerService::instance().message(), text("Invalid Server Reply!"));
        EXPECT_EQ(BannerService::instance().kindName(), text("error"));
        EXPECT_FALSE(common_utils::getMyStorage("token").has_value());
        // Pushes pending changes to disk, so that the file read next shows the store's present
        // state.
        store.flush();
        QFile main(store.mainPath());
        ASSERT_TRUE(main.open(QIODevice::ReadOnly));
        // An exact match with the empty object catches any stored key, not just the token.
        EXPECT_EQ(main.readAll(), QByteArray("{}"));
        EXPECT_EQ(Navigator::instance().routes(), QStringList{text("/login")});
        EXPECT_EQ(global.buttonState(), text("fail"));
        EXPECT_FALSE(login.signingIn());
        EXPECT_EQ(login.masterContact(), text("9876543210"));
        EXPECT_EQ(form->field(text("loginUserName"))->value().toString(), text("9000000001"));
        EXPECT_EQ(form->field(text("loginPassword"))->value().toString(), text("typed-password"));

        // The failed state is temporary: two seconds on the manual clock bring the button back to
        // idle, ready for the next round.
        clock_.advance(2s);
        EXPECT_EQ(global.buttonState(), text("idle"));
        // Without this, the next round could pass on this round's identical message.
        BannerService::instance().reset();
    }
}

} // namespace
