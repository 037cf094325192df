/*
 * Checks how text typed into a search is matched, escaped, cut to the server's byte limit and
 * capitalised, and how media are grouped by day. The filter tests build their entries through
 * makeSearchValue, so they cover the stored search text and the matching together. The size tests
 * build on escaping: patternBytes measures the escaped text, fitPattern cuts by that measure, and
 * fitPatternEdit spends the room left on the newly typed part. The tests share no state, and the
 * one that depends on the time zone sets its own.
 */
#include "common_models.h"

#include "../scoped_time_zone.h"
#include "search_helpers.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using common_models::SearchableDropDown;
namespace cu = common_utils;

namespace {

// The second member is the search text, derived here from the name and abbreviation so that the
// three can't disagree. The order of the braces must follow the order of the members.
SearchableDropDown entry(const QString& id, const QString& name, const QString& abbreviation)
{
    return {id, cu::makeSearchValue(name, abbreviation), name, abbreviation};
}

} // namespace

// Name and abbreviation are joined with nothing between them, and an empty abbreviation adds
// nothing.
TEST(SearchHelpers, SearchValueIsLowerCasedNameThenAbbreviation)
{
    EXPECT_EQ(cu::makeSearchValue(u"Dolo 650"_s, u"DL"_s), u"dolo 650dl"_s);
    EXPECT_EQ(cu::makeSearchValue(u"Paracetamol"_s, QString()), u"paracetamol"_s);
}

