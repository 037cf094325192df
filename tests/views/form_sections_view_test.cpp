// The common form page's richer rows offscreen: cards with their headers, a switch's information dialog, a
// field that a check box shows and hides, a picture row, and drop-downs whose stored value is not offered.

#include "view_fixture.h"

#include "app_pages.h"
#include "controller_registry.h"
#include "form_actions.h"
#include "global_controller.h"

#include <QQuickItem>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Builds one form that mixes cards, a picture row, drop-downs, a switch and a password behind a
// check box, then works it on the common form page and compares the drawn items with the model.
// The slots share form_ and upload_, so those that change a value later slots rely on put it back.
// The payment method starts with a value that is not among its choices, which keeps the form from
// being saved until a slot picks a real one. saves_ tells the two cases apart: 0 after a refused
// save, 1 after Control+S.
const char* const hostQml = R"(
import QtQuick
import Mivora

Item {
    id: host
    required property CommonAreaController commonArea
    width: 1000
    height: 700
    CommonAreaView { anchors.fill: parent; controller: host.commonArea }
}
)";

// One entry of a drop-down: the label is what a person reads, the value is what the form stores,
// such as "Cash" and "pm1".
QVariantMap choice(const QString& label, const QString& value)
{
    return {{u"label"_s, label}, {u"value"_s, value}};
}

} // namespace

