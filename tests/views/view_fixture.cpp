/*
 * Drives the real application, or one QML page in a host view, the way a person would: free
 * functions find items by object name or text, wait for the window to come to rest, and send mouse
 * and key events. Two test bases build on them. HostViewTest loads one QML source with its own
 * stores, while AppViewTest starts a server, signs in, writes the stores that make the start-up
 * signed in, and runs the engine on a window. Searches and waits answer null or false instead of
 * failing, so the caller decides what a miss means. The last functions wrap the run, so that
 * harness failures and leaks reach the exit code.
 */
#include "view_fixture.h"

#include "app_config.h"
#include "cabin_controller.h"
#include "common_area_controller.h"
#include "controller_registry.h"
#include "dialog_service.h"
#include "form_actions.h"
#include "global_controller.h"
#include "json_store.h"
#include "record_rows.h"
#include "storage_utils.h"
#include "theme.h"

#include <QQmlIncubationController>
#include <QQuickStyle>

#include <algorithm>
#include <cstdio>
#include <thread>

// GCC names an AddressSanitizer build with __SANITIZE_ADDRESS__, Clang with a feature; both check for leaks.
#if defined(__SANITIZE_ADDRESS__)
#define MIVORA_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
// The feature test stands in its own #if because a preprocessor without __has_feature could not
// parse the call on the #elif line. This branch also takes a build with the leak sanitizer alone.
#define MIVORA_LEAK_CHECK 1
#endif
#endif
#if defined(MIVORA_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

namespace view_test {

// Searches depth first, the item itself before its children, and finds hidden items too. With two
// items of one name the first in child order wins. A null root gives null, so lookups can be
// chained.
QQuickItem* findItem(QQuickItem* root, const QString& name)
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

namespace {

// The first item under `root` that a person can see and that `matches`, depth first.
template <typename Matches> QQuickItem* findShown(QQuickItem* root, const Matches& matches)
{
    // A hidden item ends the search of its whole branch, so nothing inside a closed page or popup
    // can match.
    if (!root || !root->isVisible())
        return nullptr;
    if (matches(root))
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findShown(child, matches))
            return found;
    }
    return nullptr;
}

// The popups' items under the window's overlay that are shown.
QList<QQuickItem*> shownPopups(QQuickWindow* window)
{
    QList<QQuickItem*> popups;
    for (QQuickItem* child : window->contentItem()->childItems()) {
        if (!child->inherits("QQuickOverlay"))
            continue;
        for (QQuickItem* popup : child->childItems()) {
            // The overlay also holds items that are not popups, such as the dimmer behind a modal
            // one. The class check keeps those out.
            if (popup->isVisible() && popup->inherits("QQuickPopupItem"))
                popups << popup;
        }
    }
    return popups;
}

} // namespace

QQuickItem* findVisible(QQuickItem* root, const QString& name)
{
    return findShown(root, [&name](const QQuickItem* item) { return item->objectName() == name; });
}

QQuickItem* findVisibleIn(QQuickItem* root, const QString& within, const QString& name)
{
    // When the outer item is not shown, the inner search starts from null and gives null as well.
    return findVisible(findVisible(root, within), name);
}

QQuickItem* findButton(QQuickItem* root, const QString& text)
{
    // The class check passes over the label inside a button, which can carry the same text as the
    // button itself.
    return findShown(root, [&text](const QQuickItem* item) {
        return item->inherits("QQuickAbstractButton") && item->property("text").toString() == text;
    });
}

QQuickItem* findText(QQuickItem* root, const QString& text)
{
    // Takes whichever shown item has this text first. A button comes before the label inside it,
    // since a parent is tried before its children.
    return findShown(root, [&text](const QQuickItem* item) { return item->property("text").toString() == text; });
}

QString textOf(const QQuickItem* item)
{
    return item ? item->property("text").toString() : QString();
}

// An empty answer means either that no error item is shown or that it has no text. For the field
// "vialDays" the item looked up is "fieldError_vialDays".
QString errorText(QQuickItem* root, const QString& field)
{
    return textOf(findVisible(root, QStringLiteral("fieldError_") + field));
}