TEST(SearchHelpers, FilterMatchesTheQueryInAnyCase)
{
    // Its search text is "paracetamolpcm". That is why "molPC" matches across the join, and why
    // "para cetamol" does not: a space in the query has to be found like any other character. An
    // empty query is contained in every text, so it filters nothing out.
    const SearchableDropDown paracetamol = entry(u"a1"_s, u"Paracetamol"_s, u"PCM"_s);
    struct Case {
        QString query;
        bool kept;
    };
    const Case cases[] = {
        {u"PARA"_s, true},
        {u"cetam"_s, true},
        {u"pcm"_s, true},
        {u"molPC"_s, true},
        {u""_s, true},
        {u"xyz"_s, false},
        {u"para cetamol"_s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(cu::searchFilter(paracetamol, c.query), c.kept);
    }
    // The basic form gets a plain text that was not lower-cased beforehand, so it has to ignore
    // case on both sides.
    EXPECT_TRUE(cu::searchFilterBasic(u"Morning Slot"_s, u"NING s"_s));
    EXPECT_FALSE(cu::searchFilterBasic(u"Morning Slot"_s, u"evening"_s));
}

// Only the id decides: a renamed entry is still the same, and an equal name under another id is
// not. Two absent entries are equal, but an entry with an empty id differs from no entry. The
// basic form compares whole texts, and case matters there.
TEST(SearchHelpers, EntriesAreTheSameWhenTheirIdsAre)
{
    const SearchableDropDown a = entry(u"a1"_s, u"Paracetamol"_s, u"PCM"_s);
    const SearchableDropDown renamed = entry(u"a1"_s, u"Dolo"_s, QString());
    const SearchableDropDown other = entry(u"b2"_s, u"Paracetamol"_s, u"PCM"_s);
    const SearchableDropDown noId = entry(QString(), u"Blank"_s, QString());

    EXPECT_TRUE(cu::searchCompare(a, renamed));
    EXPECT_FALSE(cu::searchCompare(a, other));
    EXPECT_TRUE(cu::searchCompare(std::nullopt, std::nullopt));
    EXPECT_FALSE(cu::searchCompare(a, std::nullopt));
    EXPECT_FALSE(cu::searchCompare(std::nullopt, a));
    EXPECT_FALSE(cu::searchCompare(noId, std::nullopt));

    EXPECT_TRUE(cu::searchCompareBasic(u"Cash"_s, u"Cash"_s));
    EXPECT_FALSE(cu::searchCompareBasic(u"Cash"_s, u"cash"_s));
}

TEST(SearchHelpers, EscapedSearchTextMatchesOnlyItself)
{
    EXPECT_EQ(cu::escapeRegex(u"a.b*c"_s), u"a\\.b\\*c"_s);
    EXPECT_EQ(cu::escapeRegex(u"Ravi Kumar-2"_s), u"Ravi Kumar-2"_s);
    for (const QString& typed : {u"\\^$.|?*+()[]{}"_s, u"C++ (ward 3)"_s, u"[a-z]+"_s, u"a|b"_s, u"50% off?"_s,
             u"dr. rāo {new}"_s, u"end\\"_s}) {
        SCOPED_TRACE(typed.toStdString());
        // The anchors show up escapes that are missing. An unescaped "a|b" would split the pattern
        // so that "a|bx" matched as well, and a bare backslash at the end would swallow the
        // closing dollar sign.
        const QRegularExpression pattern(u"^"_s + cu::escapeRegex(typed) + u"$"_s);
        // An invalid pattern matches nothing, which would let the last check of the loop pass for
        // the wrong reason, so the test stops here.
        ASSERT_TRUE(pattern.isValid()) << pattern.errorString().toStdString();
        EXPECT_TRUE(pattern.match(typed).hasMatch());
        EXPECT_FALSE(pattern.match(typed + u'x').hasMatch());
    }
    // A dot no longer stands for any character.
    const QRegularExpression dotted(cu::escapeRegex(u"a.c"_s));
    EXPECT_FALSE(dotted.match(u"abc"_s).hasMatch());
}

// The bound is the stand-in's: bytes of the escaped pattern in UTF-8, as the server counts them.
TEST(SearchHelpers, SearchPatternsStayWithinTheServersBytes)
{
    // Measures the size independently of patternBytes, by escaping and encoding the text, so that
    // the two can be checked against each other.
    const auto sentBytes = [](const QString& text) { return cu::escapeRegex(text).toUtf8().size(); };
    const QString pair = QString::fromUcs4(U"\U0001F600"); // four bytes, two UTF-16 units
    struct Case {
        const char* name;
        QString typed;
        qsizetype keptUnits;
    };
    // The bound is 256 bytes. A dot takes two once escaped, so 128 fit; three-byte letters stop at
    // 85, which is 255 bytes; 64 pairs of four bytes fill it exactly. After 254 letters a pair
    // would need 258 bytes, so it is dropped whole and never split.
    const std::vector<Case> cases{
        {"ascii", QString(300, u'a'), 256},
        {"exactly the bound", QString(256, u'a'), 256},
        {"escaped dots", QString(200, u'.'), 128},
        {"two-byte letters", QString(200, QChar(0x0101)), 128},
        {"three-byte letters", QString(100, QChar(0x0915)), 85},
        {"surrogate pairs", pair.repeated(70), 2 * 64},
        {"pair across the bound", QString(254, u'a') + pair, 254},
        {"lone surrogate", QString(255, u'a') + QChar(0xD800), 255},
        // The three bytes of the replacement character and the two of an escaped dot: no pair of four.
        {"lone surrogate before a dot", QString(252, u'a') + QChar(0xD800) + u'.', 253},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exact, but for a lone surrogate, which is counted as the three bytes of the replacement character.
        const bool lone = std::any_of(c.typed.cbegin(), c.typed.cend(), [](QChar unit) {
            // True for a high surrogate only. Proper pairs contain one too, so texts holding the
            // test's pair are ruled out after the search.
            return unit.isSurrogate() && !unit.isLowSurrogate();
        }) && !c.typed.contains(pair);
        // For a lone surrogate the count only has to be an upper limit; for other text it must be
        // exact.
        if (lone)
            EXPECT_LE(sentBytes(c.typed), cu::patternBytes(c.typed));
        else
            EXPECT_EQ(cu::patternBytes(c.typed), sentBytes(c.typed));
        const QString kept = cu::fitPattern(c.typed);
        EXPECT_EQ(kept.size(), c.keptUnits);
        EXPECT_TRUE(c.typed.startsWith(kept));
        EXPECT_LE(sentBytes(kept), cu::kMaxPatternBytes);
        // From an empty field the whole text is new, so the edit is cut just as fitPattern cuts
        // it.
        EXPECT_EQ(cu::fitPatternEdit(QString(), c.typed), kept);
    }
}

// When an edit makes the text too long, the old text around it stays and only the inserted part is
// shortened. With 250 letters in place there is room for 6 more bytes: six of the seven typed
// letters, or three dots at two bytes each. For the paste, 252 are taken and 4 of the 10 letters
// go in.
TEST(SearchHelpers, AnEditPastTheBoundKeepsWhatFitsOfItsNewPart)
{
    const QString full = QString(250, u'a');
    struct Case {
        const char* name;
        QString before;
        QString after;
        QString kept;
    };
    const std::vector<Case> cases{
        {"fits", u"ab"_s, u"abc"_s, u"abc"_s},
        {"typed at the end", full, full + u"bcdefgh"_s, full + u"bcdefg"_s},
        {"pasted in the middle", u"x"_s + full + u"y"_s, u"x"_s + QString(10, u'b') + full + u"y"_s,
            u"x"_s + QString(4, u'b') + full + u"y"_s},
        {"replacing a selection", full, QString(300, u'c'), QString(256, u'c')},
        {"escapes count", full, full + u"......"_s, full + u"..."_s},
        // An edit inside a character of two units keeps the character whole: one pair fits, never a half.
        {"pair changed at its end", QString(252, u'a') + QString::fromUcs4(U"\U0001F600"),
            QString(252, u'a') + QString::fromUcs4(U"\U0001F601\U0001F601"),
            QString(252, u'a') + QString::fromUcs4(U"\U0001F601")},
        {"pair changed at its start", QString::fromUcs4(U"\U0001F600") + QString(252, u'a'),
            QString::fromUcs4(U"\U0001FA00\U0001FA00") + QString(252, u'a'),
            QString::fromUcs4(U"\U0001FA00") + QString(252, u'a')},
    };
    // The last two rows depend on shared halves: the old and new characters have the same first
    // unit in one and the same second unit in the other. Comparing unit by unit would place the
    // edge of the edit inside a character.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cu::fitPatternEdit(c.before, c.after), c.kept);
    }
    // A text too long before the edit is cut to fit as a whole.
    EXPECT_EQ(cu::fitPatternEdit(QString(300, u'a'), QString(301, u'a')), QString(256, u'a'));
}

