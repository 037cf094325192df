// The clinic-settings forms as a person meets them: opened from the settings drawer of a signed-in owner's
// dashboard, from the real entry offscreen, against the stand-in clinic server.

#include "server_harness.h"
#include "view_fixture.h"
#include "view_shots.h"

#include "app_pages.h"
#include "banner_service.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "global_controller.h"
#include "image_picker.h"

#include <mivora/plugin_registrar.h>
#include <mivora/plugins/image_compress.h>

#include <mivora/engine.h>

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using server_test::Json;
using namespace Qt::StringLiterals;

namespace {

using view_test::findVisible;
using view_test::home;

} // namespace

class ClinicFormsViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(startServer());
        QVERIFY(signIn());
        window_ = std::make_unique<QQuickWindow>();

        // A complete clinic, so that an unchanged form is valid.
        const Json clinic = storedClinic();
        const std::string cash
            = client_->api("common/getAll", {{"useModel", "PaymentMethod"}}, token_).data()["docs"][0]["_id"];
        Json values = server_test::fixture("business_info");
        for (const char* key : {"_id", "countryCode", "status", "createdAt", "updatedAt"})
            values.erase(key);
        values["businessAdditionalContact"] = "";
        values["profileImage"] = "";
        values["acuteConsultation"] = 500.0;
        values["defaultPaymentMethod"] = cash;
        // The release note of this version already acknowledged: no dialog over the forms.
        values["softVersion"] = client_->api("common/getSoftwareVersion", Json::object()).data()["softVersion"];
        QCOMPARE(client_
                     ->api("common/updateOne",
                         {{"useModel", "BusinessInfo"}, {"useData", values}, {"useUpdateWhere", clinic["_id"]}}, token_,
                         "PUT")
                     .status,
            200);

        pointAtServer();
        QVERIFY(view_test::writeSignedInStores(token_, false));
        QString error;
        engine_ = view_test::startApp(*window_, error);
        QVERIFY2(engine_, qPrintable(error));

        Navigator::instance().replaceAll(u"/dashboard"_s);
        QVERIFY(view_test::dashboardLoaded(window_.get()));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"homePage"_s), 5000);
        QTest::qWait(700);
        BannerService::instance().reset();
        quietNotices();
    }

    // A failed check leaves the form page open: back to the dashboard for the next one.
    void cleanup()
    {
        quietNotices();
        if (Navigator::instance().currentRoute() == u"/common-area"_s)
            Navigator::instance().back();
        QTRY_COMPARE(Navigator::instance().currentRoute(), u"/dashboard"_s);
        QTest::qWait(400);
        BannerService::instance().reset();
    }

    void cleanupTestCase()
    {
        engine_.reset();
        server_.reset();
    }

    void clinicInfoOpensFromTheDrawerAndSaves()
    {
        QVERIFY(openFromDrawer(u"clinicInfoOption"_s));
        QCOMPARE(visible(u"commonAreaTitle"_s)->property("text").toString(), u"Edit Clinic Info"_s);
        QVERIFY(!visible(u"commonAreaDelete"_s));
        for (const QString& title : {u"Business Logo [Best Fit 160px * 80px]"_s, u"Business Information"_s,
                 u"Address"_s, u"Social"_s, u"Bank Information"_s, u"Invoice Info"_s})
            QVERIFY2(scrollToText(title), qPrintable(title));
        // No logo yet: the pick area.
        QVERIFY(scrollTo(u"field_logo"_s));
        QVERIFY(visible(u"uploadImageArea"_s));
        QVERIFY(!visible(u"uploadedImageArea"_s));
        QCOMPARE(field(u"businessName"_s)->property("text").toString(), u"Amrit Homoeo Care"_s);
        QCOMPARE(field(u"pinCode"_s)->property("text").toString(), u"141001"_s);

        // Letters cannot be typed into a contact number; a short one is refused.
        typeAtEnd(u"businessContact"_s, u"x"_s);
        QCOMPARE(field(u"businessContact"_s)->property("text").toString(), u"9876500001"_s);
        selectAllAndType(u"businessContact"_s, u"98765"_s);
        QTRY_COMPARE(errorText(u"businessContact"_s), u"Invalid Number"_s);
        click(visible(u"commonAreaSave"_s));
        QTest::qWait(300);
        QCOMPARE(Navigator::instance().currentRoute(), u"/common-area"_s);

        selectAllAndType(u"businessContact"_s, u"9876500009"_s);
        QTRY_COMPARE(errorText(u"businessContact"_s), QString());
        selectAllAndType(u"city"_s, u"Jalandhar"_s);
        clearLog();
        saveBackToDashboard(u"Clinic Info Updated Successfully"_s);
        const Json clinic = storedClinic();
        QCOMPARE(clinic["city"], Json("Jalandhar"));
        QCOMPARE(clinic["businessContact"], Json("9876500009"));
        BannerService::instance().reset();
    }

    void presetsOpenFromTheDrawerShowTheirRulesAndSave()
    {
        quietNotices(); // the loads after the last save queue the calendar notice again
        QVERIFY(openFromDrawer(u"softwarePresetOption"_s));
        QCOMPARE(visible(u"commonAreaTitle"_s)->property("text").toString(), u"Edit Presets Info"_s);
        for (const QString& title : {u"Acute Preset"_s, u"Basic Chronic Preset"_s, u"Advance Chronic Preset"_s,
                 u"NRI Preset"_s, u"Case Appointment Preset"_s, u"General Preset"_s, u"WHATSAPP RULES"_s,
                 u"SMS RULES"_s, u"E-MAIL RULES"_s, u"PRINTING RULES"_s})
            QVERIFY2(scrollToText(title), qPrintable(title));

        QCOMPARE(field(u"acuteConsultation"_s)->property("text").toString(), u"500.0"_s);
        QCOMPARE(field(u"acuteReactivationDays"_s)->property("text").toString(), u"30"_s);
        // Digits join the text; a letter or a second point does not.
        typeAtEnd(u"acuteConsultation"_s, u"5a."_s);
        QCOMPARE(field(u"acuteConsultation"_s)->property("text").toString(), u"500.05"_s);
        clear(u"basicReactivationDays"_s);
        QTRY_COMPARE(errorText(u"basicReactivationDays"_s), u"This is Required"_s);
        typeAtEnd(u"basicReactivationDays"_s, u"40"_s);
        QTRY_COMPARE(errorText(u"basicReactivationDays"_s), QString());

        // The information button of a messaging rule: its dialog, and the switch left as it was.
        QQuickItem* birthday = scrollTo(u"field_whatsappOnBirthday"_s);
        QVERIFY(birthday);
        const bool wasOn = birthday->property("checked").toBool();
        QQuickItem* info = scrollTo(u"info_whatsappOnBirthday"_s);
        QVERIFY(info);
        click(info);
        QTRY_VERIFY(visible(u"infoMessage"_s));
        QVERIFY(settleOpenPopup());
        QQuickItem* dialog = popupOf(visible(u"infoMessage"_s));
        QVERIFY(view_test::findText(dialog, u"Birthday Wishes"_s));
        QCOMPARE(visible(u"infoMessage"_s)->property("text").toString(), u"Coming soon..."_s);
        click(view_test::findText(dialog, u"OK"_s));
        QTRY_VERIFY(!visible(u"infoMessage"_s));
        QCOMPARE(field(u"whatsappOnBirthday"_s)->property("checked").toBool(), wasOn);

        clearLog();
        saveBackToDashboard(u"Presets Info Updated Successfully"_s);
        const Json clinic = storedClinic();
        QCOMPARE(clinic["acuteConsultation"], Json(500.05));
        QCOMPARE(clinic["basicReactivationDays"], Json(40));
        QCOMPARE(clinic["whatsappOnBirthday"], Json(wasOn));
    }

    // A whole number past its range is refused at its field with its message while the fields below keep their
    // places, and Save sends nothing; back within the range the message goes and the number is saved.
    void aPresetPastItsRangeIsRefusedAtItsFieldAndMovesNothing()
    {
        quietNotices();
        QVERIFY(openFromDrawer(u"softwarePresetOption"_s));
        const QStringList below{u"formCell_preferredLanguage"_s, u"formCell_defaultPaymentMethod"_s,
            u"formCell_askFutureApp"_s, u"formCell_editCostPerDay"_s};
        QQuickItem* content = visible(u"commonAreaFlick"_s)->property("contentItem").value<QQuickItem*>();
        auto places = [&] {
            QList<qreal> ys;
            for (const QString& name : below) {
                QQuickItem* cell = visible(name);
                ys << (cell ? cell->mapToItem(content, QPointF(0, 0)).y() : -1);
            }
            return ys;
        };
        QVERIFY(field(u"medicineChargeDays"_s));
        const QList<qreal> before = places();
        QVERIFY(!before.contains(-1));

        selectAllAndType(u"medicineChargeDays"_s, u"366"_s);
        QTRY_COMPARE(errorText(u"medicineChargeDays"_s), u"Invalid Number"_s);
        QCOMPARE(places(), before);
        selectAllAndType(u"caseAppHalfDayLimit"_s, u"100001"_s);
        QTRY_COMPARE(errorText(u"caseAppHalfDayLimit"_s), u"Invalid Number"_s);
        QCOMPARE(places(), before);
        field(u"medicineChargeDays"_s);
        view_test::saveShots(*window_, u"presets_whole_refused"_s);
        clearLog();
        click(visible(u"commonAreaSave"_s));
        QTest::qWait(300);
        QCOMPARE(Navigator::instance().currentRoute(), u"/common-area"_s);
        QVERIFY(loggedBodies("common/updateOne").empty());

        selectAllAndType(u"caseAppHalfDayLimit"_s, u"100000"_s);
        QTRY_COMPARE(errorText(u"caseAppHalfDayLimit"_s), QString());
        selectAllAndType(u"medicineChargeDays"_s, u"365"_s);
        QTRY_COMPARE(errorText(u"medicineChargeDays"_s), QString());
        QCOMPARE(places(), before);
        saveBackToDashboard(u"Presets Info Updated Successfully"_s);
        const Json clinic = storedClinic();
        QCOMPARE(clinic["medicineChargeDays"], Json(365));
        QCOMPARE(clinic["caseAppHalfDayLimit"], Json(100000));
    }

    void logoIsPickedShownSavedAndRemoved()
    {
        // The picker answers with a picture; the real compressor runs on the engine's channel.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        mivora::engine::PluginRegistrar registrar(engine_->channels(), folder.path());
        RegisterImageCompressPlugin(&registrar);
        QImage logo(160, 80, QImage::Format_RGB32);
        logo.fill(QColor(20, 90, 160));
        const QString picked = folder.filePath(u"logo.png"_s);
        QVERIFY(logo.save(picked));
        ImagePicker::instance().setChooser([picked](bool) { return QStringList{picked}; });
        auto& dashboard = ControllerRegistry::instance().find<DashboardController>();

        quietNotices();
        QVERIFY(openFromDrawer(u"clinicInfoOption"_s));
        QVERIFY(scrollTo(u"field_logo"_s));
        click(visible(u"uploadImageButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"uploadedImageArea"_s), 10000);
        const QString stored = dashboard.upload()->firstImageName();
        QVERIFY(!stored.isEmpty());
        // The picture is shown from its media address.
        QQuickItem* shown = visible(u"zoomImageInPlace"_s);
        QVERIFY(shown);
        QVERIFY(shown->property("source").toUrl().toString().endsWith(u"/profilePicture/"_s + stored));
        QTRY_COMPARE_WITH_TIMEOUT(shown->property("status").toInt(), 1 /* Image.Ready */, 5000);

        click(visible(u"commonAreaSave"_s));
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), u"/dashboard"_s, 5000);
        QCOMPARE(storedLogo(), Json(stored.toStdString()));

        // Opened again it shows that logo; its remove button empties the slot and the save clears the logo.
        cleanup();
        QVERIFY(openFromDrawer(u"clinicInfoOption"_s));
        QVERIFY(scrollTo(u"field_logo"_s));
        QTRY_VERIFY(visible(u"uploadedImageArea"_s));
        click(visible(u"removeImageButton"_s));
        QTRY_VERIFY(visible(u"uploadImageArea"_s));
        click(visible(u"commonAreaSave"_s));
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), u"/dashboard"_s, 5000);
        QCOMPARE(storedLogo(), Json(""));
        ImagePicker::instance().setChooser({});
    }

