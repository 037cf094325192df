// "Pharmacy", "Print & Share" and the print page from the real entry against the stand-in clinic: a visit
// cleared from the pharmacy queue with the keyboard, a slip opened from the print list, its pages shown, printed
// through the real printing plugin (into a PDF file where no printer is installed) and e-mailed by the server.
// With MIVORA_SHOTS set to a folder, the three screens are saved there as PNGs in both themes at 1366x768 and
// 1920x1080.

#include "contrast_probe.h"
#include "server_harness.h"

#include "app_pages.h"
#include "banner_service.h"
#include "controller_registry.h"
#include "dialog_service.h"
#include "pdf_preview.h"
#include "snack_bar_service.h"
#include "theme.h"
#include "view_fixture.h"
#include "view_shots.h"

#include <mivora/engine.h>
#include <mivora/plugin_registrar.h>
#include <mivora/plugins/printing.h>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QPdfDocument>
#include <QPrinterInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;
using view_test::findVisible;
using view_test::findVisibleIn;

class PrintViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(startServer());
        QVERIFY(signIn());
        const std::string category
            = api("common/getOne", {{"useModel", "PatientCategory"}}).data()["_id"].get<std::string>();
        const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
        auto visit = [&](const std::string& name, const Json& extra) {
            const std::string patient = api("common/insertOne",
                {{"useModel", "MemberInfo"},
                    {"useData",
                        {{"memberName", name}, {"memberFavourOf", "S/O"}, {"memberFavourName", "Gurnam Singh"},
                            {"regNo", "11" + std::to_string(name.size())}, {"memberTehsil", "Khanna"},
                            {"memberDistrict", "Ludhiana"}, {"patientCategory", category},
                            {"memberEmail", "patient@example.in"}}}})
                                            .data()
                                            .value("_id", std::string());
            Json data = {{"patient", patient}, {"patientCategory", category}, {"entryType", "repeat"},
                {"appointDate", today}, {"appStatus", "CHECKOUT"}, {"cabinOut", "11:40"}, {"isPaymentDone", true},
                {"vialMedicine", "Placebo"}, {"vialDays", 14}, {"sachitMedicine", "Sac Lac"}, {"noOfSachit", "2"}};
            data.update(extra);
            QCOMPARE(client_->insertVisit(data, token_).status, 200);
        };
        visit("Kamaljit Kaur", {{"appNote", "Take after meals"}});
        visit("Baldev Raj", {{"sachitMedicine", ""}, {"entryType", "topd"}});
        const QString error = launch(u"Cabin"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(folder_.isValid());
        registrar_ = std::make_unique<mivora::engine::PluginRegistrar>(engine_->channels(), folder_.path());
        RegisterPrintingPlugin(registrar_.get());
    }

    void cleanupTestCase()
    {
        registrar_.reset();
        stopApp();
    }

    void init() { view_test::quietNotices(); }

    // The top menu opens the queue: each visit with its medicine, the "topd" visit last.
    void pharmacyListsTheVisitsWithTheirMedicine()
    {
        QVERIFY(openScreen(u"topTab4"_s, u"clinicPharmacyPage"_s, u"pharmacyRow_Baldev Raj"_s));
        QTRY_COMPARE(visible(u"tabButton1"_s)->property("text").toString(), u"Pharmacy @ All"_s);
        QQuickItem* first = visible(u"pharmacyRow_Kamaljit Kaur"_s);
        QQuickItem* topd = visible(u"pharmacyRow_Baldev Raj"_s);
        QVERIFY(first && topd);
        QVERIFY(first->mapToScene(QPointF(0, 0)).y() < topd->mapToScene(QPointF(0, 0)).y());
        QVERIFY(findVisibleIn(root(), u"pharmacyRow_Kamaljit Kaur"_s, u"sachitPill"_s));
        QVERIFY(findVisibleIn(root(), u"pharmacyRow_Kamaljit Kaur"_s, u"pharmacyNote"_s));
        // No cabin medicine and no sachet: the vial only.
        QVERIFY(!findVisibleIn(root(), u"pharmacyRow_Baldev Raj"_s, u"cabinPill"_s));
        QVERIFY(!findVisibleIn(root(), u"pharmacyRow_Baldev Raj"_s, u"sachitPill"_s));
        QVERIFY(findVisibleIn(root(), u"pharmacyRow_Baldev Raj"_s, u"vialPill"_s));
        click(visible(u"pharmacyOptionsButton"_s));
        QTRY_VERIFY(visible(u"pharmacyClearAll"_s) && visible(u"pharmacyFilter"_s));
        // "Clear All" red and "Filter" indigo, both written in white, in both themes.
        QTest::qWait(300);
        expectDrawn({{"pharmacyClearAll", 0xB71C1C, 0xB71C1C, 0xFFFFFF, 0xFFFFFF},
            {"pharmacyFilter", 0x3F51B5, 0x3F51B5, 0xFFFFFF, 0xFFFFFF}});
        view_test::saveShots(*window_, u"pharmacy"_s);
        click(visible(u"pharmacyOptionsButton"_s));
        QTRY_VERIFY(!visible(u"pharmacyClearAll"_s));
    }

    // With the keyboard alone: Tab reaches the visit, Space asks, Enter confirms "Clear"; the visit leaves.
    void keyboardClearsAVisit()
    {
        QQuickItem* row = visible(u"pharmacyRow_Kamaljit Kaur"_s);
        QVERIFY(pressByKeys(row, Qt::Key_Space));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"confirmMessage"_s), 5000);
        QCOMPARE(visible(u"confirmMessage"_s)->property("text").toString(), u"Proceed for Kamaljit Kaur"_s);
        QCOMPARE(visible(u"confirmAction"_s)->property("text").toString(), u"Clear"_s);
        QTRY_VERIFY(visible(u"confirmAction"_s)->hasActiveFocus());
        QTest::keyClick(window_.get(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"pharmacyRow_Kamaljit Kaur"_s), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"pharmacyRow_Baldev Raj"_s), 10000);
        const Json stored
            = api("common/getAll", {{"useModel", "Appointment"}, {"useWhere", {{"isPharmacyDone", true}}}})
                  .data()["docs"];
        QCOMPARE(stored.size(), std::size_t(1));
        QCOMPARE(stored[0]["patient"]["memberName"], Json("Kamaljit Kaur"));
    }

    // The side menu opens the print list; a visit's menu opens its payment receipt on the print page.
    void printListOpensASlip()
    {
        QTRY_VERIFY(!visible(u"confirmMessage"_s));
        BannerService::instance().reset();
        QTest::qWait(500);
        QVERIFY(openScreen(u"sideRow_Print & Share"_s, u"clinicPrintPage"_s, u"printRow_Kamaljit Kaur"_s));
        QVERIFY(visible(u"printRow_Baldev Raj"_s));
        QVERIFY(!findVisibleIn(root(), u"printRow_Kamaljit Kaur"_s, u"printDate"_s)); // today's visit
        view_test::saveShots(*window_, u"print_list"_s);
        click(findVisibleIn(root(), u"printRow_Kamaljit Kaur"_s, u"printOptions"_s));
        QQuickItem* receipt = nullptr;
        QTRY_VERIFY((receipt = visible(u"printPaymentReceipt"_s)));
        QVERIFY(visible(u"printMedicineSlip"_s));
        QVERIFY(settleOpenPopup());
        // Both entries, none highlighted, in the primary colour on the menu.
        QTRY_VERIFY(!receipt->property("highlighted").toBool()
            && !visible(u"printMedicineSlip"_s)->property("highlighted").toBool());
        expectDrawn({{"printMedicineSlip", 0xFEFCF5, 0x1B1C18, 0x466800, 0xA8D55D},
            {"printPaymentReceipt", 0xFEFCF5, 0x1B1C18, 0x466800, 0xA8D55D}});
        QVERIFY(!findVisibleIn(root(), u"printPaymentReceipt"_s, u"rowMenuMark"_s));
        click(receipt);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"printPage"_s), 5000);
        QVERIFY(settlePages());
    }

    // Every page of the server's PDF is shown (the stand-in draws one).
    void printPageShowsEveryPageOfTheDocument()
    {
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"printPreview"_s), 10000);
        QQuickItem* area = visible(u"printPreview"_s);
        auto* preview = area->property("preview").value<PdfPreview*>();
        QVERIFY(preview);
        QTRY_COMPARE(preview->pageCount(), 1);
        QTRY_COMPARE(visible(u"pdfPages"_s)->property("count").toInt(), 1);
        QVERIFY(visible(u"pdfPage-0"_s));
        QVERIFY(!visible(u"printLoading"_s));
        QCOMPARE(preview->jobName(), u"paymentSlip.pdf"_s);
        // Print, save, then the e-mail action, left to right.
        const auto left = [](QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).x(); };
        QVERIFY(left(visible(u"pdfPrint"_s)) < left(visible(u"pdfSave"_s)));
        QVERIFY(left(visible(u"pdfSave"_s)) < left(visible(u"printEmail"_s)));
        view_test::saveShots(*window_, u"print_page"_s);
    }

    void printingWithoutAPrinterWritesAPdfFile()
    {
        if (!QPrinterInfo::availablePrinterNames().isEmpty())
            QSKIP("a printer is reachable; not printing on it");
        auto* preview = visible(u"printPreview"_s)->property("preview").value<PdfPreview*>();
        QSignalSpy printed(preview, &PdfPreview::printed);
        click(visible(u"pdfPrint"_s));
        QTRY_COMPARE_WITH_TIMEOUT(printed.size(), 1, 30000);
        const QList<QVariant> outcome = printed.takeFirst();
        QVERIFY2(outcome.at(0).toBool(), qPrintable(outcome.at(4).toString()));
        QCOMPARE(outcome.at(1).toString(), u"file"_s);
        const QString path = outcome.at(2).toString();
        QCOMPARE(QFileInfo(path).fileName(), u"paymentSlip.pdf"_s);
        QCOMPARE(outcome.at(3).toInt(), 1);
        QPdfDocument written;
        QCOMPARE(written.load(path), QPdfDocument::Error::None);
        QCOMPARE(written.pageCount(), 1);
        QTRY_VERIFY(SnackBarService::instance().visible());
        // Said where a person reads it: in the banner band, over no part of the page's bar.
        QTRY_VERIFY(visible(u"snackBarBox"_s));
        QCOMPARE(text(u"snackBarHeading"_s), u"No Printer Found"_s);
        QCOMPARE(text(u"snackBarMessage"_s), u"Saved as "_s + QDir::toNativeSeparators(path));
        QQuickItem* note = visible(u"snackBarBox"_s);
        QQuickItem* bar = visible(u"printBack"_s)->parentItem();
        QTRY_VERIFY(note->mapToScene(QPointF(0, note->height())).y() <= bar->mapToScene(QPointF(0, 0)).y() + 0.5);
        QTRY_VERIFY(qAbs(note->mapToScene(QPointF(0, 0)).y()) < 0.5);
        SnackBarService::instance().hide();
    }

    // Where the system has no program for PDF files, its print call fails (here the printing channel answers as the
    // system's would): the page says so and offers "Save PDF", which opens the save dialog; a print that works
    // again takes the notice away.
    void withoutAPdfProgramThePageSaysSoAndOffersSaving()
    {
        using mivora::engine::ChannelErrorCode;
        using mivora::engine::Reply;
        engine_->channels().registerMethods(u"mivora/printing"_s,
            {{u"print"_s, [](const QVariantMap&, Reply reply) {
                  reply.failure(ChannelErrorCode::Unsupported, u"no program for PDF files was found"_s);
              }}});
        auto* preview = visible(u"printPreview"_s)->property("preview").value<PdfPreview*>();
        QVERIFY(!visible(u"pdfNoProgram"_s));
        QSignalSpy printed(preview, &PdfPreview::printed);
        click(visible(u"pdfPrint"_s));
        QTRY_COMPARE(printed.size(), 1);
        QVERIFY(!printed.takeFirst().at(0).toBool());
        QTRY_VERIFY(visible(u"pdfNoProgram"_s));
        QTRY_COMPARE(BannerService::instance().message(), u"No program for PDF files was found"_s);
        QQuickItem* save = visible(u"pdfNoProgramSave"_s);
        QVERIFY(save);
        QCOMPARE(save->property("text").toString(), u"Save PDF"_s);
        view_test::saveShots(*window_, u"print_no_pdf_program"_s);

        auto* dialog = visible(u"printPreview"_s)->findChild<QObject*>(u"pdfSaveDialog"_s);
        QVERIFY(dialog);
        click(save);
        QTRY_VERIFY(dialog->property("visible").toBool());
        QMetaObject::invokeMethod(dialog, "reject");
        QTRY_VERIFY(!dialog->property("visible").toBool());

        // Another failure is told as it is, without the notice.
        engine_->channels().registerMethods(u"mivora/printing"_s,
            {{u"print"_s, [](const QVariantMap&, Reply reply) {
                  reply.failure(ChannelErrorCode::Failed, u"the printer jammed"_s);
              }}});
        BannerService::instance().reset();
        click(visible(u"pdfPrint"_s));
        QTRY_COMPARE(printed.size(), 1);
        QTRY_VERIFY(!visible(u"pdfNoProgram"_s));
        QTRY_COMPARE(BannerService::instance().message(), u"Print Failed"_s);
        RegisterPrintingPlugin(registrar_.get());
        BannerService::instance().reset();
    }

    // The notice stays only while no program is found: opening the document in the system's viewer (as the
    // Windows page does by itself once the document has come) takes it away when a program has since opened it.
    void anOpenThatWorksTakesTheNoticeAway()
    {
        using mivora::engine::ChannelErrorCode;
        using mivora::engine::Reply;
        auto installed = std::make_shared<bool>(false);
        engine_->channels().registerMethods(u"mivora/printing"_s,
            {{u"open"_s, [installed](const QVariantMap&, Reply reply) {
                  if (*installed)
                      reply.success(QVariantMap{{u"destination"_s, u"viewer"_s}});
                  else
                      reply.failure(ChannelErrorCode::Unsupported, u"no program for PDF files was found"_s);
              }}});
        auto* preview = visible(u"printPreview"_s)->property("preview").value<PdfPreview*>();
        QVERIFY(!visible(u"pdfNoProgram"_s));
        preview->openInViewer();
        QTRY_VERIFY(visible(u"pdfNoProgram"_s));
        QTRY_COMPARE(BannerService::instance().message(), u"No program for PDF files was found"_s);
        BannerService::instance().reset();

        *installed = true;
        preview->openInViewer();
        QTRY_VERIFY(!visible(u"pdfNoProgram"_s));
        QCOMPARE(BannerService::instance().message(), QString());
        RegisterPrintingPlugin(registrar_.get());
    }

    // The e-mail action: the patient's address offered, a wrong one refused in place, another one sent.
    void emailIsSentToTheConfirmedAddress()
    {
        click(visible(u"printEmail"_s));
        QTRY_VERIFY(visible(u"emailDialogContent"_s));
        QQuickItem* field = nullptr;
        QTRY_VERIFY((field = findVisibleIn(root(), u"emailDialogContent"_s, u"field_useEmail"_s)));
        QCOMPARE(field->property("text").toString(), u"patient@example.in"_s);
        // White on red and white on the primary shade that carries it, in both themes.
        QVERIFY(settleOpenPopup());
        expectDrawn({{"emailCancel", 0xB71C1C, 0xB71C1C, 0xFFFFFF, 0xFFFFFF},
            {"emailSend", 0x466800, 0x466800, 0xFFFFFF, 0xFFFFFF}});
        click(field);
        QTest::keyClick(window_.get(), Qt::Key_A, Qt::ControlModifier);
        typeText(u"not an address"_s);
        click(visible(u"emailSend"_s));
        QTRY_VERIFY(findVisibleIn(root(), u"emailDialogContent"_s, u"fieldError_useEmail"_s));
        QVERIFY(visible(u"emailDialogContent"_s));
        click(field);
        QTest::keyClick(window_.get(), Qt::Key_A, Qt::ControlModifier);
        typeText(u"family@example.in"_s);
        click(visible(u"emailSend"_s));
        QTRY_VERIFY(!visible(u"emailDialogContent"_s));
        QTRY_COMPARE_WITH_TIMEOUT(BannerService::instance().message(), u"Email Sent"_s, 10000);
        QTRY_VERIFY(visible(u"printPreview"_s));
        const Json outbox = client_->control({{"action", "outbox"}, {"dbName", server_test::kClinicDb}});
        QVERIFY(!outbox.empty());
        QCOMPARE(outbox.back()["to"], Json("family@example.in"));
        QCOMPARE(outbox.back()["document"], Json("paymentSlip"));
    }

    // Escape leaves the page for the list below it.
    void escapeGoesBackToTheList()
    {
        window_->requestActivate();
        visible(u"printPage"_s)->forceActiveFocus();
        QTest::keyClick(window_.get(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"printPage"_s) && visible(u"clinicPrintPage"_s), 5000);
    }

