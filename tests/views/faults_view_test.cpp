// The application under faults from the real entry offscreen: a failure banner beside the tab bar, never over
// it; a check-in on its way shows on its row and takes no second tap; the photo picker opens again after a
// cancel and then picks the file chosen; a new patient changed after a lost reply becomes the stored patient's
// edit, showing the file number the server gave and saying until Save what is not applied yet, and left so it says
// the change was not saved until dismissed; the case appointment's confirm is off while its booking is on its way;
// a bill after two faults in a row shows the payment the server holds, and one whose stored send is older than
// those it keeps closes naming that payment until dismissed.

#include "cover_checks.h"
#include "form_waits.h"
#include "server_harness.h"

#include "fault_proxy.h"

#include "app_config.h"
#include "app_pages.h"
#include "banner_service.h"
#include "clinic_payment_controller.h"
#include "list_utils.h"
#include "common_area_controller.h"
#include "controller_registry.h"
#include "dialog_service.h"
#include "form_actions.h"
#include "global_controller.h"
#include "image_picker.h"
#include "register_enquiry_controller.h"
#include "theme.h"
#include "view_fixture.h"
#include "view_shots.h"

#include <mivora/engine.h>
#include <mivora/plugin_registrar.h>
#include <mivora/plugins/image_compress.h>

#include <QCoro/QCoroTask>
#include <QDate>
#include <QElapsedTimer>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using view_test::findVisible;
using view_test::findVisibleIn;
using view_test::textOf;

class FaultsViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(startServer());
        QVERIFY(signIn());
        const std::string doctor = addCabinDoctor("Dr. Asha Verma", "9000000181", "cabin@181");
        QVERIFY(!doctor.empty());
        doctor_ = doctor;
        QCOMPARE(addVisitToday(doctor, "Harnam Singh"), 200);
        const QString error = launch(u"Cabin"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void cleanupTestCase() { stopApp(); }

    void init() { view_test::quietNotices(); }

    // A banner shows above the page, not over it: the app bar's tabs and the list's tab bar stay free to press.
    void aBannerNeverCoversTheTabBar()
    {
        openByTopTabs(u"clinicOpdPage"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"clinicOpdPage"_s), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"tabButton1"_s), 5000);
        common_widgets::myMaterialBanner(u"Server Not Available!"_s, u"error");
        QQuickItem* banner = nullptr;
        QTRY_VERIFY((banner = visible(u"bannerArea"_s)) != nullptr);
        QVERIFY(settlePages());
        const QRectF bannerRect = banner->mapRectToScene(QRectF(0, 0, banner->width(), banner->height()));
        for (const QString& name : {u"tabButton1"_s, u"topTab1"_s, u"topTab2"_s}) {
            QQuickItem* item = visible(name);
            QVERIFY2(item, qPrintable(name));
            const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            QVERIFY2(!bannerRect.intersects(rect), qPrintable(name + u" lies under the banner"_s));
        }
        view_test::saveShots(*window_, u"failure_banner"_s);
        BannerService::instance().reset();
    }

    // A banner comes and goes without moving anything under the pointer: a click aimed at a control before a
    // banner comes in, and one aimed while it shows and sent as it leaves, land on that control, at both window
    // sizes. The banner's band stays clear of the pages' bars.
    void aClickLandsOnItsControlWhileABannerComesAndGoes()
    {
        const QSize before = window_->size();
        auto& banners = BannerService::instance();
        for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
            window_->resize(size);
            QVERIFY(QQuickTest::qWaitForPolish(window_.get()));
            banners.reset();
            // Aim, then the banner comes in; the press goes where the control was.
            QQuickItem* notes = visible(u"sideRow_Notes"_s);
            QVERIFY(notes);
            const QPoint notesAt = notes->mapToScene(QPointF(notes->width() / 2, notes->height() / 2)).toPoint();
            banners.handOver(BannerService::Kind::Error, u"Server Not Available!"_s);
            QTRY_VERIFY(visible(u"bannerArea"_s));
            QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, notesAt);
            QTRY_VERIFY_WITH_TIMEOUT(visible(u"generalNotesPage"_s), 5000);
            QVERIFY(settlePages());

            // Aim while it shows, then it leaves; the press goes where the control was.
            QQuickItem* tab = visible(u"topTab1"_s);
            QVERIFY(tab);
            const QString tabPage = u"registerEnquiryPage"_s;
            const QPoint tabAt = tab->mapToScene(QPointF(tab->width() / 2, tab->height() / 2)).toPoint();
            QVERIFY(visible(u"bannerArea"_s));
            banners.hideVisible();
            QTRY_VERIFY(!visible(u"bannerArea"_s));
            QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, tabAt);
            QTRY_VERIFY_WITH_TIMEOUT(visible(tabPage), 5000);
            QVERIFY(settlePages());

            // The band lies above the bars whether a banner shows or not.
            banners.handOver(BannerService::Kind::Error, u"Server Not Available!"_s);
            QQuickItem* banner = nullptr;
            QTRY_VERIFY((banner = visible(u"bannerArea"_s)) != nullptr);
            const QRectF bannerRect = banner->mapRectToScene(QRectF(0, 0, banner->width(), banner->height()));
            for (const QString& name : {u"topTab1"_s, u"sideRow_Notes"_s, u"addNewButton"_s}) {
                QQuickItem* item = visible(name);
                QVERIFY2(item, qPrintable(name));
                QVERIFY2(!bannerRect.intersects(item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))),
                    qPrintable(name + u" lies under the banner"_s));
            }
            banners.reset();
        }
        window_->resize(before);
        QVERIFY(QQuickTest::qWaitForPolish(window_.get()));
        openByTopTabs(u"clinicOpdPage"_s); // where the cases after this one start
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"clinicOpdPage"_s), 5000);
    }

    // The check-in waits on a slow server: the row says so, and a second tap asks nothing and sends nothing.
    void aCheckInOnItsWayShowsOnItsRow()
    {
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"opdRow_Harnam Singh"_s), 10000);
        QVERIFY(!findVisibleIn(root(), u"opdRow_Harnam Singh"_s, u"rowBusy"_s));
        client_->control({{"action", "delay"}, {"operation", "common/updateOne"}, {"ms", 4000}});
        click(visible(u"opdRow_Harnam Singh"_s));
        QTRY_VERIFY(visible(u"confirmAction"_s));
        click(visible(u"confirmAction"_s));
        QTRY_VERIFY_WITH_TIMEOUT(findVisibleIn(root(), u"opdRow_Harnam Singh"_s, u"rowBusy"_s), 5000);
        view_test::saveShots(*window_, u"checking_in_row"_s);
        QVERIFY(settlePopups());
        click(visible(u"opdRow_Harnam Singh"_s));
        QTest::qWait(300);
        QVERIFY(!DialogService::instance().isOpen());
        QTRY_COMPARE_WITH_TIMEOUT(textIn(u"opdRow_Harnam Singh"_s, u"visitToken"_s), u"1"_s, 10000);
        QTRY_VERIFY(!findVisibleIn(root(), u"opdRow_Harnam Singh"_s, u"rowBusy"_s));
    }

    // The registration form's photo: the file dialog opens, is cancelled, opens again and picks the file.
    void thePhotoPickerOpensAgainAfterACancel()
    {
        // The picked file goes through the real compressor on the engine's channel.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        mivora::engine::PluginRegistrar registrar(engine_->channels(), folder.path());
        RegisterImageCompressPlugin(&registrar);
        QImage photo(64, 64, QImage::Format_RGB32);
        photo.fill(QColor(40, 120, 60));
        const QString picked = folder.filePath(u"photo.png"_s);
        QVERIFY(photo.save(picked));

        openByTopTabs(u"registerEnquiryPage"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"addNewButton"_s), 5000);
        click(visible(u"addNewButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"commonAreaPage"_s), 5000);
        QVERIFY(settlePages());
        // The application root is the window's visual child, not its QObject child.
        QObject* dialog = nullptr;
        for (QQuickItem* child : root()->childItems()) {
            if ((dialog = child->findChild<QObject*>(u"imagePickerDialog"_s)))
                break;
        }
        QVERIFY(dialog);

        QTRY_VERIFY(visible(u"uploadImageButton"_s));
        click(visible(u"uploadImageButton"_s));
        QTRY_VERIFY2_WITH_TIMEOUT(dialog->property("visible").toBool(), "the picker did not open", 5000);
        QVERIFY(dialog->property("parentWindow").value<QWindow*>() == window_.get());
        QTRY_VERIFY(visibleButton(u"Cancel"_s));
        click(visibleButton(u"Cancel"_s));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QTRY_VERIFY(!ImagePicker::instance().picking());
        QTRY_COMPARE(BannerService::instance().message(), u"No File Selected"_s);
        BannerService::instance().reset();

        click(visible(u"uploadImageButton"_s));
        QTRY_VERIFY2_WITH_TIMEOUT(dialog->property("visible").toBool(), "the picker did not open again", 5000);
        // As a person picks: the folder's one file, then Open.
        dialog->setProperty("currentFolder", QUrl::fromLocalFile(folder.path()));
        const auto shownFile = [this] {
            QQuickItem* file = visible(u"fileDialogDelegate0"_s); // the folder's rows are made afresh as it loads
            return file ? file->property("file").toUrl() : QUrl();
        };
        QTRY_COMPARE_WITH_TIMEOUT(shownFile(), QUrl::fromLocalFile(picked), 5000);
        click(visible(u"fileDialogDelegate0"_s));
        QTRY_VERIFY(visibleButton(u"Open"_s) && visibleButton(u"Open"_s)->isEnabled());
        click(visibleButton(u"Open"_s));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QCOMPARE(dialog->property("selectedFile").toUrl(), QUrl::fromLocalFile(picked));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"uploadedImageArea"_s), 10000);
        QVERIFY(!ImagePicker::instance().picking());
        QTest::keyClick(window_.get(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"commonAreaPage"_s), 5000);
    }

    // A new patient's reply is lost after the server registered it; the address is changed and Save pressed. The
    // page becomes the stored patient's edit: its title says so, the File Number shows the number the server gave,
    // and the banner says Save applies the change. Save then stores the change on that patient, number kept.
    void aNewPatientChangedAfterALostReplyShowsTheStoredFileNumber()
    {
        FormModel* form = openNewPatient(u"Lost Reply Kaur"_s, u"9876512345"_s);
        QVERIFY(form);

        FaultProxy proxy(server_->port());
        app_config::setApiBase(proxy.baseUrl());
        auto& global = ControllerRegistry::instance().find<GlobalController>();
        proxy.breakRequests("custom/saveNewMember", FaultProxy::Fault::LoseReply);
        click(visible(u"commonAreaSave"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!global.isSaving(), 15000);
        proxy.heal();
        const auto stored = [this] {
            return api("common/getAll", {{"useModel", "MemberInfo"}, {"useWhere", {{"memberName", "Lost Reply Kaur"}}}})
                .data()["docs"];
        };
        QCOMPARE(stored().size(), 1u);
        const QString fileNumber = QString::fromStdString(stored()[0]["regNo"].get<std::string>());
        QVERIFY(!fileNumber.isEmpty());
        BannerService::instance().reset();

        form->field(u"memberAddress"_s)->edit(u"New Street"_s);
        click(visible(u"commonAreaSave"_s));
        QTRY_VERIFY_WITH_TIMEOUT(text(u"commonAreaTitle"_s).startsWith(u"Edit "_s), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(text(u"field_regNo"_s), fileNumber, 5000);
        QCOMPARE(text(u"field_memberAddress"_s), u"New Street"_s);
        // Under the changed field and in the banner, until Save: what is stored, and that Save applies the change.
        QTRY_COMPARE(errorText(u"memberAddress"_s), u"Stored: Old Street. Press Save to apply yours."_s);
        QQuickItem* line = visible(u"fieldError_memberAddress"_s);
        QVERIFY(line);
        QTRY_VERIFY(view_test::sceneRect(visible(u"commonAreaFlick"_s)).contains(view_test::sceneRect(line)));
        const QString words
            = common_utils::savedBeforeYourChange + u". Stored: Address Old Street. Yours: New Street."_s;
        QVERIFY(view_test::bannerStaysPastAnother(window_.get(), words));
        QCOMPARE(errorText(u"memberAddress"_s), u"Stored: Old Street. Press Save to apply yours."_s);
        view_test::keepShots(*window_, u"lost_reply_patient_edit"_s);

        BannerService::instance().reset();
        click(visible(u"commonAreaSave"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"commonAreaPage"_s), 15000);
        app_config::setApiBase(server_->baseUrl());
        QCOMPARE(stored().size(), 1u);
        QCOMPARE(stored()[0]["memberAddress"], "New Street");
        QCOMPARE(QString::fromStdString(stored()[0]["regNo"].get<std::string>()), fileNumber);
        QCOMPARE(BannerService::instance().heldCount(), 0);
    }

    // The same edit left by Escape without Save: the register shows a banner saying the change was not saved and
    // naming it, there after the banners that hide themselves, until the person dismisses it.
    void aNewPatientEditLeftUnsavedSaysSoUntilDismissed()
    {
        FormModel* form = openNewPatient(u"Left Edit Kaur"_s, u"9876512346"_s);
        QVERIFY(form);
        FaultProxy proxy(server_->port());
        app_config::setApiBase(proxy.baseUrl());
        const auto restore = qScopeGuard([this] { app_config::setApiBase(server_->baseUrl()); });
        auto& global = ControllerRegistry::instance().find<GlobalController>();
        proxy.breakRequests("custom/saveNewMember", FaultProxy::Fault::LoseReply);
        click(visible(u"commonAreaSave"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!global.isSaving(), 15000);
        proxy.heal();
        BannerService::instance().reset();
        form->field(u"memberAddress"_s)->edit(u"New Street"_s);
        click(visible(u"commonAreaSave"_s));
        QTRY_VERIFY_WITH_TIMEOUT(text(u"commonAreaTitle"_s).startsWith(u"Edit "_s), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!errorText(u"memberAddress"_s).isEmpty(), 5000);
        QTRY_VERIFY(!global.isSaving());

        QTest::keyClick(window_.get(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"commonAreaPage"_s), 5000);
        QVERIFY(settlePages());
        const QString words = common_utils::changeLeftUnsaved + u". Not saved: Address New Street."_s;
        QVERIFY(view_test::bannerStaysPastAnother(window_.get(), words));
        view_test::keepShots(*window_, u"lost_reply_patient_left"_s);
        click(visible(u"bannerAction"_s)); // "Dismiss"
        QTRY_VERIFY(!visible(u"bannerArea"_s));
        QCOMPARE(BannerService::instance().heldCount(), 0);
        const server_test::Json patients
            = api("common/getAll", {{"useModel", "MemberInfo"}, {"useWhere", {{"memberName", "Left Edit Kaur"}}}})
                  .data()["docs"];
        QCOMPARE(patients.size(), 1u);
        QCOMPARE(patients[0]["memberAddress"], "Old Street");
    }

    // A slow server: the case appointment's confirm pressed by click, click and Enter sends one booking; the
    // button is off and shows its progress ring until the answer, and the dialog closes on it.
    void theCaseAppointmentIsSentOnceWhileItsConfirmWaits()
    {
        const int year = QDate::currentDate().year();
        for (int y : {year, year + 1}) {
            server_test::Json week{{"entryYear", y}};
            for (const char* d : {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"})
                week[d] = "FULL";
            QCOMPARE(api("custom/saveCalendar", week).status, 200);
        }
        auto& global = ControllerRegistry::instance().find<GlobalController>();
        QCoro::waitFor(global.fetchRecords());
        view_test::quietNotices();
        openByTopTabs(u"registerEnquiryPage"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"patientRow_Harnam Singh"_s), 10000);
        const std::string patient
            = api("common/getOne", {{"useModel", "MemberInfo"}, {"useWhere", {{"memberName", "Harnam Singh"}}}})
                  .data()["_id"]
                  .get<std::string>();
        const std::string cash = api("common/getOne", {{"useModel", "PaymentMethod"}}).data()["_id"].get<std::string>();
        auto& desk = ControllerRegistry::instance().find<RegisterEnquiryController>();
        QCoro::waitFor(desk.runAction(QString::fromStdString(patient), u"CaseApp"_s));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"dialogConfirm"_s), 5000);
        QVERIFY(settleOpenPopup());
        desk.dialogForm()->field(u"caseAdvanceAmt"_s)->edit(u"250"_s);
        desk.dialogForm()->field(u"casePaymentMethod"_s)->edit(QString::fromStdString(cash));

        clearLog();
        client_->control({{"action", "delay"}, {"operation", "custom/giveCaseApp"}, {"ms", 3000}});
        QQuickItem* confirm = visible(u"dialogConfirm"_s);
        QVERIFY(confirm);
        QVERIFY(confirm->isEnabled());
        QVERIFY(!visible(u"dialogConfirmBusy"_s));
        QElapsedTimer waited;
        waited.start();
        click(confirm);
        click(confirm);
        QTest::keyClick(window_.get(), Qt::Key_Return);
        QVERIFY(!confirm->isEnabled());
        QVERIFY(visible(u"dialogConfirmBusy"_s));
        view_test::saveShots(*window_, u"case_appointment_sending"_s);
        // Off with its ring for as long as the answer takes, and free again once it came.
        while (!desk.dialogKind().isEmpty() && waited.elapsed() < view_test::scaled(10000)) {
            QVERIFY(!confirm->isEnabled());
            QVERIFY(visible(u"dialogConfirmBusy"_s));
            QTest::qWait(50);
        }
        QVERIFY(desk.dialogKind().isEmpty());
        QVERIFY(waited.elapsed() >= 2000); // the answer took its time
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"dialogConfirm"_s), view_test::scaled(5000));
        QVERIFY(confirm->isEnabled());
        QCOMPARE(loggedBodies("custom/giveCaseApp").size(), std::size_t(1));
        QVERIFY(!desk.isDialogSaving());
        QCOMPARE(api("common/getAll",
                     {{"useModel", "Appointment"}, {"useWhere", {{"patient", patient}, {"entryType", "case"}}}})
                     .data()["docs"]
                     .size(),
            std::size_t(1));
        QVERIFY(settlePopups());
    }

    // A bill whose first Save is stored with its reply lost, whose second never reaches the server, and whose third
    // is refused: at 1280x720 the form shows the bill the server holds, field by field (paid 300), and says under
    // the field and in the banner that the 360 was not saved; Save then closes the bill with the stored payment,
    // one credit of 300.
    void aBillAfterTwoFaultsShowsThePaymentTheServerHolds()
    {
        const QSize before = window_->size();
        FormModel* form = openTodaysBill("Bill Twice");
        QVERIFY(form);
        form->field(u"paidAmount"_s)->edit(u"300"_s);
        // What the screen shows of the bill sent first, field by field.
        QTRY_VERIFY_WITH_TIMEOUT(!text(u"field_currentBalance"_s).isEmpty(), 5000);
        std::vector<std::pair<QString, QString>> shown;
        for (const FormField* field : form->fields()) {
            if (visible(u"field_"_s + field->name()))
                shown.emplace_back(field->name(), text(u"field_"_s + field->name()));
        }
        QVERIFY(shown.size() > 3);
        const std::string patient
            = api("common/getOne", {{"useModel", "MemberInfo"}, {"useWhere", {{"memberName", "Bill Twice"}}}})
                  .data()["_id"]
                  .get<std::string>();
        const auto credits = [&] {
            std::vector<double> amounts;
            const server_test::Json ledger
                = api("common/getAll", {{"useModel", "MemberTransaction"}, {"useWhere", {{"memberId", patient}}}})
                      .data()["docs"];
            for (const server_test::Json& entry : ledger) {
                if (entry["transType"] == "Credit")
                    amounts.push_back(entry["transAmount"].get<double>());
            }
            return amounts;
        };

        FaultProxy proxy(server_->port());
        app_config::setApiBase(proxy.baseUrl());
        const auto restore = qScopeGuard([this] { app_config::setApiBase(server_->baseUrl()); });
        auto& global = ControllerRegistry::instance().find<GlobalController>();
        for (const auto& [paid, fault] :
            {std::pair{u"300"_s, FaultProxy::Fault::LoseReply}, std::pair{u"350"_s, FaultProxy::Fault::Cut}}) {
            form->field(u"paidAmount"_s)->edit(paid);
            proxy.breakRequests("custom/prescriptionPayment", fault);
            click(visible(u"commonAreaSave"_s));
            QTRY_VERIFY_WITH_TIMEOUT(!global.isSaving(), 15000);
            QTRY_COMPARE_WITH_TIMEOUT(text(u"bannerMessage"_s), u"Server Not Available!"_s, 5000);
            BannerService::instance().reset();
        }
        proxy.heal();
        QCOMPARE(credits(), std::vector<double>{300.0});

        form->field(u"paidAmount"_s)->edit(u"360"_s);
        click(visible(u"commonAreaSave"_s));
        QTRY_COMPARE_WITH_TIMEOUT(text(u"field_paidAmount"_s), u"300"_s, 15000);
        for (const auto& [name, value] : shown)
            QVERIFY2(text(u"field_"_s + name) == value, qPrintable(name + u": "_s + text(u"field_"_s + name)));
        QTRY_COMPARE(errorText(u"paidAmount"_s), u"Stored: \u20b9300.00. Your \u20b9360.00 was not saved."_s);
        QTRY_VERIFY_WITH_TIMEOUT(text(u"bannerMessage"_s).contains(u"Stored: Paid Amount \u20b9300.00."_s), 8000);
        view_test::saveShots(*window_, u"bill_after_two_faults"_s);
        QCOMPARE(credits(), std::vector<double>{300.0});

        BannerService::instance().reset();
        QTRY_VERIFY(!global.isSaving());
        click(visible(u"commonAreaSave"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"commonAreaPage"_s), 15000);
        QCOMPARE(credits(), std::vector<double>{300.0});
        window_->resize(before);
        QVERIFY(QQuickTest::qWaitForPolish(window_.get()));
    }

    // A bill whose stored send is older than the sends it keeps: the first Save cut, the second stored with its
    // reply lost, the next fourteen cut or lost in turn, the seventeenth refused. The bill closes, and at 1280x720
    // in both themes the banner names, whole, the payment the ledger holds beside the one not saved, there after
    // the banners that hide themselves until the person dismisses it.
    void aBillWithoutItsStoredSendNamesThePaymentStoredUntilDismissed()
    {
        const QSize before = window_->size();
        FormModel* form = openTodaysBill("Seventeen Sends");
        QVERIFY(form);
        // The payment method as the drop-down shows it.
        QString method;
        const FormField* methods = form->field(u"paymentMethod"_s);
        for (const QVariant& item : methods->items()) {
            if (item.toMap().value(u"value"_s) == methods->value())
                method = item.toMap().value(u"label"_s).toString();
        }
        QVERIFY(!method.isEmpty());

        FaultProxy proxy(server_->port());
        app_config::setApiBase(proxy.baseUrl());
        const auto restore = qScopeGuard([this] { app_config::setApiBase(server_->baseUrl()); });
        auto& global = ControllerRegistry::instance().find<GlobalController>();
        for (int k = 1; k <= 17; ++k) {
            form->field(u"paidAmount"_s)->edit(QString::number(300 + k));
            proxy.breakRequests("custom/prescriptionPayment",
                k == 17          ? FaultProxy::Fault::None
                    : k % 2 == 0 ? FaultProxy::Fault::LoseReply
                                 : FaultProxy::Fault::Cut);
            click(visible(u"commonAreaSave"_s));
            QTRY_VERIFY_WITH_TIMEOUT(!global.isSaving(), 15000);
            if (k < 17) {
                QVERIFY(visible(u"commonAreaPage"_s));
                BannerService::instance().reset();
            }
        }
        proxy.heal();
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"commonAreaPage"_s), 10000);
        const QString words = common_utils::changeNotSaved
            + u" Stored: Paid Amount \u20b9302.00. Your \u20b9317.00 was not saved. Stored: Payment Method "_s + method
            + u'.';
        QVERIFY(view_test::bannerStaysPastAnother(window_.get(), words));
        for (const bool dark : {false, true}) {
            Theme::instance().setDark(dark);
            QVERIFY(QQuickTest::qWaitForPolish(window_.get()));
            QVERIFY2(!visible(u"bannerMessage"_s)->property("truncated").toBool(), "the words are cut");
        }
        Theme::instance().setDark(false);
        view_test::keepShots(*window_, u"bill_stored_before_kept_sends"_s);
        QCOMPARE(text(u"bannerMessage"_s), words);
        click(visible(u"bannerAction"_s)); // "Dismiss"
        QTRY_VERIFY(!visible(u"bannerArea"_s));
        QCOMPARE(BannerService::instance().heldCount(), 0);
        window_->resize(before);
        QVERIFY(QQuickTest::qWaitForPolish(window_.get()));
    }

