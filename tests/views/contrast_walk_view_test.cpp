// Contrast as drawn: the real application, signed in to a demo stand-in clinic, walks every screen of the
// dashboard, their add forms and filter drawers, and the pages pushed from their rows, in both themes. On each it
// grabs the window and reads every shown text's colour against the colour actually behind it in the frame (4.5:1,
// 3:1 for large text and icons), then goes through the screen with Tab and reads every focus ring against what
// its pixels show without it (3:1). With MIVORA_SHOTS set to a folder, each screen is saved there as PNGs in both
// themes at 1366x768 and 1920x1080.

#include "contrast_probe.h"
#include "server_harness.h"
#include "view_fixture.h"
#include "view_shots.h"

#include "app_pages.h"
#include "banner_service.h"
#include "build_settings.h"
#include "cabin_controller.h"
#include "clinic_payment_controller.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "global_controller.h"
#include "list_controller.h"
#include "register_enquiry_controller.h"
#include "screen_choice.h"
#include "screen_table.h"
#include "storage_utils.h"
#include "tab_state.h"
#include "theme.h"

#include <QDate>
#include <QMap>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Side by side on a dark page: a faint text, a clear one, white on the light primary, a clear ink made faint by
// its opacity, a large text too faint even for large text and one faint only for small text, a faint text hidden
// under a card (left to the card), a faint and a clear ring, and a faint ring under a card.
constexpr const char* kProbeHost = R"(
import QtQuick
Rectangle {
    width: 420; height: 240; color: "#1b1c18"
    Text { objectName: "faint"; x: 10; y: 10; text: "Faint words"; color: "#45483d"; font.pixelSize: 14 }
    Text { objectName: "clear"; x: 10; y: 40; text: "Clear words"; color: "#e4e3db"; font.pixelSize: 14 }
    Rectangle {
        x: 10; y: 70; width: 180; height: 36; color: "#a8d55d"
        Text { objectName: "whiteOnPrimary"; anchors.centerIn: parent; text: "White on primary"; color: "white" }
        Text { objectName: "inkOnPrimary"; anchors.right: parent.right; text: "Ink"; color: "#223600" }
    }
    Text { objectName: "halfSeen"; x: 10; y: 120; text: "Half seen words"; color: "#e4e3db"; opacity: 0.3 }
    Text { objectName: "bigFaint"; x: 10; y: 150; text: "Large"; color: "#5a5d52"; font.pixelSize: 26 }
    Text { objectName: "bigEnough"; x: 10; y: 190; text: "Large"; color: "#6b6e62"; font.pixelSize: 26 }
    Text { objectName: "covered"; x: 250; y: 12; text: "Covered words"; color: "#45483d" }
    Rectangle { x: 240; y: 4; width: 170; height: 30; color: "#fefcf5" }
    Rectangle {
        x: 250; y: 60; width: 120; height: 40; color: "#344e00"
        Rectangle { objectName: "focusRing"; anchors.fill: parent; anchors.margins: -3; color: "transparent";
                    border.width: 2; border.color: "#45483d" }
    }
    Rectangle {
        x: 250; y: 130; width: 120; height: 40; color: "#344e00"
        Rectangle { objectName: "focusRing"; anchors.fill: parent; anchors.margins: -3; color: "transparent";
                    border.width: 2; border.color: "#c3f276" }
    }
    Rectangle {
        x: 250; y: 190; width: 60; height: 30; color: "#344e00"
        Rectangle { objectName: "focusRing"; anchors.fill: parent; anchors.margins: -3; color: "transparent";
                    border.width: 2; border.color: "#45483d" }
    }
    Rectangle { x: 240; y: 180; width: 80; height: 50; color: "#fefcf5" }
}
)";

} // namespace

class ContrastWalkViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    // The probe tells faint texts and rings from readable ones on a drawn frame, and leaves covered texts alone.
    void theProbeReadsWhatIsDrawn()
    {
        QTemporaryDir dir;
        QQuickView view;
        const QString error = view_test::showHost(view, dir, kProbeHost);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QImage frame = view.grabWindow().convertToFormat(QImage::Format_RGB32);
        QList<contrast::Finding> findings;
        const int read = contrast::readTexts(view.rootObject(), frame, findings);
        QStringList names;
        for (const contrast::Finding& f : findings)
            names << f.what.section(u' ', 0, 0);
        names.sort();
        QCOMPARE(names, (QStringList{u"bigFaint"_s, u"faint"_s, u"halfSeen"_s, u"whiteOnPrimary"_s}));
        QCOMPARE(read, 7); // the covered one is not read
        for (const contrast::Finding& f : findings) {
            if (f.what.startsWith(u"whiteOnPrimary"_s)) {
                QCOMPARE(f.ground.name(), u"#a8d55d"_s);
                QVERIFY(f.ratio > 1.5 && f.ratio < 1.8);
            }
            if (f.what.startsWith(u"bigFaint"_s))
                QCOMPARE(f.minimum, 3.0);
        }

        QList<QQuickItem*> rings = view.rootObject()->findChildren<QQuickItem*>(u"focusRing"_s);
        QCOMPARE(rings.size(), 3);
        std::sort(rings.begin(), rings.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        for (QQuickItem* ring : rings)
            ring->setOpacity(0);
        const QImage bare = view.grabWindow().convertToFormat(QImage::Format_RGB32);
        for (QQuickItem* ring : rings)
            ring->setOpacity(1);
        const auto faintRing = contrast::readRing(rings[0], bare, frame, u"faint"_s);
        QVERIFY(faintRing);
        QVERIFY(faintRing->ratio < 3.0);
        QVERIFY(!contrast::readRing(rings[1], bare, frame, u"clear"_s));
        // A faint ring wholly under another item is not read: it is not seen at all.
        QVERIFY(!contrast::readRing(rings[2], bare, frame, u"covered"_s));
    }

    void initTestCase()
    {
        const QString error = launchDemo(u"OPD Register"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void init() { view_test::quietNotices(); }

    void cleanupTestCase()
    {
        Theme::instance().setDark(false);
        stopApp();
    }

    // Every screen of the dashboard's body, with its add form and its filter drawer.
    void dashboardScreens()
    {
        auto& dashboard = ControllerRegistry::instance().find<DashboardController>();
        for (const screens::Screen& row : screens::table()) {
            if (!row.onDashboard() || !row.isBuilt() || row.route.isEmpty())
                continue;
            QVERIFY2(screens::chooseOnDashboard(dashboard, row), qPrintable(row.route));
            QTRY_VERIFY2_WITH_TIMEOUT(
                dashboard.bodyScreenId() == row.screenId && screens::hasLoaded(row), qPrintable(row.route), 20000);
            QVERIFY(settlePages());
            QTest::qWait(300);
            walkScreen(row.title);
            if (QQuickItem* add = visible(u"addNewButton"_s)) {
                click(add, 300);
                if (QTest::qWaitFor([this] { return visible(u"commonAreaPage"_s) != nullptr; }, 5000)) {
                    QVERIFY(settlePages());
                    QTest::qWait(300);
                    walkScreen(row.title + u" form"_s);
                    Navigator::instance().back();
                    QVERIFY(settlePages());
                }
            }
            if (QObject* drawer = shownDrawer()) {
                QMetaObject::invokeMethod(drawer, "open");
                QTRY_VERIFY(drawer->property("position").toReal() > 0.99);
                walkScreen(row.title + u" filters"_s, false);
                QMetaObject::invokeMethod(drawer, "close");
                QVERIFY(settlePopups());
            }
            BannerService::instance().reset();
        }
        report();
    }

    // The dashboard's two drawers: the side menu and the settings.
    void dashboardDrawers()
    {
        QVERIFY(backToFirstPage());
        for (const QString& name : {u"leftDrawer"_s, u"rightDrawer"_s}) {
            QObject* drawer = objectsNamed(root(), name).value(0);
            QVERIFY2(drawer, qPrintable(name));
            QMetaObject::invokeMethod(drawer, "open");
            QTRY_VERIFY(drawer->property("position").toReal() > 0.99);
            QMetaObject::invokeMethod(drawer, "forceActiveFocus", Q_ARG(Qt::FocusReason, Qt::OtherFocusReason));
            walkScreen(name);
            QMetaObject::invokeMethod(drawer, "close");
            QVERIFY(settlePopups());
        }
        report();
    }

    // What shows over a screen, read off the frame in both themes: the row menus' highlighted entries (their text
    // on the highlight, the highlight against the menu), the drop-down lists' current rows against the list, the
    // success banner's icon and text, a bottom sheet's buttons and the veil it lays over a page, the top bar's small
    // date, and the print page's header with its rings.
    void popupsAndMenus()
    {
        QVERIFY(backToFirstPage());
        QQuickItem* month = visible(u"dateBoxMonth"_s);
        QVERIFY(month);
        eachTheme([&](const QString& where, const QImage& frame) { readDrawn(where, frame, month, 4.5); });

        // The success banner over the register.
        openScreen(u"/register-enquiry"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"registerEnquiryPage"_s), 10000);
        QVERIFY(settlePages());
        // Held, as drawn when it hides itself, so that it outlasts both themes' reading on a slow run.
        BannerService::instance().hold(BannerService::Kind::Success, u"Patient Saved Successfully"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"bannerIcon"_s), 5000);
        eachTheme([&](const QString& where, const QImage& frame) {
            readDrawn(where, frame, visible(u"bannerIcon"_s), 3.0);
            readDrawn(where, frame, visible(u"bannerMessage"_s), 4.5);
        });
        BannerService::instance().reset();

        // The register's row menu: rows come from the stand-in after the page, the menu button with them.
        auto& register_ = ControllerRegistry::instance().find<RegisterEnquiryController>();
        QTRY_VERIFY_WITH_TIMEOUT(register_.tab1Data()->count() > 0 && !register_.isLoadingTab1(), 10000);
        const QString patient
            = QString::fromStdString(register_.tab1Data()->records<mivora::MemberInfo>().front().memberName);
        QQuickItem* options = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (options = view_test::findVisibleIn(root(), u"patientRow_"_s + patient, u"patientOptions"_s)), 10000);
        readMenu(options, u"patientAction_Profile"_s, u"Register row menu"_s);

        // The new patient's form: a drop-down's list, a typed field's suggestions, the Manual Age sheet.
        click(visible(u"addNewButton"_s), 300);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"commonAreaPage"_s), 5000);
        QVERIFY(settlePages());
        QTest::qWait(300);
        readDropDown(visible(u"field_memberFavourOf"_s), u"Favour Of list"_s);
        if (QQuickItem* tehsil = visible(u"field_memberTehsilHelp"_s)) {
            const server_test::Json known = api("common/getOne", {{"useModel", "MemberInfo"}}).data();
            focusOn(tehsil);
            typeText(QString::fromStdString(known.value("memberTehsil", std::string("aaa"))).left(3));
            QQuickItem* suggestion = nullptr;
            if (QTest::qWaitFor([&] { return (suggestion = visible(u"suggestion-0"_s)) != nullptr; }, 5000)) {
                QTest::keyClick(window_.get(), Qt::Key_Down);
                QTest::qWait(100);
                readCurrentRow(suggestion, u"Village/Tehsil suggestions"_s);
            } else {
                add(u"Village/Tehsil"_s, {u"no suggestions shown"_s, {}, {}, 0, 3.0});
            }
            QTest::keySequence(window_.get(), QKeySequence::SelectAll);
            QTest::keyClick(window_.get(), Qt::Key_Backspace);
        }
        readSheet();
        Navigator::instance().back();
        QVERIFY(settlePages());

        // The cabin medicine's search list on the materia medica's form.
        QVERIFY(backToFirstPage());
        openScreen(u"/materia-medica"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"materiaMedicaPage"_s), 10000);
        QVERIFY(settlePages());
        click(visible(u"addNewButton"_s), 300);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"dropDownField"_s), 5000);
        QVERIFY(settlePages());
        readDropDown(visible(u"dropDownField"_s), u"Cabin Medicine list"_s);
        Navigator::instance().back();
        QVERIFY(settlePages());

        // An access level's menu.
        QVERIFY(backToFirstPage());
        openScreen(u"/login-controls"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"loginControlsPage"_s) && visible(u"tabButton2"_s), 10000);
        QVERIFY(settlePages());
        click(visible(u"tabButton2"_s), 300);
        QQuickItem* levelMenu = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((levelMenu = visible(u"levelMenu"_s)), 10000);
        QVERIFY(settlePages());
        readMenu(levelMenu, {}, u"Access level menu"_s);

        // A paid visit's print menu, and the print page it opens.
        QVERIFY(backToFirstPage());
        const server_test::Json member = api("common/getOne", {{"useModel", "MemberInfo"}}).data();
        const server_test::HttpReply paid = client_->insertVisit(
            {{"patient", member["_id"]}, {"patientCategory", member["patientCategory"]}, {"cabin", member["cabin"]},
                {"entryType", "repeat"}, {"appointDate", QDate::currentDate().toString(Qt::ISODate).toStdString()},
                {"appStatus", "CHECKOUT"}, {"cabinOut", "11:40"}, {"isPaymentDone", true}, {"vialMedicine", "Arnica Q"},
                {"vialDays", 14}},
            token_, "demo_clinic");
        QVERIFY2(paid.status == 200, paid.body.constData());
        openScreen(u"/clinic-print"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"clinicPrintPage"_s), 10000);
        QQuickItem* printRow = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (QQuickItem* item : itemsUnder(root())) {
                    if (item->objectName().startsWith(u"printRow_"_s))
                        return (printRow = item) != nullptr;
                }
                return false;
            }(),
            10000);
        QVERIFY(settlePages());
        readMenu(printRow, u"printMedicineSlip"_s, u"Print row menu"_s, true);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"printPage"_s), 5000);
        QVERIFY(settlePages());
        QTest::qWait(1000);
        walkScreen(u"Print & Share"_s);
        QVERIFY(backToFirstPage());
        report();
    }

    // Marks that are not text, read off the frame in both themes against what is drawn around them (3:1): the side
    // menu's marker of the shown screen and of a hovered row, and the line under a text field without focus.
    void markersAndLines()
    {
        QVERIFY(backToFirstPage());
        openScreen(u"/opd-register"_s);
        auto& dashboard = ControllerRegistry::instance().find<DashboardController>();
        QTRY_VERIFY_WITH_TIMEOUT(dashboard.activeSideTitle() == u"OPD Register"_s, 10000);
        QQuickItem* row = nullptr;
        QTRY_VERIFY((row = visible(u"sideRow_OPD Register"_s)));
        QQuickItem* marker = view_test::findVisibleIn(root(), u"sideRow_OPD Register"_s, u"sideMarker"_s);
        QVERIFY(marker);
        const auto readMarker = [&](const QString& what) {
            eachTheme([&](const QString& theme, const QImage& frame) {
                const QRect box = sceneBox(marker);
                const auto mark = contrast::commonColour(frame, box);
                const auto ground = contrast::groundAround(frame, box);
                QVERIFY(mark && ground);
                need(what + u" ("_s + theme + u")"_s, u"side menu marker"_s, *mark, *ground, 3.0);
            });
        };
        QTest::mouseMove(window_.get(), QPoint(window_->width() - 5, window_->height() - 5));
        QTRY_VERIFY(dashboard.hoveredSideTitle() != u"OPD Register"_s);
        readMarker(u"Shown screen's row"_s);
        dashboard.onHover(u"OPD Register"_s);
        QTest::qWait(100);
        readMarker(u"Hovered row"_s);
        dashboard.onHover(u"not hovering"_s);

        openScreen(u"/register-enquiry"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"registerEnquiryPage"_s), 10000);
        QVERIFY(settlePages());
        click(visible(u"addNewButton"_s), 300);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"commonAreaPage"_s), 5000);
        QVERIFY(settlePages());
        QQuickItem* field = nullptr;
        QTRY_VERIFY((field = visible(u"field_memberFavourName"_s)));
        QTest::mouseMove(window_.get(), QPoint(window_->width() - 5, window_->height() - 5));
        QTRY_VERIFY(!field->hasActiveFocus() && !field->property("hovered").toBool());
        auto* line = field->property("background").value<QQuickItem*>();
        QVERIFY(line);
        eachTheme([&](const QString& theme, const QImage& frame) {
            const QRect box = sceneBox(line);
            const auto drawn = contrast::commonColour(frame, box);
            const auto ground = contrast::groundAround(frame, box);
            QVERIFY(drawn && ground);
            need(u"Field line ("_s + theme + u")"_s, u"line under an unfocused field"_s, *drawn, *ground, 3.0);
        });
        Navigator::instance().back();
        QVERIFY(settlePages());
        QVERIFY(backToFirstPage());
        report();
    }

    // The patient's profile and ledger from a register row; a queued visit's prescription from the cabin.
    void pagesFromRows()
    {
        QVERIFY(backToFirstPage());
        openScreen(u"/register-enquiry"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"registerEnquiryPage"_s), 10000);
        auto& register_ = ControllerRegistry::instance().find<RegisterEnquiryController>();
        QTRY_VERIFY_WITH_TIMEOUT(register_.tab1Data()->count() > 0 && !register_.isLoadingTab1(), 10000);
        const QString name
            = QString::fromStdString(register_.tab1Data()->records<mivora::MemberInfo>().front().memberName);
        QQuickItem* patient = nullptr;
        QTRY_VERIFY((patient = visible(u"patientRow_"_s + name)));
        click(patient, 300);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"memberProfilePage"_s), 5000);
        QVERIFY(settlePages());
        QTest::qWait(1000);
        walkScreen(u"Patient Profile"_s);
        click(visible(u"profileTile_4"_s), 300);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"memberAccountsPage"_s), 5000);
        QVERIFY(settlePages());
        QTest::qWait(1000);
        walkScreen(u"Ledger"_s);
        QVERIFY(backToFirstPage());

        openScreen(u"/clinic-payment"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"clinicPaymentPage"_s), 10000);
        auto& payments = ControllerRegistry::instance().find<ClinicPaymentController>();
        QTRY_VERIFY_WITH_TIMEOUT(!payments.isLoadingTab1(), 10000);
        if (payments.tab1Data()->count() > 0) {
            const QString payer = QString::fromStdString(
                payments.tab(0)->rows()->records<mivora::Appointment>().front().patient.memberName);
            QQuickItem* paymentRow = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((paymentRow = visible(u"paymentRow_"_s + payer)), 10000);
            QVERIFY(settlePages());
            click(paymentRow, 300);
            QTRY_VERIFY_WITH_TIMEOUT(visible(u"commonAreaPage"_s), 5000);
            QVERIFY(settlePages());
            QTest::qWait(1500);
            walkScreen(u"Bill"_s);
        }
        QVERIFY(backToFirstPage());

        openScreen(u"/cabin"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"cabinPage"_s), 10000);
        auto& cabin = ControllerRegistry::instance().find<CabinController>();
        QTRY_VERIFY_WITH_TIMEOUT(!cabin.isLoadingTab1(), 10000);
        if (cabin.tab1Data()->count() > 0) {
            const mivora::Appointment& visit = cabin.tab(0)->rows()->records<mivora::Appointment>().front();
            const QString queued = QString::fromStdString(visit.patient.memberName);
            // Only a doctor (the cabin access level) opens a queued visit, the owner's clicks there do nothing:
            // the visit's doctor signs in for the rest of the walk.
            QVERIFY(signInQueuedVisitsDoctor());
            QQuickItem* cabinRow = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((cabinRow = visible(u"cabinRow_"_s + queued)), 10000);
            QVERIFY(settlePages());
            click(cabinRow, 300);
            QTRY_VERIFY_WITH_TIMEOUT(visible(u"prescriptionPage"_s), 5000);
            QVERIFY(settlePages());
            QTest::qWait(1500);
            walkScreen(u"Prescription"_s);
        }
        QVERIFY(backToFirstPage());
        report();
    }

