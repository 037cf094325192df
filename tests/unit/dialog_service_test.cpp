// The confirmation dialog's requests and answers, without a view.

#include "dialog_service.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Shared by the test and the waiting coroutine. The done flag tells a refusal from a request that
// has no answer yet, since accepted is false in both.
struct Answer {
    bool done = false;
    bool accepted = false;
};

std::shared_ptr<Answer> ask(const char* action)
{
    auto out = std::make_shared<Answer>();
    // The data goes in as parameters because a coroutine copies those into its frame; captures
    // would be gone with the temporary lambda while confirm is still waiting.
    [](std::shared_ptr<Answer> answer, QString action) -> QCoro::Task<> {
        answer->accepted = co_await DialogService::instance().confirm(
            QStringLiteral("Are you sure?"), QStringLiteral("You won't be able to revert this!"), action, true);
        answer->done = true;
    }(out, QString::fromUtf8(action));
    return out;
}

TEST(DialogServiceTest, RequestsAreShownOneAtATimeAndEachGetsItsOwnAnswer)
{
    auto& dialogs = DialogService::instance();
    const auto first = ask("Logout");
    const auto second = ask("Delete Data");
    ASSERT_TRUE(dialogs.isOpen());
    EXPECT_EQ(dialogs.title(), QStringLiteral("Are you sure?"));
    EXPECT_EQ(dialogs.message(), QStringLiteral("You won't be able to revert this!"));
    EXPECT_EQ(dialogs.actionText(), QStringLiteral("Logout"));
    const int firstId = dialogs.requestId();

    // The answer brings up the queued request at once, so the dialog already shows the second
    // while the first caller may not have resumed.
    dialogs.answer(firstId, true);
    EXPECT_EQ(dialogs.actionText(), QStringLiteral("Delete Data"));
    // A late second answer for the first request (the dialog closing) must not answer the second.
    dialogs.answer(firstId, false);
    EXPECT_TRUE(dialogs.isOpen());
    // Waiting runs the event loop, which gives the coroutine its chance to resume.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->done; }, 2000));
    EXPECT_TRUE(first->accepted);
    EXPECT_FALSE(second->done);

    dialogs.answer(dialogs.requestId(), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->done; }, 2000));
    EXPECT_FALSE(second->accepted);
    EXPECT_FALSE(dialogs.isOpen());
}

} // namespace