private:
    // At 1280x720, the bill of a visit of today of a new patient `name` of the doctor, checked out, open with its
    // figures in and paid in cash; null when it does not open.
    FormModel* openTodaysBill(const std::string& name)
    {
        const QString row = u"paymentRow_"_s + QString::fromStdString(name);
        if (addVisitToday(doctor_, name, {{"appStatus", "CHECKOUT"}, {"cabinOut", "10:00"}, {"vialDays", 15}}) != 200)
            return nullptr;
        window_->resize(1280, 720);
        if (!QQuickTest::qWaitForPolish(window_.get()))
            return nullptr;
        openByTopTabs(u"clinicPaymentPage"_s);
        // The visit was added behind the list's back: a screen already on show is read again.
        auto& payments = ControllerRegistry::instance().find<ClinicPaymentController>();
        if (!QTest::qWaitFor([&] { return !payments.isLoadingTab1(); }, view_test::scaled(10000)))
            return nullptr;
        if (!visible(row))
            common_utils::resetThenFetchNewData(&payments, 0, u"server"_s); // not awaited
        if (!QTest::qWaitFor([&] { return visible(row) != nullptr; }, view_test::scaled(10000)) || !settlePages())
            return nullptr;
        click(visible(row));
        const bool open
            = QTest::qWaitFor([&] { return visible(u"commonAreaPage"_s) != nullptr; }, view_test::scaled(5000))
            && settlePages()
            && QTest::qWaitFor([&] { return !text(u"field_currentBalance"_s).isEmpty(); }, view_test::scaled(5000));
        FormModel* form = open ? common_utils::openForm() : nullptr;
        if (!form)
            return nullptr;
        const std::string cash = api("common/getOne", {{"useModel", "PaymentMethod"}}).data()["_id"].get<std::string>();
        form->field(u"paymentMethod"_s)->edit(QString::fromStdString(cash));
        return form;
    }

    // The register's new patient form, filled with `name` and `contact`, its address "Old Street".
    FormModel* openNewPatient(const QString& name, const QString& contact)
    {
        openByTopTabs(u"registerEnquiryPage"_s);
        if (!QTest::qWaitFor([&] { return visible(u"addNewButton"_s) != nullptr; }, view_test::scaled(5000)))
            return nullptr;
        click(visible(u"addNewButton"_s));
        if (!QTest::qWaitFor([&] { return visible(u"commonAreaPage"_s) != nullptr; }, view_test::scaled(5000))
            || !settlePages())
            return nullptr;
        FormModel* form = ControllerRegistry::instance().find<CommonAreaController>().form();
        if (!form)
            return nullptr;
        const std::string category
            = api("common/getOne", {{"useModel", "PatientCategory"}}).data()["_id"].get<std::string>();
        const std::vector<std::pair<QString, QString>> values{{u"memberName"_s, name},
            {u"memberFavourName"_s, u"Father"_s}, {u"memberContact"_s, contact}, {u"memberDob"_s, u"1990-05-17"_s},
            {u"memberAddress"_s, u"Old Street"_s}, {u"memberTehsilHelp"_s, u"Khanna"_s},
            {u"memberDistrictHelp"_s, u"Ludhiana"_s}, {u"patientCategory"_s, QString::fromStdString(category)},
            {u"cabin"_s, QString::fromStdString(doctor_)}, {u"memberPinCode"_s, u"141001"_s},
            {u"memberState"_s, u"Punjab"_s}, {u"memberCountry"_s, u"India"_s}};
        for (const auto& [field, value] : values) {
            if (!form->field(field))
                return nullptr;
            form->field(field)->edit(value);
        }
        return text(u"field_regNo"_s).isEmpty() ? form : nullptr;
    }

    std::string doctor_;
};

MIVORA_VIEW_TEST_MAIN(FaultsViewTest)
#include "faults_view_test.moc"