private:
    // The screen in both themes: its texts, then its focus rings along the Tab order (`tabs` false: texts only).
    void walkScreen(const QString& screen, bool tabs = true)
    {
        const bool before = Theme::instance().dark();
        for (const bool dark : {false, true}) {
            Theme::instance().setDark(dark);
            const QString where = screen + (dark ? u" (dark)"_s : u" (light)"_s);
            const QImage frame = contrast::settledFrame(*window_);
            QList<contrast::Finding> found;
            // With a popup open, what lies under it is dimmed or covered: its texts are the popup's and the banner's.
            int read = 0;
            if (QQuickItem* popups = view_test::popupOverlay(window_.get())) {
                read = contrast::readTexts(popups, frame, found);
                if (QQuickItem* banner = visible(u"bannerArea"_s))
                    read += contrast::readTexts(banner, frame, found);
            } else {
                // The rows scrolled under the floating button are covered by it, not drawn faint.
                QList<QRectF> covers;
                for (const QString& name : {u"addNewButton"_s, u"filterFloatingButton"_s}) {
                    if (QQuickItem* floating = visible(name))
                        covers << floating->mapRectToScene(QRectF(0, 0, floating->width(), floating->height()));
                }
                read = contrast::readTexts(root(), frame, found, covers);
            }
            if (read == 0)
                add(where, {u"no text read"_s, {}, {}, 0, 0});
            for (const contrast::Finding& f : found)
                add(where, f);
            if (tabs)
                walkRings(where);
        }
        Theme::instance().setDark(before);
        QTest::qWait(50);
        view_test::saveShots(*window_, QString(screen).replace(QRegularExpression(u"[^A-Za-z0-9]+"_s), u"_"_s));
    }

    // Tab through the page (at most 40 stops, until the focus comes round again) and read each shown ring.
    void walkRings(const QString& where)
    {
        window_->requestActivate();
        QSet<QQuickItem*> seen;
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(window_.get(), Qt::Key_Tab);
            QTest::qWait(30);
            QQuickItem* focused = window_->activeFocusItem();
            if (!focused || seen.contains(focused))
                break;
            seen.insert(focused);
            QQuickItem* ring = contrast::ringOf(focused);
            if (!ring) {
                // A control shows focus from the keyboard (visual focus) by a ring; a text field by its caret and
                // its coloured line.
                if (focused->property("visualFocus").toBool())
                    add(where,
                        {u"focus on "_s + nameOf(focused) + u" ("_s
                                + QString::fromLatin1(focused->metaObject()->className()) + u") shows no ring"_s,
                            {}, {}, 0, 3.0});
                continue;
            }
            const QImage drawn = window_->grabWindow().convertToFormat(QImage::Format_RGB32);
            ring->setOpacity(0);
            const QImage bare = window_->grabWindow().convertToFormat(QImage::Format_RGB32);
            ring->setOpacity(1);
            if (const auto finding = contrast::readRing(ring, bare, drawn, u"ring of "_s + nameOf(focused)))
                add(where, *finding);
        }
        // The focus leaves the page; a hint shown by the last field fades out before the next frame is read.
        window_->contentItem()->forceActiveFocus();
        QTest::qWait(700);
    }

    // Calls `read` with the window drawn in the light theme, then in the dark one.
    void eachTheme(const std::function<void(const QString& where, const QImage& frame)>& read)
    {
        const bool before = Theme::instance().dark();
        for (const bool dark : {false, true}) {
            Theme::instance().setDark(dark);
            read(dark ? u"dark"_s : u"light"_s, contrast::settledFrame(*window_));
        }
        Theme::instance().setDark(before);
        QTest::qWait(50);
    }

    void need(const QString& where, const QString& what, const QColor& ink, const QColor& ground, double minimum)
    {
        const double r = contrast::ratio(ink, ground);
        if (r < minimum)
            add(where, {what, ink, ground, r, minimum});
    }

    // Every text under `item` as drawn: its ink the pixel of its box farthest from the colour around the box.
    void readDrawn(const QString& where, const QImage& frame, QQuickItem* item, double minimum)
    {
        if (!item) {
            add(where, {u"nothing to read"_s, {}, {}, 0, minimum});
            return;
        }
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            if (!at->isVisible())
                return;
            const QString text = at->property("text").toString();
            const auto place = contrast::placement(at, at->boundingRect());
            if (contrast::isTextItem(at) && !text.trimmed().isEmpty() && place) {
                const QRect area = place->rect.toAlignedRect();
                const auto ground = contrast::groundAround(frame, area);
                const auto ink = ground ? contrast::farthestColour(frame, area, *ground) : std::nullopt;
                if (ink)
                    need(where, contrast::describe(at, text), *ink, *ground,
                        contrast::needsLess(at, text) ? std::min(minimum, 3.0) : minimum);
            }
            for (QQuickItem* child : at->childItems())
                walk(child);
        };
        walk(item);
    }

    // The shown items drawn under `item`, at any depth.
    static QList<QQuickItem*> itemsUnder(QQuickItem* item)
    {
        QList<QQuickItem*> out;
        for (QQuickItem* child : item->childItems()) {
            if (!child->isVisible())
                continue;
            out << child << itemsUnder(child);
        }
        return out;
    }

    static QRect sceneBox(QQuickItem* item)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
    }

    // The menu of `opener` opened by keys, its first entry highlighted (`entry` when named): the highlight against
    // the menu's other entries, the highlighted entry's texts on it. With `choose`, Enter takes the entry.
    void readMenu(QQuickItem* opener, const QString& entry, const QString& what, bool choose = false)
    {
        window_->requestActivate();
        opener->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(opener->hasActiveFocus());
        QTest::keyClick(window_.get(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(view_test::popupShown(window_.get()), 5000);
        QVERIFY(settleOpenPopup());
        QQuickItem* highlighted = nullptr;
        QList<QQuickItem*> others;
        QTRY_VERIFY2(
            [&] {
                highlighted = nullptr;
                others.clear();
                QQuickItem* popups = view_test::popupOverlay(window_.get());
                if (!popups)
                    return false;
                for (QQuickItem* item : itemsUnder(popups)) {
                    if (!item->inherits("QQuickMenuItem") || !item->isVisible() || item->height() < 2)
                        continue;
                    if (item->property("highlighted").toBool())
                        highlighted = item;
                    else
                        others << item;
                }
                return highlighted && !others.isEmpty() && (entry.isEmpty() || highlighted->objectName() == entry);
            }(),
            qPrintable(what + u": no highlighted entry"_s));
        eachTheme([&](const QString& theme, const QImage& frame) {
            const QString where = what + u" ("_s + theme + u")"_s;
            const auto fill = contrast::commonColour(frame, sceneBox(highlighted));
            const auto menu = contrast::commonColour(frame, sceneBox(others.front()));
            QVERIFY(fill && menu);
            need(where, u"highlight against the menu"_s, *fill, *menu, 3.0);
            readDrawn(where, frame, highlighted, 4.5);
        });
        QTest::keyClick(window_.get(), choose ? Qt::Key_Return : Qt::Key_Escape);
        QVERIFY(settlePopups());
    }

    // The drop-down `field` opened by keys: its current row against the list.
    void readDropDown(QQuickItem* field, const QString& what)
    {
        QVERIFY2(field, qPrintable(what));
        window_->requestActivate();
        field->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keyClick(window_.get(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(view_test::popupShown(window_.get()), 5000);
        QVERIFY(settleOpenPopup());
        QQuickItem* current = nullptr;
        bool moved = false;
        QTRY_VERIFY2(
            [&] {
                QQuickItem* popups = view_test::popupOverlay(window_.get());
                if (!popups)
                    return false;
                for (QQuickItem* list : itemsUnder(popups)) {
                    if (!list->inherits("QQuickListView") || !list->isVisible())
                        continue;
                    // A list that opens with no row current gets one from the keyboard.
                    if (list->property("currentIndex").toInt() < 0 && !moved) {
                        moved = true;
                        QTest::keyClick(window_.get(), Qt::Key_Down);
                    }
                    current = list->property("currentItem").value<QQuickItem*>();
                    if (current)
                        return true;
                }
                return false;
            }(),
            qPrintable(what + u": no current row"_s));
        QTest::qWait(100);
        readCurrentRow(current, what);
        QTest::keyClick(window_.get(), Qt::Key_Escape);
        QVERIFY(settlePopups());
    }

    // The list's current row `row` against the list around it (its popup's ground), and its texts on it.
    void readCurrentRow(QQuickItem* row, const QString& what)
    {
        QQuickItem* popup = row;
        while (popup && !popup->inherits("QQuickPopupItem"))
            popup = popup->parentItem();
        QVERIFY2(popup, qPrintable(what));
        eachTheme([&](const QString& theme, const QImage& frame) {
            const QString where = what + u" ("_s + theme + u")"_s;
            const QRect box = sceneBox(row);
            const auto fill = contrast::commonColour(frame, box);
            // The list's own ground: the popup's colour most common outside the row.
            QHash<QRgb, int> counts;
            const QRect around = sceneBox(popup).intersected(frame.rect());
            for (int y = around.top(); y <= around.bottom(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
                for (int x = around.left(); x <= around.right(); ++x) {
                    if (!box.contains(x, y))
                        ++counts[line[x] | 0xFF000000u];
                }
            }
            QVERIFY(fill && !counts.isEmpty());
            need(where, u"current row against the list"_s, *fill, contrast::mostFrequent(counts), 3.0);
            readDrawn(where, frame, row, 4.5);
        });
    }

    // The Manual Age sheet of the date of birth: its buttons' texts on their fills, and the veil over the page
    // darkening it in both themes (a dark page stays dark).
    void readSheet()
    {
        QQuickItem* opener = visible(u"fieldAction_memberDob"_s);
        QVERIFY(opener);
        const QRect page = QRect(0, window_->height() / 5, window_->width(), window_->height() / 5);
        QMap<bool, QColor> bare;
        for (const bool dark : {false, true}) {
            Theme::instance().setDark(dark);
            bare[dark] = *contrast::commonColour(contrast::settledFrame(*window_), page);
        }
        Theme::instance().setDark(false);
        click(opener, 300);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"fieldPromptUpdate"_s), 5000);
        QVERIFY(settleOpenPopup());
        eachTheme([&](const QString& theme, const QImage& frame) {
            const QString where = u"Manual Age sheet ("_s + theme + u")"_s;
            for (const QString& name : {u"fieldPromptUpdate"_s, u"fieldPromptCancel"_s}) {
                QQuickItem* button = visible(name);
                QVERIFY(button);
                auto* content = button->property("contentItem").value<QQuickItem*>();
                const auto fill = contrast::commonColour(frame, sceneBox(button).adjusted(2, 6, -2, -6));
                const auto text = content ? contrast::placement(content, content->boundingRect()) : std::nullopt;
                QVERIFY(fill && text);
                const auto ink = contrast::farthestColour(frame, text->rect.toAlignedRect(), *fill);
                QVERIFY(ink);
                need(where, name + u" text on its fill"_s, *ink, *fill, 4.5);
            }
            const bool dark = theme == u"dark"_s;
            const QColor veiled = *contrast::commonColour(frame, page);
            if (contrast::luminance(veiled) >= contrast::luminance(bare[dark]))
                add(where,
                    {u"the veil lightens the page"_s, veiled, bare[dark], contrast::ratio(veiled, bare[dark]), 1});
        });
        QTest::keyClick(window_.get(), Qt::Key_Escape);
        QVERIFY(settlePopups());
    }

    static QString nameOf(QQuickItem* item)
    {
        for (QQuickItem* up = item; up; up = up->parentItem()) {
            if (!up->objectName().isEmpty() && up->objectName() != u"focusRing"_s)
                return up->objectName();
        }
        return QString::fromLatin1(item->metaObject()->className());
    }

    void add(const QString& where, const contrast::Finding& finding)
    {
        const QString key = finding.what + finding.ink.name() + finding.ground.name();
        if (!keys_.contains(key)) {
            keys_.insert(key);
            findings_ << where + u": "_s + finding.text();
        }
    }

    void report()
    {
        const QStringList findings = findings_;
        findings_.clear();
        keys_.clear();
        for (const QString& finding : findings)
            qWarning("%s", qPrintable(finding));
        QVERIFY2(
            findings.isEmpty(), qPrintable(u"%1 texts or rings below their minimum contrast"_s.arg(findings.size())));
    }

    // Chooses the dashboard screen with the route `route`.
    static void openScreen(const QString& route)
    {
        auto& dashboard = ControllerRegistry::instance().find<DashboardController>();
        for (const screens::Screen& row : screens::table()) {
            if (row.route == route)
                QVERIFY(screens::chooseOnDashboard(dashboard, row));
        }
    }

    // The objects (popups among them) named `name` held by the items under `item`.
    static QList<QObject*> objectsNamed(QQuickItem* item, const QString& name)
    {
        QList<QObject*> out = item->findChildren<QObject*>(name, Qt::FindDirectChildrenOnly);
        for (QQuickItem* child : item->childItems())
            out += objectsNamed(child, name);
        return out;
    }

    // The filter drawer of the screen on show.
    QObject* shownDrawer() const
    {
        for (QObject* drawer : objectsNamed(root(), u"filterDrawer"_s)) {
            auto* parent = drawer->property("parent").value<QQuickItem*>();
            if (parent && parent->isVisible())
                return drawer;
        }
        return nullptr;
    }

    QStringList findings_;
    QSet<QString> keys_;
};

MIVORA_VIEW_TEST_MAIN(ContrastWalkViewTest)

#include "contrast_walk_view_test.moc"
