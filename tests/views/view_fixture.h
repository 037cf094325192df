#pragma once

// What the offscreen view tests share: finding what is shown and reading it, clicks and typing, waits for pages,
// pop-ups and dialogs, a QML host for the shared controls, the stand-in server and the application started
// signed in. Built once (view_fixture.cpp) into a library every view test links.

#include "../time_scale.h"
#include "server_harness.h"

#include "app_pages.h"
#include "banner_service.h"
#include "build_settings.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "form_model.h"
#include "global_controller.h"
#include "variant_list_model.h"

#include <mivora/engine.h>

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
#include <vector>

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

// The kinds of the banners shown while it lives, in order ("success", "error", ...): a banner that hides itself
// may have gone before a slow run looks for it.
class BannersShown {
public:
    BannersShown()
    {
        QObject::connect(&BannerService::instance(), &BannerService::currentChanged, &context_, [this] {
            if (BannerService::instance().visible())
                kinds_.append(BannerService::instance().kindName());
        });
    }
    bool contains(const QString& kind) const { return kinds_.contains(kind); }
    QString said() const { return kinds_.join(u", "); }

private:
    QObject context_;
    QStringList kinds_;
};

// The test's home folder (the stores live in its Documents), set by MIVORA_VIEW_TEST_MAIN.
inline QTemporaryDir* home = nullptr;

// The first item named `name` under `root`, depth first, shown or not.
QQuickItem* findItem(QQuickItem* root, const QString& name);
// The first item named `name` that a person can see (it and all its ancestors visible).
QQuickItem* findVisible(QQuickItem* root, const QString& name);
// The visible item of that name inside the visible item `within`.
QQuickItem* findVisibleIn(QQuickItem* root, const QString& within, const QString& name);
// The first button under `root` that a person can see showing exactly `text` (a popup's entries).
QQuickItem* findButton(QQuickItem* root, const QString& text);
// The first item under `root` that a person can see showing exactly `text`.
QQuickItem* findText(QQuickItem* root, const QString& text);
// The "text" of an item, empty for none.
QString textOf(const QQuickItem* item);
// The text of the rule message under the form field `field`, empty for none.
QString errorText(QQuickItem* root, const QString& field);

// The window's layer of popups while a popup is shown on it (open or still on its way out), else null.
QQuickItem* popupOverlay(QQuickWindow* window);
// A popup of the window is shown.
inline bool popupShown(QQuickWindow* window)
{
    return popupOverlay(window) != nullptr;
}
// The page stack has finished its transition.
[[nodiscard]] bool settlePages(QQuickWindow* window);
// Every popup has finished closing. The offscreen window draws only when asked, so a popup's exit transition
// is driven here by asking for frames; until it ends, the popup still blocks the window's shortcuts.
[[nodiscard]] bool settlePopups(QQuickWindow* window);
// A popup (a dialog, a drawer, a sheet) is shown and has finished coming in: its enter transition over, so
// that its buttons are where they will stay and take the clicks.
[[nodiscard]] bool settleOpenPopup(QQuickWindow* window);

// Nothing is left to build between frames in the window (an asynchronous loader's content, the rows a list makes
// beyond its view, which stand unplaced and undrawn until they are built) and its layouts have settled.
[[nodiscard]] bool settleBuilt(QQuickWindow* window);

// A left click in the middle of the item (a missing item fails the test). The window's layouts settle first:
// an item just shown has its place only after the next polish.
void click(QQuickWindow* window, QQuickItem* target);
void typeText(QQuickWindow* window, const QString& text);
// Selects all of the field's text (Ctrl+A) and types `text` over it.
void selectAllAndType(QQuickWindow* window, const QString& text);

// Writes `qml` as Host.qml into `dir`, loads it from there with the application's module importable, shows
// it and waits until it is exposed. Empty when it shows, else what went wrong.
QString showHost(QQuickView& view, const QTemporaryDir& dir, const char* qml);

// The columns "size" and "dark" of a data table, a row for each theme at the default window (1280x720) and the
// common laptop screen (1366x768), tagged as "1280x720 light".
void addSizesAndThemes();

