// The common form page's richer rows offscreen: cards with their headers, a switch's information dialog, a
// field that a check box shows and hides, a picture row, and drop-downs whose stored value is not offered.

#include "view_test_support.h"

#include "app_config.h"
#include "app_pages.h"
#include "common_area_controller.h"
#include "controller_registry.h"
#include "form_actions.h"
#include "global_controller.h"
#include "json_store.h"

#include <QFile>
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
    width: 1000
    height: 700
    CommonAreaView { anchors.fill: parent; controller: host.commonArea }
}
)";

QVariantMap item(const QString& label, const QString& value)
{
    return {{u"label"_s, label}, {u"value"_s, value}};
}

} // namespace

class FormSectionsViewTest : public QObject {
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

        form_ = new FormModel;
        form_->add(u"photo"_s, FormField::Kind::Image).uploadArea(&upload_, u"profilePicture"_s);
        form_->add(u"generalCard"_s, FormField::Kind::Heading, u"General Preset"_s)
            .leadingIcon({u"MaterialIcons"_s, 0xE8B8, {}});
        form_->add(u"defaultPaymentMethod"_s, FormField::Kind::DropDown, u"Default Payment Method"_s)
            .initial(u"gone"_s)
            .choices({item(u"Cash"_s, u"pm1"_s), item(u"Card"_s, u"pm2"_s)})
            .rules({form_validators::required()})
            .inPart(4);
        form_->add(u"state"_s, FormField::Kind::SearchableDropDown, u"State"_s)
            .initial(u"Goa"_s)
            .hintText(u"Select State"_s)
            .choices({item(u"Assam"_s, u"Assam"_s), item(u"Goa"_s, u"Goa"_s), item(u"Kerala"_s, u"Kerala"_s)})
            .rules({form_validators::required()})
            .inPart(4);
        form_->add(u"rulesCard"_s, FormField::Kind::Heading, u"WHATSAPP RULES"_s)
            .leadingIcon({u"MaterialIcons"_s, 0xE0B7, {}});
        form_->add(u"whatsappOnBirthday"_s, FormField::Kind::Switch, u"Automatic Birthday Wishes"_s)
            .initial(false)
            .info(u"Birthday Wishes"_s, u"Coming soon..."_s)
            .inPart(3);
        FormField& password = form_->add(u"staffPassword"_s, FormField::Kind::Password, u"Password"_s)
                                  .rules({form_validators::required()})
                                  .hidden();
        form_->add(u"enablePassword"_s, FormField::Kind::CheckBox, u"Change Password"_s)
            .initial(false)
            .onChange([&password](FormField& box) { password.setVisible(box.value().toBool()); });

        Navigator::instance().push(u"/dashboard"_s);
        common_utils::openCommonArea(common_utils::commonAreaArguments(u"Presets Info"_s, u"EDIT"_s, form_,
            [this] { common_utils::innerPageValidation(common_utils::openForm(), [this] { ++saves_; }); },
            [] {}, false));