private:
    QQuickItem* field(const QString& name) { return scrollTo(u"field_"_s + name); }

    // The clinic as the server keeps it.
    Json storedClinic()
    {
        return client_->api("common/getOne", {{"useModel", "BusinessInfo"}, {"useWhere", {{"status", 1}}}}, token_)
            .data();
    }
    Json storedLogo() { return storedClinic().value("profileImage", Json()); }

    // Save on the form page: back on the dashboard under the banner `banner`.
    void saveBackToDashboard(const QString& banner)
    {
        click(visible(u"commonAreaSave"_s));
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), u"/dashboard"_s, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(BannerService::instance().visible(), 3000);
        QTRY_VERIFY(visible(u"bannerMessage"_s));
        QCOMPARE(text(u"bannerMessage"_s), banner);
    }

    // Once the lookup lists are in (they queue the calendar notice), no notice comes over the page.
    void quietNotices()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!ControllerRegistry::instance().find<GlobalController>().isRecordsLoading(), 10000);
        view_test::quietNotices();
    }

    // The box of the popup that holds the item.
    static QQuickItem* popupOf(QQuickItem* item)
    {
        while (item && item->parentItem() && !item->parentItem()->inherits("QQuickOverlay"))
            item = item->parentItem();
        return item;
    }

    // The option's form opened from the settings drawer; false, with a warning, when it does not open.
    [[nodiscard]] bool openFromDrawer(const QString& option)
    {
        // Without the clinic's record the options only say it is not there yet.
        if (!QTest::qWaitFor(
                [] { return ControllerRegistry::instance().find<GlobalController>().businessInfo().has_value(); },
                view_test::scaled(10000))) {
            qWarning("the clinic's record never came");
            return false;
        }
        click(visible(u"settingsButton"_s));
        if (!QTest::qWaitFor([&] { return visible(u"rightSideBar"_s) && visible(option); }, view_test::scaled(5000))
            || !settleOpenPopup()) {
            qWarning("the settings drawer did not show %s", qPrintable(option));
            return false;
        }
        click(visible(option));
        const bool opened = QTest::qWaitFor(
            [&] {
                const QQuickItem* save = visible(u"commonAreaSave"_s);
                return visible(u"commonAreaPage"_s) && save && save->isEnabled();
            },
            view_test::scaled(5000));
        if (!opened)
            qWarning("%s opened no form; focus on %s", qPrintable(option), qPrintable(focusedName()));
        return opened && settlePages();
    }

    // Scrolls the form so that the item is inside the page, then returns it.
    QQuickItem* scrollIntoView(QQuickItem* target)
    {
        QQuickItem* flick = visible(u"commonAreaFlick"_s);
        if (!target || !flick)
            return target;
        QQuickItem* content = flick->property("contentItem").value<QQuickItem*>();
        const qreal top = target->mapToItem(content, QPointF(0, 0)).y();
        const qreal most = std::max(0.0, flick->property("contentHeight").toReal() - flick->height());
        flick->setProperty("contentY", std::clamp(top - flick->height() / 3, 0.0, most));
        QTest::qWait(50);
        return target;
    }
    QQuickItem* scrollTo(const QString& name) { return scrollIntoView(visible(name)); }
    QQuickItem* scrollToText(const QString& text)
    {
        QQuickItem* page = visible(u"commonAreaPage"_s);
        return scrollIntoView(view_test::findText(page, text));
    }

    void typeText(const QString& text)
    {
        AppViewTest::typeText(text);
        QTest::qWait(30);
    }

    void typeAtEnd(const QString& name, const QString& text)
    {
        focusOn(field(name));
        QTest::keyClick(window_.get(), Qt::Key_End);
        typeText(text);
    }

    void selectAllAndType(const QString& name, const QString& text)
    {
        focusOn(field(name));
        QTest::keyClick(window_.get(), Qt::Key_A, Qt::ControlModifier);
        typeText(text);
    }

    void clear(const QString& name)
    {
        focusOn(field(name));
        QTest::keyClick(window_.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window_.get(), Qt::Key_Backspace);
        QTest::qWait(30);
    }
};

MIVORA_VIEW_TEST_MAIN(ClinicFormsViewTest)

#include "clinic_forms_view_test.moc"
