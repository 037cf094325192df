// A form's submission: sent again after a lost reply it is the same request; a saved form starts a new one.

#include "submission.h"

#include "basic_api_provider.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <stdexcept>
#include <vector>

using mivora::Json;
using namespace Qt::Literals::StringLiterals;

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
    // Changed back, the input of the first send sends its body: it may be the one the server holds.
    EXPECT_EQ(submission.bodyFor(
                  QStringLiteral("custom/saveNewMember"), input, {{"memberName", "Kiran"}, {"checkIn", "09:18"}}),
        first);

    submission.succeeded();
    const QByteArray next = submission.key();
    EXPECT_FALSE(next.isEmpty());
    EXPECT_NE(next, key);
    EXPECT_EQ(submission.bodyFor(QStringLiteral("custom/saveNewMember"), input,
                  {{"memberName", "Kiran"}, {"checkIn", "10:00"}})["checkIn"],
        "10:00");
}

// Only a refusal the server itself answered (4xx) did nothing; a send without an answer, with a gateway's or a
// server's failure (5xx), or with a reply that could not be read may have been done, and is kept to be sent again.
TEST(SubmissionTest, OnlyTheServersOwnRefusalLeavesNothingDone)
{
    struct Case {
        int status;
        bool connectionFailed;
        bool mayHaveBeenDone;
    };
    const Case cases[] = {
        {400, false, false},
        {401, false, false},
        {409, false, false},
        {422, false, false},
        {499, false, false},
        {500, false, true},
        {502, false, true},
        {503, false, true},
        {504, false, true},
        {0, true, true},
        {200, false, true},
        {399, false, true},
    };
    for (const Case& c : cases) {
        const api_utils::ApiError failure("failed", u"Failed"_s, c.status, {}, c.connectionFailed);
        EXPECT_EQ(api_utils::mayHaveBeenDone(failure), c.mayHaveBeenDone)
            << c.status << (c.connectionFailed ? " without a connection" : "");
    }
    EXPECT_TRUE(api_utils::mayHaveBeenDone(mivora::DecodeError("reply", "data", "missing")));
    EXPECT_TRUE(api_utils::mayHaveBeenDone(std::runtime_error("cut")));
}

TEST(SubmissionTest, AStoredFileHasOneKeyAndKeysAreHeaderTokens)
{
    // The operation and the name are apart in the key: moving a character across does not give the same key.
    EXPECT_NE(api_utils::requestKeyOf(QStringLiteral("media"), QStringLiteral("xa.png")),
        api_utils::requestKeyOf(QStringLiteral("mediax"), QStringLiteral("a.png")));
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

// The server refused the last send and named the stored one by its fingerprint: the form goes back to exactly
// that send, whatever came between (a send cut before the server, one answered 500, one whose refusal was lost),
// and its input sends its own body again (its answer is the stored one's). A fingerprint of no kept send, or none,
// names nothing, and nothing is forgotten.
TEST(SubmissionTest, BackToStoredTakesTheSendTheServerNamed)
{
    const QString operation = QStringLiteral("custom/prescriptionPayment");
    struct Sent {
        Json input;
        Json body;
    };
    const std::vector<Sent> sends{
        {{{"paidAmount", "300"}}, {{"paid", 300}, {"transTime", "091500"}}},
        {{{"paidAmount", "350"}}, {{"paid", 350}, {"transTime", "091600"}}},
        {{{"paidAmount", "360"}}, {{"paid", 360}, {"transTime", "091700"}}},
    };
    // Each send in turn is the stored one; the last is never it (the server refused it).
    for (std::size_t stored = 0; stored + 1 < sends.size(); ++stored) {
        SCOPED_TRACE(stored);
        Submission submission;
        const QByteArray key = submission.key();
        for (const Sent& sent : sends)
            submission.bodyFor(operation, sent.input, sent.body);
        EXPECT_EQ(submission.backToStored({}), std::nullopt);
        EXPECT_EQ(submission.backToStored("0123abcd"), std::nullopt);
        EXPECT_EQ(submission.backToStored(api_utils::requestFingerprint(u"common/insertOne"_s, sends[stored].body)),
            std::nullopt)
            << "the same body under another operation is another request";
        const QByteArray named = api_utils::requestFingerprint(operation, sends[stored].body);
        EXPECT_EQ(submission.backToStored(named), sends[stored].input);
        // The others are forgotten: none of them can be named afterwards.
        for (std::size_t other = 0; other < sends.size(); ++other) {
            if (other != stored) {
                EXPECT_EQ(
                    submission.backToStored(api_utils::requestFingerprint(operation, sends[other].body)), std::nullopt);
            }
        }
        EXPECT_EQ(submission.key(), key);
        // The stored input again: its own body, clock times included.
        EXPECT_EQ(submission.bodyFor(operation, sends[stored].input, {{"paid", 0}, {"transTime", "092000"}}),
            sends[stored].body);
        // A change after it is refused in turn, and the server names the same send.
        submission.bodyFor(operation, {{"paidAmount", "370"}}, {{"paid", 370}});
        EXPECT_EQ(submission.backToStored(named), sends[stored].input);
        EXPECT_TRUE(submission.isUnanswered());
    }
}

// The fingerprint is the server's: SHA-256 of the operation, a line break and the body's bytes as sent.
TEST(SubmissionTest, TheFingerprintIsOfTheOperationAndTheBytesSent)
{
    const Json body{{"memberName", "K\u00e4the"}, {"paid", 30.0}, {"days", 30}};
    const QByteArray sent = api_utils::jsonBytes(body);
    EXPECT_EQ(sent, QByteArray("{\"memberName\":\"K\xc3\xa4the\",\"paid\":30.0,\"days\":30}"));
    EXPECT_EQ(api_utils::requestFingerprint(u"custom/saveNewMember"_s, body),
        QCryptographicHash::hash(QByteArray("custom/saveNewMember\n").append(sent), QCryptographicHash::Sha256)
            .toHex());
    // A body that cannot be written has none.
    EXPECT_TRUE(api_utils::requestFingerprint(u"custom/saveNewMember"_s, Json{{"memberName", "\xff"}}).isEmpty());
}

// Past the bound on kept sends the first one stays, since it may be the stored one, and so do the latest.
TEST(SubmissionTest, TheFirstSendOutlivesTheBound)
{
    const QString operation = QStringLiteral("custom/repeatPrescription");
    Submission submission;
    auto body = [](int n) { return Json{{"paid", n}}; };
    for (int n = 0; n < 40; ++n)
        submission.bodyFor(operation, {{"paidAmount", n}}, body(n));
    EXPECT_EQ(submission.backToStored(api_utils::requestFingerprint(operation, body(1))), std::nullopt);
    EXPECT_EQ(submission.backToStored(api_utils::requestFingerprint(operation, body(38))), Json({{"paidAmount", 38}}));
    submission.succeeded();
    for (int n = 0; n < 40; ++n)
        submission.bodyFor(operation, {{"paidAmount", n}}, body(n));
    EXPECT_EQ(submission.backToStored(api_utils::requestFingerprint(operation, body(0))), Json({{"paidAmount", 0}}));
}
