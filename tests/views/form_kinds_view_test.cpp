// The type-ahead, date, date-range, time and phone fields of a form, offscreen, used with the keyboard and the
// mouse as a person would; the type-ahead asks the stand-in clinic server over HTTP.

#include "server_harness.h"
#include "view_fixture.h"

#include "app_config.h"
#include "banner_service.h"
#include "date_time_handler.h"
#include "form_model.h"
#include "storage_utils.h"

#include <QQuickItem>
#include <QtTest>

#include <memory>

using server_test::Json;
using namespace Qt::StringLiterals;
using view_test::findVisible;

namespace {

// Fills one six-field form through key and mouse events and compares three things: the text a
// field draws, the value the model holds, and the request the server logs. initTestCase starts the
// server, signs in, stores five patients and builds the form. The test slots share that form and
// its window, and some begin where the one before stopped, with a list still open or a country
// still chosen. The values they leave behind are what the last slot expects as one JSON object, so
// a change to one slot's ending can fail a later one.
const char* const hostQml = R"(
import QtQuick
import QtQuick.Controls
import Mivora

Item {
    id: host
    width: 900
    height: 760
    required property FormModel form

    Column {
        width: 600
        Repeater {
            model: host.form.fields
            delegate: FormFieldView {
                required property FormField modelData
                width: 600
                field: modelData
            }
        }
    }
}
)";

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first and
// cleanupTestCase last wherever it stands. The helpers under the plain private label are not
// slots, so they are not run as tests.
class FormKindsViewTest : public view_test::HostViewTest {
    Q_OBJECT
private slots:
    // A check that fails here returns at once, and Qt Test then runs none of the test slots, so
    // they can count on the server, the patients and the form being there.
    void initTestCase()
    {
        QVERIFY(useOwnStores());

        server_ = std::make_unique<server_test::ServerProcess>();
        QVERIFY(server_->running());
        client_ = std::make_unique<server_test::HttpClient>(server_->baseUrl());
        token_ = client_->signIn(server_test::kOwnerContact, server_test::kOwnerPassword);
        // The form's own requests do not go through client_: the app needs the server's address
        // and the session token before a field can ask for suggestions.
        app_config::setApiBase(server_->baseUrl());
        common_utils::setMyStorage("token", token_);

        const std::string category = client_->api("common/getAll", {{"useModel", "PatientCategory"}}, token_)
                                         .data()["docs"][0]["_id"]
                                         .get<std::string>();
        // Numbers the patients, so that each has its own name and register number: "Patient 1"
        // with "R-1", up to "Patient 5" with "R-5".
        int file = 0;
        // Ludhiana is stored twice, so a list that names it once shows that repeated values are
        // merged. Jagraon does not contain "lud" and must stay out: five patients give three
        // suggestions.
        for (const char* tehsil : {"Ludhiana", "Ludhiana West", "Ludlow", "Jagraon", "Ludhiana"}) {
            const auto reply = client_->api("common/insertOne",
                {{"useModel", "MemberInfo"},
                    {"useData",
                        {{"memberName", "Patient " + std::to_string(++file)}, {"patientCategory", category},
                            {"regNo", "R-" + std::to_string(file)}, {"memberTehsil", tehsil}}}},
                token_);
            QCOMPARE(reply.status, 200);
        }

        form_ = new FormModel(this);
        // The field's own name and the name it searches differ: the value is kept under
        // memberTehsilHelp, while the request asks for memberTehsil.
        form_->add(u"memberTehsilHelp"_s, FormField::Kind::TypeAhead, u"Village/Tehsil"_s)
            .typeAheadOver(u"memberTehsil"_s)
            .hintText(u"-"_s);
        // The last day allowed is three days after the starting value, so that steps of a week in
        // the calendar run into the limit.
        form_->add(u"memberDob"_s, FormField::Kind::Date, u"Date Of Birth"_s)
            .initial(u"2026-03-07"_s)
            .dateLimits(QDate(1900, 1, 1), QDate(2026, 3, 10))
            .rules({form_validators::required()});
        form_->add(u"date_range_1"_s, FormField::Kind::DateRange, u"Date Range"_s)
            .initial(date_time_handler::dateRangeText(QDate(2026, 3, 1), QDate(2026, 3, 7)))
            .dateLimits(QDate(1970, 1, 1), QDate(2030, 1, 1));
        form_->add(u"fullDayStart"_s, FormField::Kind::Time, u"Full Day Start Time"_s)
            .initial(u"09:00"_s)
            .rules({form_validators::required()});
        form_->add(u"contact"_s, FormField::Kind::Phone, u"Contact Number"_s).rules({form_validators::required()});
        // No slot types here and it has no rule: it shows that an empty optional field passes the
        // check and is still sent, as "".
        form_->add(u"memberAddress"_s, FormField::Kind::Text, u"Address"_s);

        // show() gives an empty text when the page came up and otherwise the reason, which
        // QVERIFY2 prints. The local variable hides the shown() method inside this function.
        const QString shown = show(hostQml, {{u"form"_s, QVariant::fromValue(form_)}});
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
    }

