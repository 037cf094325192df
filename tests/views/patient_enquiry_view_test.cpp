// "Patient Enquiry" from the real entry, signed in to a demo stand-in clinic: the enquiries from the side menu, a
// search and the opening of an enquiry with the keyboard alone, its registration through the form as a person
// fills it, and the "Medicine Repeat" tab. With MIVORA_SHOTS set to a folder, the screen and the form are saved
// there as PNGs in both themes at 1366x768 and 1920x1080.

#include "server_harness.h"
#include "view_shots.h"
#include "view_fixture.h"

#include "app_pages.h"
#include "banner_service.h"
#include "build_settings.h"
#include "controller_registry.h"
#include "date_time_handler.h"
#include "form_actions.h"
#include "form_model.h"
#include "global_controller.h"
#include "patient_enquiry_controller.h"

#include <mivora/engine.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;
using view_test::findItem;
using view_test::findVisible;
using view_test::findVisibleIn;

class PatientEnquiryViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(startServer(view_test::demoClinic()));
        QVERIFY(signInToDemo());
        // An enquiry without a day of its own: its row shows today.
        const auto added = api("common/insertOne",
            {{"useModel", "MemberEnquiry"},
                {"useData",
                    {{"memberName", "Viewtest Enquirer"}, {"memberFavourOf", "D/O"}, {"memberFavourName", "Gurdev"},
                        {"memberContact", "9812300011"}, {"memberAddress", "Model Town"}, {"memberPinCode", "141002"},
                        {"memberState", "Punjab"}, {"memberCountry", "India"}, {"enquiryFor", "Dr. Mehta"},
                        {"enquiryMsg", "Knee pain"}, {"appTime", "11:15"}}}});
        QVERIFY2(added.status == 200, added.body.constData());
        enquiryId_ = added.data()["_id"].get<std::string>();
        const QString error = launch(u"Patient Enquiry"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        window_->requestActivate();
    }

    void cleanupTestCase() { stopApp(); }

    // From the side menu: the two tabs, the search field and no add button; the row shows what the enquirer left.
    void enquiriesOpenFromTheSideMenu()
    {
        QVERIFY(openScreen(u"sideRow_Patient Enquiry"_s, u"patientEnquiryPage"_s, u"enquiryRow_Viewtest Enquirer"_s));
        QCOMPARE(text(u"tabButton1"_s), u"New Enquiries"_s);
        QCOMPARE(text(u"tabButton2"_s), u"Medicine Repeat"_s);
        QVERIFY(visible(u"searchTab1"_s));
        QVERIFY(!visible(u"addNewButton"_s));
        QVERIFY(!visible(u"filterFloatingButton"_s));
        QCOMPARE(textIn(u"enquiryRow_Viewtest Enquirer"_s, u"enquiryFavour"_s), u"D/O Gurdev"_s);
        QCOMPARE(textIn(u"enquiryRow_Viewtest Enquirer"_s, u"enquiryDoctor"_s), u"Doctor : Dr. Mehta | Knee pain"_s);
        QCOMPARE(textIn(u"enquiryRow_Viewtest Enquirer"_s, u"enquiryWhenText"_s),
            date_time_handler::peopleDateText(date_time_handler::now().date()) + u" @ 11:15"_s);
        QVERIFY(controller().tab1Data()->count() > 1);
        view_test::saveShots(*window_, u"patient_enquiry"_s);
    }

    // The row's phone and date chips hold their texts clear of their rounded borders on every side.
    void chipsKeepTheirTextsClearOfTheirBorders_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::newRow("phone") << u"enquiryCall"_s;
        QTest::newRow("date") << u"enquiryWhen"_s;
    }
    void chipsKeepTheirTextsClearOfTheirBorders()
    {
        QFETCH(QString, chip);
        QQuickItem* button = findVisibleIn(root(), u"enquiryRow_Viewtest Enquirer"_s, chip);
        QVERIFY(button);
        auto* border = button->property("background").value<QQuickItem*>();
        auto* content = button->property("contentItem").value<QQuickItem*>();
        QVERIFY(border && content);
        const QRectF outer = border->mapRectToScene(QRectF(0, 0, border->width(), border->height()));
        const QRectF inner = content->mapRectToScene(QRectF(0, 0, content->implicitWidth(), content->implicitHeight()));
        const QString where = u"text %1,%2 to %3,%4 in %5,%6 to %7,%8"_s.arg(inner.left())
                                  .arg(inner.top())
                                  .arg(inner.right())
                                  .arg(inner.bottom())
                                  .arg(outer.left())
                                  .arg(outer.top())
                                  .arg(outer.right())
                                  .arg(outer.bottom());
        QVERIFY2(inner.left() - outer.left() >= 8 && outer.right() - inner.right() >= 8, qPrintable(where));
        QVERIFY2(inner.top() - outer.top() >= 4 && outer.bottom() - inner.bottom() >= 4, qPrintable(where));
    }

    // With the keyboard alone: Tab reaches the search field, a typed text and Enter leave the one enquiry, Tab
    // reaches its row and Enter opens it as a registration form filled from the enquiry.
    void searchAndOpenWithTheKeyboard()
    {
        QQuickItem* search = visible(u"searchTab1"_s);
        QVERIFY(search);
        QVERIFY(tabTo(search, 60));
        typeText(u"viewtest enq"_s);
        QTest::keyClick(window_.get(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(controller().tab1SearchText(), u"viewtest enq"_s, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!controller().isLoadingTab1() && controller().tab1Data()->count() == 1, 10000);

        QQuickItem* row = nullptr;
        QTRY_VERIFY((row = visible(u"enquiryRow_Viewtest Enquirer"_s)));
        QVERIFY(tabTo(row, 60));
        QTest::keyClick(window_.get(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"commonAreaPage"_s), 5000);
        QTRY_COMPARE(text(u"commonAreaTitle"_s), u"Edit Enquiry to Registration"_s);
        QVERIFY(settlePages());
        QVERIFY(visible(u"commonAreaDelete"_s));
        QCOMPARE(text(u"field_memberName"_s), u"Viewtest Enquirer"_s);
        QCOMPARE(text(u"field_memberContact"_s), u"9812300011"_s);
        QCOMPARE(text(u"field_memberPinCode"_s), u"141002"_s);
        view_test::saveShots(*window_, u"enquiry_form"_s);
    }

    // The rest of the form as the desk fills it; Save registers the patient and the enquiry leaves the list.
    void registerTheEnquiry()
    {
        QVERIFY(visible(u"commonAreaPage"_s));
        // From the name field the keyboard walks down to the two type-ahead fields.
        click(visible(u"field_memberName"_s));
        for (const auto& [name, typed] : {std::pair{u"field_memberTehsilHelp"_s, u"Khanna"_s},
                 std::pair{u"field_memberDistrictHelp"_s, u"Ludhiana"_s}}) {
            QQuickItem* field = findItem(root(), name);
            QVERIFY2(field, qPrintable(name));
            QVERIFY2(tabTo(field, 60), qPrintable(name));
            typeText(typed);
        }
        FormModel* form = common_utils::openForm();
        QVERIFY(form);
        QCOMPARE(form->field(u"memberTehsilHelp"_s)->text(), u"Khanna"_s);
        // The drop-downs and the date are set as their editors set them.
        auto& global = ControllerRegistry::instance().find<GlobalController>();
        form->field(u"memberDob"_s)->edit(u"1979-08-15"_s);
        form->field(u"patientCategory"_s)->edit(global.patientCategoryItems()->rows().value(0).value(u"value"_s));
        form->field(u"cabin"_s)->edit(global.doctorItems()->rows().value(0).value(u"value"_s));
        click(visible(u"commonAreaSave"_s));
        QTRY_COMPARE_WITH_TIMEOUT(BannerService::instance().message(), u"Patient Registered Successfully"_s, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"patientEnquiryPage"_s) && !visible(u"commonAreaPage"_s), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!controller().isLoadingTab1() && !visible(u"enquiryRow_Viewtest Enquirer"_s), 10000);
        QTRY_VERIFY(visible(u"emptyView"_s));
        BannerService::instance().reset();

        const auto patients = client_->api(
            "common/getAll", {{"useModel", "MemberInfo"}, {"useWhere", {{"memberName", "Viewtest Enquirer"}}}}, token_);
        QCOMPARE(patients.data()["docs"].size(), 1u);
        const Json& patient = patients.data()["docs"][0];
        QCOMPARE(patient["memberTehsil"], Json("Khanna"));
        QCOMPARE(patient["memberFavourName"], Json("Gurdev"));
        const auto enquiry = client_->api(
            "common/getOne", {{"useModel", "MemberEnquiry"}, {"useWhere", {{"_id", enquiryId_}}}}, token_);
        QCOMPARE(enquiry.data()["status"], Json(0));
    }

    // "Medicine Repeat" has no rows: it shows the empty view, not the loading placeholder, every time it is chosen.
    void medicineRepeatShowsItsEmptyView()
    {
        for (int round = 0; round < 2; ++round) {
            click(visible(u"tabButton2"_s));
            QTRY_VERIFY_WITH_TIMEOUT(visible(u"tab2DisplayArea"_s), 3000);
            QQuickItem* area = visible(u"tab2DisplayArea"_s);
            QTRY_VERIFY_WITH_TIMEOUT(findVisible(area, u"emptyView"_s), 3000);
            QVERIFY(!findVisible(area, u"skeletonList"_s));
            QVERIFY(!findVisible(area, u"searchTab2"_s));
            click(visible(u"tabButton1"_s));
            QTRY_VERIFY_WITH_TIMEOUT(visible(u"tab1DisplayArea"_s), 3000);
        }
    }

private:
    PatientEnquiryController& controller() { return ControllerRegistry::instance().find<PatientEnquiryController>(); }

    std::string enquiryId_;
};

MIVORA_VIEW_TEST_MAIN(PatientEnquiryViewTest)

#include "patient_enquiry_view_test.moc"
