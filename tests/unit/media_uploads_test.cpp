// Upload rules, media addresses, telephone numbers and the shared controls' decisions.

#include "app_config.h"
#include "banner_service.h"
#include "json_store.h"
#include "media_uploads.h"
#include "phone_number_rules.h"
#include "phone_number_validator.h"
#include "session_utils.h"
#include "shared_controls.h"
#include "storage_utils.h"
#include "timer_source.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace std::chrono_literals;

namespace {

// Runs the upload rules against a manual clock. The banner service and the timer source are shared
// by the whole process, so both are put back around each test; otherwise a banner or a clock from
// one test would reach the next.
class UploadRulesTest : public testing::Test {
protected:
    void SetUp() override
    {
        BannerService::instance().reset();
        mivora::TimerSource::install(&clock_);
    }
    void TearDown() override
    {
        BannerService::instance().reset();
        // The timer source holds the address of `clock_`, a member of this fixture, so it has to
        // be uninstalled here, before the fixture is destroyed.
        mivora::TimerSource::install(nullptr);
    }
    // Moves the manual clock on by half a second before looking, so that a banner raised through a
    // timer has time to appear without a real wait. An empty string means that no banner is
    // visible.
    QString shownBanner()
    {
        clock_.advance(500ms);
        return BannerService::instance().visible() ? BannerService::instance().message() : QString();
    }