// Unlike shownPopups, this counts whatever visible child the overlay has, a dimmer included, and
// hands back the overlay itself.
QQuickItem* popupOverlay(QQuickWindow* window)
{
    for (QQuickItem* child : window->contentItem()->childItems()) {
        if (!child->inherits("QQuickOverlay"))
            continue;
        for (QQuickItem* popup : child->childItems()) {
            if (popup->isVisible())
                return child;
        }
    }
    return nullptr;
}

// Waits out the page transition. False means that the window has no page stack or that it was
// still busy when the time ran out.
bool settlePages(QQuickWindow* window)
{
    QQuickItem* stack = findItem(window->contentItem(), QStringLiteral("pageStack"));
    return stack && QTest::qWaitFor([stack] { return !stack->property("busy").toBool(); }, scaled(5000));
}

bool settlePopups(QQuickWindow* window)
{
    return QTest::qWaitFor(
        [window] {
            // Asks for a frame at each poll, so that a closing transition keeps advancing even
            // when nothing else redraws the window.
            window->requestUpdate();
            return !popupShown(window);
        },
        scaled(5000));
}

bool settleOpenPopup(QQuickWindow* window)
{
    // A popup's item belongs to its popup, whose "opened" turns true once the enter transition is over.
    return QTest::qWaitFor(
        [window] {
            window->requestUpdate();
            const QList<QQuickItem*> popups = shownPopups(window);
            // all_of is true for an empty list, so the check for at least one popup has to come
            // first. Without it the wait would end before a popup had appeared.
            return !popups.isEmpty() && std::all_of(popups.begin(), popups.end(), [](const QQuickItem* item) {
                return item->parent() && item->parent()->property("opened").toBool();
            });
        },
        scaled(5000));
}

// Built means two things at once: no object is still being created asynchronously, and no item
// waits for its layout pass. Either one left over could still move or add items.
bool settleBuilt(QQuickWindow* window)
{
    const QQmlIncubationController* builder = window->incubationController();
    return QTest::qWaitFor(
        [window, builder] {
            window->requestUpdate();
            return builder->incubatingObjectCount() == 0 && !QQuickTest::qIsPolishScheduled(window);
        },
        scaled(10000));
}

void click(QQuickWindow* window, QQuickItem* target)
{
    // A failed check returns from this helper alone by default. The test function is marked as
    // failed, but the caller's next statement still runs.
    QVERIFY(target);
    // Nothing waits to be laid out or built: a menu whose entries come in after it shows moves what the click aims
    // at.
    QVERIFY(settleBuilt(window));
    // The centre is worked out after the wait, since the layout may have moved the target until
    // then. A 100 by 40 button at (200, 60) is clicked at (250, 80).
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    QTest::qWait(20);
}

// Sends one key click per character through Latin-1, so the text has to stay within that set. A
// character outside it becomes a null character, not the letter meant.
void typeText(QQuickWindow* window, const QString& text)
{
    for (const QChar ch : text)
        QTest::keyClick(window, ch.toLatin1());
}

void selectAllAndType(QQuickWindow* window, const QString& text)
{
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    typeText(window, text);
}

