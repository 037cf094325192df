// The shell at the default window (1280x720) and at 1366x768, in both themes: nothing a person must use starts
// under a bar (the screens of the side menu, the prescription page over its bottom tabs, the sign-in page over
// its footer with its field messages showing), the settings and notification drawers veil and block the whole
// window, and a register search stays within what the server takes, keeping its fields after a failed search.
// The real entry offscreen, against the stand-in's demo clinic over HTTP. With MIVORA_SHOTS set to a folder,
// the changed screens are saved there as PNGs in both themes at 1280x720 and 1920x1080.

#include "cover_checks.h"
#include "form_waits.h"
#include "server_harness.h"
#include "view_fixture.h"
#include "view_shots.h"

#include "app_pages.h"
#include "banner_service.h"
#include "build_settings.h"
#include "clinic_payment_controller.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "dialog_service.h"
#include "form_model.h"
#include "global_controller.h"
#include "prescription_controller.h"
#include "record_rows.h"
#include "register_enquiry_controller.h"
#include "search_helpers.h"
#include "theme.h"

#include <mivora/engine.h>

#include <QDate>
#include <QDir>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;
using view_test::cutControls;
using view_test::findItem;
using view_test::findVisible;
using view_test::flickAround;
using view_test::focusHidden;
using view_test::nameOf;
using view_test::sceneRect;
using view_test::scrollToEnd;
using view_test::sideRows;
using view_test::textOf;

namespace {

constexpr const char* kDoctorContact = "9876543211"; // Dr. Harpreet Sidhu of the demo clinic

} // namespace

class WindowFitViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString error = launchDemo(u"OPD Register"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void init()
    {
        view_test::quietNotices();
        BannerService::instance().reset();
    }

    void cleanupTestCase()
    {
        Theme::instance().setDark(false);
        stopApp();
    }

    void everySideScreenStartsWhole_data() { sizesAndThemes(); }
    void everySideScreenStartsWhole()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        QVERIFY(backToFirstPage());
        useSize(size, dark);
        QQuickItem* menu = visible("desktopSideMenu");
        QVERIFY(menu);
        QStringList rows;
        sideRows(menu, rows);
        QVERIFY2(rows.size() > 5, qPrintable(rows.join(u", "_s)));
        auto& dashboard = ControllerRegistry::instance().find<DashboardController>();
        for (const QString& row : rows) {
            QQuickItem* opener = visible(row);
            QVERIFY2(opener, qPrintable(row));
            click(opener);
            if (view_test::foldedGroup(root(), rows)) {
                click(visible(row)); // a group: open again
                continue;
            }
            QTRY_VERIFY_WITH_TIMEOUT(view_test::bodyListLoaded(dashboard), 10000);
            QTest::qWait(300);
            QVERIFY(settlePages());
            const QStringList cut = cutControls(*window_, visible("dashboardPage"), dashboardBars());
            QVERIFY2(cut.isEmpty(), qPrintable(row + u": "_s + cut.join(u", "_s)));
        }
    }

    void drawersVeilAndBlockTheWholeWindow_data() { sizesAndThemes(); }
    void drawersVeilAndBlockTheWholeWindow()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        QVERIFY(backToFirstPage());
        useSize(size, dark);
        QQuickItem* reload = visible("reloadButton");
        QVERIFY(reload);
        // The reload button lies in the strip along the window's foot that the drawers left out.
        const QPointF reloadCentre = sceneRect(reload).center();
        QVERIFY(reloadCentre.y() > window_->height() - 48);
        const QImage before = window_->grabWindow();

        for (const char* opener : {"settingsButton", "notifyButton"}) {
            click(visible(opener));
            QVERIFY(view_test::settleOpenPopup(window_.get()));
            QObject* drawer = visible("dashboardPage")->findChild<QObject*>(u"rightDrawer"_s);
            QVERIFY(drawer);
            QVERIFY(drawer->property("opened").toBool());
            QCOMPARE(drawer->property("y").toReal(), 0.0);
            QCOMPARE(drawer->property("height").toReal(), qreal(window_->height()));
            // The strip is veiled as the rest: its pixels changed from the page's.
            const QImage veiled = window_->grabWindow();
            const QPoint strip = reloadCentre.toPoint() * veiled.devicePixelRatio();
            QVERIFY2(veiled.pixel(strip) != before.pixel(strip), opener);
            const QPoint above(strip.x(), strip.y() - 200);
            QCOMPARE(veiled.pixel(strip) == before.pixel(strip), veiled.pixel(above) == before.pixel(above));
            if (QByteArray(opener) == "settingsButton")
                keepShots(u"settings_drawer"_s);

            // A click there only closes the drawer: no reload asked for behind it.
            QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, reloadCentre.toPoint());
            QVERIFY(view_test::settlePopups(window_.get()));
            QVERIFY(!drawer->property("opened").toBool());
            QVERIFY2(!view_test::popupShown(window_.get()), "the click reached the reload button");
            QVERIFY(!visibleButton(u"RELOAD APPLICATION"_s) && !visibleButton(u"Reload Application"_s));
        }
    }

    void aRegisterSearchStaysWithinTheServersBound_data() { sizesAndThemes(); }
    void aRegisterSearchStaysWithinTheServersBound()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        QVERIFY(backToFirstPage());
        useSize(size, dark);
        openByTopTabs(u"registerEnquiryPage"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible("registerEnquiryPage"), 5000);
        auto& controller = ControllerRegistry::instance().find<RegisterEnquiryController>();
        QTRY_VERIFY_WITH_TIMEOUT(!controller.isLoadingTab1() && controller.tab1Data()->count() > 0, 10000);
        const int shownRows = controller.tab1Data()->count();

        // 300 bytes typed, pasted or in letters of three bytes: the fields keep what the server takes.
        struct Typed {
            const char* field;
            QString text;
            QString kept;
            bool pasted; // at once, as a paste or an input method puts it in
        };
        const QString ascii(300, u'a');
        const QString devanagari(100, QChar(0x0915)); // three bytes each in UTF-8
        const QString dots(150, u'.'); // two bytes each once escaped
        const std::vector<Typed> cases{
            {"newSearchText1", ascii, QString(256, u'a'), false},
            {"newSearchText2", devanagari, QString(85, QChar(0x0915)), true},
            {"newSearchText1", dots, QString(128, u'.'), true},
        };
        for (const Typed& typed : cases) {
            QQuickItem* field = visible(typed.field);
            QVERIFY(field);
            click(field);
            QTRY_VERIFY(field->hasActiveFocus());
            QTest::keySequence(window_.get(), QKeySequence::SelectAll);
            if (typed.pasted) {
                QInputMethodEvent put;
                put.setCommitString(typed.text);
                QGuiApplication::sendEvent(window_->focusObject(), &put);
            } else {
                typeText(typed.text);
            }
            QCOMPARE(textOf(field), typed.kept);
            QVERIFY(common_utils::patternBytes(textOf(field)) <= common_utils::kMaxPatternBytes);
            // The search is sent and answered: no refusal.
            QTest::keyClick(window_.get(), Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(!controller.isLoadingTab1(), 10000);
            QVERIFY(!controller.tab(0)->failed());
            QVERIFY(!BannerService::instance().visible());
            QTest::keySequence(window_.get(), QKeySequence::SelectAll);
            QTest::keyClick(window_.get(), Qt::Key_Delete);
            QTRY_VERIFY_WITH_TIMEOUT(!controller.isLoadingTab1() && controller.tab1Data()->count() == shownRows, 10000);
        }

        // A search refused anyway: the failure shows under the search row, whose fields stay whole and usable.
        QQuickItem* first = visible("newSearchText1");
        click(first);
        typeText(u"Kaur"_s);
        client_->control({{"action", "fail"}, {"operation", "common/getAll"}, {"status", 400},
            {"message", "ValidationError: Search Pattern Too Long"}});
        QTest::keyClick(window_.get(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(controller.tab(0)->failed() && !controller.isLoadingTab1(), 10000);
        QTRY_VERIFY(visible("offlineView"));
        QCOMPARE(controller.tab(0)->failureText(), u"Search Pattern Too Long"_s);
        for (const char* name : {"newSearchText1", "searchPattern2", "newSearchText2", "filterTab1"})
            QVERIFY2(visible(name), name);
        QTRY_VERIFY(sceneRect(visible("newSearchText1")).bottom() <= sceneRect(visible("offlineView")).top());
        QVERIFY(cutControls(*window_, visible("dashboardPage"), dashboardBars()).isEmpty());
        keepShots(u"register_failed_search"_s);
        BannerService::instance().reset();

        // Corrected there, the list comes back.
        click(visible("newSearchText1"));
        QTest::keySequence(window_.get(), QKeySequence::SelectAll);
        QTest::keyClick(window_.get(), Qt::Key_Delete);
        QTRY_VERIFY_WITH_TIMEOUT(!controller.isLoadingTab1() && controller.tab1Data()->count() == shownRows, 10000);
        QVERIFY(!controller.tab(0)->failed());
        QTRY_VERIFY(visible("rowsTab1"));
        QVERIFY(!visible("offlineView"));
    }

    // The long forms of the common form page, as they open and scrolled to their end: nothing a person must use
    // lies under the app bar or under the floating Save button.
    void everyLongFormShowsItsFieldsClearOfItsBarAndSave_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("form");
        for (const QSize size : {QSize(1280, 720), QSize(1366, 768)}) {
            for (const char* form : {"registration", "repeat", "bill", "clinicInfo", "presets"})
                QTest::addRow("%s %dx%d", form, size.width(), size.height()) << size << QString::fromLatin1(form);
        }
    }
    void everyLongFormShowsItsFieldsClearOfItsBarAndSave()
    {
        QFETCH(QSize, size);
        QFETCH(QString, form);
        QVERIFY(backToFirstPage());
        useSize(size, false);
        if (form == u"clinicInfo"_s || form == u"presets"_s) {
            click(visible("settingsButton"));
            QVERIFY(view_test::settleOpenPopup(window_.get()));
            click(visible(form == u"presets"_s ? "softwarePresetOption" : "clinicInfoOption"));
        } else {
            openByTopTabs(u"registerEnquiryPage"_s);
            auto& register_ = ControllerRegistry::instance().find<RegisterEnquiryController>();
            QTRY_VERIFY_WITH_TIMEOUT(!register_.isLoadingTab1() && register_.tab1Data()->count() > 0, 10000);
            QVERIFY(settlePages());
            // The register's first patient has a checked-out visit to bill and to repeat.
            const mivora::MemberInfo& patient = register_.tab1Data()->records<mivora::MemberInfo>().front();
            if (billed_.isEmpty()) {
                const server_test::HttpReply visit = client_->insertVisit(
                    {{"patient", patient.id.str()}, {"patientCategory", patient.patientCategory.id.str()},
                        {"cabin", patient.cabin.str()}, {"entryType", "en"}, {"appointDate", daysAgo(3)},
                        {"appStatus", "CHECKOUT"}, {"cabinOut", "11:40"}, {"vialMedicine", "Arnica Q"},
                        {"vialDays", 14}},
                    token_, "demo_clinic");
                QVERIFY2(visit.status == 200, visit.body.constData());
                billed_ = QString::fromStdString(patient.memberName.str());
                billedVisit_ = visit.data()["_id"].get<std::string>();
            }
            if (form == u"registration"_s) {
                click(visible("addNewButton"));
            } else if (form == u"repeat"_s) {
                register_.rowAction(0, u"Repeat"_s);
            } else {
                QVERIFY(openScreen(u"topTab3"_s, u"clinicPaymentPage"_s));
                // The visit's row, brought into view.
                auto& payments = ControllerRegistry::instance().find<ClinicPaymentController>();
                int index = -1;
                QTRY_VERIFY_WITH_TIMEOUT(
                    [&] {
                        const auto visits = payments.tab1Data()->records<mivora::Appointment>();
                        for (std::size_t i = 0; i < visits.size(); ++i) {
                            if (visits[i].id == billedVisit_)
                                index = int(i);
                        }
                        return index >= 0;
                    }(),
                    10000);
                QQuickItem* list = visible("rowsTab1");
                QVERIFY(list);
                QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 1 /* Center */));
                QQuickItem* row = nullptr;
                QTRY_VERIFY_WITH_TIMEOUT((row = visible(u"paymentRow_"_s + billed_)), 10000);
                QVERIFY(settlePages());
                click(row);
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(visible("commonAreaPage"), 10000);
        QVERIFY(settlePages());
        if (form == u"repeat"_s || form == u"bill"_s)
            QVERIFY(view_test::figuresCameIn(window_.get()));
        // The pointer off the form, so that no tooltip of the control it rested on stays.
        QTest::mouseMove(window_.get(), QPoint(window_->width() / 2, 12));
        QVERIFY(view_test::settlePopups(window_.get()));
        BannerService::instance().reset();
        QQuickItem* page = visible("commonAreaPage");
        const QList<const QQuickItem*> covers{page->property("header").value<QQuickItem*>(), visible("commonAreaSave")};
        QVERIFY(covers.front() && covers.back());
        QQuickItem* flick = visible("commonAreaFlick");
        QVERIFY(flick);
        for (const bool end : {false, true}) {
            if (end) {
                scrollToEnd(flick);
                QTest::qWait(100);
                keepShots(u"form_end_"_s + form);
            }
            // At the end, what the scroll took up under the app bar is no more what a person reaches.
            const QStringList cut = cutControls(*window_, page, end ? covers.mid(1) : covers);
            QVERIFY2(cut.isEmpty(), qPrintable((end ? u"at the end: "_s : u"at the start: "_s) + cut.join(u", "_s)));
        }
        Navigator::instance().back();
        QTRY_VERIFY_WITH_TIMEOUT(!visible("commonAreaPage"), 5000);
        QVERIFY(settlePages());
    }

    // It leaves the dashboard: the prescription page comes after it, signed in there as a doctor.
    void theSignInPageShowsItsWholeFormWithItsMessages()
    {
        QVERIFY(backToFirstPage());
        Navigator::instance().replaceAll(u"/login"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible("loginPage"), 5000);
        useSize(QSize(1280, 720), false);
        const QRectF buttonBefore = sceneRect(visible("signInButton"));
        // A master contact too short, then Sign In with nothing else typed: every field's message shows, in the
        // line kept for it, so the button stays.
        click(visible("masterContactInput"));
        typeText(u"12"_s);
        click(findVisible(visible("signInButton"), u"rmButtonControl"_s));
        QTRY_COMPARE(textOf(visible("error_loginUserName")), u"Invalid Number"_s);
        QTRY_COMPARE(textOf(visible("error_loginPassword")), u"This is Required"_s);
        QTRY_VERIFY(!textOf(visible("masterContactError")).isEmpty());
        QVERIFY(settlePages());
        QCOMPARE(sceneRect(visible("signInButton")), buttonBefore);

        for (const QSize size : {QSize(1280, 720), QSize(1366, 768)}) {
            for (const bool dark : {false, true}) {
                useSize(size, dark);
                const QString row
                    = u"%1x%2 %3"_s.arg(size.width()).arg(size.height()).arg(dark ? u"dark"_s : u"light"_s);
                const QQuickItem* footer = visible("accountFooter");
                QVERIFY(footer);
                const qreal barTop = sceneRect(footer).top();
                const QStringList cut = cutControls(*window_, visible("loginPage"), {footer});
                QVERIFY2(cut.isEmpty(), qPrintable(row + u": "_s + cut.join(u", "_s)));
                for (const char* name : {"masterContactInput", "input_loginUserName", "input_loginPassword",
                         "forgotPassword", "signInButton", "error_loginPassword"}) {
                    QQuickItem* item = visible(name);
                    QVERIFY2(item, name);
                    QVERIFY2(sceneRect(item).bottom() <= barTop, qPrintable(row + u" "_s + QLatin1String(name)));
                }
                // Whole without scrolling.
                const QQuickItem* input = visible("input_loginUserName");
                QQuickItem* flick = input->parentItem();
                while (flick && !flick->inherits("QQuickFlickable"))
                    flick = flick->parentItem();
                QVERIFY(flick);
                QCOMPARE(flick->property("contentY").toReal(), 0.0);
                QVERIFY(flick->property("contentHeight").toReal() <= flick->height());
            }
        }
        keepShots(u"sign_in_messages"_s);
    }

    void thePrescriptionPageStartsWholeAboveItsTabs_data() { sizesAndThemes(); }
    void thePrescriptionPageStartsWholeAboveItsTabs()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        // A doctor opens visits: signed in on the sign-in page the test before left.
        if (visible("loginPage")) {
            const std::pair<const char*, QString> typed[] = {
                {"masterContactInput", QString::fromUtf8(build_settings::demoContact)},
                {"input_loginUserName", QString::fromLatin1(kDoctorContact)},
                {"input_loginPassword", QString::fromUtf8(build_settings::demoPassword)},
            };
            for (const auto& [name, text] : typed) {
                click(visible(name));
                view_test::selectAllAndType(window_.get(), text);
            }
            QTest::keyClick(window_.get(), Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(visible("dashboardPage"), 10000);
            QVERIFY(view_test::dashboardLoaded(window_.get()));
            view_test::quietNotices();
            QVERIFY(view_test::settlePopups(window_.get()));
        }
        window_->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        QVERIFY(backToFirstPage());
        useSize(size, dark);
        const QString name = openCabinQueue();
        QVERIFY(!name.isEmpty());
        click(visible(u"cabinRow_"_s + name));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"prescriptionPage"_s), 5000);
        auto& page = ControllerRegistry::instance().find<PrescriptionController>();
        QTRY_VERIFY_WITH_TIMEOUT(!page.isPageLoading() && page.canSave(), 10000);
        QTest::qWait(300);
        QVERIFY(settlePages());

        const QQuickItem* tabs = visible("bottomTabs");
        QVERIFY(tabs);
        const qreal barTop = sceneRect(tabs).top();
        const auto* header = visible("prescriptionPage")->property("header").value<QQuickItem*>();
        QVERIFY(header);
        keepShots(u"prescription"_s);
        // Beside the form, the photo, the last dose and the charges show whole above the tabs and clear of the
        // floating Save button, the discount last of them. (The form itself is longer than any window and scrolls
        // on under the tabs.)
        QQuickItem* save = visible("saveButton");
        QVERIFY(save);
        const QList<const QQuickItem*> covers{tabs, header, save};
        const QQuickItem* side = visible("patientPhoto")->parentItem();
        const QStringList cut = cutControls(*window_, side, covers);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u", "_s)));
        QQuickItem* discount = visible("field_discount");
        QVERIFY(discount);
        QVERIFY(sceneRect(discount).bottom() <= barTop);
        QVERIFY(!sceneRect(discount).intersects(sceneRect(save)));
        QVERIFY(sceneRect(visible("patientPhoto")).height() >= 96);
        // A click on it reaches it, not the tab under it; at its right end too, where the Save button stood.
        const QRectF shape = sceneRect(discount);
        QTest::mouseClick(
            window_.get(), Qt::LeftButton, Qt::NoModifier, QPointF(shape.right() - 4, shape.center().y()).toPoint());
        QTRY_VERIFY(discount->hasActiveFocus());
        QCOMPARE(page.selectedIndex(), 0);
        QVERIFY(!page.isBusy());
        flick_ = flickAround(discount);
        QVERIFY(flick_);

        // Every tab's content scrolled to its end: nothing a person must use under a bar or the Save button.
        for (int tab = 0; tab < 5; ++tab) {
            page.setSelectedIndex(tab);
            QTest::qWait(600); // the writing pad's scroll, the tab's rows
            QVERIFY(settlePages());
            scrollToEnd(flick_);
            QTest::qWait(100);
            const QStringList atEnd = cutControls(*window_, visible("prescriptionPage"), {tabs, save});
            QVERIFY2(atEnd.isEmpty(), qPrintable(u"tab %1: "_s.arg(tab) + atEnd.join(u", "_s)));
        }
        page.setSelectedIndex(0);
        flick_->setProperty("contentY", 0);
        QTest::qWait(100);

        // Tab from the first field to the last stop of the form: each shows whole, clear of the tabs and the Save
        // button.
        click(visible("rubricsHelp"));
        QTRY_VERIFY(visible("rubricsHelp")->hasActiveFocus());
        QStringList seen;
        for (int step = 0; step < 40; ++step) {
            QTest::keyClick(window_.get(), Qt::Key_Tab);
            QQuickItem* focused = window_->activeFocusItem();
            QVERIFY(focused);
            if (!flick_->isAncestorOf(focused))
                break; // past the form: the Save button, the bars
            seen << nameOf(focused);
            QTRY_VERIFY2_WITH_TIMEOUT(
                focusHidden(*window_, covers).isEmpty(), qPrintable(focusHidden(*window_, covers)), 3000);
        }
        QVERIFY2(seen.size() > 10, qPrintable(seen.join(u", "_s)));
        QVERIFY2(seen.last().startsWith(u"field_discount"_s), qPrintable(seen.join(u", "_s)));
        scrollToEnd(flick_);
        keepShots(u"prescription_end"_s);

        // Saved with a cabin medicine and no potency: the banner says so and the keyboard is in the potency field,
        // shown clear of the bars, with its cursor.
        auto& global = ControllerRegistry::instance().find<GlobalController>();
        QVERIFY(global.cabinMedicineOptions()->count() > 0);
        page.form()->field(u"cabinMedicine"_s)->edit(global.cabinMedicineOptions()->rows().value(0).value(u"id"_s));
        page.form()->field(u"cabinPotency"_s)->edit(QString());
        click(discount);
        QTRY_VERIFY(discount->hasActiveFocus());
        scrollToEnd(flick_);
        QTest::qWait(100);
        BannerService::instance().reset();
        click(save);
        QTRY_COMPARE_WITH_TIMEOUT(BannerService::instance().message(), u"Cabin Potency Required"_s, 5000);
        QTRY_COMPARE(focusedName(), u"field_cabinPotency"_s);
        QTRY_VERIFY2_WITH_TIMEOUT(
            focusHidden(*window_, covers).isEmpty(), qPrintable(focusHidden(*window_, covers)), 3000);
        QVERIFY(window_->activeFocusItem()->property("cursorVisible").toBool());
        BannerService::instance().reset();
        Navigator::instance().back();
        QTRY_VERIFY_WITH_TIMEOUT(visible("cabinPage"), 5000);
    }

private:
    QQuickItem* flick_ = nullptr;

    // The patient whose checked-out visit the bill and the repeat open.
    QString billed_;
    std::string billedVisit_;
    static std::string daysAgo(int days)
    {
        return QDate::currentDate().addDays(-days).toString(Qt::ISODate).toStdString();
    }

    // The bars of the dashboard: the app bar, and the top menu at the foot on a narrow window.
    QList<const QQuickItem*> dashboardBars() const
    {
        QList<const QQuickItem*> bars;
        for (const char* name : {"dashboardAppBar", "bottomTabBar"}) {
            if (const QQuickItem* bar = visible(name))
                bars << bar;
        }
        return bars;
    }

    static void sizesAndThemes() { view_test::addSizesAndThemes(); }
    void keepShots(const QString& name) { view_test::keepShots(*window_, name); }
};

MIVORA_VIEW_TEST_MAIN(WindowFitViewTest)

#include "window_fit_view_test.moc"
