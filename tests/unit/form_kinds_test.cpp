// The values that the date, range, time, phone and type-ahead fields keep and send.

#include "form_model.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// Runs a test in a zone east of UTC (where a day read as UTC's would fall a day early), then restores it.
class FormKindsTest : public testing::Test {
protected:
    // The earlier TZ is copied before it is overwritten, and stays an empty optional if there was
    // none, so that TearDown can unset the variable again.
    void SetUp() override
    {
        if (const char* tz = std::getenv("TZ"))
            savedTz_ = tz;
        setenv("TZ", "Asia/Kolkata", 1);
        tzset();
    }
    void TearDown() override
    {
        if (savedTz_)
            setenv("TZ", savedTz_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    // A day as the calendar hands it over: local midnight.
    static QDateTime day(int year, int month, int dayOfMonth)
    {
        // Without a zone argument QDateTime takes local time, which is the zone set in SetUp.
        return QDateTime(QDate(year, month, dayOfMonth), QTime(0, 0));
    }

private:
    std::optional<std::string> savedTz_;
};

TEST_F(FormKindsTest, DateKeepsTheServerTextOfTheLocalDay)
{
    FormModel form;
    FormField& dob
        = form.add(u"memberDob"_s, FormField::Kind::Date, u"Date Of Birth"_s).rules({form_validators::required()});
    EXPECT_FALSE(dob.dateValue().isValid());
    // Midnight on 7 March in Kolkata is 18:30 UTC on the 6th, so taking the day from UTC would
    // store the wrong date.
    dob.editDate(day(2026, 3, 7));
    EXPECT_EQ(dob.value().toString(), u"2026-03-07"_s);
    EXPECT_EQ(dob.dateValue().date(), QDate(2026, 3, 7));
    // The same instant seen from UTC is still the 7th here.
    dob.editDate(day(2026, 3, 7).toUTC());
    EXPECT_EQ(dob.value().toString(), u"2026-03-07"_s);
    EXPECT_EQ(form.values(), (mivora::Json{{"memberDob", "2026-03-07"}}));

    // An invalid date-time empties the field, and the edit runs the rules at once, so the required
    // message appears without a call to validate.
    dob.editDate(QDateTime());
    EXPECT_EQ(dob.value().toString(), QString());
    EXPECT_EQ(dob.errorText(), u"This is Required"_s);

    struct Case {
        const char* stored;
        QDate shown;
    };
    // A stored text that is no full ISO date shows as no date: single digits, day-first order and
    // 30 February all give a null QDate, which is what the empty braces stand for.
    const Case cases[] = {
        {"1990-05-01", {1990, 5, 1}},
        {"1990-05-01T00:00:00.000Z", {1990, 5, 1}}, // a record's date-time: its day
        {"2026-3-7", {}},
        {"07-03-2026", {}},
        {"2026-02-30", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        dob.setValue(QString::fromUtf8(c.stored));
        EXPECT_EQ(dob.dateValue().date(), c.shown) << c.stored;
    }
}

TEST_F(FormKindsTest, RangeIsOneTextInEitherOrderOfPicking)
{
    FormModel form;
    FormField& range = form.add(u"date_range_1"_s, FormField::Kind::DateRange, u"Date Range"_s)
                           .dateLimits(QDate(1970, 1, 1), QDate(2030, 1, 1));
    // The limits come back as the first and last selectable days before any range is picked.
    EXPECT_EQ(range.firstDate().date(), QDate(1970, 1, 1));
    EXPECT_EQ(range.lastDate().date(), QDate(2030, 1, 1));

    // The later day is passed first; the field puts the two in order before writing the text.
    range.editRange(day(2026, 3, 7), day(2026, 3, 1));
    EXPECT_EQ(range.value().toString(), u"2026-03-01 00:00:00.000 - 2026-03-07 00:00:00.000"_s);
    EXPECT_EQ(range.rangeStart().date(), QDate(2026, 3, 1));
    EXPECT_EQ(range.rangeEnd().date(), QDate(2026, 3, 7));
    EXPECT_EQ(form.values(), (mivora::Json{{"date_range_1", "2026-03-01 00:00:00.000 - 2026-03-07 00:00:00.000"}}));

    // A range with one end missing empties the whole value and does not keep the other day.
    range.editRange(day(2026, 3, 7), QDateTime());
    EXPECT_EQ(range.value().toString(), QString());
    EXPECT_FALSE(range.rangeStart().isValid());
    EXPECT_FALSE(range.rangeEnd().isValid());
}

TEST_F(FormKindsTest, TimeIsHoursAndMinutesPaddedToTwoDigits)
{
    FormModel form;
    FormField& start = form.add(u"fullDayStart"_s, FormField::Kind::Time, u"Full Day Start Time"_s)
                           .initial(u"09:00"_s)
                           .rules({form_validators::required()});
    EXPECT_EQ(start.hour(), 9);
    EXPECT_EQ(start.minute(), 0);

    struct Case {
        int hour;
        int minute;
        const char* sent;
    };
    // An hour outside 0 to 23 or a minute outside 0 to 59 empties the value; 24:00 does not wrap
    // to 00:00.
    const Case cases[] = {{9, 5, "09:05"}, {0, 0, "00:00"}, {23, 59, "23:59"}, {24, 0, ""}, {7, 60, ""}, {-1, 0, ""}};
    for (const Case& c : cases) {
        start.editTime(c.hour, c.minute);
        EXPECT_EQ(form.values(), (mivora::Json{{"fullDayStart", c.sent}})) << c.hour << ":" << c.minute;
    }
    // This relies on the last row above being out of range, which leaves the field empty for the
    // required rule to report.
    EXPECT_EQ(start.errorText(), u"This is Required"_s);

    // Both parts read -1 when the text is no time, so an unset time cannot be mistaken for
    // midnight. Minutes need two digits, though the hour may have one, as 9:05 shows below.
    for (const char* unreadable : {"9", "09:5", "25:00", "ab:cd"}) {
        start.setValue(QString::fromUtf8(unreadable));
        EXPECT_EQ(start.hour(), -1) << unreadable;
        EXPECT_EQ(start.minute(), -1) << unreadable;
    }
    start.setValue(u"9:05"_s);
    EXPECT_EQ(start.hour(), 9);
}

TEST_F(FormKindsTest, PhoneMustBeANumberOfItsCountry)
{
    FormModel form;
    FormField& phone = form.add(u"contact"_s, FormField::Kind::Phone, u"Contact Number"_s);
    EXPECT_EQ(phone.regionCode(), u"IN"_s);
    // The number check lets an empty field pass; only a required rule refuses it.
    EXPECT_TRUE(form.validate()); // empty and not required

    struct Case {
        const char* region;
        const char* digits;
        bool valid;
    };
    // The ten digits 9876543210 pass for IN and fail for US, so the check follows the country's
    // numbering and not just the length.
    const Case cases[] = {
        {"IN", "9876543210", true},
        {"IN", "987654321", false},
        {"IN", "98765432101", false},
        {"US", "2015550123", true},
        {"US", "9876543210", false},
        {"GB", "7400123456", true},
    };
    for (const Case& c : cases) {
        // The region is set before the digits, so the error read below comes from checking the new
        // number in its own country.
        phone.setRegionCode(QString::fromUtf8(c.region));
        phone.edit(QString::fromUtf8(c.digits));
        EXPECT_EQ(phone.errorText().isEmpty(), c.valid) << c.region << " " << c.digits;
        EXPECT_EQ(
            phone.errorText().isEmpty() ? QString() : phone.errorText(), c.valid ? QString() : u"Invalid Number"_s);
    }

    // A new country checks the number again.
    phone.setRegionCode(u"IN"_s);
    phone.edit(u"2015550123"_s);
    EXPECT_EQ(phone.errorText(), u"Invalid Number"_s);
    // Changing the region alone has to repeat the check: 2015550123 is refused for IN and accepted
    // for US with no further edit.
    phone.setRegionCode(u"US"_s);
    EXPECT_TRUE(phone.errorText().isEmpty());
    // The form sends the digits as typed, without a country code.
    EXPECT_EQ(form.values(), (mivora::Json{{"contact", "2015550123"}}));

    FormField& required
        = form.add(u"master"_s, FormField::Kind::Phone).phoneRegion(u"US"_s).rules({form_validators::required()});
    EXPECT_EQ(required.regionCode(), u"US"_s);
    EXPECT_FALSE(required.validate());
    // For an empty number the required message is the one shown, not "Invalid Number".
    EXPECT_EQ(required.errorText(), u"This is Required"_s);
}

TEST_F(FormKindsTest, SearchableChoicesAreFoundInAnyLetterCase)
{
    FormModel form;
    FormField& state = form.add(u"memberState"_s, FormField::Kind::SearchableDropDown, u"State"_s)
                           .choices({QVariantMap{{u"label"_s, u"Goa"_s}, {u"value"_s, u"Goa"_s}},
                               QVariantMap{{u"label"_s, u"Tamil Nadu"_s}, {u"value"_s, u"TN"_s}}});
    const QVariantList entries = state.searchEntries();
    ASSERT_EQ(entries.size(), 2);
    // The entry's id is the value to send, mainValue keeps the label as written, and searchValue
    // is its lower-case copy, which lets a search ignore letter case.
    const QVariantMap tamil = entries.at(1).toMap();
    EXPECT_EQ(tamil.value(u"id"_s).toString(), u"TN"_s);
    EXPECT_EQ(tamil.value(u"mainValue"_s).toString(), u"Tamil Nadu"_s);
    EXPECT_EQ(tamil.value(u"searchValue"_s).toString(), u"tamil nadu"_s);
    EXPECT_EQ(tamil.value(u"subText"_s).toString(), QString());
}

// Counts the calls to echoSuggestions. It lives outside the test because a plain function has no
// captures, so the test sets it back to 0 first.
int asked = 0;

// It never suspends, so its answer is there as soon as edit returns and the test needs no event
// loop. The typed text is taken by value, which gives the coroutine its own copy.
QCoro::Task<QStringList> echoSuggestions(QString typed)
{
    ++asked;
    co_return QStringList{typed + u" One"_s, typed + u" Two"_s};
}

TEST_F(FormKindsTest, TypeAheadAsksFromTheThirdCharacterAndAPickClosesTheList)
{
    asked = 0;
    FormModel form;
    int changes = 0;
    FormField& tehsil = form.add(u"memberTehsilHelp"_s, FormField::Kind::TypeAhead, u"Village/Tehsil"_s)
                            .suggestFrom(&echoSuggestions)
                            .onChange([&changes](FormField&) { ++changes; });
    tehsil.edit(u"L"_s);
    tehsil.edit(u"Lu"_s);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(tehsil.suggestions().isEmpty());

    tehsil.edit(u"Lud"_s);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(tehsil.suggestions(), (QStringList{u"Lud One"_s, u"Lud Two"_s}));

    // Back under three characters: the list empties without asking.
    tehsil.edit(u"Lu"_s);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(tehsil.suggestions().isEmpty());

    tehsil.edit(u"Ludh"_s);
    tehsil.pick(u"Ludh Two"_s);
    EXPECT_EQ(asked, 2); // a pick asks nothing
    EXPECT_TRUE(tehsil.suggestions().isEmpty());
    // Five edits and one pick: the change handler runs for each of them, including the edits too
    // short to ask for suggestions.
    EXPECT_EQ(changes, 6);
    EXPECT_EQ(form.values(), (mivora::Json{{"memberTehsilHelp", "Ludh Two"}}));
}

} // namespace

namespace {

QVariantList posologies()
{
    return {QVariantMap{{u"label"_s, u"1-0-1"_s}, {u"value"_s, u"p1"_s}},
        QVariantMap{{u"label"_s, u"0-0-1"_s}, {u"value"_s, u"p2"_s}}};
}

} // namespace

TEST_F(FormKindsTest, AnOptionalChoiceIsClearedOnlyWhereItOffersTheClearAction)
{
    struct Case {
        const char* name;
        bool clearable;
        bool enabled;
        bool emptied;
    };
    // The clear action works only when the field offers it and is enabled; the second and third
    // rows each lack one of the two.
    for (const Case& c : {Case{"clearable", true, true, true}, Case{"required choice", false, true, false},
             Case{"disabled", true, false, false}}) {
        SCOPED_TRACE(c.name);
        FormModel form;
        FormField& field = form.add(u"cabinPosology"_s, FormField::Kind::DropDown, u"Cabin Posology"_s)
                               .choices(posologies());
        if (c.clearable)
            field.withClear();
        field.edit(u"p2"_s);
        // Disabled only after the choice is made, so that there is a value for clear to leave
        // alone.
        if (!c.enabled)
            field.setEnabled(false);
        field.clear();
        // The chosen p2 is the second entry, so an untouched choice reads index 1 and an emptied
        // one -1.
        EXPECT_EQ(field.choiceIndex(), c.emptied ? -1 : 1);
        if (c.emptied) {
            EXPECT_EQ(field.sendValue(), mivora::Json());
            // The cleared field keeps its key in the form's values, holding a default-built Json
            // and not an empty text.
            EXPECT_EQ(form.values().at("cabinPosology"), mivora::Json());
        }
    }
}

TEST_F(FormKindsTest, AClearedSearchableChoiceRunsTheChangeHandlerWithNoValue)
{
    FormModel form;
    QStringList seen;
    FormField& medicine = form.add(u"cabinMedicine"_s, FormField::Kind::SearchableDropDown, u"Cabin Medicine"_s)
                              .choices({QVariantMap{{u"label"_s, u"Arnica"_s}, {u"value"_s, u"m1"_s},
                                  {u"subText"_s, u"ARN"_s}}})
                              .withClear()
                              .onChange([&seen](FormField& field) { seen << field.text(); });
    // The search text is the label followed directly by the subText, both in lower case, so Arnica
    // and ARN become "arnicaarn" and either can be found.
    EXPECT_EQ(medicine.searchEntries().at(0).toMap().value(u"searchValue"_s).toString(), u"arnicaarn"_s);
    EXPECT_EQ(medicine.searchEntries().at(0).toMap().value(u"subText"_s).toString(), u"ARN"_s);
    medicine.edit(u"m1"_s);
    medicine.clear();
    // The handler runs once for the pick and once for the clear, and by the second run the field
    // is already empty.
    EXPECT_EQ(seen, (QStringList{u"m1"_s, QString()}));
    EXPECT_TRUE(medicine.text().isEmpty());
    EXPECT_EQ(medicine.choiceIndex(), -1);
}

TEST_F(FormKindsTest, WordsCapitalisedFieldsTakeCapitalsOnEveryEditButNotWhenFilled)
{
    FormModel form;
    FormField& name = form.add(u"memberName"_s, FormField::Kind::Text, u"Name"_s).wordsCapitalised();
    // A field without the option, given the same input, shows that capitals come from
    // wordsCapitalised and not from edit itself.
    FormField& plain = form.add(u"memberAddress"_s, FormField::Kind::Text, u"Address"_s);
    name.edit(u"ram kumar"_s);
    plain.edit(u"ram kumar"_s);
    EXPECT_EQ(name.text(), u"Ram Kumar"_s);
    EXPECT_EQ(plain.text(), u"ram kumar"_s);
    // A value filled from a stored record stays as it was written.
    name.setValue(u"ram kumar"_s);
    EXPECT_EQ(name.text(), u"ram kumar"_s);
}
