// The edit page of a written prescription from the real entry offscreen, against a stand-in server holding the
// demo clinic, signed in as one of its cabin doctors: the stored visit opens filled with its day under the photo,
// the sachit group and no list of earlier visits; the doctor corrects the days and the vial medicine, removes a
// rubric and saves with the button: the visit keeps its check-out and holds the correction. A cabin medicine is
// taken off a visit with the optional fields' clear actions.

#include "server_harness.h"
#include "view_shots.h"
#include "view_fixture.h"

#include "app_pages.h"
#include "banner_service.h"
#include "build_settings.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "edit_prescription_controller.h"
#include "global_controller.h"

#include <mivora/engine.h>

#include <QDate>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;
using view_test::findItem;
using view_test::findVisible;

namespace {
constexpr const char* kDoctorContact = "9876543211"; // a cabin doctor of the demo clinic
} // namespace

class EditPrescriptionViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString error = launchDemo(u"Cabin"_s, kDoctorContact, QString::fromUtf8(build_settings::demoPassword));
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void init() { view_test::quietNotices(); }

    void aDoctorCorrectsAWrittenPrescription()
    {
        auto& global = ControllerRegistry::instance().find<GlobalController>();
        QVERIFY(global.businessInfo());
        const int multiple = std::max<int>(1, static_cast<int>(global.businessInfo()->medicineChargeDays));
        const Json patient = client_->api("common/getOne", {{"useModel", "MemberInfo"}}, token_).data();
        const std::string patientId = patient["_id"].get<std::string>();
        const QDate day = QDate::currentDate().addDays(-3);
        const server_test::HttpReply added = client_->insertVisit(
            {{"patient", patientId}, {"patientCategory", patient["patientCategory"]}, {"cabin", patient["cabin"]},
                {"entryType", "en"}, {"appointDate", day.toString(Qt::ISODate).toStdString()},
                {"appStatus", "CHECKOUT"}, {"cabinOut", "12:10"}, {"vialMedicine", "Arnica Q"},
                {"vialDays", multiple * 2 + 1}, {"sachitMedicine", ""}, {"rubrics1", "Fear, death, of"},
                {"rubrics2", "Cough, night agg."}},
            token_, "demo_clinic");
        QVERIFY2(added.status == 200, added.body.constData());
        const std::string visitId = added.data()["_id"].get<std::string>();

        QVERIFY(openEditPage(patientId, visitId));
        auto& page = ControllerRegistry::instance().find<EditPrescriptionController>();

        QCOMPARE(text(u"entryTitle"_s), u"Edit Prescription | "_s + day.toString(u"dd-MMM-yyyy"_s));
        QCOMPARE(text(u"field_vialMedicine"_s), u"Arnica Q"_s);
        QVERIFY(visible(u"field_sachitMedicine"_s));
        QVERIFY(!visible(u"historyList"_s));
        QVERIFY(!visible(u"openProfileLink"_s));
        QVERIFY(visible(u"rubricChip_1"_s));
        // Stored days that are no multiple of the clinic's are marked before anything is typed.
        const QString stored = page.form()->field(u"vialDays"_s)->errorText();
        QCOMPARE(stored.isEmpty(), multiple < 2);

        // The History tab shows the medical history field and still no list.
        click(visible(u"bottomTab_1"_s));
        QTRY_VERIFY(visible(u"field_history"_s));
        QVERIFY(!visible(u"historyList"_s));
        click(visible(u"bottomTab_0"_s));
        QTRY_VERIFY(!visible(u"field_history"_s));

        QQuickItem* vial = visible(u"field_vialMedicine"_s);
        QVERIFY(vial);
        vial->forceActiveFocus(Qt::TabFocusReason);
        QTest::keySequence(window_.get(), QKeySequence::SelectAll);
        typeText(u"Sulphur 30"_s);
        QQuickItem* days = visible(u"field_vialDays"_s);
        QVERIFY(days);
        days->forceActiveFocus(Qt::TabFocusReason);
        QTest::keySequence(window_.get(), QKeySequence::SelectAll);
        typeText(QString::number(multiple * 2));
        QTRY_VERIFY(page.form()->field(u"vialDays"_s)->errorText().isEmpty());
        if (page.form()->field(u"vialRepeat"_s)->choiceIndex() < 0) {
            QQuickItem* repeat = visible(u"field_vialRepeat"_s);
            QVERIFY(repeat);
            repeat->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(window_.get(), Qt::Key_Down);
            QTRY_VERIFY(page.form()->field(u"vialRepeat"_s)->choiceIndex() >= 0);
        }
        click(visible(u"rubricChip_0"_s));
        QTRY_COMPARE(page.rubricList(), QStringList{u"Cough, night agg."_s});

        click(visible(u"saveButton"_s));
        QTRY_COMPARE_WITH_TIMEOUT(BannerService::instance().message(), u"Prescription Updated Successfully"_s, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"editPrescriptionPage"_s), 5000);
        const Json row
            = client_->api("common/getOne", {{"useModel", "Appointment"}, {"useWhere", {{"_id", visitId}}}}, token_)
                  .data();
        QCOMPARE(row["appStatus"], Json("CHECKOUT"));
        QCOMPARE(row["cabinOut"], Json("12:10"));
        QCOMPARE(row["vialMedicine"], Json("Sulphur 30"));
        QCOMPARE(row["vialDays"], Json(multiple * 2));
        QCOMPARE(row["rubrics1"], Json("Cough, night agg."));
        QCOMPARE(row["rubrics2"], Json(""));
    }

    // A visit written with a cabin medicine: on its edit page the medicine is taken away with the field's clear
    // button and the posology from the keyboard, and the saved visit holds no cabin medicine any more.
    void clearingTheCabinMedicineOfAVisitThatHadOne()
    {
        const Json patient = client_->api("common/getOne", {{"useModel", "MemberInfo"}}, token_).data();
        const std::string patientId = patient["_id"].get<std::string>();
        const auto firstOf = [this](const char* type) {
            return client_
                ->api("common/getAll", {{"useModel", "MedicineInfo"}, {"useWhere", {{"valueType", type}}}}, token_)
                .data()["docs"][0];
        };
        const Json medicine = firstOf("CABIN MEDICINE");
        const Json posology = firstOf("CABIN POSOLOGY");
        const Json repeat = firstOf("VIAL REPETITION");
        auto& global = ControllerRegistry::instance().find<GlobalController>();
        const int multiple = std::max<int>(1, static_cast<int>(global.businessInfo()->medicineChargeDays));
        const server_test::HttpReply added = client_->insertVisit(
            {{"patient", patientId}, {"patientCategory", patient["patientCategory"]}, {"cabin", patient["cabin"]},
                {"entryType", "en"},
                {"appointDate", QDate::currentDate().addDays(-2).toString(Qt::ISODate).toStdString()},
                {"appStatus", "CHECKOUT"}, {"cabinOut", "11:00"}, {"cabinMedicine", medicine["_id"]},
                {"cabinPotency", "200"}, {"cabinPosology", posology["_id"]}, {"vialMedicine", "Arnica Q"},
                {"vialRepeat", repeat["_id"]}, {"vialDays", multiple}, {"sachitMedicine", ""}},
            token_, "demo_clinic");
        QVERIFY2(added.status == 200, added.body.constData());
        const std::string visitId = added.data()["_id"].get<std::string>();

        QVERIFY(openEditPage(patientId, visitId));
        auto& page = ControllerRegistry::instance().find<EditPrescriptionController>();
        const QString name = QString::fromStdString(medicine["valueName"].get<std::string>());
        QQuickItem* picked = findVisible(visible(u"field_cabinMedicine"_s), u"dropDownField"_s);
        QVERIFY(picked);
        QTRY_COMPARE(picked->property("text").toString(), name);
        view_test::saveShots(*window_, u"edit_prescription"_s);

        // By mouse: the medicine's clear button; by keyboard: Delete on the posology.
        QQuickItem* clearMedicine = findVisible(visible(u"field_cabinMedicine"_s), u"dropDownClear"_s);
        QVERIFY(clearMedicine);
        click(clearMedicine);
        QTRY_COMPARE(picked->property("text").toString(), QString());
        QVERIFY(!findVisible(visible(u"field_cabinMedicine"_s), u"dropDownClear"_s));
        QQuickItem* posologyBox = visible(u"field_cabinPosology"_s);
        QVERIFY(posologyBox);
        QVERIFY(visible(u"clear_cabinPosology"_s));
        posologyBox->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window_.get(), Qt::Key_Delete);
        QTRY_COMPARE(page.form()->field(u"cabinPosology"_s)->choiceIndex(), -1);
        QVERIFY(!visible(u"clear_cabinPosology"_s));
        // A choice that must be made offers no clear.
        QVERIFY(!visible(u"clear_vialRepeat"_s));

        BannerService::instance().reset();
        click(visible(u"saveButton"_s));
        QTRY_COMPARE_WITH_TIMEOUT(BannerService::instance().message(), u"Prescription Updated Successfully"_s, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"editPrescriptionPage"_s), 5000);
        const Json row
            = client_->api("common/getOne", {{"useModel", "Appointment"}, {"useWhere", {{"_id", visitId}}}}, token_)
                  .data();
        QVERIFY(!row.contains("cabinMedicine") || row["cabinMedicine"].is_null());
        QCOMPARE(row["cabinPotency"], Json(""));
        QCOMPARE(row["vialMedicine"], Json("Arnica Q"));
    }

    void cleanupTestCase()
    {
        engine_.reset();
        window_.reset();
        server_.reset();
    }

private:
    // The edit page of the visit as the patient profile pushes it, loaded and ready to save.
    [[nodiscard]] bool openEditPage(const std::string& patientId, const std::string& visitId)
    {
        Navigator::instance().push(u"/edit-prescription"_s,
            QVariantMap{{u"useProfileId"_s, QString::fromStdString(patientId)}, {u"entryType"_s, u"Edit"_s},
                {u"appointId"_s, QString::fromStdString(visitId)}});
        if (!QTest::qWaitFor([this] { return visible(u"editPrescriptionPage"_s) != nullptr; }, view_test::scaled(5000)))
            return false;
        auto& page = ControllerRegistry::instance().find<EditPrescriptionController>();
        return QTest::qWaitFor(
                   [&page] { return !page.isPageLoading() && page.canSave() && !page.visitDateText().isEmpty(); },
                   view_test::scaled(10000))
            && settlePages();
    }
};

MIVORA_VIEW_TEST_MAIN(EditPrescriptionViewTest)
#include "edit_prescription_view_test.moc"