private:
    // A control as drawn in each theme: the colour most of its box has and, on it, its text's ink.
    struct Drawn {
        const char* name;
        QRgb lightFill, darkFill, lightInk, darkInk;
    };
    void expectDrawn(std::initializer_list<Drawn> controls)
    {
        const auto near = [](const QColor& a, QRgb b) {
            return std::abs(a.red() - qRed(b)) + std::abs(a.green() - qGreen(b)) + std::abs(a.blue() - qBlue(b)) <= 24;
        };
        const bool before = Theme::instance().dark();
        for (const bool dark : {false, true}) {
            Theme::instance().setDark(dark);
            QTest::qWait(150);
            const QImage frame = window_->grabWindow().convertToFormat(QImage::Format_RGB32);
            for (const Drawn& control : controls) {
                QQuickItem* item = visible(QString::fromLatin1(control.name));
                QVERIFY2(item, control.name);
                const QRect box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
                const auto fill = contrast::commonColour(frame, box);
                QVERIFY(fill);
                const auto ink = contrast::farthestColour(frame, box, *fill);
                QVERIFY(ink);
                const QString what = u"%1 (%2): %3 on %4"_s.arg(
                    QString::fromLatin1(control.name), dark ? u"dark"_s : u"light"_s, ink->name(), fill->name());
                QVERIFY2(near(*fill, dark ? control.darkFill : control.lightFill), qPrintable(what));
                QVERIFY2(near(*ink, dark ? control.darkInk : control.lightInk), qPrintable(what));
            }
        }
        Theme::instance().setDark(before);
        QTest::qWait(50);
    }

    QTemporaryDir folder_;
    std::unique_ptr<mivora::engine::PluginRegistrar> registrar_;
};

MIVORA_VIEW_TEST_MAIN(PrintViewTest)

#include "print_view_test.moc"