// The name of the item with the keyboard focus, or of its nearest named ancestor.
QString focusedName(QQuickWindow* window);
// Presses Tab until the focus is on (or in) the item named `name`, at most `limit` times.
[[nodiscard]] bool tabUntil(QQuickWindow* window, const QString& name, int limit);
// Presses Tab until `item` has the keyboard focus, at most `limit` times.
[[nodiscard]] bool tabTo(QQuickWindow* window, const QQuickItem* item, int limit);
// The form page titled `title` is on top, its page transition over.
[[nodiscard]] bool openedForm(QQuickWindow* window, const QString& title);

// The bodies of the requests the server logged whose path ends with `path`, oldest first.
std::vector<server_test::Json> loggedBodies(server_test::HttpClient& client, const std::string& path);
// Empties the server's request log.
void clearLog(server_test::HttpClient& client);

// The engine running this build's application library in `window` (1280 x 720) with its first page built, and
// the window shown when `show`. Null, with the reason in `error`, when it does not get that far.
std::unique_ptr<mivora::engine::Engine> startApp(QQuickWindow& window, QString& error, bool show = true);

// True once the dashboard stands in `window`: its start-up loads ended and its menus made (and, with `records`,
// its records read), then its first screen built in the body and its side menu beside the body where it shows
// there, both built between frames after the loads; within `milliseconds` scaled to the machine's load.
[[nodiscard]] bool dashboardLoaded(QQuickWindow* window, bool records = true, int milliseconds = 10000);

// The test clinic has no calendar, so its notice comes 6 s after each start-up load and its modal dialog would
// catch the clicks of a slow run: drops the queued notices and acknowledges an open one.
void quietNotices();

// The stores of a signed-in start in the home folder: the token, and the display settings (the side bar shown
// beside the body, the first-launch tour done). False when they cannot be written.
bool writeSignedInStores(const std::string& token, bool dark);

// The real application against the stand-in at `base`, signed in with `token`: the stores written, the
// application started in `window` at `size`, the dashboard shown with its start-up loads done, the side row
// `sideRow` on screen and the start-up banners and notices cleared. Null, with `error` set, when it fails.
std::unique_ptr<mivora::engine::Engine> startSignedIn(QQuickWindow& window, const QString& base,
    const std::string& token, const QString& sideRow, QString& error, QSize size = {1366, 768});

// The stand-in with its demo clinic in place of the test seed, the owner's password `ownerPassword`.
server_test::ServerProcess::Options demoClinic(
    const QString& ownerPassword = QString::fromLatin1(server_test::kOwnerPassword));

// A test of shared controls in a QML host of their own (see showHost), with what a person does there.
class HostViewTest : public QObject {
protected:
    // The Material style, and the application's stores in a folder of the test's own.
    static void useMaterial();
    [[nodiscard]] bool useOwnStores();
    // Shows `qml` with its required properties set from `properties`. Empty when it shows, else what went wrong.
    [[nodiscard]] QString show(const char* qml, const QVariantMap& properties = {});

    QQuickItem* root() const { return view_.contentItem(); }
    // The visible item `name`, null for none.
    QQuickItem* shown(const QString& name) const { return findVisible(root(), name); }
    QQuickItem* shown(const char* name) const { return shown(QString::fromLatin1(name)); }
    // The item `name`, shown or not; null for none.
    QQuickItem* anyItem(const QString& name) const { return findItem(root(), name); }
    QQuickItem* anyItem(const char* name) const { return anyItem(QString::fromLatin1(name)); }
    // The visible item `name`; its absence ends the test run.
    QQuickItem* item(const QString& name) const;
    QQuickItem* item(const char* name) const { return item(QString::fromLatin1(name)); }
    QString errorText(const QString& field) const { return view_test::errorText(root(), field); }
    bool popupShown() { return view_test::popupShown(&view_); }

    void click(QQuickItem* target) { view_test::click(&view_, target); }
    void typeText(const QString& text) { view_test::typeText(&view_, text); }
    // Gives the item `name` the keyboard focus and waits until it has it.
    void focus(const QString& name);
    // Clicks the field `name`, waits for its focus and types `text` at the end of what it holds.
    void typeAtEnd(const QString& name, const QString& text);
    // Clicks the field `name` and types `text` over all it holds.
    void clickAndReplace(const QString& name, const QString& text);
    // Focuses the field `name` and types `text` over all it holds.
    void focusAndReplace(const QString& name, const QString& text);

