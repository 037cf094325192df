// The prescription page from the real entry offscreen, against a stand-in server holding the demo clinic,
// signed in as one of its cabin doctors: a tap on a queued visit opens the page filled; the doctor types the
// vial medicine and days with the keyboard, adds a rubric from the server's suggestions, walks the bottom tabs
// (the medical history, the writing pad drawn on and saved - a failed save keeps the drawing -, the reports), a
// failed save keeps all of it, and Ctrl+S saves: the visit leaves the cabin queue checked out. Set MIVORA_SHOTS_DIR to
// keep pictures of the page in both themes at two window sizes.

#include "server_harness.h"
#include "view_fixture.h"
#include "view_shots.h"

#include "app_pages.h"
#include "banner_service.h"
#include "build_settings.h"
#include "cabin_controller.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "date_time_handler.h"
#include "global_controller.h"
#include "prescription_controller.h"
#include "record_rows.h"
#include "theme.h"
#include "writing_pad.h"

#include <mivora/engine.h>

#include <QDir>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;
using view_test::findItem;
using view_test::findVisible;

namespace {
constexpr const char* kDoctorContact = "9876543211"; // Dr. Harpreet Sidhu of the demo clinic
} // namespace

class PrescriptionViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString error = launchDemo(u"Cabin"_s, kDoctorContact, QString::fromUtf8(build_settings::demoPassword));
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void init() { view_test::quietNotices(); }

    void aDoctorFillsAndSavesAQueuedVisit()
    {
        const QString name = openCabinQueue();
        QVERIFY(!name.isEmpty());
        const mivora::Appointment queued = ControllerRegistry::instance()
                                               .find<CabinController>()
                                               .tab(0)
                                               ->rows()
                                               ->records<mivora::Appointment>()
                                               .front();

        // From the tap to the page filled: patient, visit opened and priced, lists asked for.
        QElapsedTimer tapToFilled;
        tapToFilled.start();
        click(visible(u"cabinRow_"_s + name));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"prescriptionPage"_s), 5000);
        auto& page = ControllerRegistry::instance().find<PrescriptionController>();
        QTRY_VERIFY_WITH_TIMEOUT(!page.isPageLoading() && page.canSave() && !anyListLoading(page), 10000);
        const qint64 filledMs = tapToFilled.elapsed();
        qInfo("prescription page: tap to filled in %lld ms", filledMs);
        QVERIFY(settlePages());

        QCOMPARE(text(u"patientName"_s), name);
        QCOMPARE(text(u"entryTitle"_s), u"Cabin Prescription"_s);
        QVERIFY(!page.chargeLabel().isEmpty());
        QVERIFY(text(u"ageText"_s).startsWith(u"Years: "_s));
        keepShots(page, u"prescription"_s);

        // The vial group with the keyboard: Enter goes on to the next field.
        QQuickItem* vial = visible(u"field_vialMedicine"_s);
        QVERIFY(vial);
        vial->forceActiveFocus(Qt::TabFocusReason);
        QTest::keySequence(window_.get(), QKeySequence::SelectAll);
        typeText(u"Sulphur 30"_s);
        QCOMPARE(page.form()->field(u"vialMedicine"_s)->text(), u"Sulphur 30"_s);
        QTest::keyClick(window_.get(), Qt::Key_Return);
        QVERIFY(window_->activeFocusItem() && window_->activeFocusItem() != vial);
        if (page.form()->field(u"vialRepeat"_s)->choiceIndex() < 0) {
            QQuickItem* repeat = visible(u"field_vialRepeat"_s);
            QVERIFY(repeat);
            repeat->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(window_.get(), Qt::Key_Down);
            QTRY_VERIFY(page.form()->field(u"vialRepeat"_s)->choiceIndex() >= 0);
        }
        const QString days = QString::number(page.chargeDaysMultiple() * 2);
        QQuickItem* daysField = visible(u"field_vialDays"_s);
        QVERIFY(daysField);
        daysField->forceActiveFocus(Qt::TabFocusReason);
        QTest::keySequence(window_.get(), QKeySequence::SelectAll);
        typeText(days);
        QCOMPARE(page.form()->field(u"vialDays"_s)->text(), days);

        // A rubric from the server's suggestions, added with "+".
        QQuickItem* rubrics = visible(u"rubricsHelp"_s);
        QVERIFY(rubrics);
        rubrics->forceActiveFocus(Qt::TabFocusReason);
        typeText(u"FEAR"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!page.rubricSuggestions().isEmpty(), 5000);
        click(visible(u"addRubric"_s));
        QTRY_VERIFY(visible(u"rubricChip_0"_s));
        QCOMPARE(page.rubricList(), QStringList{u"FEAR"_s});
        QCOMPARE(text(u"rubricsHelp"_s), QString());

        walkTheBottomTabs(page);

        // The server fails the save: the page keeps everything typed.
        client_->control({{"action", "fail"}, {"operation", "custom/savePrescription"}, {"status", 500}});
        QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier); // the focus is in the rubric field
        QTRY_VERIFY_WITH_TIMEOUT(!BannerService::instance().message().isEmpty(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(page.canSave(), 5000);
        QVERIFY(visible(u"prescriptionPage"_s));
        QCOMPARE(text(u"field_vialMedicine"_s), u"Sulphur 30"_s);
        QCOMPARE(text(u"field_vialDays"_s), days);
        QVERIFY(visible(u"rubricChip_0"_s));
        BannerService::instance().reset();

        // Ctrl+S saves: back in the cabin, the visit checked out and gone from the queue.
        QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"cabinPage"_s), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(BannerService::instance().message(), u"Prescription Saved Successfully"_s, 5000);
        const Json stored
            = client_->api("common/getOne", {{"useModel", "Appointment"}, {"useWhere", {{"_id", queued.id}}}}, token_)
                  .data();
        QCOMPARE(stored["appStatus"], Json("CHECKOUT"));
        QCOMPARE(stored["vialMedicine"], Json("Sulphur 30"));
        QCOMPARE(stored["rubrics1"], Json("FEAR"));
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"cabinRow_"_s + name), 10000);
    }

    // The visit's opening fails: the page shows the failure with "Retry", which has the keyboard, and no form
    // priced at 0 and no Save; "Retry" opens the visit and the form comes.
    void aVisitThatFailsToOpenShowsRetryInsteadOfAForm()
    {
        const QString name = openCabinQueue();
        QVERIFY(!name.isEmpty());
        client_->control({{"action", "fail"}, {"operation", "custom/updateCabinVisit"}, {"status", 500}});
        click(visible(u"cabinRow_"_s + name));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"prescriptionPage"_s), 5000);
        auto& page = ControllerRegistry::instance().find<PrescriptionController>();
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"openingFailed"_s), 10000);
        QVERIFY(settlePages());
        QCOMPARE(text(u"patientName"_s), name);
        QVERIFY(!visible(u"saveButton"_s));
        QVERIFY(!visible(u"field_priceValue"_s));
        QVERIFY(!visible(u"bottomTabs"_s));
        QTRY_COMPARE(focusedName(), u"openingRetry"_s);
        view_test::saveShots(*window_, u"prescription_opening_failed"_s);
        BannerService::instance().reset();

        click(visible(u"openingRetry"_s));
        QTRY_VERIFY_WITH_TIMEOUT(page.canSave() && visible(u"saveButton"_s), 10000);
        QVERIFY(!visible(u"openingFailed"_s));
        QVERIFY(!page.chargeLabel().isEmpty());
        QVERIFY(visible(u"field_priceValue"_s));
        click(visible(u"prescriptionBack"_s));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"cabinPage"_s), 10000);
        QVERIFY(settlePages());
    }

    // Escape on the page as it opened goes back to the cabin, from the page's first stop and from inside a field.
    void escapeOnAnUntouchedPageGoesBack()
    {
        for (const bool inField : {false, true}) {
            const QString name = openCabinQueue();
            QVERIFY(!name.isEmpty());
            click(visible(u"cabinRow_"_s + name));
            QTRY_VERIFY_WITH_TIMEOUT(visible(u"prescriptionPage"_s), 5000);
            auto& page = ControllerRegistry::instance().find<PrescriptionController>();
            QTRY_VERIFY_WITH_TIMEOUT(!page.isPageLoading() && page.canSave() && !anyListLoading(page), 10000);
            QVERIFY(settlePages());
            if (inField) {
                QQuickItem* vial = visible(u"field_vialMedicine"_s);
                QVERIFY(vial);
                vial->forceActiveFocus(Qt::TabFocusReason);
                QTRY_VERIFY(vial->hasActiveFocus());
            }
            window_->requestActivate();
            QTest::keyClick(window_.get(), Qt::Key_Escape);
            QTRY_VERIFY2_WITH_TIMEOUT(visible(u"cabinPage"_s) && !visible(u"prescriptionPage"_s),
                qPrintable(u"focus on "_s + focusedName()), 5000);
            QVERIFY(settlePages());
        }
    }

    void cleanupTestCase()
    {
        engine_.reset();
        window_.reset();
        server_.reset();
    }

