// Every kind of form field, read-only, offscreen: it is said read-only through the accessibility interface, a click
// takes the keyboard to it, and what is typed next (letters, Space, arrows, Enter, Delete) changes neither it nor
// the field that had the keyboard before, and opens no list, calendar or dial.

#include "view_fixture.h"
#include "view_shots.h"

#include "date_time_handler.h"
#include "form_model.h"

#include <QAccessible>
#include <QQuickItem>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The window in both themes at 1280x720 and 1920x1080, into $MIVORA_SHOTS when it is set.
void shots(QQuickWindow& window, const QString& name)
{
    const QString folder = qEnvironmentVariable("MIVORA_SHOTS");
    if (!folder.isEmpty())
        view_test::grabShots(window, folder, name, {QSize(1280, 720), QSize(1920, 1080)});
}

const char* const hostQml = R"(
import QtQuick
import QtQuick.Controls
import Mivora

Item {
    id: host
    width: 1280
    height: 720
    required property FormModel form

    Flow {
        anchors.fill: parent
        Repeater {
            model: host.form.fields
            delegate: FormFieldView {
                required property FormField modelData
                width: 420
                field: modelData
            }
        }
    }
}
)";

QVariantList choices()
{
    return {QVariantMap{{u"label"_s, u"Acute"_s}, {u"value"_s, u"ACUTE"_s}},
        QVariantMap{{u"label"_s, u"Chronic"_s}, {u"value"_s, u"CHRONIC"_s}}};
}

// The item under `item` (itself first) that the bridge speaks for as a field.
QAccessibleInterface* speakerUnder(QQuickItem* item)
{
    if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item)) {
        switch (node->role()) {
        case QAccessible::EditableText:
        case QAccessible::ComboBox:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::Button:
            return node;
        default:
            break;
        }
    }
    for (QQuickItem* child : item->childItems()) {
        if (!child->isVisible())
            continue;
        if (QAccessibleInterface* node = speakerUnder(child))
            return node;
    }
    return nullptr;
}

} // namespace

class ReadOnlyKindsViewTest : public view_test::HostViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(useOwnStores());
        form_ = new FormModel(this);
        form_->add(u"before"_s, FormField::Kind::Email, u"Email-Id"_s);
        const auto locked = [this](const QString& name, FormField::Kind kind, const QVariant& value) -> FormField& {
            return form_->add(name, kind, name).initial(value).disabled();
        };
        locked(u"text"_s, FormField::Kind::Text, u"R-1"_s);
        locked(u"number"_s, FormField::Kind::Number, u"317"_s);
        locked(u"email"_s, FormField::Kind::Email, u"gs@example.in"_s);
        locked(u"password"_s, FormField::Kind::Password, u"secret"_s);
        locked(u"multiLine"_s, FormField::Kind::MultiLine, u"Line"_s);
        locked(u"dropDown"_s, FormField::Kind::DropDown, u"ACUTE"_s).choices(choices());
        locked(u"searchable"_s, FormField::Kind::SearchableDropDown, u"ACUTE"_s).choices(choices());
        locked(u"date"_s, FormField::Kind::Date, u"2026-03-07"_s);
        locked(u"dateRange"_s, FormField::Kind::DateRange,
            date_time_handler::dateRangeText(QDate(2026, 3, 1), QDate(2026, 3, 7)));
        locked(u"time"_s, FormField::Kind::Time, u"09:00"_s);
        locked(u"switch"_s, FormField::Kind::Switch, true);
        locked(u"checkBox"_s, FormField::Kind::CheckBox, true);
        locked(u"radio"_s, FormField::Kind::Radio, u"ACUTE"_s).choices(choices());
        locked(u"phone"_s, FormField::Kind::Phone, u"9812345678"_s);
        locked(u"typeAhead"_s, FormField::Kind::TypeAhead, u"Ludhiana"_s);
        locked(u"empty"_s, FormField::Kind::Text, QString());
        const QString shown = show(hostQml, {{u"form"_s, QVariant::fromValue(form_)}});
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
        shots(view_, u"read_only_kinds"_s);
    }

    void clickAndTypeChangeNothing_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"text", "number", "email", "password", "multiLine", "dropDown", "searchable", "date",
                 "dateRange", "time", "switch", "checkBox", "radio", "phone", "typeAhead", "empty"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void clickAndTypeChangeNothing()
    {
        QFETCH(QString, name);
        FormField* field = form_->field(name);
        QVERIFY(field);
        const QVariant value = field->value();
        QQuickItem* cell = item(u"formCell_"_s + name);
        QQuickItem* editor = item(u"field_"_s + name);

        // Said read-only by the bridge.
        QAccessibleInterface* speaker = speakerUnder(editor);
        QVERIFY2(speaker, qPrintable(name));
        QVERIFY2(speaker->state().readOnly, qPrintable(name));
        QVERIFY2(!speaker->state().editable, qPrintable(name));

        // The keyboard in the field before, then a click on the read-only one.
        form_->field(u"before"_s)->setValue(u"gs@example.in"_s);
        focus(u"field_before"_s);
        click(editor);
        QTRY_VERIFY2(view_.activeFocusItem() && cell->isAncestorOf(view_.activeFocusItem()),
            qPrintable(view_test::focusedName(&view_)));
        typeText(u"R-77"_s);
        for (const Qt::Key key :
            {Qt::Key_Space, Qt::Key_Down, Qt::Key_Up, Qt::Key_Return, Qt::Key_Delete, Qt::Key_Backspace})
            QTest::keyClick(&view_, key);
        QTest::keySequence(&view_, QKeySequence::Paste);

        QCOMPARE(form_->field(u"before"_s)->text(), u"gs@example.in"_s);
        QCOMPARE(field->value(), value);
        QVERIFY2(!popupShown(), qPrintable(name));
        QVERIFY(cell->isAncestorOf(view_.activeFocusItem()));
        // Tab leaves it as from any field.
        QTest::keyClick(&view_, Qt::Key_Tab);
        QTRY_VERIFY(!view_.activeFocusItem() || !cell->isAncestorOf(view_.activeFocusItem()));
    }

    // An editable field is said editable, and read-only ones look read-only: on a filled ground, without the line of
    // a box to type in, the empty one showing "-" under its label.
    void editableIsSaidEditableAndReadOnlyLooksIt()
    {
        QAccessibleInterface* before = QAccessible::queryAccessibleInterface(item(u"field_before"_s));
        QVERIFY(before);
        QVERIFY(!before->state().readOnly);
        QVERIFY(before->state().editable);
        QVERIFY(!shown(u"readOnlyGround_before"_s));
        QVERIFY(shown(u"readOnlyGround_text"_s));
        QQuickItem* empty = item(u"field_empty"_s);
        QCOMPARE(empty->property("placeholderText").toString(), u"-"_s);
        QVERIFY(shown(u"label_empty"_s)->opacity() > 0.99);
        auto* line = empty->property("background").value<QQuickItem*>();
        QVERIFY(line && !line->isVisible());
    }

private:
    FormModel* form_ = nullptr;
};

MIVORA_VIEW_TEST_MAIN(ReadOnlyKindsViewTest)

#include "read_only_kinds_view_test.moc"
