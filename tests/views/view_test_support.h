#pragma once

// Item lookup, input, host loading and the application start for the offscreen view tests.

#include "../time_scale.h"

#ifdef MIVORA_APP_LIBRARY
#include <mivora/engine.h>
#endif
#ifdef MIVORA_CLINIC_SERVER
#include "server_harness.h"

#include "app_pages.h"
#include "banner_service.h"
#include "build_settings.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "global_controller.h"
#include "variant_list_model.h"
#endif

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#ifdef QT_WIDGETS_LIB
#include <QApplication>
#endif

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace view_test {

// Waits stretched for a slower build (../time_scale.h).
inline int scaled(int milliseconds)
{
    return scaledWait(milliseconds);
}

} // namespace view_test

// Qt Test's QTRY_ macros, with their time limit scaled as above.
// clang-format off
#undef QTRY_IMPL
#define QTRY_IMPL(expr, timeout)                                                                                      \
    const int qt_test_timeoutValue = view_test::scaled(timeout);                                                      \
    const int qt_test_step = qt_test_timeoutValue < 350 ? qt_test_timeoutValue / 7 + 1 : 50;                          \
    { QTRY_LOOP_IMPL(expr, qt_test_timeoutValue, qt_test_step) }                                                      \
    QTRY_TIMEOUT_DEBUG_IMPL(expr, qt_test_timeoutValue, qt_test_step)
// clang-format on

namespace view_test {

// The test's home folder (the stores live in its Documents), set by MIVORA_VIEW_TEST_MAIN.
inline QTemporaryDir* home = nullptr;

// The first item named `name` under `root`, depth first, shown or not.
inline QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// The first item named `name` that a person can see (it and all its ancestors visible).
inline QQuickItem* findVisible(QQuickItem* root, const QString& name)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findVisible(child, name))
            return found;
    }
    return nullptr;
}

// The visible item of that name inside the visible item `within`.
inline QQuickItem* findVisibleIn(QQuickItem* root, const QString& within, const QString& name)
{
    return findVisible(findVisible(root, within), name);
}

// The page stack has finished its transition.
[[nodiscard]] inline bool settlePages(QQuickWindow* window)
{
    QQuickItem* stack = findItem(window->contentItem(), QStringLiteral("pageStack"));
    return stack && QTest::qWaitFor([stack] { return !stack->property("busy").toBool(); }, scaled(5000));
}

// Every popup has finished closing. The offscreen window draws only when asked, so a popup's exit transition
// is driven here by asking for frames; until it ends, the popup still blocks the window's shortcuts.
[[nodiscard]] inline bool settlePopups(QQuickWindow* window)
{
    const auto open = [window] {
        for (QQuickItem* child : window->contentItem()->childItems()) {
            if (!child->inherits("QQuickOverlay"))
                continue;
            for (QQuickItem* popup : child->childItems()) {
                if (popup->isVisible())
                    return true;
            }
        }
        return false;
    };
    return QTest::qWaitFor(
        [&] {
            window->requestUpdate();
            return !open();
        },
        scaled(5000));
}

// A left click in the middle of the item (a missing item fails the test). The window's layouts settle first:
// an item just shown has its place only after the next polish.
inline void click(QQuickWindow* window, QQuickItem* target)
{
    QVERIFY(target);
    QVERIFY(QQuickTest::qWaitForPolish(window, scaled(5000)));
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    QTest::qWait(20);
}