TEST(CommonModels, MediaGroupsByDayInTheOrderDaysFirstAppear)
{
    // 18:30 UTC is still 7 March here; prescription_media_test holds the other zones.
    const ScopedTimeZone zone("UTC");
    const auto medium = [](const char* id, const mivora::DateTime& day) {
        mivora::MemberMedia m;
        m.id = id;
        m.mediaDate = day;
        return m;
    };
    // m3 falls on m1's day at a later hour and has to join it, while m4 has the same day and month
    // in another year and has to stay apart.
    const std::vector<mivora::MemberMedia> rows = {
        medium("m1", mivora::DateTime::utc(2026, 3, 7)),
        medium("m2", mivora::DateTime::utc(2026, 3, 5)),
        medium("m3", mivora::DateTime::utc(2026, 3, 7, 18, 30)),
        medium("m4", mivora::DateTime::utc(2025, 3, 7)),
        medium("m5", mivora::DateTime::utc(2026, 3, 5)),
    };
    const auto groups = common_models::groupMediaByDay(rows);

    std::vector<std::vector<std::string>> ids;
    for (const auto& group : groups) {
        ids.emplace_back();
        for (const auto& m : group.mediaList)
            ids.back().push_back(m.id);
    }
    // Groups are not sorted by date: 7 March stays ahead of 5 March because it came first, and
    // media keep their order within a group.
    EXPECT_EQ(ids, (std::vector<std::vector<std::string>>{{"m1", "m3"}, {"m2", "m5"}, {"m4"}}));
    // Stops the test on a wrong count, since the lines below index into the groups.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].mediaDate, mivora::DateTime::utc(2026, 3, 7));
    EXPECT_EQ(groups[2].mediaDate, mivora::DateTime::utc(2025, 3, 7));
    EXPECT_TRUE(common_models::groupMediaByDay({}).empty());
}

// A word starts after a space, tab or line break, not after an apostrophe, so "o'neil" becomes
// "O'neil". Capitals inside a word are never lowered, "1m" stays because it starts with a digit,
// and a script without capitals comes back unchanged.
TEST(SearchHelpers, WordsAreCapitalisedAsTypedAndTheRestIsLeftAlone)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {u""_s, u""_s},
        {u"r"_s, u"R"_s},
        {u"ram kumar"_s, u"Ram Kumar"_s},
        {u"  ram  "_s, u"  Ram  "_s},
        {u"mcDonald o'neil"_s, u"McDonald O'neil"_s},
        {u"SINGH"_s, u"SINGH"_s},
        {u"200 ch\n1m"_s, u"200 Ch\n1m"_s},
        {u"a\tb"_s, u"A\tB"_s},
        {u"élan ñandu"_s, u"Élan Ñandu"_s},
        {u"राम कुमार"_s, u"राम कुमार"_s},
    };
    for (const auto& [typed, shown] : cases) {
        SCOPED_TRACE(typed.toStdString());
        EXPECT_EQ(cu::capitaliseWords(typed), shown);
        // Capitals never change the text's length, so the caret can stay where it was.
        EXPECT_EQ(cu::capitaliseWords(typed).size(), typed.size());
    }
}