class FormSectionsViewTest : public view_test::HostViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        form_ = new FormModel;
        // The field works on the test's own slot through this pointer, so a change made to upload_
        // later shows in the picture row.
        form_->add(u"photo"_s, FormField::Kind::Image).uploadArea(&upload_, u"profilePicture"_s);
        form_->add(u"generalCard"_s, FormField::Kind::Heading, u"General Preset"_s)
            .leadingIcon({u"MaterialIcons"_s, 0xE8B8, {}});
        // "gone" is neither "pm1" nor "pm2": it stands for a stored choice that is no longer
        // offered.
        form_->add(u"defaultPaymentMethod"_s, FormField::Kind::DropDown, u"Default Payment Method"_s)
            .initial(u"gone"_s)
            .choices({choice(u"Cash"_s, u"pm1"_s), choice(u"Card"_s, u"pm2"_s)})
            .rules({form_validators::required()})
            .inPart(4);
        // The counterpart of the field above: its stored value is among the choices, so it must
        // show.
        form_->add(u"state"_s, FormField::Kind::SearchableDropDown, u"State"_s)
            .initial(u"Goa"_s)
            .hintText(u"Select State"_s)
            .choices({choice(u"Assam"_s, u"Assam"_s), choice(u"Goa"_s, u"Goa"_s), choice(u"Kerala"_s, u"Kerala"_s)})
            .rules({form_validators::required()})
            .inPart(4);
        // With no starting value and no rule, this one may stay empty, which is why it gets a
        // clear button.
        form_->add(u"patientCategory"_s, FormField::Kind::DropDown, u"Patient Category"_s)
            .choices({choice(u"General/Local"_s, u"c1"_s), choice(u"Outstation"_s, u"c2"_s)})
            .withClear()
            .inPart(4);
        form_->add(u"rulesCard"_s, FormField::Kind::Heading, u"WHATSAPP RULES"_s)
            .leadingIcon({u"MaterialIcons"_s, 0xE0B7, {}});
        form_->add(u"whatsappOnBirthday"_s, FormField::Kind::Switch, u"Automatic Birthday Wishes"_s)
            .initial(false)
            .info(u"Birthday Wishes"_s, u"Coming soon..."_s)
            .inPart(3);
        // Required but hidden: while it is hidden, its emptiness does not block saving, as the
        // Control+S slot shows by saving without a password. The reference is kept for the check
        // box below.
        FormField& password = form_->add(u"staffPassword"_s, FormField::Kind::Password, u"Password"_s)
                                  .rules({form_validators::required()})
                                  .hidden();
        // The handler runs long after this function has returned. It refers to the field itself
        // and not to a local copy, so it works for as long as the form keeps that field.
        form_->add(u"enablePassword"_s, FormField::Kind::CheckBox, u"Change Password"_s)
            .initial(false)
            .onChange([&password](FormField& box) { password.setVisible(box.value().toBool()); });

        const QString shown = showFormPage(hostQml, u"Presets Info"_s, u"EDIT"_s, form_, false);
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
    }

    void cardsShowTheirTitles()
    {
        QCOMPARE(item(u"cardTitle_generalCard"_s)->property("text").toString(), u"General Preset"_s);
        QCOMPARE(item(u"cardTitle_rulesCard"_s)->property("text").toString(), u"WHATSAPP RULES"_s);
        // The picture row comes before any card: the empty slot that starts an upload.
        QVERIFY(item(u"uploadImageArea"_s));
    }

    // The row has three looks, chosen by the slot's state: uploading, empty, and filled. The flags
    // are set by hand, so no file is read or sent.
    void pictureRowFollowsTheOwnersSlot()
    {
        upload_.setFileUploading(true);
        QTRY_VERIFY(shown(u"uploadingImageArea"_s));
        QVERIFY(!shown(u"uploadImageArea"_s));
        upload_.setFileUploading(false);
        QTRY_VERIFY(shown(u"uploadImageArea"_s));

        // A chosen picture shows with its remove button, which empties the slot.
        upload_.setFirstImageName(u"logo.webp"_s);
        // The name is set first, so that it is already there when the flag switches the row to the
        // chosen picture.
        upload_.setFileSelected(true);
        QTRY_VERIFY(shown(u"uploadedImageArea"_s));
        click(item(u"removeImageButton"_s));
        QTRY_VERIFY(shown(u"uploadImageArea"_s));
        QVERIFY(upload_.firstImageName().isEmpty());
        QVERIFY(!upload_.isFileSelected());
    }

    void unknownStoredChoiceShowsNoneAndBlocksSaving()
    {
        QQuickItem* combo = item(u"field_defaultPaymentMethod"_s);
        // -1 is the index of a combo box with nothing selected: the unknown value is not replaced
        // by the first choice.
        QCOMPARE(combo->property("currentIndex").toInt(), -1);
        QCOMPARE(item(u"dropDownField"_s)->property("text").toString(), u"Goa"_s);
        // The button stays enabled on an invalid form; it is the click that runs the check and
        // brings up the message.
        QTRY_VERIFY(item(u"commonAreaSave"_s)->isEnabled());
        click(item(u"commonAreaSave"_s));
        QCOMPARE(saves_, 0);
        QCOMPARE(item(u"fieldError_defaultPaymentMethod"_s)->property("text").toString(), u"This is Required"_s);
    }

    void controlSSavesLikeTheSaveButton()
    {
        form_->field(u"defaultPaymentMethod"_s)->edit(u"pm1"_s);
        // This click also turns the switch on. The second click at the end turns it off again, as
        // the next slot expects to find it off.
        click(item(u"field_whatsappOnBirthday"_s)); // focus in the form
        QTest::keyClick(&view_, Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(saves_, 1);
        form_->field(u"defaultPaymentMethod"_s)->edit(u"gone"_s);
        // The flag is shared by the whole app and is cleared here, so that the slots that follow
        // do not meet a page that is still saving.
        ControllerRegistry::instance().find<GlobalController>().setSaving(false);
        click(item(u"field_whatsappOnBirthday"_s));
    }

    void infoButtonShowsTheRuleWithoutChangingIt()
    {
        click(item(u"info_whatsappOnBirthday"_s));
        QTRY_VERIFY(shown(u"infoMessage"_s));
        QCOMPARE(shown(u"infoMessage"_s)->property("text").toString(),
            u"Coming soon..."_s);
        QTest::keyClick(&view_, Qt::Key_Escape);
        QTRY_VERIFY(!shown(u"infoMessage"_s));
        // Both the click on the button and the Escape that closes the dialog must leave the switch
        // alone.
        QCOMPARE(form_->field(u"whatsappOnBirthday"_s)->value().toBool(), false);
    }

    void checkBoxShowsAndHidesThePassword()
    {
        QVERIFY(!shown(u"field_staffPassword"_s));
        click(item(u"field_enablePassword"_s));
        QTRY_VERIFY(shown(u"field_staffPassword"_s));
        click(item(u"field_staffPassword"_s));
        typeText(u"secret1"_s);
        QCOMPARE(form_->values().value("staffPassword", ""), "secret1");
        click(item(u"field_enablePassword"_s));
        QTRY_VERIFY(!shown(u"field_staffPassword"_s));
        // Hiding the field takes its entry out of the values altogether, although "secret1" was
        // typed into it.
        QVERIFY(!form_->values().contains("staffPassword"));
    }

    // An optional drop-down keeps its clear button's place: a pick moves neither the box nor its arrow.
    void aPickMovesNeitherTheBoxNorItsArrow()
    {
        QQuickItem* box = item(u"field_patientCategory"_s);
        auto* arrow = box->property("indicator").value<QQuickItem*>();
        QVERIFY(arrow);
        // Measured in scene coordinates, so a shift of a parent item counts too. Only x and width
        // are taken: a clear button that made room for itself would change one of them.
        const auto place = [&] {
            return QList<qreal>{box->mapToScene(QPointF(0, 0)).x(), box->width(), arrow->mapToScene(QPointF(0, 0)).x()};
        };
        QVERIFY(!shown(u"clear_patientCategory"_s));
        box->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(box->hasActiveFocus());
        QTest::qWait(300); // a scroll that brings the focused field into view ends
        const QList<qreal> before = place();
        // On a closed drop-down with nothing selected, Down picks the first choice, General/Local,
        // stored as "c1".
        QTest::keyClick(&view_, Qt::Key_Down);
        QTRY_COMPARE(form_->field(u"patientCategory"_s)->value().toString(), u"c1"_s);
        QTRY_VERIFY(shown(u"clear_patientCategory"_s));
        QCOMPARE(place(), before);
        click(item(u"clear_patientCategory"_s));
        QTRY_VERIFY(!shown(u"clear_patientCategory"_s));
        QCOMPARE(place(), before);
    }

    // The ring of a drop-down reached by the keyboard goes round the drawn box, clear of the label above it (whose
    // "g" and "y" hang below its line).
    void aDropDownsRingStaysClearOfItsLabel()
    {
        QQuickItem* box = item(u"field_patientCategory"_s);
        // visualFocus is true only when the focus came by the keyboard, so the reason has to be
        // given; plain focus would draw no ring.
        box->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(box->property("visualFocus").toBool());
        QQuickItem* ring = nullptr;
        // Looks at the box's direct children only; ring stays null when none of them is a visible
        // ring, and the check below then fails.
        for (QQuickItem* child : box->childItems()) {
            if (child->objectName() == u"focusRing"_s && child->isVisible())
                ring = child;
        }
        QVERIFY(ring);
        QQuickItem* label = item(u"label_patientCategory"_s);
        const qreal labelBottom = label->mapToScene(QPointF(0, label->height())).y();
        const qreal ringTop = ring->mapToScene(QPointF(0, 0)).y();
        // Scene y grows downwards, so the ring may touch the label's lower edge but not rise above
        // it. The message gives both positions.
        QVERIFY2(ringTop >= labelBottom, qPrintable(u"ring from y %1, label to y %2"_s.arg(ringTop).arg(labelBottom)));
        // Still round the box: its line and its text inside the ring.
        auto* background = box->property("background").value<QQuickItem*>();
        QVERIFY(background);
        // Without this and the next check, a ring pushed down over the box would pass the one
        // above: it must start no lower than the background and end no higher.
        QVERIFY(ringTop <= background->mapToScene(QPointF(0, 0)).y());
        QVERIFY(ring->mapToScene(QPointF(0, ring->height())).y()
            >= background->mapToScene(QPointF(0, background->height())).y());
    }

private:
    // Built without a parent, as it is a member and is destroyed with the test object.
    UploadSlot upload_{nullptr};
    FormModel* form_ = nullptr;
};

MIVORA_VIEW_TEST_MAIN(FormSectionsViewTest)
#include "form_sections_view_test.moc"
