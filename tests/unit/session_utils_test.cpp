// The sign-in token: what is read from it and when someone counts as signed in.

#include "json_store.h"
#include "project_constants.h"
#include "session_utils.h"
#include "storage_utils.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using mivora::Json;

namespace {

// Encodes one token section as base64url without padding: "{}" becomes "e30", where ordinary
// base64 would add a "=".
std::string section(const QByteArray& text)
{
    return text.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

// Builds a three-section token in which only the payload varies. The last section is a constant,
// not computed from the other two, so these tests need a decoder that reads the payload without
// checking that they match.
std::string tokenWith(const QByteArray& payload)
{
    return section(R"({"alg":"HS256","typ":"JWT"})") + "." + section(payload) + ".c2lnbmF0dXJl";
}

class SessionUtilsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without a
        // folder of its own.
        ASSERT_TRUE(dir_.isValid());
        // Stores left open by an earlier test are closed before the folder changes, so each test
        // starts without a stored token.
        mivora::JsonStore::closeAll();
        mivora::JsonStore::setFolder(dir_.path());
    }
    // TearDown runs before the fixture's members are destroyed, so the stores close while the
    // temporary folder still exists.
    void TearDown() override { mivora::JsonStore::closeAll(); }

    QTemporaryDir dir_;
};

TEST_F(SessionUtilsTest, DecodesThePayloadOfAThreeSectionToken)
{
    // "~~~???" encodes to the base64url characters '-' and '_' where base64 would use '+' and '/'.
    const QByteArray payload = R"({"_id":"64b7f0c2a1b2c3d4e5f60718","newDbName":"clinic~~~???","iat":1690000000})";
    // These two checks guard the test's own premise: without both characters in the section, a
    // plain base64 decoder would pass too.
    ASSERT_NE(section(payload).find('-'), std::string::npos);
    ASSERT_NE(section(payload).find('_'), std::string::npos);
    const Json decoded = common_utils::decodeTokenText(tokenWith(payload));
    EXPECT_EQ(decoded.at("_id"), "64b7f0c2a1b2c3d4e5f60718");
    EXPECT_EQ(decoded.at("newDbName"), "clinic~~~???");

    // A payload without "_id" still decodes.
    EXPECT_EQ(common_utils::decodeTokenText(tokenWith(R"({"newDbName":"x"})")), Json::parse(R"({"newDbName":"x"})"));
}

TEST_F(SessionUtilsTest, MalformedTokensFailToDecode)
{
    const std::string payload = section(R"({"_id":"a"})");
    // Three groups: a wrong number of sections (one empty, two, four), a middle section that is
    // not base64url or is empty, and payloads that decode to bytes but are not a JSON object.
    const std::vector<std::string> tokens{
        "",
        "header." + payload,
        "header." + payload + ".signature.extra",
        "header.ey+J/.signature",
        "header.*" + payload + ".signature",
        "header..signature",
        tokenWith("not json"),
        tokenWith(R"(["_id","a"])"),
        tokenWith(R"("_id")"),
    };
    for (const std::string& token : tokens) {
        SCOPED_TRACE(token);
        EXPECT_THROW(common_utils::decodeTokenText(token), common_utils::TokenError);
    }
}

TEST_F(SessionUtilsTest, DecodeTokenReadsTheStoredTokenAndFailsWithoutOne)
{
    // Must come before the token is stored, as it relies on the empty folder from SetUp.
    EXPECT_THROW(common_utils::decodeToken(), common_utils::TokenError);
    common_utils::setMyStorage("token", tokenWith(R"({"_id":"abc","newDbName":"db1"})"));
    const QVariantMap payload = common_utils::decodeToken();
    EXPECT_EQ(payload.value(QStringLiteral("_id")).toString(), QStringLiteral("abc"));
    EXPECT_EQ(payload.value(QStringLiteral("newDbName")).toString(), QStringLiteral("db1"));
}

TEST_F(SessionUtilsTest, SignedInOnlyWithANonBlankTokenText)
{
    EXPECT_FALSE(common_utils::isLoggedIn());
    struct Case {
        Json stored;
        bool signedIn;
    };
    // U+3000 is a space outside ASCII, so blankness has to be judged by Unicode rules. "x" counts
    // as signed in although it would not decode: only the presence of text matters here, not its
    // shape.
    for (const Case& c : {Case{"", false}, Case{" \t\n ", false}, Case{"\u3000", false}, Case{nullptr, false},
             Case{42, false}, Case{" a.b.c ", true}, Case{"x", true}}) {
        SCOPED_TRACE(c.stored.dump());
        common_utils::setMyStorage("token", c.stored);
        EXPECT_EQ(common_utils::isLoggedIn(), c.signedIn);
    }
}

// What a sign-in reply's "data" must be before it is stored as the token.
TEST_F(SessionUtilsTest, OnlyATokenShapedTextIsAPlausibleToken)
{
    const std::string real = tokenWith(R"({"_id":"64b7f0c2a1b2c3d4e5f60718","newDbName":"clinic"})");
    std::string longest = tokenWith(R"({"_id":"a"})");
    // The filler goes right after the last dot, so only the third section grows and the payload
    // still decodes. The token starts at 65 characters, so the limit less 65 are added; a limit
    // below 65 would wrap the unsigned subtraction.
    longest.insert(longest.rfind('.') + 1, common_utils::maxTokenLength - longest.size(), 'x');
    ASSERT_EQ(longest.size(), common_utils::maxTokenLength);
    struct Case {
        const char* name;
        Json value;
        bool plausible;
    };
    // Values that are not text must give false rather than throw. "aaaa.bbbb.cccc" has the right
    // sections and alphabet, so it fails only if the payload is really parsed.
    const std::vector<Case> cases{
        {"a real token", real, true},
        {"the longest accepted", longest, true},
        {"one character longer", longest + "x", false},
        {"a number", 12345, false},
        {"an object", Json{{"token", real}}, false},
        {"null", nullptr, false},
        {"empty text", "", false},
        {"plain words", "not a token", false},
        {"two sections", section("{}") + "." + section("{}"), false},
        {"payload not JSON", "aaaa.bbbb.cccc", false},
        {"payload a list", tokenWith("[1,2]"), false},
        {"white space inside", " " + real, false},
        {"a header breaker", real + "\r\nX-Evil: 1", false},
        {"standard base64 padding", real + "==", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(common_utils::isPlausibleToken(c.value), c.plausible) << c.name;
}

} // namespace