        // The page's controller, as the navigator hands it over with the page.
        view_.setInitialProperties({{u"commonArea"_s, QVariant::fromValue(&registry.find<CommonAreaController>())}});
        const QString shown = view_test::showHost(view_, dir_, hostQml);
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
    }

    void cardsShowTheirTitles()
    {
        QCOMPARE(find(u"cardTitle_generalCard"_s)->property("text").toString(), u"General Preset"_s);
        QCOMPARE(find(u"cardTitle_rulesCard"_s)->property("text").toString(), u"WHATSAPP RULES"_s);
        // The picture row comes before any card: the empty slot that starts an upload.
        QVERIFY(find(u"uploadImageArea"_s));
    }

    void pictureRowFollowsTheOwnersSlot()
    {
        upload_.setFileUploading(true);
        QTRY_VERIFY(findVisible(view_.rootObject(), u"uploadingImageArea"_s));
        QVERIFY(!findVisible(view_.rootObject(), u"uploadImageArea"_s));
        upload_.setFileUploading(false);
        QTRY_VERIFY(findVisible(view_.rootObject(), u"uploadImageArea"_s));

        // A chosen picture shows with its remove button, which empties the slot.
        upload_.setFirstImageName(u"logo.webp"_s);
        upload_.setFileSelected(true);
        QTRY_VERIFY(findVisible(view_.rootObject(), u"uploadedImageArea"_s));
        view_test::click(&view_, find(u"removeImageButton"_s));
        QTRY_VERIFY(findVisible(view_.rootObject(), u"uploadImageArea"_s));
        QVERIFY(upload_.firstImageName().isEmpty());
        QVERIFY(!upload_.isFileSelected());
    }

    void unknownStoredChoiceShowsNoneAndBlocksSaving()
    {
        QQuickItem* combo = find(u"field_defaultPaymentMethod"_s);
        QCOMPARE(combo->property("currentIndex").toInt(), -1);
        QCOMPARE(find(u"dropDownField"_s)->property("text").toString(), u"Goa"_s);
        QTRY_VERIFY(find(u"commonAreaSave"_s)->isEnabled());
        view_test::click(&view_, find(u"commonAreaSave"_s));
        QCOMPARE(saves_, 0);
        QCOMPARE(find(u"fieldError_defaultPaymentMethod"_s)->property("text").toString(), u"This is Required"_s);
    }

    void controlSSavesLikeTheSaveButton()
    {
        form_->field(u"defaultPaymentMethod"_s)->edit(u"pm1"_s);
        view_test::click(&view_, find(u"field_whatsappOnBirthday"_s)); // focus in the form
        QTest::keyClick(&view_, Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(saves_, 1);
        form_->field(u"defaultPaymentMethod"_s)->edit(u"gone"_s);
        ControllerRegistry::instance().find<GlobalController>().setSaving(false);
        view_test::click(&view_, find(u"field_whatsappOnBirthday"_s));
    }

    void infoButtonShowsTheRuleWithoutChangingIt()
    {
        view_test::click(&view_, find(u"info_whatsappOnBirthday"_s));
        QTRY_VERIFY(findVisible(view_.contentItem(), u"infoMessage"_s));
        QCOMPARE(findVisible(view_.contentItem(), u"infoMessage"_s)->property("text").toString(),
            u"Coming soon..."_s);
        QTest::keyClick(&view_, Qt::Key_Escape);
        QTRY_VERIFY(!findVisible(view_.contentItem(), u"infoMessage"_s));
        QCOMPARE(form_->field(u"whatsappOnBirthday"_s)->value().toBool(), false);
    }

    void checkBoxShowsAndHidesThePassword()
    {
        QVERIFY(!findVisible(view_.rootObject(), u"field_staffPassword"_s));
        view_test::click(&view_, find(u"field_enablePassword"_s));
        QTRY_VERIFY(findVisible(view_.rootObject(), u"field_staffPassword"_s));
        view_test::click(&view_, find(u"field_staffPassword"_s));
        view_test::typeText(&view_, u"secret1"_s);
        QCOMPARE(form_->values().value("staffPassword", ""), "secret1");
        view_test::click(&view_, find(u"field_enablePassword"_s));
        QTRY_VERIFY(!findVisible(view_.rootObject(), u"field_staffPassword"_s));
        QVERIFY(!form_->values().contains("staffPassword"));
    }

private:
    QQuickItem* find(const QString& name)
    {
        QQuickItem* found = findVisible(view_.rootObject(), name);
        if (!found)
            qFatal("no item %s", qPrintable(name));
        return found;
    }

    QTemporaryDir dir_;
    QTemporaryDir stores_;
    QQuickView view_;
    UploadSlot upload_{nullptr};
    FormModel* form_ = nullptr;
    int saves_ = 0;
};

QTEST_MAIN(FormSectionsViewTest)
#include "form_sections_view_test.moc"