// Writes `qml` as Host.qml into `dir`, loads it from there with the application's module importable, shows
// it and waits until it is exposed. Empty when it shows, else what went wrong.
inline QString showHost(QQuickView& view, const QTemporaryDir& dir, const char* qml)
{
    const QString path = dir.filePath(QStringLiteral("Host.qml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(qml) < 0)
        return QStringLiteral("cannot write ") + path;
    file.close();
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setSource(QUrl::fromLocalFile(path));
    if (view.status() != QQuickView::Ready)
        return view.errors().value(0).toString();
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return QStringLiteral("the window was not exposed");
    return {};
}

inline void typeText(QQuickWindow* window, const QString& text)
{
    for (const QChar ch : text)
        QTest::keyClick(window, ch.toLatin1());
}

// The "text" of an item, empty for none.
inline QString textOf(const QQuickItem* item)
{
    return item ? item->property("text").toString() : QString();
}

// The first button under `root` that a person can see showing exactly `text` (a popup's entries).
inline QQuickItem* findButton(QQuickItem* root, const QString& text)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->inherits("QQuickAbstractButton") && root->property("text").toString() == text)
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findButton(child, text))
            return found;
    }
    return nullptr;
}

// The name of the item with the keyboard focus, or of its nearest named ancestor.
inline QString focusedName(QQuickWindow* window)
{
    for (QQuickItem* item = window->activeFocusItem(); item; item = item->parentItem()) {
        if (!item->objectName().isEmpty())
            return item->objectName();
    }
    return {};
}

// Presses Tab until the focus is on (or in) the item named `name`, at most `limit` times.
[[nodiscard]] inline bool tabUntil(QQuickWindow* window, const QString& name, int limit)
{
    for (int i = 0; i < limit; ++i) {
        if (focusedName(window) == name)
            return true;
        QTest::keyClick(window, Qt::Key_Tab);
    }
    if (focusedName(window) == name)
        return true;
    qWarning("Tab never reached %s; focus on %s", qPrintable(name), qPrintable(focusedName(window)));
    return false;
}

// Presses Tab until `item` has the keyboard focus, at most `limit` times.
[[nodiscard]] inline bool tabTo(QQuickWindow* window, const QQuickItem* item, int limit)
{
    for (int i = 0; i < limit; ++i) {
        if (item->hasActiveFocus())
            return true;
        QTest::keyClick(window, Qt::Key_Tab);
    }
    return item->hasActiveFocus();
}

// The form page titled `title` is on top, its page transition over.
[[nodiscard]] inline bool openedForm(QQuickWindow* window, const QString& title)
{
    QQuickItem* root = window->contentItem();
    return QTest::qWaitFor(
               [root] { return findVisible(root, QStringLiteral("commonAreaPage")) != nullptr; }, scaled(5000))
        && settlePages(window)
        && QTest::qWaitFor(
            [&] { return textOf(findVisible(root, QStringLiteral("commonAreaTitle"))) == title; }, scaled(2000));
}

} // namespace view_test

namespace view_test {

#ifdef MIVORA_APP_LIBRARY
// The engine running this build's application library in `window` (1280 x 720) with its first page built, and
// the window shown when `show`. Null, with the reason in `error`, when it does not get that far.
inline std::unique_ptr<mivora::engine::Engine> startApp(QQuickWindow& window, QString& error, bool show = true)
{
    window.resize(1280, 720);
    const QFileInfo library(QStringLiteral(MIVORA_APP_LIBRARY));
    mivora::engine::StartupRecord startup;
    startup.dataFolder = library.absolutePath();
    startup.assetFolder = library.absolutePath() + QStringLiteral("/assets");
    startup.appLibraryPath = library.absoluteFilePath();
    auto engine = std::make_unique<mivora::engine::Engine>(startup, &window);
    QSignalSpy ready(engine.get(), &mivora::engine::Engine::readyToShow);
    if (!engine->run()) {
        error = engine->errorString();
        return nullptr;
    }
    if (!ready.wait(scaled(5000))) {
        error = QStringLiteral("the first page was not built");
        return nullptr;
    }
    if (show) {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) {
            error = QStringLiteral("the window was not exposed");
            return nullptr;
        }
    }
    return engine;
}
#endif

#ifdef MIVORA_CLINIC_SERVER
// The test clinic has no calendar, so its notice comes 6 s after each start-up load and its modal dialog would
// catch the clicks of a slow run: drops the queued notices and acknowledges an open one.
inline void quietNotices()
{
    ControllerRegistry::instance().find<GlobalController>().notices()->clear();
    auto& dashboard = ControllerRegistry::instance().find<DashboardController>();
    while (dashboard.noticeOpen())
        dashboard.acknowledgeNotice();
}
#endif