// Returns an empty string once the view is exposed, otherwise what went wrong. The folder has to
// outlive the view's use of the file, and a second call with the same folder overwrites Host.qml.
QString showHost(QQuickView& view, const QTemporaryDir& dir, const char* qml)
{
    const QString path = dir.filePath(QStringLiteral("Host.qml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(qml) < 0)
        return QStringLiteral("cannot write ") + path;
    // Closing flushes the buffered text to disk, which the engine reads back by path just below.
    file.close();
    // The import path has to be known before the source is set, because the imports are resolved
    // while it loads.
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setSource(QUrl::fromLocalFile(path));
    if (view.status() != QQuickView::Ready)
        return view.errors().value(0).toString();
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return QStringLiteral("the window was not exposed");
    return {};
}

// Crosses both sizes with both themes into four rows, from "1280x720 light" to "1366x768 dark".
// The test function fetches "size" and "dark".
void addSizesAndThemes()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("dark");
    for (const QSize size : {QSize(1280, 720), QSize(1366, 768)}) {
        for (const bool dark : {false, true})
            QTest::addRow("%dx%d %s", size.width(), size.height(), dark ? "dark" : "light") << size << dark;
    }
}

// Focus often rests on an unnamed inner item, such as the editor within a field. The walk up the
// parents gives the nearest name around it, or an empty string when there is none.
QString focusedName(QQuickWindow* window)
{
    for (QQuickItem* item = window->activeFocusItem(); item; item = item->parentItem()) {
        if (!item->objectName().isEmpty())
            return item->objectName();
    }
    return {};
}

// Looks before each Tab and once more after the last, so at most `limit` Tabs are sent and an item
// that already has the focus costs none. With a limit of 3 the focus is looked at four times.
bool tabUntil(QQuickWindow* window, const QString& name, int limit)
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

// Compares the item itself, not a name up its parent chain as tabUntil does. Focus on a child that
// is no focus scope's share of the item does not count.
bool tabTo(QQuickWindow* window, const QQuickItem* item, int limit)
{
    for (int i = 0; i < limit; ++i) {
        if (item->hasActiveFocus())
            return true;
        QTest::keyClick(window, Qt::Key_Tab);
    }
    return item->hasActiveFocus();
}

// The three waits run in order: the page shows, its transition ends, then its title reads as
// asked. A failed wait skips the ones after it.
bool openedForm(QQuickWindow* window, const QString& title)
{
    QQuickItem* root = window->contentItem();
    return QTest::qWaitFor(
               [root] { return findVisible(root, QStringLiteral("commonAreaPage")) != nullptr; }, scaled(5000))
        && settlePages(window)
        && QTest::qWaitFor(
            [&] { return textOf(findVisible(root, QStringLiteral("commonAreaTitle"))) == title; }, scaled(2000));
}

std::vector<server_test::Json> loggedBodies(server_test::HttpClient& client, const std::string& path)
{
    std::vector<server_test::Json> bodies;
    for (const server_test::Json& entry : client.control({{"action", "requestLog"}})) {
        // Matching the end of the path lets a caller name the operation alone, such as
        // "custom/savePrescription", whatever prefix the server's address puts before it.
        if (entry["path"].get<std::string>().ends_with(path))
            bodies.push_back(entry["body"]);
    }
    return bodies;
}

// Called just before an action, this makes loggedBodies afterwards hold the requests since that
// moment, which is how a test can show that nothing was sent.
void clearLog(server_test::HttpClient& client)
{
    client.control({{"action", "requestLog"}, {"clear", true}});
}

// True once the start-up loads are over, the menu has been built and the first screen stands. With
// `records` false the records may still be loading.
bool dashboardLoaded(QQuickWindow* window, bool records, int milliseconds)
{
    auto& dashboard = ControllerRegistry::instance().find<DashboardController>();
    auto& global = ControllerRegistry::instance().find<GlobalController>();
    const auto built = [window] {
        QQuickItem* page = findVisible(window->contentItem(), QStringLiteral("dashboardPage"));
        // The page may be null here: findItem then gives a null body, and the test below returns
        // before the page is read.
        QQuickItem* body = findItem(page, QStringLiteral("dashboardBody"));
        if (!body || page->property("loading").toBool())
            return false;
        // The first screen stands (Loader.Ready), or the member has none to show.
        const int status = body->property("status").toInt();
        const bool screen = status == 1 || (status == 0 && body->property("shownScreen").toString().isEmpty());
        // The side menu is asked for only where the page says that it stands beside the body. In a
        // narrower layout its absence is no reason to wait.
        return screen
            && (!page->property("sideBesideBody").toBool()
                || findVisible(page, QStringLiteral("desktopSideMenu")) != nullptr);
    };
    return QTest::qWaitFor(
        [&] {
            return !global.isInitLoading() && !global.isUserLoading() && dashboard.menuBuildCount() > 0
                && (!records || !global.isRecordsLoading()) && built();
        },
        scaled(milliseconds));
}

// Returns null with `error` filled in when a step fails, and the engine made so far is destroyed.
// The engine keeps working on the window given here, so the window has to outlive it.
std::unique_ptr<mivora::engine::Engine> startApp(QQuickWindow& window, QString& error, bool show)
{
    window.resize(1280, 720);
    const QFileInfo library(QStringLiteral(MIVORA_APP_LIBRARY));
    mivora::engine::StartupRecord startup;
    startup.dataFolder = library.absolutePath();
    startup.assetFolder = library.absolutePath() + QStringLiteral("/assets");
    startup.appLibraryPath = library.absoluteFilePath();
    auto engine = std::make_unique<mivora::engine::Engine>(startup, &window);
    // The spy is connected before run(), but its wait() looks for a signal that arrives while it
    // waits, so readyToShow has to come once run() has returned to the event loop.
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

void quietNotices()
{
    ControllerRegistry::instance().find<GlobalController>().notices()->clear();
    auto& dashboard = ControllerRegistry::instance().find<DashboardController>();
    // Notices can queue up behind one another, so each is acknowledged in turn until none is open.
    while (dashboard.noticeOpen())
        dashboard.acknowledgeNotice();
}

// Lays down the two files that make the next start a signed-in one, so it has to run before
// startApp. `home` must already be set. The token goes into the JSON unescaped and therefore may
// hold no quote or backslash.
bool writeSignedInStores(const std::string& token, bool dark)
{
    const QString documents = home->filePath(QStringLiteral("Documents"));
    if (!QDir().mkpath(documents))
        return false;
    const auto write = [&documents](const QString& name, const QByteArray& bytes) {
        QFile file(documents + QLatin1Char('/') + name);
        // A short write counts as a failure too, since a truncated store would not parse.
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    return write(QStringLiteral("mivSuiteStore01.gs"),
               QByteArray(R"({"token":")") + QByteArray::fromStdString(token) + QByteArray(R"("})"))
        && write(QStringLiteral("mivoStyleStore.gs"),
            QByteArray(R"({"isDarkMode":)") + (dark ? "true" : "false")
                + QByteArray(R"(,"isSecondLanguage":false,"showDesktopSideBar":true,"isFirstLaunch":false})"));
}

std::unique_ptr<mivora::engine::Engine> startSignedIn(QQuickWindow& window, const QString& base,
    const std::string& token, const QString& sideRow, QString& error, QSize size)
{
    // The addresses and the stores are put in place before the engine starts, so that its start-up
    // requests go to this server and carry the token.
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
    // Replacing the whole stack leaves the dashboard as the single page, which is the depth that
    // backToFirstPage returns to.
    Navigator::instance().replaceAll(QStringLiteral("/dashboard"));
    if (!dashboardLoaded(&window, true, 20000)) {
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
    // Comes after the pause on purpose: an earlier reset would miss a banner that is still to
    // come, and that banner could cover what a test clicks.
    BannerService::instance().reset();
    quietNotices();
    return engine;
}

server_test::ServerProcess::Options demoClinic(const QString& ownerPassword)
{
    // The values are matched to the fields of Options by position, so a change in the order of
    // those fields has to be followed here.
    return {true, false, {QStringLiteral("--demo")}, {}, ownerPassword};
}

// HostViewTest

void HostViewTest::useMaterial()
{
    // Qt takes the style only before the first Controls type is loaded, so this has to precede the
    // first page shown.
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

// Points the JSON stores at the test object's own folder, so a test neither reads nor changes the
// user's settings. It has to run before a controller reads a store.
bool HostViewTest::useOwnStores()
{
    useMaterial();
    if (!stores_.isValid())
        return false;
    mivora::JsonStore::setFolder(stores_.path());
    return true;
}

QString HostViewTest::show(const char* qml, const QVariantMap& properties)
{
    if (!dir_.isValid())
        return QStringLiteral("no folder for the host");
    // Initial properties take effect when the root object is created, so they are set before
    // showHost loads the source.
    if (!properties.isEmpty())
        view_.setInitialProperties(properties);
    return showHost(view_, dir_, qml);
}

// Ends the whole program when the item is missing, so callers use the result without a null check.
// A test that expects an absence asks shown() instead.
QQuickItem* HostViewTest::item(const QString& name) const
{
    QQuickItem* found = shown(name);
    if (!found)
        qFatal("no item %s", qPrintable(name));
    return found;
}

void HostViewTest::focus(const QString& name)
{
    QQuickItem* editor = item(name);
    editor->forceActiveFocus();
    QTRY_VERIFY(editor->hasActiveFocus());
}

void HostViewTest::typeAtEnd(const QString& name, const QString& text)
{
    QQuickItem* editor = item(name);
    click(editor);
    QTRY_VERIFY(editor->hasActiveFocus());
    // The click puts the cursor wherever the middle of the field falls in its text. End moves it
    // behind the last character before the typing starts.
    QTest::keyClick(&view_, Qt::Key_End);
    typeText(text);
}

void HostViewTest::clickAndReplace(const QString& name, const QString& text)
{
    click(item(name));
    selectAllAndType(&view_, text);
}

// Gets to the editor without the pointer, where clickAndReplace goes through a real click and what
// that click sets off.
void HostViewTest::focusAndReplace(const QString& name, const QString& text)
{
    focus(name);
    selectAllAndType(&view_, text);
}

// Opens a form page without a server. The order matters: stores and address first, then the
// controllers that use them, then the route and its arguments, and the view last.
QString HostViewTest::showFormPage(
    const char* qml, const QString& title, const QString& mode, FormModel* form, bool showDelete)
{
    if (!useOwnStores())
        return QStringLiteral("no folder for the stores");
    // A loopback address keeps the page's requests on this machine.
    app_config::setApiBase(QStringLiteral("http://127.0.0.1:9/"));
    auto& registry = ControllerRegistry::instance();
    registry.registerPermanent(new GlobalController);
    registry.registerLazy<CommonAreaController>();
    Navigator::instance().push(QStringLiteral("/dashboard"));
    common_utils::openCommonArea(common_utils::commonAreaArguments(
        title, mode, form,
        [this] { common_utils::innerPageValidation(common_utils::openForm(), [this] { ++saves_; }); }, [] {},
        showDelete));
    // The page's controller, as the navigator hands it over with the page.
    return show(qml, {{QStringLiteral("commonArea"), QVariant::fromValue(&registry.find<CommonAreaController>())}});
}

// AppViewTest

bool AppViewTest::startServer(const server_test::ServerProcess::Options& options)
{
    // The server comes first because the client needs its base address, which exists once the
    // server object does.
    server_ = std::make_unique<server_test::ServerProcess>(options);
    client_ = std::make_unique<server_test::HttpClient>(server_->baseUrl());
    return server_->running();
}

bool AppViewTest::signIn(
    const std::string& user, const std::string& password, const std::string& countryCode, const std::string& regContact)
{
    // A refused sign-in also replaces an earlier token with an empty one, so later api() calls no
    // longer act for the previous user.
    token_ = client_->signIn(user, password, countryCode, regContact);
    return !token_.empty();
}

// Server, sign-in and application start in that order, each needing the one before. An empty
// string means success. `ownerPassword` goes to the server only; the sign-in itself uses the demo
// password.
QString AppViewTest::launchDemo(const QString& sideRow, const std::string& user, const QString& ownerPassword)
{
    if (!startServer(demoClinic(ownerPassword)))
        return QStringLiteral("the demo clinic's server did not start");
    if (!signInToDemo(user))
        return QStringLiteral("the demo clinic refused ") + QString::fromStdString(user);
    return launch(sideRow);
}

bool AppViewTest::signInToDemo(const std::string& user)
{
    return signIn(user, build_settings::demoPassword, "91", build_settings::demoContact);
}

void AppViewTest::pointAtServer()
{
    qputenv("MIVORA_API_BASE", server_->baseUrl().toUtf8());
    qputenv("MIVORA_MEDIA_BASE", server_->baseUrl().toUtf8());
}

// Needs a running server and a token from signIn. On failure `engine_` stays null and the returned
// text says why.
QString AppViewTest::launch(const QString& sideRow, QSize size)
{
    client_->acknowledgeVersion(token_);
    window_ = std::make_unique<QQuickWindow>();
    QString error;
    engine_ = startSignedIn(*window_, server_->baseUrl(), token_, sideRow, error, size);
    return error;
}

void AppViewTest::stopApp()
{
    // Takes things down in the reverse order of their making: the engine works on the window and
    // talks to the server, so it has to go first.
    engine_.reset();
    window_.reset();
    client_.reset();
    server_.reset();
}

void AppViewTest::useSize(QSize size, bool dark)
{
    Theme::instance().setDark(dark);
    window_->resize(size);
    // A resize reaches the content item through the event loop, so the layout may be looked at
    // only once the two sizes agree.
    QTRY_COMPARE(window_->contentItem()->size(), QSizeF(size));
    QTest::qWait(100);
    QVERIFY(settlePages());
}

bool AppViewTest::backToFirstPage()
{
    // Notices go first, since an open one could hold up the steps back.
    quietNotices();
    while (Navigator::instance().depth() > 1)
        Navigator::instance().back();
    return settlePages();
}

server_test::HttpReply AppViewTest::api(const std::string& operation, const server_test::Json& body)
{
    // "common/updateOne" is sent as a PUT and every other operation as a POST. The signed-in
    // user's token goes along.
    return client_->api(operation, body, token_, operation == "common/updateOne" ? "PUT" : "POST");
}

// Returns the new record's id, or an empty string when the reply's data has none. Visits take the
// client's own insertVisit, not the general insert.
std::string AppViewTest::added(const std::string& model, const server_test::Json& data)
{
    const server_test::HttpReply reply = model == "Appointment"
        ? client_->insertVisit(data, token_)
        : api("common/insertOne", {{"useModel", model}, {"useData", data}});
    return reply.data().value("_id", std::string());
}

std::string AppViewTest::addCabinDoctor(
    const std::string& name, const std::string& contact, const std::string& password)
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

// Adds a patient first, because the visit refers to it by id, and returns the HTTP status of the
// visit's insertion. `doctor` is the id of a staff record, such as addCabinDoctor returns.
int AppViewTest::addVisitToday(const std::string& doctor, const std::string& name, const server_test::Json& extra)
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
    // The extras are merged last and replace the defaults of the same key: {"appointTime":
    // "11:00"} overrides 09:30. A null `extra` is left out, since update() accepts objects only.
    if (extra.is_object())
        data.update(extra);
    return client_->insertVisit(data, token_).status;
}

std::vector<server_test::Json> AppViewTest::loggedBodies(const std::string& path) const
{
    return view_test::loggedBodies(*client_, path);
}

void AppViewTest::clearLog() const
{
    view_test::clearLog(*client_);
}

void AppViewTest::click(QQuickItem* item, int pause)
{
    QVERIFY(item);
    view_test::click(window_.get(), item);
    QTest::qWait(pause);
}

// Clicks the opener and waits for the page, then for the row if one is named. Each failure leaves
// a warning that tells where it stopped, as the false alone would not.
bool AppViewTest::openScreen(const QString& opener, const QString& page, const QString& row)
{
    QQuickItem* item = visible(opener);
    if (!item) {
        qWarning("no %s to open %s", qPrintable(opener), qPrintable(page));
        return false;
    }
    click(item);
    if (!QTest::qWaitFor([&] { return visible(page) != nullptr; }, scaled(5000))) {
        // What took the click: a popup over the window, or a page that was not the one asked for.
        QStringList over;
        for (const QQuickItem* popup : shownPopups(window_.get()))
            over << (popup->objectName().isEmpty() ? QString::fromLatin1(popup->metaObject()->className())
                                                   : popup->objectName());
        qWarning("%s did not open %s; route %s, focus on %s, popups [%s]", qPrintable(opener), qPrintable(page),
            qPrintable(Navigator::instance().currentRoute()), qPrintable(focusedName()),
            qPrintable(over.join(QStringLiteral(", "))));
        return false;
    }
    if (!row.isEmpty() && !QTest::qWaitFor([&] { return visible(row) != nullptr; }, scaled(10000))) {
        qWarning("%s shows no %s", qPrintable(page), qPrintable(row));
        return false;
    }
    return true;
}

// Returns the name of the patient at the head of the queue, whose row is "cabinRow_" plus that
// name. An empty string means that a step failed.
QString AppViewTest::openCabinQueue()
{
    if (!openScreen(QStringLiteral("sideRow_Cabin"), QStringLiteral("cabinPage")))
        return {};
    auto& cabin = ControllerRegistry::instance().find<CabinController>();
    if (!QTest::qWaitFor([&] { return !cabin.isLoadingTab1() && cabin.tab1Data()->count() > 0; }, scaled(10000))) {
        qWarning("the cabin's queue stays empty");
        return {};
    }
    // front() needs at least one record, which is why the wait for a filled queue comes first. The
    // visit is copied, so a later reload of the rows does not touch it.
    const mivora::Appointment queued = cabin.tab(0)->rows()->records<mivora::Appointment>().front();
    const QString name = QString::fromStdString(queued.patient.memberName);
    if (!QTest::qWaitFor([&] { return visible(QStringLiteral("cabinRow_") + name) != nullptr; }, scaled(10000))) {
        qWarning("the cabin shows no row of %s", qPrintable(name));
        return {};
    }
    return settlePages() ? name : QString();
}

// Changes the running application over to the doctor who owns the first queued visit, without a
// restart. The queue has to be loaded already, and later api() calls act for that doctor too.
bool AppViewTest::signInQueuedVisitsDoctor()
{
    auto& cabin = ControllerRegistry::instance().find<CabinController>();
    if (cabin.tab1Data()->count() == 0) {
        qWarning("the cabin's queue is empty");
        return false;
    }
    const std::string visitDoctor = cabin.tab(0)->rows()->records<mivora::Appointment>().front().cabin;
    const server_test::Json doctor
        = api("common/getOne", {{"useModel", "AdminStaff"}, {"useWhere", {{"_id", visitDoctor}}}}).data();
    if (!doctor.is_object() || !doctor.contains("staffContact")) {
        qWarning("no doctor %s: %s", visitDoctor.c_str(), doctor.dump().c_str());
        return false;
    }
    if (!signInToDemo(doctor["staffContact"].get<std::string>()))
        return false;
    // The new token is stored before the start-up data is loaded again, so that the load runs for
    // the doctor and not for the previous user.
    common_utils::setMyStorage("token", token_);
    auto& global = ControllerRegistry::instance().find<GlobalController>();
    global.startInitData();
    if (!QTest::qWaitFor([&] { return !global.isInitLoading() && cabin.canOpenVisit(); }, scaled(10000))) {
        qWarning("the queue does not open for its doctor");
        return false;
    }
    return true;
}

bool AppViewTest::pressByKeys(const QQuickItem* item, Qt::Key key, int limit)
{
    if (!item)
        return false;
    // Keyboard focus belongs to the active window, so an inactive one would leave hasActiveFocus
    // false however many Tabs are sent.
    window_->requestActivate();
    if (!tabTo(item, limit)) {
        qWarning("Tab never reached %s; focus on %s", qPrintable(item->objectName()), qPrintable(focusedName()));
        return false;
    }
    QTest::keyClick(window_.get(), key);
    return true;
}

// Walks the tabs from topTab0 until the page shows, stopping at the first missing tab or after
// ten. It reports nothing, so the caller has to check that the page is there.
void AppViewTest::openByTopTabs(const QString& page)
{
    for (int i = 0; i < 10 && !visible(page); ++i) {
        QQuickItem* tab = visible(QStringLiteral("topTab%1").arg(i));
        if (!tab)
            break;
        click(tab);
        QTest::qWait(400);
    }
}

void AppViewTest::focusOn(QQuickItem* field)
{
    QVERIFY(field);
    click(field);
    QTRY_VERIFY2(field->hasActiveFocus(), qPrintable(field->objectName()));
}

// Types at the cursor and keeps what the field already holds. To replace the text, it has to be
// selected first.
void AppViewTest::type(const QString& name, const QString& value)
{
    QQuickItem* field = visible(name);
    QVERIFY2(field, qPrintable(name));
    focusOn(field);
    typeText(value);
}

// Compares the whole text afterwards, so it suits a field that starts out empty: "12" typed behind
// an existing "3" would fail. It also catches characters the field refuses or reformats.
void AppViewTest::typeAndCheck(const QString& name, const QString& value)
{
    type(name, value);
    QCOMPARE(textOf(visible(name)), value);
}

void AppViewTest::fillSignIn(const QString& password)
{
    typeAndCheck(QStringLiteral("masterContactInput"), QString::fromLatin1(server_test::kMasterContact));
    typeAndCheck(QStringLiteral("input_loginUserName"), QString::fromLatin1(server_test::kOwnerContact));
    typeAndCheck(QStringLiteral("input_loginPassword"), password);
}

void AppViewTest::confirm()
{
    QTRY_VERIFY(DialogService::instance().isOpen());
    // The button still moves during the enter transition, so a click before its end could land
    // beside it.
    QVERIFY(settleOpenPopup());
    QTRY_VERIFY(visible("confirmAction"));
    click(visible("confirmAction"));
}

// The program's run

namespace {

// Kept apart from Qt Test's own count, because a failure after the last test function belongs to
// no test and would otherwise not reach the exit code.
int harnessFailures = 0;

// A failed check of the harness fails the test function it happens in; after the run (a server stopped with the
// test object) it is printed, and either way the program's exit code says so.
void failInQtTest(const char* file, int line, const std::string& message)
{
    ++harnessFailures;
    // qFail records the failure but does not leave the test function, so the harness code that
    // reported it goes on.
    if (QTest::currentTestFunction())
        QTest::qFail(message.c_str(), file, line);
    else
        std::fprintf(stderr, "FAIL!  : %s\n   Loc: [%s(%d)]\n", message.c_str(), file, line);
}

} // namespace

void beforeRun()
{
    // Has to be in place before the first server starts, so that its failures reach Qt Test.
    server_test::setFailureReport(failInQtTest);
#if defined(MIVORA_LEAK_CHECK)
    // MIVORA_VIEW_TEST_LEAK_ONCE makes the program lose one block (on a thread that ends, so no stack still points
    // at it), for showing that the suite sees a view program's leak.
    if (qEnvironmentVariableIsSet("MIVORA_VIEW_TEST_LEAK_ONCE")) {
        std::thread([] {
            // The volatile pointer keeps the compiler from dropping an allocation that nothing
            // uses. Joining the thread makes sure its stack is gone before the leak check looks
            // for references.
            char* volatile block = new char[4096];
            block[0] = 1;
        }).join();
    }
#endif
}

// Turns a passing result into 1 when the harness failed or a leak is found. A result that is
// already nonzero is kept: 3 failed tests plus a leak still give 3.
int afterRun(int result)
{
    if (harnessFailures > 0 && result == 0)
        result = 1;
#if defined(MIVORA_LEAK_CHECK)
    // LeakSanitizer checks at exit, which the program's way out skips: it checks here, its report written as at
    // exit (and left out where detect_leaks=0).
    if (__lsan_do_recoverable_leak_check() != 0 && result == 0)
        result = 1;
#endif
    return result;
}

} // namespace view_test