    // The common form page over `form`, titled for `title` in `mode` ("NEW", "EDIT") with Delete when
    // `showDelete`, in the host `qml` that takes the page's controller as its required property commonArea; a
    // valid save counts in saves_ and the requests go nowhere. Empty when it shows, else what went wrong.
    [[nodiscard]] QString showFormPage(
        const char* qml, const QString& title, const QString& mode, FormModel* form, bool showDelete);

    QTemporaryDir dir_;
    QTemporaryDir stores_;
    QQuickView view_;
    int saves_ = 0;
};

// A test of the real application in a window of its own against a stand-in clinic server of its own, with what
// a person does there: find what is shown, read it, click, type and Tab. The members stop in this order: the
// engine, the window, the client, the server.
class AppViewTest : public QObject {
protected:
    // The suite's server, with a client for it. False when it does not run.
    [[nodiscard]] bool startServer(const server_test::ServerProcess::Options& options = {});
    // The token of `user` signed in to the server, kept for the application's start and api(). False when refused.
    [[nodiscard]] bool signIn(const std::string& user = server_test::kOwnerContact,
        const std::string& password = server_test::kOwnerPassword,
        const std::string& countryCode = server_test::kCountryCode,
        const std::string& regContact = server_test::kMasterContact);
    // The stand-in with its demo clinic (the owner's password `ownerPassword`), `user` of it signed in and the
    // application launched on the side row `sideRow` (see launch()). Empty when it starts, else what went wrong.
    [[nodiscard]] QString launchDemo(const QString& sideRow, const std::string& user = build_settings::demoUser,
        const QString& ownerPassword = QString::fromLatin1(server_test::kOwnerPassword));
    // As signIn(), for `user` of the demo clinic (see demoClinic()).
    [[nodiscard]] bool signInToDemo(const std::string& user = build_settings::demoUser);
    // The application's REST and media addresses on the server.
    void pointAtServer();
    // The application signed in with the token, on the dashboard with the side row `sideRow` shown (see
    // startSignedIn); the version acknowledged first, so that no release note comes over the screen. Empty when
    // it starts, else what went wrong.
    [[nodiscard]] QString launch(const QString& sideRow, QSize size = {1366, 768});
    void stopApp();
    // Each case starts on the first page: notices dropped, the pages over it closed.
    [[nodiscard]] bool backToFirstPage();
    // The window at `size` in the dark theme or the light one, laid out.
    void useSize(QSize size, bool dark);

    // An operation as the signed-in user ("common/updateOne" is a PUT).
    server_test::HttpReply api(const std::string& operation, const server_test::Json& body);
    // The "_id" of a record inserted as the signed-in user, empty when refused.
    std::string added(const std::string& model, const server_test::Json& data);
    // A doctor of the clinic with the cabin access level, as the signed-in owner; empty when refused.
    std::string addCabinDoctor(const std::string& name, const std::string& contact, const std::string& password);
    // A patient `name` of the doctor's cabin (S/O Gurdial, file "R-" and the name's first three letters) and a
    // visit of today at 09:30, waiting unless `extra` says otherwise; the insert's status.
    int addVisitToday(const std::string& doctor, const std::string& name, const server_test::Json& extra = {});
    // The bodies of the requests logged so far whose path ends with `path`; clearLog() starts the log afresh.
    std::vector<server_test::Json> loggedBodies(const std::string& path) const;
    void clearLog() const;

    QQuickItem* root() const { return window_->contentItem(); }
    QQuickItem* visible(const QString& name) const { return findVisible(root(), name); }
    QQuickItem* visible(const char* name) const { return visible(QString::fromLatin1(name)); }
    QString text(const QString& name) const { return textOf(visible(name)); }
    QString textIn(const QString& within, const QString& name) const
    {
        return textOf(findVisibleIn(root(), within, name));
    }
    QString errorText(const QString& field) const { return view_test::errorText(root(), field); }
    QQuickItem* visibleButton(const QString& text) const { return findButton(root(), text); }
    QString focusedName() const { return view_test::focusedName(window_.get()); }