// The stores of a signed-in start in the home folder: the token, and the display settings (the side bar shown
// beside the body, the first-launch tour done). False when they cannot be written.
inline bool writeSignedInStores(const std::string& token, bool dark)
{
    const QString documents = home->filePath(QStringLiteral("Documents"));
    if (!QDir().mkpath(documents))
        return false;
    const auto write = [&documents](const QString& name, const QByteArray& bytes) {
        QFile file(documents + QLatin1Char('/') + name);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    return write(QStringLiteral("mivSuiteStore01.gs"),
               QByteArray(R"({"token":")") + QByteArray::fromStdString(token) + QByteArray(R"("})"))
        && write(QStringLiteral("mivoStyleStore.gs"),
            QByteArray(R"({"isDarkMode":)") + (dark ? "true" : "false")
                + QByteArray(R"(,"isSecondLanguage":false,"showDesktopSideBar":true,"isFirstLaunch":false})"));
}

#if defined(MIVORA_APP_LIBRARY) && defined(MIVORA_CLINIC_SERVER)
// The real application against the stand-in at `base`, signed in with `token`: the stores written, the
// application started in `window` at `size`, the dashboard shown with its start-up loads done, the side row
// `sideRow` on screen and the start-up banners and notices cleared. Null, with `error` set, when it fails.
inline std::unique_ptr<mivora::engine::Engine> startSignedIn(QQuickWindow& window, const QString& base,
    const std::string& token, const QString& sideRow, QString& error, QSize size = {1366, 768})
{
    qputenv("MIVORA_API_BASE", base.toUtf8());
    qputenv("MIVORA_MEDIA_BASE", base.toUtf8());
    if (!writeSignedInStores(token, false)) {
        error = QStringLiteral("the stores could not be written");
        return nullptr;
    }
    auto engine = startApp(window, error);
    if (!engine)
        return nullptr;
    window.resize(size);
    Navigator::instance().replaceAll(QStringLiteral("/dashboard"));
    auto& dashboard = ControllerRegistry::instance().find<DashboardController>();
    auto& global = ControllerRegistry::instance().find<GlobalController>();
    const bool loaded = QTest::qWaitFor(
        [&] {
            return !global.isInitLoading() && !global.isUserLoading() && dashboard.menuBuildCount() > 0
                && !global.isRecordsLoading();
        },
        scaled(20000));
    if (!loaded) {
        error = QStringLiteral("the start-up loads did not end");
        return nullptr;
    }
    if (!QTest::qWaitFor(
            [&] { return findVisible(window.contentItem(), QStringLiteral("sideRow_") + sideRow); }, scaled(5000))) {
        error = QStringLiteral("no side row ") + sideRow;
        return nullptr;
    }
    // A failed start-up request leaves its banner 500 ms later.
    QTest::qWait(700);
    BannerService::instance().reset();
    quietNotices();
    return engine;
}

// The stand-in with its demo clinic in place of the test seed, the owner's password `ownerPassword`.
inline server_test::ServerProcess::Options demoClinic(
    const QString& ownerPassword = QString::fromLatin1(server_test::kOwnerPassword))
{
    return {true, false, {QStringLiteral("--demo")}, {}, ownerPassword};
}

// A test of the real application in a window of its own against a stand-in clinic server of its own, with what
// a person does there: find what is shown, read it, click, type and Tab. The members stop in this order: the
// engine, the window, the client, the server.
class AppViewTest : public QObject {
protected:
    // The suite's server, with a client for it. False when it does not run.
    [[nodiscard]] bool startServer(const server_test::ServerProcess::Options& options = {})
    {
        server_ = std::make_unique<server_test::ServerProcess>(options);
        client_ = std::make_unique<server_test::HttpClient>(server_->baseUrl());
        return server_->running();
    }
    // The token of `user` signed in to the server, kept for the application's start and api(). False when refused.
    [[nodiscard]] bool signIn(const std::string& user = server_test::kOwnerContact,
        const std::string& password = server_test::kOwnerPassword,
        const std::string& countryCode = server_test::kCountryCode,
        const std::string& regContact = server_test::kMasterContact)
    {
        token_ = client_->signIn(user, password, countryCode, regContact);
        return !token_.empty();
    }
    // As signIn(), for `user` of the demo clinic (see demoClinic()).
    [[nodiscard]] bool signInToDemo(const std::string& user = build_settings::demoUser)
    {
        return signIn(user, build_settings::demoPassword, "91", build_settings::demoContact);
    }
    // The application's REST and media addresses on the server.
    void pointAtServer()
    {
        qputenv("MIVORA_API_BASE", server_->baseUrl().toUtf8());
        qputenv("MIVORA_MEDIA_BASE", server_->baseUrl().toUtf8());
    }
    // The application signed in with the token, on the dashboard with the side row `sideRow` shown (see
    // startSignedIn); the version acknowledged first, so that no release note comes over the screen. Empty when
    // it starts, else what went wrong.
    [[nodiscard]] QString launch(const QString& sideRow, QSize size = {1366, 768})
    {
        client_->acknowledgeVersion(token_);
        window_ = std::make_unique<QQuickWindow>();
        QString error;
        engine_ = startSignedIn(*window_, server_->baseUrl(), token_, sideRow, error, size);
        return error;
    }
    void stopApp()
    {
        engine_.reset();
        window_.reset();
        client_.reset();
        server_.reset();
    }
    // Each case starts on the first page: notices dropped, the pages over it closed.
    [[nodiscard]] bool backToFirstPage()
    {
        quietNotices();
        while (Navigator::instance().depth() > 1)
            Navigator::instance().back();
        return settlePages();
    }

    // An operation as the signed-in user ("common/updateOne" is a PUT).
    server_test::HttpReply api(const std::string& operation, const server_test::Json& body)
    {
        return client_->api(operation, body, token_, operation == "common/updateOne" ? "PUT" : "POST");
    }
    // The "_id" of a record inserted as the signed-in user, empty when refused.
    std::string added(const std::string& model, const server_test::Json& data)
    {
        return api("common/insertOne", {{"useModel", model}, {"useData", data}}).data().value("_id", std::string());
    }

    // A doctor of the clinic with the cabin access level, as the signed-in owner; empty when refused.
    std::string addCabinDoctor(const std::string& name, const std::string& contact, const std::string& password)
    {
        std::string cabinLevel;
        const server_test::Json levels = api("common/getAll", {{"useModel", "AccessLevel"}}).data();
        for (const server_test::Json& level : levels["docs"])
            if (level["status"] == 3)
                cabinLevel = level["_id"].get<std::string>();
        if (cabinLevel.empty())
            return {};
        return added("AdminStaff",
            {{"staffName", name}, {"staffContact", contact}, {"staffPassword", password}, {"accessLevel", cabinLevel}});
    }
    // A patient `name` of the doctor's cabin (S/O Gurdial, file "R-" and the name's first three letters) and a
    // visit of today at 09:30, waiting unless `extra` says otherwise; the insert's status.
    int addVisitToday(const std::string& doctor, const std::string& name, const server_test::Json& extra = {})
    {
        const std::string category
            = api("common/getOne", {{"useModel", "PatientCategory"}}).data()["_id"].get<std::string>();
        const std::string patient = added("MemberInfo",
            {{"memberName", name}, {"memberFavourOf", "S/O"}, {"memberFavourName", "Gurdial"},
                {"regNo", "R-" + name.substr(0, 3)}, {"memberDistrict", "Ludhiana"}, {"patientCategory", category},
                {"cabin", doctor}});
        server_test::Json data = {{"patient", patient}, {"patientCategory", category}, {"cabin", doctor},
            {"entryType", "en"}, {"appointDate", QDate::currentDate().toString(Qt::ISODate).toStdString()},
            {"appointTime", "09:30"}, {"appStatus", "PENDING"}};
        if (extra.is_object())
            data.update(extra);
        return api("common/insertOne", {{"useModel", "Appointment"}, {"useData", data}}).status;
    }

    QQuickItem* root() const { return window_->contentItem(); }
    QQuickItem* visible(const QString& name) const { return findVisible(root(), name); }
    QString text(const QString& name) const { return textOf(visible(name)); }
    QString textIn(const QString& within, const QString& name) const
    {
        return textOf(findVisibleIn(root(), within, name));
    }
    QQuickItem* visibleButton(const QString& text) const { return findButton(root(), text); }
    QString focusedName() const { return view_test::focusedName(window_.get()); }

    // A click on the item (a missing one fails the test), then `pause` ms for what it starts.
    void click(QQuickItem* item, int pause = 30)
    {
        QVERIFY(item);
        view_test::click(window_.get(), item);
        QTest::qWait(pause);
    }
    void typeText(const QString& text) { view_test::typeText(window_.get(), text); }
    // Clicks the top tabs in turn (they show icons only) until the page named `page` shows.
    void openByTopTabs(const QString& page)
    {
        for (int i = 0; i < 10 && !visible(page); ++i) {
            QQuickItem* tab = visible(QStringLiteral("topTab%1").arg(i));
            if (!tab)
                break;
            click(tab);
            QTest::qWait(400);
        }
    }
    // Clicks the visible field `name`, waits for its keyboard focus and types `value`.
    void type(const QString& name, const QString& value)
    {
        QQuickItem* field = visible(name);
        QVERIFY2(field, qPrintable(name));
        click(field);
        QTRY_VERIFY2(field->hasActiveFocus(), qPrintable(name));
        typeText(value);
    }
    [[nodiscard]] bool tabUntil(const QString& name, int limit)
    {
        return view_test::tabUntil(window_.get(), name, limit);
    }
    [[nodiscard]] bool tabTo(const QQuickItem* item, int limit) { return view_test::tabTo(window_.get(), item, limit); }
    [[nodiscard]] bool openedForm(const QString& title) { return view_test::openedForm(window_.get(), title); }
    [[nodiscard]] bool settlePages() { return view_test::settlePages(window_.get()); }
    [[nodiscard]] bool settlePopups() { return view_test::settlePopups(window_.get()); }

    std::unique_ptr<server_test::ServerProcess> server_;
    std::unique_ptr<server_test::HttpClient> client_;
    std::string token_;
    std::unique_ptr<QQuickWindow> window_;
    std::unique_ptr<mivora::engine::Engine> engine_;
};
#endif

} // namespace view_test