    void cleanupTestCase() { server_.reset(); }

    void typeAheadAsksTheServerFromTheThirdCharacter()
    {
        // The log still holds the requests made while setting up; emptied here, it counts this
        // slot's alone.
        clearLog();
        focus(u"field_memberTehsilHelp"_s);
        type(u"Lu"_s);
        // That nothing happens cannot be polled for, since QTRY would pass at the first look. The
        // fixed wait gives a wrongly sent request time to show up.
        QTest::qWait(300);
        QVERIFY(!shown(u"typeAheadList"_s));
        QCOMPARE(typeAheadBodies().size(), size_t(0));

        // The capital letter is on purpose: the request must carry "lud" in lower case, while the
        // field keeps "LuD" as typed.
        type(u"D"_s);
        // The extra parentheses keep the macro from taking the commas inside the braces as
        // separators between its arguments.
        QTRY_COMPARE(shownSuggestions(), (QStringList{u"Ludhiana"_s, u"Ludhiana West"_s, u"Ludlow"_s}));
        const std::vector<Json> bodies = typeAheadBodies();
        QCOMPARE(bodies.size(), size_t(1));
        const Json expected = {{"textId", "memberTehsil"}, {"useModel", "MemberInfo"},
            {"useWhere", {{"memberTehsil", {{"$regex", "lud"}, {"$options", "i"}}}}}, {"useMessage", "Type Data"}};
        // Both sides are compared as text so that a failure prints the two requests in full.
        QCOMPARE(QString::fromStdString(bodies.front().dump()), QString::fromStdString(expected.dump()));
        QCOMPARE(form_->field(u"memberTehsilHelp"_s)->text(), u"LuD"_s); // the typed text is the value meanwhile
    }

    // Starts with the three suggestions the slot before left open. The Down keys reach the last
    // row, Ludlow, and Up goes back to row 1, Ludhiana West.
    void keyboardWalksTheListAndEnterPicks()
    {
        QTRY_VERIFY(shown(u"typeAheadList"_s));
        QTest::keyClick(&view_, Qt::Key_Down);
        QTest::keyClick(&view_, Qt::Key_Down);
        QTest::keyClick(&view_, Qt::Key_Down);
        QTest::keyClick(&view_, Qt::Key_Up);
        QCOMPARE(shown(u"typeAheadList"_s)->property("currentIndex").toInt(), 1);
        QTest::keyClick(&view_, Qt::Key_Return);
        QTRY_VERIFY(!shown(u"typeAheadList"_s));
        QCOMPARE(item(u"field_memberTehsilHelp"_s)->property("text").toString(), u"Ludhiana West"_s);
        QCOMPARE(form_->field(u"memberTehsilHelp"_s)->text(), u"Ludhiana West"_s);
        // Enter on an open list only picks: the focus stays in the field. With the list closed,
        // the same key leaves it, as checked below.
        QVERIFY(item(u"field_memberTehsilHelp"_s)->hasActiveFocus());

        // Escape closes the list and keeps the typed text; Enter then moves on.
        selectAllAndType(u"field_memberTehsilHelp"_s, u"jag"_s);
        QTRY_COMPARE(shownSuggestions(), QStringList{u"Jagraon"_s});
        QTest::keyClick(&view_, Qt::Key_Escape);
        QTRY_VERIFY(!shown(u"typeAheadList"_s));
        QCOMPARE(form_->field(u"memberTehsilHelp"_s)->text(), u"jag"_s);
        QTest::keyClick(&view_, Qt::Key_Return);
        QTRY_VERIFY(!item(u"field_memberTehsilHelp"_s)->hasActiveFocus());
    }