    // A click on the item (a missing one fails the test), then `pause` ms for what it starts.
    void click(QQuickItem* item, int pause = 30);
    void typeText(const QString& text) { view_test::typeText(window_.get(), text); }
    // Clicks `opener` (a side row, a top tab) and waits for the page `page`, and for its row `row` when one is
    // named. False, with a warning, when they do not show.
    [[nodiscard]] bool openScreen(const QString& opener, const QString& page, const QString& row = {});
    // The cabin's queue opened from the side menu: the name of its first patient once that row shows and the pages
    // have settled; empty, with a warning, when the queue stays empty or the row does not show.
    [[nodiscard]] QString openCabinQueue();
    // The doctor of the first visit of the cabin's queue signed in to the demo clinic in place of its user (only a
    // doctor opens a queued visit), with the application's start data read again for them. False, with a warning,
    // when the queue is empty, the doctor is not found or refused, or the queue does not open for them.
    [[nodiscard]] bool signInQueuedVisitsDoctor();
    // With the keyboard alone: the window active, Tab until `item` has the focus, then `key`. False, with a
    // warning, when Tab never reaches it.
    [[nodiscard]] bool pressByKeys(const QQuickItem* item, Qt::Key key, int limit = 40);
    // Clicks the top tabs in turn (they show icons only) until the page named `page` shows.
    void openByTopTabs(const QString& page);
    // Clicks the field (a missing one fails the test) and waits for its keyboard focus.
    void focusOn(QQuickItem* field);
    // Clicks the visible field `name`, waits for its keyboard focus and types `value`.
    void type(const QString& name, const QString& value);
    // As type(), and the field then shows exactly `value`.
    void typeAndCheck(const QString& name, const QString& value);
    // Fills the sign-in page: the test clinic's contact, the owner's and `password`, each field then showing it.
    void fillSignIn(const QString& password);
    // Answers the open confirmation with its action once the dialog has come in.
    void confirm();
    [[nodiscard]] bool tabUntil(const QString& name, int limit)
    {
        return view_test::tabUntil(window_.get(), name, limit);
    }
    [[nodiscard]] bool tabTo(const QQuickItem* item, int limit) { return view_test::tabTo(window_.get(), item, limit); }
    [[nodiscard]] bool openedForm(const QString& title) { return view_test::openedForm(window_.get(), title); }
    [[nodiscard]] bool settlePages() { return view_test::settlePages(window_.get()); }
    [[nodiscard]] bool settlePopups() { return view_test::settlePopups(window_.get()); }
    [[nodiscard]] bool settleOpenPopup() { return view_test::settleOpenPopup(window_.get()); }
    [[nodiscard]] bool settleBuilt() { return view_test::settleBuilt(window_.get()); }

    std::unique_ptr<server_test::ServerProcess> server_;
    std::unique_ptr<server_test::HttpClient> client_;
    std::string token_;
    std::unique_ptr<QQuickWindow> window_;
    std::unique_ptr<mivora::engine::Engine> engine_;
};

} // namespace view_test

// The application object of a view test: a QGuiApplication as the host has, or a QApplication where Qt Widgets
// is linked, since Qt Test's input helpers then take the application for one (as QTEST_MAIN chooses).
#ifdef QT_WIDGETS_LIB
using ViewTestApplication = QApplication;
#else
using ViewTestApplication = QGuiApplication;
#endif

namespace view_test {

// What a view test's main does around the run: before it, the harness's checks of its servers and requests made
// to fail the test they happen in (and the program); after it, the exit code of `result` with those failures
// and, in a build with LeakSanitizer, its check for leaks, which the program's way out would skip.
void beforeRun();
int afterRun(int result);

} // namespace view_test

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
        view_test::beforeRun();                                                                                        \
        int result = 0;                                                                                                \
        {                                                                                                              \
            TestClass test;                                                                                            \
            result = QTest::qExec(&test, argc, argv);                                                                  \
        }                                                                                                              \
        folder.remove();                                                                                               \
        result = view_test::afterRun(result);                                                                          \
        std::fflush(nullptr);                                                                                          \
        std::_Exit(result);                                                                                            \
    }
