// The edit page of a written prescription from the real entry offscreen, against a stand-in server holding the
// demo clinic, signed in as one of its cabin doctors: the stored visit opens filled with its day under the photo,
// the sachit group and no list of earlier visits; the doctor corrects the days and the vial medicine, removes a
// rubric and saves with the button: the visit keeps its check-out and holds the correction. A cabin medicine is
// taken off a visit with the optional fields' clear actions.

#include "server_harness.h"
#include "view_fixture.h"
#include "view_shots.h"

#include "app_pages.h"
#include "banner_service.h"
#include "build_settings.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "edit_prescription_controller.h"
#include "global_controller.h"

#include <mivora/engine.h>

#include <QDate>
#include <QElapsedTimer>
#include <QFont>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <algorithm>
#include <cmath>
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
        const Json medicine = firstValue("CABIN MEDICINE");
        const Json posology = firstValue("CABIN POSOLOGY");
        const Json repeat = firstValue("VIAL REPETITION");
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

    // A stored visit with a cabin medicine, posologies and texts opens at both sizes with every clear button
    // beside its box, never over the value; a click on the value opens the list and keeps the stored value. The
    // multi-line fields keep their labels above their text, the one-line fields show their hints, and the page
    // rises from below.
    void aPrefilledEditPageKeepsItsValuesInReach_data() { bothSizes(); }
    void aPrefilledEditPageKeepsItsValuesInReach()
    {
        QFETCH(QSize, size);
        const Json patient = client_->api("common/getOne", {{"useModel", "MemberInfo"}}, token_).data();
        const std::string patientId = patient["_id"].get<std::string>();
        const Json medicine = firstValue("CABIN MEDICINE");
        const Json posology = firstValue("CABIN POSOLOGY");
        const Json sachitPosology = firstValue("SACHIT POSOLOGY");
        const Json repeat = firstValue("VIAL REPETITION");
        const std::string visitId = addVisit(patient,
            {{"cabinMedicine", medicine["_id"]}, {"cabinPotency", "200"}, {"cabinPosology", posology["_id"]},
                {"sachitMedicine", "Sac Lac"}, {"noOfSachit", "4"}, {"sachitPosology", sachitPosology["_id"]},
                {"vialMedicine", "Arnica Q"}, {"vialRepeat", repeat["_id"]}, {"visitDetails", "Fever since Monday"}});
        window_->resize(size);
        QTest::qWait(100);

        // The page rises: it moves up from below and never sideways.
        Navigator::instance().push(u"/edit-prescription"_s,
            QVariantMap{{u"useProfileId"_s, QString::fromStdString(patientId)}, {u"entryType"_s, u"Edit"_s},
                {u"appointId"_s, QString::fromStdString(visitId)}});
        qreal highest = 0;
        qreal sideways = 0;
        QElapsedTimer moving;
        moving.start();
        while (moving.elapsed() < view_test::scaled(1500)) {
            if (QQuickItem* page = findItem(root(), u"editPrescriptionPage"_s)) {
                highest = std::max(highest, page->y());
                sideways = std::max(sideways, std::abs(page->x()));
            }
            QTest::qWait(10);
        }
        QVERIFY2(highest > 0, "the page did not rise from below");
        QCOMPARE(sideways, 0.0);
        QVERIFY(waitForEditPage());
        auto& page = ControllerRegistry::instance().find<EditPrescriptionController>();
        QTRY_VERIFY(page.form()->field(u"sachitPosology"_s)->choiceIndex() >= 0);

        for (const QString& name : {u"cabinPosology"_s, u"sachitPosology"_s}) {
            QQuickItem* box = visible(u"field_"_s + name);
            QQuickItem* clear = visible(u"clear_"_s + name);
            QVERIFY2(box && clear, qPrintable(name));
            const int stored = page.form()->field(name)->choiceIndex();
            QVERIFY(stored >= 0);
            // The value's text ends left of the clear button.
            auto* value = box->property("contentItem").value<QQuickItem*>();
            QVERIFY(value);
            const QRectF valueRect = value->mapRectToScene(QRectF(0, 0, value->width(), value->height()));
            const QRectF clearRect = clear->mapRectToScene(QRectF(0, 0, clear->width(), clear->height()));
            QVERIFY2(valueRect.right() <= clearRect.left() + 0.5,
                qPrintable(u"%1: value %2..%3, clear from %4"_s.arg(name)
                               .arg(valueRect.left())
                               .arg(valueRect.right())
                               .arg(clearRect.left())));
            QVERIFY(box->mapRectToScene(QRectF(0, 0, box->width(), box->height())).right() <= clearRect.left() + 0.5);
            // A click on the value opens the list and keeps the value.
            QTest::mouseClick(window_.get(), Qt::LeftButton, {}, valueRect.center().toPoint());
            auto* list = box->property("popup").value<QObject*>();
            QVERIFY(list);
            QTRY_VERIFY(list->property("visible").toBool());
            QCOMPARE(page.form()->field(name)->choiceIndex(), stored);
            QTest::keyClick(window_.get(), Qt::Key_Escape);
            QTRY_VERIFY(!list->property("visible").toBool());
            QVERIFY(settlePopups());
            QCOMPARE(page.form()->field(name)->choiceIndex(), stored);
        }

        // A multi-line field that holds text keeps its label in view, as a one-line field does.
        QQuickItem* details = visible(u"label_visitDetails"_s);
        QVERIFY(details);
        QCOMPARE(details->property("text").toString(), u"Visit Details"_s);
        QCOMPARE(details->opacity(), 1.0);
        QCOMPARE(visible(u"field_visitDetails"_s)->property("text").toString(), u"Fever since Monday"_s);
        QCOMPARE(visible(u"label_vialMedicine"_s)->opacity(), 1.0);
        // Hints as the form gives them: the medicine's own, "-" for the one-line fields, under their labels.
        QQuickItem* medicineBox = findVisible(visible(u"field_cabinMedicine"_s), u"dropDownField"_s);
        QVERIFY(medicineBox);
        QCOMPARE(medicineBox->property("placeholderText").toString(), u"Select Cabin Medicine"_s);
        QCOMPARE(visible(u"field_cabinPotency"_s)->property("placeholderText").toString(), u"-"_s);
        QCOMPARE(visible(u"label_cabinPotency"_s)->opacity(), 1.0);
        view_test::saveShots(*window_, u"edit_prescription_filled"_s);

        Navigator::instance().back();
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"editPrescriptionPage"_s), 5000);
        QVERIFY(settlePages());
        window_->resize(1366, 768);
    }

    // A rubric too long for the row is drawn on one line in a smaller type, down to 8 px and no further, and cut in
    // the middle; a short one keeps the style's size.
    void aLongRubricShrinksOnItsChipDownToEightPixels()
    {
        const Json patient = client_->api("common/getOne", {{"useModel", "MemberInfo"}}, token_).data();
        QString longRubric;
        while (longRubric.size() < 400)
            longRubric += u"Extremities - Pain - Knee - motion - amel. "_s;
        const std::string visitId = addVisit(patient,
            {{"vialMedicine", "Arnica Q"}, {"rubrics1", longRubric.trimmed().toStdString()},
                {"rubrics2", "Mind - Restlessness"}});
        QVERIFY(!visitId.empty());
        QVERIFY(openEditPage(patient["_id"].get<std::string>(), visitId));

        const auto chipText = [this](const QString& name) {
            QQuickItem* chip = visible(name);
            return chip ? chip->property("contentItem").value<QQuickItem*>() : nullptr;
        };
        QQuickItem* longChip = chipText(u"rubricChip_0"_s);
        QQuickItem* shortChip = chipText(u"rubricChip_1"_s);
        QVERIFY(longChip && shortChip);
        const auto drawnPixels
            = [](QQuickItem* label) { return label->property("fontInfo").toMap().value(u"pixelSize"_s).toInt(); };
        QTRY_COMPARE(drawnPixels(longChip), 8);
        QCOMPARE(longChip->property("lineCount").toInt(), 1);
        // What is still too long is cut in the middle, not drawn past the chip, and keeps its remove mark.
        QVERIFY2(longChip->property("contentWidth").toReal() <= longChip->width() + 0.5,
            qPrintable(u"text %1 wide on a chip of %2"_s.arg(longChip->property("contentWidth").toReal())
                           .arg(longChip->width())));
        QVERIFY(longChip->property("truncated").toBool());
        QCOMPARE(drawnPixels(shortChip), longChip->property("font").value<QFont>().pixelSize());
        view_test::saveShots(*window_, u"edit_prescription_long_rubric"_s);

        Navigator::instance().back();
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"editPrescriptionPage"_s), 5000);
        QVERIFY(settlePages());
    }

    // The medicine's pick dialog keeps its size and place while the search narrows the list, and the pick moves
    // no field of the form: the next field is where the pointer expects it.
    void aPickMovesNothingAPersonIsAboutToClick_data() { bothSizes(); }
    void aPickMovesNothingAPersonIsAboutToClick()
    {
        QFETCH(QSize, size);
        const Json patient = client_->api("common/getOne", {{"useModel", "MemberInfo"}}, token_).data();
        const std::string visitId = addVisit(patient, {{"vialMedicine", "Arnica Q"}, {"sachitMedicine", ""}});
        window_->resize(size);
        QTest::qWait(100);
        QVERIFY(openEditPage(patient["_id"].get<std::string>(), visitId));
        auto& page = ControllerRegistry::instance().find<EditPrescriptionController>();

        QQuickItem* potency = visible(u"field_cabinPotency"_s);
        QQuickItem* posology = visible(u"field_cabinPosology"_s);
        QVERIFY(potency && posology);
        const auto sceneRect
            = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
        const QRectF potencyBefore = sceneRect(potency);
        const QRectF posologyBefore = sceneRect(posology);

        click(findVisible(visible(u"field_cabinMedicine"_s), u"dropDownField"_s));
        QTRY_VERIFY(visible(u"dropDownSearch"_s));
        QVERIFY(settleOpenPopup());
        QQuickItem* search = visible(u"dropDownSearch"_s);
        const QRectF searchOpened = sceneRect(search);
        const int rowsOpened = visible(u"dropDownList"_s)->property("count").toInt();
        typeText(u"nat-m"_s);
        QTRY_VERIFY(visible(u"dropDownList"_s)->property("count").toInt() < rowsOpened);
        QTest::qWait(300);
        QCOMPARE(sceneRect(search), searchOpened);

        click(visible(u"dropDownRow-0"_s));
        QTRY_VERIFY(page.form()->field(u"cabinMedicine"_s)->choiceIndex() >= 0);
        QVERIFY(settlePopups());
        QTRY_COMPARE(focusedName(), u"field_cabinPotency"_s);
        QTest::qWait(300);
        QCOMPARE(sceneRect(potency), potencyBefore);
        QCOMPARE(sceneRect(posology), posologyBefore);

        Navigator::instance().back();
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"editPrescriptionPage"_s), 5000);
        QVERIFY(settlePages());
        window_->resize(1366, 768);
    }

    void cleanupTestCase()
    {
        engine_.reset();
        window_.reset();
        server_.reset();
    }

