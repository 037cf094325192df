// A form's submission: sent again after a lost reply it is the same request; a saved form starts a new one.

#include "submission.h"

#include <gtest/gtest.h>

#include <cctype>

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
