// The common form page offscreen: a person types into its fields, sees the rules' messages and presses Save.

#include "view_test_support.h"
#include "app_config.h"
#include "app_pages.h"
#include "common_area_controller.h"
#include "controller_registry.h"
#include "form_actions.h"
#include "global_controller.h"
#include "json_store.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using view_test::findVisible;

namespace {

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

class CommonAreaViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QQuickStyle::setStyle(u"Material"_s);
        QVERIFY(stores_.isValid());
        mivora::JsonStore::setFolder(stores_.path());
        app_config::setApiBase(u"http://127.0.0.1:9/"_s);
        auto& registry = ControllerRegistry::instance();
        registry.registerPermanent(new GlobalController);
        registry.registerLazy<CommonAreaController>();

        auto* form = new FormModel;
        form->add(u"staffName"_s, FormField::Kind::Text, u"Staff Name"_s).rules({form_validators::required()});
        form->add(u"staffContact"_s, FormField::Kind::Number, u"Contact"_s)
            .digits()
            .inPart(2)
            .rules(form_rules::contactNumber(u"91"_s));
        form->add(u"staffEmail"_s, FormField::Kind::Email, u"Email"_s)
            .inPart(2)
            .rules({form_validators::required(), form_validators::email()});
        Navigator::instance().push(u"/dashboard"_s);
        common_utils::openCommonArea(common_utils::commonAreaArguments(u"Staff"_s, u"NEW"_s, form,
            [this] { common_utils::innerPageValidation(common_utils::openForm(), [this] { ++saves_; }); },
            [] {}, true));

        // The page's controller, as the navigator hands it over with the page.
        view_.setInitialProperties({{u"commonArea"_s, QVariant::fromValue(&registry.find<CommonAreaController>())}});
        const QString shown = view_test::showHost(view_, dir_, hostQml);
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
    }

    void titleAndNoDeleteInNewMode()
    {
        QCOMPARE(item(u"commonAreaTitle"_s)->property("text").toString(), u"New Staff"_s);
        QVERIFY(!findVisible(view_.rootObject(), u"commonAreaDelete"_s));
    }

    void saveBecomesEnabledOnceThePageIsReady()
    {
        QTRY_VERIFY(item(u"commonAreaSave"_s)->isEnabled());
    }

    void typingShowsTheRulesMessages()
    {
        type(u"field_staffContact"_s, u"98a76"_s);
        QCOMPARE(item(u"field_staffContact"_s)->property("text").toString(), u"9876"_s); // digits only
        QCOMPARE(errorText(u"staffContact"_s), u"Invalid Number"_s);
        type(u"field_staffEmail"_s, u"desk.clinic.in"_s);
        QCOMPARE(errorText(u"staffEmail"_s), u"This field requires a valid email address."_s);
    }

    void saveWithInvalidFieldsSendsNothing()
    {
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
        QTest::keyClick(&view_, Qt::Key_Return);
        QTRY_VERIFY(item(u"field_staffContact"_s)->hasActiveFocus());
    }

    void correctedFormSaves()
    {
        QCOMPARE(item(u"label_staffName"_s)->opacity(), 0.0); // the placeholder names the empty field
        type(u"field_staffName"_s, u"Asha Rao"_s);
        QCOMPARE(errorText(u"staffName"_s), QString());
        QCOMPARE(item(u"label_staffName"_s)->opacity(), 1.0); // the label stays above the text
        type(u"field_staffContact"_s, u"543210"_s);
        QCOMPARE(errorText(u"staffContact"_s), QString());
        selectAllAndType(u"field_staffEmail"_s, u"asha@clinic.in"_s);
        QCOMPARE(errorText(u"staffEmail"_s), QString());
        click(item(u"commonAreaSave"_s));
        QCOMPARE(saves_, 1);
        FormModel* form = common_utils::openForm();
        QVERIFY(form);
        const mivora::Json expected
            = {{"staffName", "Asha Rao"}, {"staffContact", "9876543210"}, {"staffEmail", "asha@clinic.in"}};
        QCOMPARE(QString::fromStdString(form->values().dump()), QString::fromStdString(expected.dump()));
        // Busy until the owner's save ends: Save is disabled meanwhile.
        QTRY_VERIFY(!item(u"commonAreaSave"_s)->isEnabled());
        click(item(u"commonAreaSave"_s));
        QCOMPARE(saves_, 1);
    }

private:
    QQuickItem* item(const QString& name)
    {
        QQuickItem* found = findVisible(view_.rootObject(), name);
        if (!found)
            qFatal("no item %s", qPrintable(name));
        return found;
    }

    QString errorText(const QString& field)
    {
        QQuickItem* label = findVisible(view_.rootObject(), u"fieldError_"_s + field);
        return label ? label->property("text").toString() : QString();
    }

    void click(QQuickItem* target)
    {
        view_test::click(&view_, target);
    }

    void type(const QString& field, const QString& text)
    {
        QQuickItem* editor = item(field);
        click(editor);
        QTRY_VERIFY(editor->hasActiveFocus());
        QTest::keyClick(&view_, Qt::Key_End);
        typeText(text);
    }

    void typeText(const QString& text)
    {
        view_test::typeText(&view_, text);
    }

    void selectAllAndType(const QString& field, const QString& text)
    {
        QQuickItem* editor = item(field);
        click(editor);
        QTest::keyClick(&view_, Qt::Key_A, Qt::ControlModifier);
        typeText(text);
    }

    QTemporaryDir dir_;
    QTemporaryDir stores_;
    QQuickView view_;
    int saves_ = 0;
};

QTEST_MAIN(CommonAreaViewTest)
#include "common_area_view_test.moc"