    void aClickOnASuggestionPicksIt()
    {
        // The server's match is not tied to the start of the word: "low" finds Ludlow by its last
        // three letters.
        selectAllAndType(u"field_memberTehsilHelp"_s, u"low"_s);
        QTRY_COMPARE(shownSuggestions(), QStringList{u"Ludlow"_s});
        click(shown(u"suggestion-0"_s));
        QTRY_VERIFY(!shown(u"typeAheadList"_s));
        QCOMPARE(form_->field(u"memberTehsilHelp"_s)->text(), u"Ludlow"_s);
    }

    // The reply for "lud" is held back by the server: the one for "ludh", typed later, must stay.
    void aReplyForAnOlderTextIsDropped()
    {
        client_->control({{"action", "delay"}, {"operation", "common/typeData"}, {"ms", 1500}});
        selectAllAndType(u"field_memberTehsilHelp"_s, u"lud"_s);
        // Gives the field time to ask for "lud" before the next letter. Typed without a pause, the
        // two texts could end in a single request and leave no older reply to drop.
        QTest::qWait(150);
        type(u"h"_s);
        QTRY_COMPARE(shownSuggestions(), (QStringList{u"Ludhiana"_s, u"Ludhiana West"_s}));
        QTest::qWait(2000); // the held reply has come by now
        // Ludlow is the telltale: it matches "lud" but not "ludh", so it would come back if the
        // late reply were used. The wait of 2000 ms outlasts the delay of 1500 ms.
        QCOMPARE(shownSuggestions(), (QStringList{u"Ludhiana"_s, u"Ludhiana West"_s}));
        // Closes the list but keeps "ludh", the value the last slot expects to be sent.
        QTest::keyClick(&view_, Qt::Key_Escape);
    }

    void dateIsPickedWithTheKeyboard()
    {
        QQuickItem* date = item(u"field_memberDob"_s);
        QCOMPARE(date->property("text").toString(), u"Sat, 07-03-2026"_s);
        focus(u"field_memberDob"_s);
        QTest::keyClick(&view_, Qt::Key_Return);
        // The arrow keys go to whatever has the focus, so the grid must hold it before they are
        // sent. The first half of the condition guards the second, as shown() gives null until the
        // calendar is open.
        QTRY_VERIFY(shown(u"monthGrid"_s) && shown(u"monthGrid"_s)->hasActiveFocus());
        QTest::keyClick(&view_, Qt::Key_Left); // the 6th
        QTest::keyClick(&view_, Qt::Key_Up); // a week back: 27 February
        QTest::keyClick(&view_, Qt::Key_Return);
        QTRY_VERIFY(!shown(u"monthGrid"_s));
        QCOMPARE(form_->field(u"memberDob"_s)->text(), u"2026-02-27"_s);
        QCOMPARE(date->property("text").toString(), u"Fri, 27-02-2026"_s);

        // The last day offered is the 10th: the cursor stops there.
        QTest::keyClick(&view_, Qt::Key_Space);
        QTRY_VERIFY(shown(u"monthGrid"_s) && shown(u"monthGrid"_s)->hasActiveFocus());
        // From 27 February the first Down gives 6 March. The second would give the 13th and is
        // held at the 10th, and the third changes nothing.
        QTest::keyClick(&view_, Qt::Key_Down);
        QTest::keyClick(&view_, Qt::Key_Down);
        QTest::keyClick(&view_, Qt::Key_Down);
        QTest::keyClick(&view_, Qt::Key_Return);
        QTRY_VERIFY(!shown(u"monthGrid"_s));
        QCOMPARE(form_->field(u"memberDob"_s)->text(), u"2026-03-10"_s);

        // A value and a label set by the owner show at once.
        form_->field(u"memberDob"_s)->setValue(u"1990-05-01"_s);
        // This date is left in place on purpose: the last slot expects 1990-05-01, not a day
        // picked above.
        QTRY_COMPARE(date->property("text").toString(), u"Tue, 01-05-1990"_s);
        form_->field(u"memberDob"_s)->setLabel(u"Date Of Birth [Age : Years: 35]"_s);
        QCOMPARE(item(u"label_memberDob"_s)->property("text").toString(), u"Date Of Birth [Age : Years: 35]"_s);
    }