// The application object of a view test: a QGuiApplication as the host has, or a QApplication where Qt Widgets
// is linked, since Qt Test's input helpers then take the application for one (as QTEST_MAIN chooses).
#ifdef QT_WIDGETS_LIB
using ViewTestApplication = QApplication;
#else
using ViewTestApplication = QGuiApplication;
#endif

// A main that runs the test class with a fresh home folder. The test object goes first (its servers stop), then
// the folder; the process leaves without tearing down the application, whose font database crashes in
// fontconfig after the application library's fonts.
#define MIVORA_VIEW_TEST_MAIN(TestClass)                                                                               \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        QTemporaryDir folder;                                                                                          \
        view_test::home = &folder;                                                                                     \
        qputenv("HOME", folder.path().toUtf8());                                                                       \
        qunsetenv("XDG_CONFIG_HOME");                                                                                  \
        qunsetenv("XDG_DOCUMENTS_DIR");                                                                                \
        ViewTestApplication app(argc, argv);                                                                           \
        int result = 0;                                                                                                \
        {                                                                                                              \
            TestClass test;                                                                                            \
            result = QTest::qExec(&test, argc, argv);                                                                  \
        }                                                                                                              \
        folder.remove();                                                                                               \
        std::fflush(nullptr);                                                                                          \
        std::_Exit(result);                                                                                            \
    }