private:
    // The window sizes a page is read at.
    static void bothSizes()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    // The first medicine value of the type.
    Json firstValue(const char* type)
    {
        return client_->api(
                          "common/getAll", {{"useModel", "MedicineInfo"}, {"useWhere", {{"valueType", type}}}}, token_)
            .data()["docs"][0];
    }
    // A visit of the patient checked out two days ago with `values` written, its vial days a whole multiple.
    std::string addVisit(const Json& patient, const Json& values)
    {
        auto& global = ControllerRegistry::instance().find<GlobalController>();
        const int multiple = std::max<int>(1, static_cast<int>(global.businessInfo()->medicineChargeDays));
        Json data{{"patient", patient["_id"]}, {"patientCategory", patient["patientCategory"]},
            {"cabin", patient["cabin"]}, {"entryType", "en"},
            {"appointDate", QDate::currentDate().addDays(-2).toString(Qt::ISODate).toStdString()},
            {"appStatus", "CHECKOUT"}, {"cabinOut", "11:00"}, {"vialDays", multiple}};
        data.update(values);
        const server_test::HttpReply added = client_->insertVisit(data, token_, "demo_clinic");
        return added.status == 200 ? added.data()["_id"].get<std::string>() : std::string();
    }
    // The edit page of the visit as the patient profile pushes it, loaded and ready to save.
    [[nodiscard]] bool openEditPage(const std::string& patientId, const std::string& visitId)
    {
        Navigator::instance().push(u"/edit-prescription"_s,
            QVariantMap{{u"useProfileId"_s, QString::fromStdString(patientId)}, {u"entryType"_s, u"Edit"_s},
                {u"appointId"_s, QString::fromStdString(visitId)}});
        return waitForEditPage();
    }
    [[nodiscard]] bool waitForEditPage()
    {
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