    void rangeIsPickedWithTheKeyboardAsOneText()
    {
        QQuickItem* range = item(u"field_date_range_1"_s);
        QCOMPARE(range->property("text").toString(), u"Sun, 01-03-2026 - Sat, 07-03-2026"_s);
        focus(u"field_date_range_1"_s);
        QTest::keyClick(&view_, Qt::Key_Return);
        QTRY_VERIFY(shown(u"monthGrid"_s) && shown(u"monthGrid"_s)->hasActiveFocus());
        // The cursor opens on the range's first day, 1 March, so one week down is the 8th.
        QTest::keyClick(&view_, Qt::Key_Down); // 8 March
        QTest::keyClick(&view_, Qt::Key_Return); // first day
        QTest::keyClick(&view_, Qt::Key_Up); // 1 March: before the first, so the two swap
        QTest::keyClick(&view_, Qt::Key_Left); // 28 February
        QTest::keyClick(&view_, Qt::Key_Return);
        QTRY_VERIFY(!shown(u"monthGrid"_s));
        const QString value = form_->field(u"date_range_1"_s)->text();
        // The stored text has the earlier day first, although it was picked second, and gives both
        // days a time of midnight.
        QCOMPARE(value, u"2026-02-28 00:00:00.000 - 2026-03-08 00:00:00.000"_s);
        QCOMPARE(date_time_handler::dateFromRangePicker(value), (QStringList{u"2026-02-28"_s, u"2026-03-08"_s}));
        QCOMPARE(range->property("text").toString(), u"Sat, 28-02-2026 - Sun, 08-03-2026"_s);
    }

    // The keys first turn the hours, and Right moves on to the minutes. Turning the minutes down
    // from 00 goes round to 59 and leaves the hour at 10.
    void timeIsTurnedWithTheKeyboard()
    {
        QQuickItem* time = item(u"field_fullDayStart"_s);
        QCOMPARE(time->property("text").toString(), u"09:00"_s);
        focus(u"field_fullDayStart"_s);
        QTest::keyClick(&view_, Qt::Key_Return);
        QTRY_VERIFY(shown(u"timeDials"_s) && shown(u"timeDials"_s)->hasActiveFocus());
        QTest::keyClick(&view_, Qt::Key_Up); // 10 o'clock
        QTest::keyClick(&view_, Qt::Key_Right);
        QTest::keyClick(&view_, Qt::Key_Down); // 59 minutes
        QTest::keyClick(&view_, Qt::Key_Down); // 58
        QCOMPARE(shown(u"timePickerText"_s)->property("text").toString(), u"10:58"_s);
        QTest::keyClick(&view_, Qt::Key_Return);
        QTRY_VERIFY(!shown(u"timeDials"_s));
        QCOMPARE(form_->field(u"fullDayStart"_s)->text(), u"10:58"_s);
        QCOMPARE(time->property("text").toString(), u"10:58"_s);

        // Escape leaves the time as it was.
        QTest::keyClick(&view_, Qt::Key_Space);
        QTRY_VERIFY(shown(u"timeDials"_s) && shown(u"timeDials"_s)->hasActiveFocus());
        // The turn gives Escape something to throw away; with the dials untouched, an unchanged
        // value would prove nothing.
        QTest::keyClick(&view_, Qt::Key_Down);
        QTest::keyClick(&view_, Qt::Key_Escape);
        QTRY_VERIFY(!shown(u"timeDials"_s));
        QCOMPARE(form_->field(u"fullDayStart"_s)->text(), u"10:58"_s);
    }