private:
    // The bottom tabs with Ctrl+Tab and the mouse: the history's field, the pad drawn on and saved (after a
    // failed save that keeps the drawing), the two report cards; back on "Prescription".
    void walkTheBottomTabs(PrescriptionController& page)
    {
        QCOMPARE(text(u"bottomTab_2"_s), u"Writing Pad"_s);
        QVERIFY(visible(u"historyList"_s));
        QVERIFY(!visible(u"field_history"_s));
        QTest::keyClick(window_.get(), Qt::Key_Tab, Qt::ControlModifier);
        QTRY_COMPARE(page.selectedIndex(), 1);
        QTRY_VERIFY(visible(u"field_history"_s));
        QVERIFY(visible(u"historyList"_s));

        QTest::keyClick(window_.get(), Qt::Key_Tab, Qt::ControlModifier);
        QTRY_COMPARE(page.selectedIndex(), 2);
        QTRY_VERIFY(visible(u"writingCard"_s));
        QVERIFY(!visible(u"field_history"_s));
        QVERIFY(!visible(u"historyList"_s));
        auto* pad = qobject_cast<WritingPad*>(visible(u"writingPad"_s));
        QVERIFY(pad);
        QTest::qWait(900); // the card scrolls into view
        QVERIFY(settled(pad));
        draw(pad, {30, 60}, {260, 90});
        draw(pad, {60, 150}, {60, 260});
        QCOMPARE(pad->strokeCount(), 2);
        const int listed = page.tab2Data()->count();

        // The upload fails: the drawing stays and the bar is back.
        client_->control({{"action", "fail"}, {"operation", "common/media/"}, {"status", 500}});
        click(visible(u"writingSave"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!BannerService::instance().message().isEmpty(), 5000);
        QTRY_VERIFY(!page.upload()->isSavingSignature());
        QTRY_VERIFY(visible(u"writingSave"_s));
        QCOMPARE(pad->strokeCount(), 2);
        QCOMPARE(page.tab2Data()->count(), listed);
        BannerService::instance().reset();

        // Saved: the pad is cleared and the writing is listed under today.
        click(visible(u"writingSave"_s));
        QTRY_VERIFY_WITH_TIMEOUT(pad->isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(page.tab2Data()->count(), listed + 1, 10000);
        QTRY_VERIFY(visible(u"writingRow_0"_s));
        QCOMPARE(text(u"writingDate"_s), date_time_handler::peopleDateText(QDate::currentDate()));
        QVERIFY(visible(u"deleteWriting_0"_s));
        keepShots(page, u"writing"_s);

        QTest::keyClick(window_.get(), Qt::Key_PageDown, Qt::ControlModifier);
        QTRY_COMPARE(page.selectedIndex(), 3);
        QTRY_COMPARE(text(u"reportTitle"_s), u"Before Report"_s);
        QVERIFY(visible(u"reportUpload"_s));
        QVERIFY(!visible(u"writingCard"_s));
        click(visible(u"bottomTab_4"_s));
        QTRY_COMPARE(page.selectedIndex(), 4);
        QTRY_COMPARE(text(u"reportTitle"_s), u"After Report"_s);

        click(visible(u"bottomTab_0"_s));
        QTRY_COMPARE(page.selectedIndex(), 0);
        QTRY_VERIFY(visible(u"historyList"_s));
        QVERIFY(!visible(u"reportCard"_s));
    }
    // A stroke in pad coordinates, in small steps.
    void draw(QQuickItem* pad, QPointF from, QPointF to)
    {
        const QPointF start = pad->mapToScene(from);
        const QPointF end = pad->mapToScene(to);
        QTest::mousePress(window_.get(), Qt::LeftButton, Qt::NoModifier, start.toPoint());
        for (int step = 1; step <= 20; ++step)
            QTest::mouseMove(window_.get(), (start + (end - start) * (step / 20.0)).toPoint(), 5);
        QTest::mouseRelease(window_.get(), Qt::LeftButton, Qt::NoModifier, end.toPoint(), 5);
    }
    // The item lies wholly inside the window.
    bool settled(QQuickItem* item) const
    {
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return QRectF(0, 0, window_->width(), window_->height()).contains(box.center());
    }
    static bool anyListLoading(const PrescriptionController& page)
    {
        for (int index = 0; index < 4; ++index) {
            if (page.tab(index)->isLoading())
                return true;
        }
        return page.isPricing();
    }
    // Pictures of the page in both themes at 1366 x 768 and 1920 x 1080, when asked for.
    void keepShots(const PrescriptionController& page, const QString& name)
    {
        const QString folder = qEnvironmentVariable("MIVORA_SHOTS_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        const bool dark = Theme::instance().dark();
        for (const bool useDark : {false, true}) {
            Theme::instance().setDark(useDark);
            for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
                window_->resize(size);
                QTest::qWait(400);
                QVERIFY(!page.isPageLoading());
                const QImage shot = window_->grabWindow();
                QVERIFY(shot.save(folder
                    + u"/%1_%2_%3x%4.png"_s.arg(name, useDark ? u"dark"_s : u"light"_s)
                          .arg(size.width())
                          .arg(size.height())));
            }
        }
        Theme::instance().setDark(dark);
        window_->resize(1366, 768);
        QTest::qWait(300);
    }
};

MIVORA_VIEW_TEST_MAIN(PrescriptionViewTest)
#include "prescription_view_test.moc"