    mivora::ManualTimerSource clock_;
};

// The limit itself still belongs to the higher quality: 1,500,000 bytes give 80 and one byte more
// gives 50. An empty file also gets 80.
TEST_F(UploadRulesTest, QualityDropsToFiftyOnlyAboveOneAndAHalfMillionBytes)
{
    const std::vector<std::pair<qint64, int>> cases
        = {{0, 80}, {1'000, 80}, {1'499'999, 80}, {1'500'000, 80}, {1'500'001, 50}, {2'000'000, 50}, {9'000'000, 50}};
    for (const auto& [bytes, quality] : cases)
        EXPECT_EQ(upload_rules::compressQuality(bytes), quality) << bytes;
}

// Here the limit is on the refused side: 2,999,999 bytes pass and 3,000,000 do not.
TEST_F(UploadRulesTest, SizesFromThreeMillionBytesAreRefusedWithTheWarning)
{
    struct Case {
        qint64 bytes;
        bool accepted;
    };
    const std::vector<Case> cases = {{1, true}, {2'999'999, true}, {3'000'000, false}, {3'000'001, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Clears the warning of the row before. Without this the second refused size could pass on
        // the banner left by the first.
        BannerService::instance().reset();
        // The check raises the warning itself as a side effect, so it has to run before the banner
        // is read.
        EXPECT_EQ(common_utils::isFileSizeAcceptable(c.bytes), c.accepted);
        const QString banner = shownBanner();
        if (c.accepted) {
            EXPECT_TRUE(banner.isEmpty());
        } else {
            EXPECT_EQ(banner, QStringLiteral("File Size Not Allowed"));
            EXPECT_EQ(BannerService::instance().kindName(), QStringLiteral("warning"));
        }
    }
}

// A file name has to become exactly one path segment, whatever characters it holds. Each name is
// encoded, resolved as a URL reader would resolve it, and then decoded again to show that nothing
// was lost.
TEST(MediaPathTest, FileNamesStayInsideTheirPathSegment)
{
    // The media base is a process-wide setting, so each test that builds addresses sets its own
    // first. It ends in a slash, and the path is joined without doubling it.
    app_config::setMediaBase(QStringLiteral("http://media.test:8080/"));
    struct Case {
        QString fileName;
        QString expectedTail;
    };
    // Characters with a meaning in URLs are percent-encoded, including the slash, so
    // "../../etc/passwd" becomes the single segment "..%2F..%2Fetc%2Fpasswd". Other letters are
    // encoded byte by byte from UTF-8: é turns into %C3%A9. Three dots are an ordinary name and
    // stay unchanged.
    const std::vector<Case> cases = {
        {QStringLiteral("65f0c0ffee0000000000abcd.webp"), QStringLiteral("65f0c0ffee0000000000abcd.webp")},
        {QStringLiteral("scan 1.jpg"), QStringLiteral("scan%201.jpg")},
        {QStringLiteral("a#b.jpg"), QStringLiteral("a%23b.jpg")},
        {QStringLiteral("a?x=1.jpg"), QStringLiteral("a%3Fx%3D1.jpg")},
        {QStringLiteral("r\u00E9sum\u00E9 \u0930.png"), QStringLiteral("r%C3%A9sum%C3%A9%20%E0%A4%B0.png")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("..%2F..%2Fetc%2Fpasswd")},
        {QStringLiteral("..."), QStringLiteral("...")},
        {QStringLiteral("50%.jpg"), QStringLiteral("50%25.jpg")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName.toStdString());
        const QString address = common_utils::mediaPathFor(QStringLiteral("clinicdb"), QStringLiteral("documents"), c.fileName);
        EXPECT_EQ(address, QStringLiteral("http://media.test:8080/tarnWell/_media/clinicdb/documents/") + c.expectedTail);
        const QUrl url(address, QUrl::StrictMode);
        ASSERT_TRUE(url.isValid());
        // Resolving dot segments keeps the file inside the folder, and the name reads back whole.
        const QUrl resolved = QUrl(QStringLiteral("http://media.test:8080/")).resolved(url);
        // The path is read fully encoded so that an encoded slash within the name stays distinct
        // from the slashes between folders.
        EXPECT_TRUE(resolved.path(QUrl::FullyEncoded).startsWith(QStringLiteral("/tarnWell/_media/clinicdb/documents/")));
        // A bare # or ? in the name would end the path there and move the rest into the fragment
        // or the query.
        EXPECT_TRUE(resolved.fragment().isEmpty());
        EXPECT_TRUE(resolved.query().isEmpty());
        const QString lastSegment = resolved.path(QUrl::FullyEncoded).section(u'/', -1);
        EXPECT_EQ(QUrl::fromPercentEncoding(lastSegment.toUtf8()), c.fileName);
    }
    // Names that URLs read as dot segments have no address.
    for (const QString& name : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        EXPECT_THROW(common_utils::mediaPathFor(QStringLiteral("clinicdb"), QStringLiteral("documents"), name),
            std::invalid_argument);
    }
    // The database name is a path segment as well, and ".." is refused there for the same reason:
    // it would climb out of the media folder.
    EXPECT_THROW(common_utils::mediaPathFor(QStringLiteral(".."), QStringLiteral("documents"), QStringLiteral("a.jpg")),
        std::invalid_argument);
}

// The database folder comes from `newDbName` in the middle part of the stored token, so the token
// has to be in the store before a path is prepared.
TEST(MediaPathTest, UsesTheDatabaseNameOfTheStoredToken)
{
    // A temporary folder keeps the token written here apart from other stores; it is removed when
    // the test ends.
    QTemporaryDir stores;
    mivora::JsonStore::setFolder(stores.path());
    app_config::setMediaBase(QStringLiteral("http://media.test/"));
    // The token's parts use the URL alphabet of Base64 without trailing "=" signs, as in a JSON
    // Web Token.
    const QByteArray payload = QByteArray(R"({"_id":"abc","newDbName":"city_clinic"})")
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    common_utils::setMyStorage("token", QByteArray("e30." + payload + ".sig").toStdString());
    EXPECT_EQ(common_utils::prepareMediaPath(QStringLiteral("documents"), QStringLiteral("x.webp")),
        QStringLiteral("http://media.test/tarnWell/_media/city_clinic/documents/x.webp"));
    EXPECT_EQ(MediaUploads::instance().mediaPath(QStringLiteral("profilePicture"), QStringLiteral("y.jpg")),
        QStringLiteral("http://media.test/tarnWell/_media/city_clinic/profilePicture/y.jpg"));

    common_utils::setMyStorage("token", "");
    // Without a usable token the two entry points differ: the utility function throws, while
    // `MediaUploads` returns an empty path. Callers of the latter have to check for empty.
    EXPECT_THROW(common_utils::prepareMediaPath(QStringLiteral("documents"), QStringLiteral("x.webp")),
        common_utils::TokenError);
    EXPECT_TRUE(MediaUploads::instance().mediaPath(QStringLiteral("documents"), QStringLiteral("x.webp")).isEmpty());
}

// The rules live in a library of their own in the data folder, beside the application library, and the first
// check loads it: the number is judged by the real rules, not the stand-in for a missing library.
TEST(PhoneNumberTest, TheFirstCheckLoadsTheRulesFromTheDataFolder)
{
    // This call has to come first, because the check itself is what loads the library that the
    // next lines look for.
    EXPECT_TRUE(phone_numbers::isValidForRegion(QStringLiteral("98765 43210"), QStringLiteral("IN")));
    // With RTLD_NOLOAD, `dlopen` returns a handle only if the library is already in the process,
    // so the question cannot load it by itself.
    void* rules = ::dlopen("libmivora_phone_numbers.so", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(rules, nullptr) << "the rules' library is not loaded";
    // A successful `dlopen` adds a reference even with RTLD_NOLOAD, so it is given back here.
    if (rules)
        ::dlclose(rules);
    const PhoneNumberRules& loaded = phone_numbers::rules();
    // A full set of regions is a further sign that the real rules answered.
    EXPECT_GT(loaded.supportedRegions().size(), 200);
    EXPECT_TRUE(loaded.isMobileNumber(QStringLiteral("9876543210"), QStringLiteral("IN")));
    EXPECT_FALSE(loaded.isMobileNumber(QStringLiteral("011 2345 6789"), QStringLiteral("IN"))) << "a Delhi landline";
}

TEST(PhoneNumberTest, ValidatesNumbersOfTheChosenCountry)
{
    struct Case {
        const char* number;
        const char* region;
        bool valid;
    };
    // Spaces, hyphens, brackets and a leading 0 do not harm a number, but letters do. For India
    // nine or eleven digits fail, and so do ten zeros despite the right length. The region
    // decides: 9876543210 is valid for IN, not for GB, and an unknown region such as XX accepts
    // nothing here.
    const std::vector<Case> cases = {
        {"9876543210", "IN", true},
        {"98765 43210", "IN", true},
        {"098765-43210", "IN", true},
        {"987654321", "IN", false},
        {"98765432101", "IN", false},
        {"0000000000", "IN", false},
        {"", "IN", false},
        {"98765abc10", "IN", false},
        {"+1 202 555 0142", "IN", false},
        {"1234567890", "US", false},
        {"2015550123", "US", true},
        {"(201) 555-0123", "US", true},
        {"07400 123456", "GB", true},
        {"030 123456", "DE", true},
        {"9876543210", "GB", false},
        {"9876543210", "XX", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(phone_numbers::isValidForRegion(QString::fromUtf8(c.number), QString::fromUtf8(c.region)), c.valid)
            << c.number << " " << c.region;
    }
    // The same judgement by calling code, followed by the mapping between code and region in both
    // directions.
    EXPECT_TRUE(phone_numbers::isValidForCallingCode(QStringLiteral("9876543210"), QStringLiteral("91")));
    EXPECT_FALSE(phone_numbers::isValidForCallingCode(QStringLiteral("98765"), QStringLiteral("91")));
    EXPECT_EQ(phone_numbers::callingCodeOf(QStringLiteral("IN")), QStringLiteral("91"));
    EXPECT_EQ(phone_numbers::regionOfCallingCode(QStringLiteral("91")), QStringLiteral("IN"));
    EXPECT_EQ(phone_numbers::internationalText(QStringLiteral("9876543210"), QStringLiteral("IN")),
        QStringLiteral("+91 98765 43210"));
}

TEST(PhoneNumberTest, ValidatorLetsDigitsThroughAndAcceptsOnlyValidNumbers)
{
    // No region is set yet, and the Indian numbers below are already acceptable: the validator
    // starts out with India's rules.
    PhoneNumberValidator validator;
    struct Case {
        QString input;
        QValidator::State state;
    };
    // Intermediate lets the user go on typing, as with the five digits of "98765". Invalid makes
    // an input field refuse the edit, so it is kept for text that cannot become a number here: a
    // letter, a plus sign or far too many digits.
    const std::vector<Case> cases = {
        {QStringLiteral("98765"), QValidator::Intermediate},
        {QStringLiteral("9876543210"), QValidator::Acceptable},
        {QStringLiteral("98765-43210"), QValidator::Acceptable},
        {QStringLiteral("98a"), QValidator::Invalid},
        {QStringLiteral("+91"), QValidator::Invalid},
        {QStringLiteral("123456789012345678"), QValidator::Invalid},
    };
    // Each case is copied, because `validate` takes the text and the cursor position by non-const
    // reference and may change them.
    for (Case c : cases) {
        int position = 0;
        EXPECT_EQ(validator.validate(c.input, position), c.state) << c.input.toStdString();
    }
    // A new country asks the field to judge its text again; the same country asks nothing.
    QSignalSpy judgeAgain(&validator, &QValidator::changed);
    validator.setRegionCode(QStringLiteral("US"));
    EXPECT_EQ(judgeAgain.count(), 1);
    validator.setRegionCode(QStringLiteral("US"));
    EXPECT_EQ(judgeAgain.count(), 1);
    // With the region switched, a United States number passes on the same validator, so the new
    // rules are in force and not merely announced.
    QString us = QStringLiteral("2015550123");
    int position = 0;
    EXPECT_EQ(validator.validate(us, position), QValidator::Acceptable);

    const QVariantList countries = PhoneNumbers::instance().countries();
    EXPECT_GT(countries.size(), 200);
    const auto india = std::find_if(countries.cbegin(), countries.cend(),
        [](const QVariant& c) { return c.toMap().value(QStringLiteral("regionCode")) == QStringLiteral("IN"); });
    // A fatal check, since the lines after it dereference the iterator and must not do so at the
    // end of the list.
    ASSERT_NE(india, countries.cend());
    EXPECT_EQ(india->toMap().value(QStringLiteral("name")).toString(), QStringLiteral("India"));
    EXPECT_EQ(india->toMap().value(QStringLiteral("subText")).toString(), QStringLiteral("+91"));
}

// Spans count columns of a row of twelve, given from the narrower to the wider class. With 12, 6
// and 3 a control takes 12 columns at width 595, 6 from 596 to 896, and 3 at 897, which gives one,
// two and four controls to a row.
TEST(SharedControlsTest, GridSpansFollowTheWidthClasses)
{
    struct Case {
        double width;
        int two, three, four;
    };
    const std::vector<Case> cases = {
        {370, 12, 12, 12}, {374.9, 12, 12, 12}, {375, 12, 12, 12}, {380, 12, 12, 12}, {595, 12, 12, 12},
        {596, 6, 6, 6}, {600, 6, 6, 6}, {896, 6, 6, 6}, {897, 6, 4, 3}, {900, 6, 4, 3}, {1400, 6, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(shared_controls::gridSpan(c.width, 12, 12, 12), 12);
        EXPECT_EQ(shared_controls::gridSpan(c.width, 12, 6, 6), c.two);
        EXPECT_EQ(shared_controls::gridSpan(c.width, 12, 6, 4), c.three);
        EXPECT_EQ(shared_controls::gridSpan(c.width, 12, 6, 3), c.four);
    }
    // Unset spans take the next smaller class's.
    EXPECT_EQ(shared_controls::gridSpan(1000, 6, 0, 0), 6);
    // With no span set there is nothing to fall back on, and the control takes the whole row.
    EXPECT_EQ(shared_controls::gridSpan(1000, 0, 0, 0), 12);
    // At the narrowest widths the control fills the row even though a span of 6 is set.
    EXPECT_EQ(shared_controls::gridSpan(360, 6, 0, 0), 12);
}

TEST(SharedControlsTest, AvatarInitialsAndColours)
{
    struct Case {
        QString text;
        QString initials;
    };
    // Two initials come from text that splits at single spaces into exactly two words; otherwise
    // the first alone is used. A double space adds an empty part, so "city  clinic" counts as
    // three and gives "C". A word starting with something other than A to Z gets an X, as in "9
    // clinic" and "élan vital", and so does empty text.
    const std::vector<Case> cases = {
        {QStringLiteral("city clinic"), QStringLiteral("CC")},
        {QStringLiteral("city care clinic"), QStringLiteral("C")},
        {QStringLiteral("9 clinic"), QStringLiteral("XC")},
        {QStringLiteral("ravi"), QStringLiteral("R")},
        {QStringLiteral("\u00E9lan vital"), QStringLiteral("XV")},
        {QStringLiteral("city  clinic"), QStringLiteral("C")},
        {QString(), QStringLiteral("X")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SharedControls::instance().avatarInitials(c.text), c.initials) << c.text.toStdString();
    // The X is put in front of the text and does not replace its first character, and the whole is
    // turned to upper case.
    EXPECT_EQ(shared_controls::avatarText(QStringLiteral("9 clinic")), QStringLiteral("X9 CLINIC"));
    // Texts that begin with the same letter share a colour regardless of case, here "city clinic"
    // and "Cora"; A and B must get different ones.
    EXPECT_EQ(SharedControls::instance().avatarColor(QStringLiteral("city clinic")),
        SharedControls::instance().avatarColor(QStringLiteral("Cora")));
    EXPECT_NE(SharedControls::instance().avatarColor(QStringLiteral("Asha")),
        SharedControls::instance().avatarColor(QStringLiteral("Bina")));
}

TEST(SharedControlsTest, EntryTypeLabelsAndDropDownFilter)
{
    // Types are matched exactly, including case: "en" is "App", but "EN" falls through to "Old",
    // as does an empty type.
    const std::vector<std::pair<QString, QString>> labels = {{QStringLiteral("en"), QStringLiteral("App")},
        {QStringLiteral("case"), QStringLiteral("Case-App")}, {QStringLiteral("topd"), QStringLiteral("T-OPD")},
        {QStringLiteral("repeat"), QStringLiteral("Repeat")}, {QString(), QStringLiteral("Old")},
        {QStringLiteral("EN"), QStringLiteral("Old")}};
    for (const auto& [type, label] : labels)
        EXPECT_EQ(SharedControls::instance().entryTypeLabel(type), label) << type.toStdString();

    // The search runs over `searchValue`, not the displayed name: "pcm" is found although
    // "Paracetamol" does not contain it. The typed text may be in capitals, so "PARA" matches the
    // lower-case entry.
    const QVariantMap entry{{QStringLiteral("id"), QStringLiteral("1")},
        {QStringLiteral("searchValue"), QStringLiteral("paracetamolpcm")},
        {QStringLiteral("mainValue"), QStringLiteral("Paracetamol")}};
    EXPECT_TRUE(SharedControls::instance().searchFilter(entry, QStringLiteral("PARA")));
    EXPECT_TRUE(SharedControls::instance().searchFilter(entry, QStringLiteral("pcm")));
    EXPECT_FALSE(SharedControls::instance().searchFilter(entry, QStringLiteral("ibu")));
}

} // namespace