    void phoneKeepsTheDigitsAndChecksThemForItsCountry()
    {
        QQuickItem* phone = item(u"field_contact"_s);
        // The phone field is made of parts, so the number box, and further down the country box,
        // are looked up inside it.
        QQuickItem* input = findVisible(phone, u"phoneNumberInput"_s);
        QVERIFY(input);
        click(input);
        QTRY_VERIFY(input->hasActiveFocus());
        // Nine digits are one too few for the starting country, and the error shows while typing,
        // with no call to validate(). The space stays in the box but is left out of the value.
        type(u"98765 4321"_s);
        QCOMPARE(form_->field(u"contact"_s)->text(), u"987654321"_s);
        QCOMPARE(errorText(u"contact"_s), u"Invalid Number"_s);
        type(u"0"_s);
        QCOMPARE(input->property("text").toString(), u"98765 43210"_s); // as typed
        QCOMPARE(form_->field(u"contact"_s)->text(), u"9876543210"_s);
        QCOMPARE(errorText(u"contact"_s), QString());

        // Another country: the same number is not one of its numbers.
        click(findVisible(phone, u"dropDownField"_s));
        QTRY_VERIFY(shown(u"dropDownSearch"_s) && shown(u"dropDownSearch"_s)->hasActiveFocus());
        type(u"United States"_s);
        // The search has to bring up its first row before Return is sent, as that key picks from
        // the rows on show.
        QTRY_VERIFY(shown(u"dropDownRow-0"_s));
        QTest::keyClick(&view_, Qt::Key_Return);
        QTRY_VERIFY(!shown(u"dropDownSearch"_s));
        QCOMPARE(form_->field(u"contact"_s)->regionCode(), u"US"_s);
        // Choosing a country checks the digits already there again, without another key in the
        // number box.
        QCOMPARE(errorText(u"contact"_s), u"Invalid Number"_s);
        QVERIFY(!form_->validate());
    }

    void theFormSendsEachKindsValue()
    {
        // The slot before ends with the United States chosen and the form invalid; with India
        // back, the same ten digits pass.
        form_->field(u"contact"_s)->setRegionCode(u"IN"_s);
        QTRY_COMPARE(
            findVisible(item(u"field_contact"_s), u"dropDownField"_s)->property("text").toString(), u"India"_s);
        QVERIFY(form_->validate());
        // Each value is what an earlier slot left: "ludh" from the dropped reply, the birth date
        // set by the owner, the swapped range and the turned time.
        const Json expected = {{"memberTehsilHelp", "ludh"}, {"memberDob", "1990-05-01"},
            {"date_range_1", "2026-02-28 00:00:00.000 - 2026-03-08 00:00:00.000"}, {"fullDayStart", "10:58"},
            {"contact", "9876543210"}, {"memberAddress", ""}};
        QCOMPARE(QString::fromStdString(form_->values().dump()), QString::fromStdString(expected.dump()));
    }

private:
    // Reads the rows by number and stops at the first that is not shown, so a closed list gives an
    // empty result. A gap in the numbering would hide the rows after it.
    QStringList shownSuggestions()
    {
        QStringList out;
        for (int row = 0;; ++row) {
            QQuickItem* suggestion = shown(u"suggestion-"_s + QString::number(row));
            if (!suggestion)
                return out;
            out << suggestion->property("modelData").toString();
        }
    }

    // Takes no field name: the keys go to the item that has the focus, so a field must be focused
    // first.
    void type(const QString& text) { typeText(text); }
    void selectAllAndType(const QString& name, const QString& text) { focusAndReplace(name, text); }
    void clearLog() { view_test::clearLog(*client_); }
    // The bodies of the suggestion requests logged since the last clearLog().
    std::vector<Json> typeAheadBodies() { return view_test::loggedBodies(*client_, "common/typeData"); }

    std::unique_ptr<server_test::ServerProcess> server_;
    std::unique_ptr<server_test::HttpClient> client_;
    std::string token_;
    FormModel* form_ = nullptr;
};

// The moc file is included below because a class with Q_OBJECT is declared in this .cpp and not in
// a header.
MIVORA_VIEW_TEST_MAIN(FormKindsViewTest)
#include "form_kinds_view_test.moc"
