// The common form page offscreen: a person types into its fields, sees the rules' messages and presses Save.

#include "view_fixture.h"
#include "app_pages.h"
#include "controller_registry.h"
#include "form_actions.h"
#include "global_controller.h"

#include <QQuickItem>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The form page fills a fixed 900 by 640 host. commonArea is a required property, so the host
// cannot be created without a controller for the page to bind to.
const char* const hostQml = R"(
import QtQuick
import Mivora

Item {
    id: host
    required property CommonAreaController commonArea
    width: 900
    height: 640
    CommonAreaView { anchors.fill: parent; controller: host.commonArea }
    ConfirmDialog {}
}
)";

} // namespace

// Qt Test runs the slots in the order they are declared, and they share one form, so what one slot
// types is still there for the next. The contact's first digits come from
// typingShowsTheRulesMessages and its last from correctedFormSaves; moving or removing a slot
// changes what later ones find.
class CommonAreaViewTest : public view_test::HostViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        auto* form = new FormModel;
        form->add(u"staffName"_s, FormField::Kind::Text, u"Staff Name"_s).rules({form_validators::required()});
        // The digit filter and the rule act separately: the filter drops letters as they are
        // typed, while the rule judges what is left.
        form->add(u"staffContact"_s, FormField::Kind::Number, u"Contact"_s)
            .digits()
            .inPart(2)
            .rules(form_rules::contactNumber(u"91"_s));
        form->add(u"staffEmail"_s, FormField::Kind::Email, u"Email"_s)
            .inPart(2)
            .rules({form_validators::required(), form_validators::email()});
        const QString shown = showFormPage(hostQml, u"Staff"_s, u"NEW"_s, form, true);
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
    }

    void titleAndNoDeleteInNewMode()
    {
        QCOMPARE(item(u"commonAreaTitle"_s)->property("text").toString(), u"New Staff"_s);
        QVERIFY(!shown(u"commonAreaDelete"_s));
    }

    void saveBecomesEnabledOnceThePageIsReady()
    {
        // Retried, because the button may become enabled only after some passes of the event loop.
        QTRY_VERIFY(item(u"commonAreaSave"_s)->isEnabled());
    }

    void typingShowsTheRulesMessages()
    {
        // The letter is dropped and 9876 stays in the field, too short for a contact number, hence
        // the message.
        type(u"field_staffContact"_s, u"98a76"_s);
        QCOMPARE(item(u"field_staffContact"_s)->property("text").toString(), u"9876"_s); // digits only
        QCOMPARE(errorText(u"staffContact"_s), u"Invalid Number"_s);
        type(u"field_staffEmail"_s, u"desk.clinic.in"_s);
        QCOMPARE(errorText(u"staffEmail"_s), u"This field requires a valid email address."_s);
    }

    void saveWithInvalidFieldsSendsNothing()
    {
        // All three fields are invalid here: the name is still empty, and the contact and email
        // keep the refused texts typed earlier.
        click(item(u"commonAreaSave"_s));
        QCOMPARE(saves_, 0);
        QCOMPARE(errorText(u"staffName"_s), u"This is Required"_s);
        QVERIFY(item(u"field_staffName"_s)->hasActiveFocus()); // the first invalid field
        QVERIFY(item(u"commonAreaSave"_s)->isEnabled());
    }

    void enterMovesToTheNextField()
    {
        click(item(u"field_staffName"_s));
        QTRY_VERIFY(item(u"field_staffName"_s)->hasActiveFocus());
        // The name is still empty and refused, yet Enter moves on: an invalid field does not hold
        // the focus.
        QTest::keyClick(&view_, Qt::Key_Return);
        QTRY_VERIFY(item(u"field_staffContact"_s)->hasActiveFocus());
    }

    void correctedFormSaves()
    {
        QCOMPARE(item(u"label_staffName"_s)->opacity(), 0.0); // the placeholder names the empty field
        type(u"field_staffName"_s, u"Asha Rao"_s);
        QCOMPARE(errorText(u"staffName"_s), QString());
        QCOMPARE(item(u"label_staffName"_s)->opacity(), 1.0); // the label stays above the text
        // Typed after the 9876 already there, which makes 9876543210.
        type(u"field_staffContact"_s, u"543210"_s);
        QCOMPARE(errorText(u"staffContact"_s), QString());
        // Replaced as a whole, since typing at the end would keep the refused desk.clinic.in in
        // front of the new address.
        selectAllAndType(u"field_staffEmail"_s, u"asha@clinic.in"_s);
        QCOMPARE(errorText(u"staffEmail"_s), QString());
        click(item(u"commonAreaSave"_s));
        QCOMPARE(saves_, 1);
        FormModel* form = common_utils::openForm();
        QVERIFY(form);
        const mivora::Json expected
            = {{"staffName", "Asha Rao"}, {"staffContact", "9876543210"}, {"staffEmail", "asha@clinic.in"}};
        // Compared as dumped text, so the contact must come back as a quoted string, not as a
        // number.
        QCOMPARE(QString::fromStdString(form->values().dump()), QString::fromStdString(expected.dump()));
        // Busy until the owner's save ends: Save is disabled meanwhile.
        QTRY_VERIFY(!item(u"commonAreaSave"_s)->isEnabled());
        // Pressed again while the first save is pending; the count must stay at 1.
        click(item(u"commonAreaSave"_s));
        QCOMPARE(saves_, 1);
    }

private:
    // Clicks the field and types at the end of its text.
    void type(const QString& field, const QString& text) { typeAtEnd(field, text); }
    void selectAllAndType(const QString& field, const QString& text) { clickAndReplace(field, text); }
};

MIVORA_VIEW_TEST_MAIN(CommonAreaViewTest)
#include "common_area_view_test.moc"
