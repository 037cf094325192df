// A form's submission: sent again after a lost reply it is the same request; a saved form starts a new one.

#include "submission.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>

using mivora::Json;

TEST(SubmissionTest, TheSameInputSendsTheFirstBodyAgainUnderOneKeyUntilSaved)
{
    Submission submission;
    const QByteArray key = submission.key();
    ASSERT_FALSE(key.isEmpty());
    const Json input{{"memberName", "Kiran"}};
    const Json first{{"memberName", "Kiran"}, {"checkIn", "09:14"}};
    EXPECT_EQ(submission.bodyFor(QStringLiteral("custom/saveNewMember"), input, first), first);
    // A minute later the clock time differs; the input does not: the first body goes again.
    EXPECT_EQ(submission.bodyFor(
                  QStringLiteral("custom/saveNewMember"), input, {{"memberName", "Kiran"}, {"checkIn", "09:15"}}),
        first);
    EXPECT_EQ(submission.key(), key);

    // Changed input is sent as it is now, under the same key (the server refuses it if the first was stored).
    const Json changed{{"memberName", "Kiran Bala"}, {"checkIn", "09:16"}};
    EXPECT_EQ(
        submission.bodyFor(QStringLiteral("custom/saveNewMember"), {{"memberName", "Kiran Bala"}}, changed), changed);
    EXPECT_EQ(submission.key(), key);
    // Another operation never takes a body of the one before.
    const Json other{{"useModel", "GeneralNote"}};
    EXPECT_EQ(submission.bodyFor(QStringLiteral("common/insertOne"), {{"memberName", "Kiran Bala"}}, other), other);

    submission.succeeded();
    const QByteArray next = submission.key();
    EXPECT_FALSE(next.isEmpty());
    EXPECT_NE(next, key);
    EXPECT_EQ(submission.bodyFor(QStringLiteral("custom/saveNewMember"), input,
                  {{"memberName", "Kiran"}, {"checkIn", "10:00"}})["checkIn"],
        "10:00");
}

TEST(SubmissionTest, AStoredFileHasOneKeyAndKeysAreHeaderTokens)
{
    EXPECT_EQ(api_utils::requestKeyOf(QStringLiteral("media"), QStringLiteral("a.png")),
        api_utils::requestKeyOf(QStringLiteral("media"), QStringLiteral("a.png")));
    EXPECT_NE(api_utils::requestKeyOf(QStringLiteral("media"), QStringLiteral("a.png")),
        api_utils::requestKeyOf(QStringLiteral("media"), QStringLiteral("b.png")));
    for (const QByteArray& key :
        {api_utils::newRequestKey(), api_utils::requestKeyOf(QStringLiteral("media"), QStringLiteral("x y;z"))}) {
        EXPECT_LE(key.size(), 128);
        for (const char c : key)
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-') << key.toStdString();
    }
}

// The server refused the last send because one before it was stored: the form goes back to that one, whose input
// sends its own body again (its answer is the stored one's), and a refusal of that steps back once more.
TEST(SubmissionTest, BackToStoredStepsBackToTheSendBeforeTheRefusedOne)
{
    const QString operation = QStringLiteral("custom/prescriptionPayment");
    Submission submission;
    EXPECT_EQ(submission.backToStored(), std::nullopt);
    const Json first{{"paidAmount", "300"}};
    const Json firstBody{{"paid", 300}, {"transTime", "091500"}};
    submission.bodyFor(operation, first, firstBody);
    EXPECT_EQ(submission.backToStored(), std::nullopt) << "a first send has none before it";

    const QByteArray key = submission.key();
    submission.bodyFor(operation, {{"paidAmount", "320"}}, {{"paid", 320}});
    submission.bodyFor(operation, {{"paidAmount", "350"}}, {{"paid", 350}, {"transTime", "091700"}});
    EXPECT_EQ(submission.backToStored(), Json({{"paidAmount", "320"}}));
    EXPECT_EQ(submission.backToStored(), first);
    EXPECT_EQ(submission.backToStored(), std::nullopt);
    EXPECT_EQ(submission.key(), key);
    // The stored input again: its own body, clock times included.
    EXPECT_EQ(submission.bodyFor(operation, first, {{"paid", 300}, {"transTime", "092000"}}), firstBody);
}
