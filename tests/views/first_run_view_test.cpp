// A clinic's first run of the desktop, by mouse and keys against the stand-in server, the application's timers on
// a manual clock: the sign-in page's hint stays inside its field, the first-launch tour comes 6 s after the side
// menu shows after the sign-in and points at the theme button, the release note's "Okay" is pressed by keys, and
// the change-password sheet is labelled and says nothing before anything is typed.

#include "contrast_probe.h"
#include "view_fixture.h"
#include "view_shots.h"

#include "app_pages.h"
#include "banner_service.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "global_controller.h"
#include "storage_utils.h"
#include "theme.h"
#include "timer_source.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

class FirstRunViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(startServer());
        // The clinic record carries this version: no release note comes by itself.
        QVERIFY(signIn());
        client_->acknowledgeVersion(token_);
        window_ = std::make_unique<QQuickWindow>();
        pointAtServer();
        mivora::TimerSource::install(&clock_);
        QString error;
        engine_ = view_test::startApp(*window_, error);
        QVERIFY2(engine_, qPrintable(error));
        window_->resize(1366, 768);
    }

    void cleanupTestCase()
    {
        engine_.reset();
        mivora::TimerSource::install(nullptr);
        server_.reset();
    }

    // Sign In with empty fields moves the keyboard to "User Contact": its sample number shows inside it, and the
    // master contact above it still takes the clicks and the digits.
    void theUserContactHintStaysInsideItsField()
    {
        Navigator::instance().replaceAll(u"/login"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible("loginPage"), 10000);
        QVERIFY(settlePages());
        window_->requestActivate();
        QTRY_VERIFY(visible("masterContactInput")->hasActiveFocus());

        click(view_test::findVisible(visible("signInButton"), u"rmButtonControl"_s));
        QQuickItem* user = visible("input_loginUserName");
        QTRY_VERIFY(user->hasActiveFocus());
        QCOMPARE(text(u"error_loginUserName"_s), u"Invalid Number"_s);
        QCOMPARE(user->property("placeholderText").toString(), QString::fromUtf8(build_settings::samplePhone));
        QCOMPARE(visible("label_loginUserName")->opacity(), 1.0);
        QTest::qWait(1000);
        QVERIFY2(!view_test::popupShown(window_.get()), "something shows over the page");
        view_test::saveShots(*window_, u"sign_in_hint"_s);

        click(visible("masterContactInput"));
        QTRY_VERIFY(visible("masterContactInput")->hasActiveFocus());
        typeText(u"98"_s);
        QCOMPARE(text(u"masterContactInput"_s), u"98"_s);
        QCOMPARE(text(u"input_loginUserName"_s), QString());
        // Away from the field, its label is its placeholder again.
        QCOMPARE(user->property("placeholderText").toString(), u"User Contact"_s);
        QTest::keyClick(window_.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window_.get(), Qt::Key_Backspace);
        QCOMPARE(text(u"masterContactInput"_s), QString());
    }

    void theTourComesSixSecondsAfterTheSideMenuShowsAfterTheSignIn()
    {
        QVERIFY(common_utils::styleFlag("isFirstLaunch"));
        fillSignIn(QString::fromLatin1(server_test::kOwnerPassword));
        QTest::keyClick(window_.get(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), u"/dashboard"_s, 10000);
        auto& dashboard = ControllerRegistry::instance().find<DashboardController>();
        QVERIFY(view_test::dashboardLoaded(window_.get(), false, 20000));
        QTRY_VERIFY(visible("themeButton"));
        QVERIFY(settlePages());
        view_test::quietNotices();
        BannerService::instance().reset();
        // The side menu has shown (the flag goes as the tour's time starts): the time is counted from here.
        QTRY_VERIFY(!common_utils::styleFlag("isFirstLaunch"));

        clock_.advance(5900ms);
        QVERIFY(!dashboard.tourVisible());
        // The page's body as drawn in each theme, before and under the tour.
        const bool wasDark = Theme::instance().dark();
        const auto bodyColour = [this](bool dark) {
            Theme::instance().setDark(dark);
            QTest::qWait(150);
            const QImage frame = window_->grabWindow().convertToFormat(QImage::Format_RGB32);
            const QRect body(
                window_->width() / 2, window_->height() * 11 / 20, window_->width() / 3, window_->height() / 5);
            return contrast::commonColour(frame, body).value_or(QColor());
        };
        const QMap<bool, QColor> bare{{false, bodyColour(false)}, {true, bodyColour(true)}};
        Theme::instance().setDark(wasDark);
        clock_.advance(200ms);
        QTRY_VERIFY(dashboard.tourVisible());
        QVERIFY(settleOpenPopup());
        QVERIFY(!common_utils::styleFlag("isFirstLaunch"));
        pointsAtTheThemeButton();
        view_test::saveShots(*window_, u"first_launch_tour"_s);
        pointsAtTheThemeButton();
        // The tour dims the page in each theme's own veil: a dark page stays dark behind it.
        for (const bool dark : {false, true}) {
            const QColor veiled = bodyColour(dark);
            QVERIFY2(contrast::luminance(veiled) < contrast::luminance(bare[dark]),
                qPrintable(veiled.name() + u" over "_s + bare[dark].name()));
        }
        Theme::instance().setDark(wasDark);

        // The keyboard stays in the tour: Tab and Enter press nothing behind it; Escape ends it.
        QTRY_COMPARE(focusedName(), u"tourDone"_s);
        QVERIFY(visible("tourDone")->property("visualFocus").toBool());
        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Tab})
            QTest::keyClick(window_.get(), key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(focusedName(), u"tourDone"_s);
        QVERIFY(dashboard.showDesktopSideBar());
        QTest::keyClick(window_.get(), Qt::Key_Escape);
        QTRY_VERIFY(!dashboard.tourVisible());
        QVERIFY(settlePopups());
        // The keyboard comes back on the button the tour pointed at, with its ring.
        QCOMPARE(focusedName(), u"themeButton"_s);
        QVERIFY(visible("themeButton")->property("visualFocus").toBool());
        QVERIFY(dashboard.showDesktopSideBar());
        QVERIFY(common_utils::styleFlag("showDesktopSideBar"));
    }

    // A click anywhere ends the tour (on "Got it" too); a click on the theme button also switches the theme, as its
    // tip says.
    void aClickEndsTheTour_data()
    {
        QTest::addColumn<bool>("onTheButton");
        QTest::newRow("elsewhere") << false;
        QTest::newRow("on the theme button") << true;
        QTest::newRow("Got it") << false;
    }
    void aClickEndsTheTour()
    {
        QFETCH(bool, onTheButton);
        auto& dashboard = ControllerRegistry::instance().find<DashboardController>();
        // Armed again as on a first run.
        common_utils::setStyleStorage("isFirstLaunch", true);
        dashboard.sideMenuHidden();
        dashboard.sideMenuShown();
        clock_.advance(6s);
        QTRY_VERIFY(dashboard.tourVisible());
        QVERIFY(settleOpenPopup());
        pointsAtTheThemeButton();

        const bool dark = Theme::instance().dark();
        if (QString::fromLatin1(QTest::currentDataTag()) == u"Got it"_s)
            click(visible("tourDone"));
        else if (onTheButton)
            QTest::mouseClick(window_.get(), Qt::LeftButton, {}, centre(visible("themeButton")));
        else
            QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(window_->width() / 2, window_->height() / 2));
        QTRY_VERIFY(!dashboard.tourVisible());
        QVERIFY(settlePopups());
        // The keyboard is on the theme button, without its ring: the mouse ended the tour.
        QTRY_COMPARE(focusedName(), u"themeButton"_s);
        QVERIFY(!visible("themeButton")->property("visualFocus").toBool());
        QCOMPARE(Theme::instance().dark(), onTheButton ? !dark : dark);
        if (Theme::instance().dark() != dark)
            Theme::instance().switchThemeMode();
    }

    // The release note's "Okay" has the keyboard when the dialog opens: Enter or Space presses it.
    void theReleaseNoteIsAcknowledgedByKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void theReleaseNoteIsAcknowledgedByKeys()
    {
        QFETCH(int, key);
        clearLog();
        emit ControllerRegistry::instance().find<GlobalController>().releaseNoteRequested(
            u"Release Note: V1.5.5"_s, u"Faster lists."_s);
        QTRY_VERIFY(visible("releaseNoteOkay"));
        QVERIFY(settleOpenPopup());
        QTRY_COMPARE(focusedName(), u"releaseNoteOkay"_s);
        QVERIFY(visible("releaseNoteOkay")->property("visualFocus").toBool());
        if (key == Qt::Key_Return)
            view_test::saveShots(*window_, u"release_note"_s);
        QTest::keyClick(window_.get(), Qt::Key(key));
        QTRY_VERIFY(!visible("releaseNoteOkay"));
        QVERIFY(settlePopups());
        QTRY_COMPARE(loggedBodies("custom/releaseNote").size(), size_t(1));
    }

    // "New Password" stands over the field; its message comes as the person types, not on opening.
    void theChangePasswordSheetChecksAsThePersonTypes()
    {
        click(visible("settingsButton"));
        QTRY_VERIFY_WITH_TIMEOUT(visible("changePasswordOption"), 3000);
        QVERIFY(settleOpenPopup());
        click(visible("changePasswordOption"));
        QQuickItem* field = nullptr;
        QTRY_VERIFY(field = visible("resetPasswordNew"));
        QTRY_VERIFY(field->hasActiveFocus());
        QVERIFY(settleOpenPopup());

        QCOMPARE(text(u"resetPasswordLabel"_s), u"New Password"_s);
        QCOMPARE(field->property("placeholderText").toString(), u"******"_s);
        QVERIFY(!visible("resetPasswordError"));
        view_test::saveShots(*window_, u"change_password_opened"_s);
        typeText(u"abc"_s);
        QCOMPARE(text(u"resetPasswordError"_s), u"Minimum 6 Characters Required"_s);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(window_.get(), Qt::Key_Backspace);
        QCOMPARE(text(u"resetPasswordError"_s), u"This is Required"_s);
        typeText(u"abc123"_s);
        QVERIFY(!visible("resetPasswordError"));

        // Opened again, it starts quiet again.
        QTest::keyClick(window_.get(), Qt::Key_Escape);
        QTRY_VERIFY(!visible("resetPasswordNew"));
        QVERIFY(settlePopups());
        click(visible("settingsButton"));
        QTRY_VERIFY_WITH_TIMEOUT(visible("changePasswordOption"), 3000);
        QVERIFY(settleOpenPopup());
        click(visible("changePasswordOption"));
        QTRY_VERIFY(visible("resetPasswordNew") && visible("resetPasswordNew")->hasActiveFocus());
        QVERIFY(!visible("resetPasswordError"));
        QTest::keyClick(window_.get(), Qt::Key_Escape);
        QTRY_VERIFY(!visible("resetPasswordNew"));
    }

private:
    static QPoint centre(const QQuickItem* item)
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    static QRectF sceneRect(const QQuickItem* item)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    // The frame stands 4 px around the theme button, the tip just above or below it, within the window.
    void pointsAtTheThemeButton()
    {
        QQuickItem* button = visible("themeButton");
        QVERIFY(button);
        QTRY_VERIFY(visible("tourFrame"));
        const QRectF shape = sceneRect(button);
        QTRY_COMPARE(sceneRect(visible("tourFrame")), shape.adjusted(-4, -4, 4, 4));
        const QRectF tip = sceneRect(visible("tourTip"));
        QVERIFY(QRectF(0, 0, window_->width(), window_->height()).contains(tip));
        QVERIFY2(std::abs(tip.bottom() + 12 - shape.top()) < 1 || std::abs(tip.top() - 12 - shape.bottom()) < 1,
            "the tip is not beside the theme button");
    }

    mivora::ManualTimerSource clock_;
};

MIVORA_VIEW_TEST_MAIN(FirstRunViewTest)

#include "first_run_view_test.moc"
