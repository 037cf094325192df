/*
 * Runs the dashboard: it turns the screen table and the member's page controls into a top and a
 * side menu, and tracks which screen fills the body. The constructor attaches a refresh action to
 * the table entries; `prepareMenu` must then succeed before there is a menu to select from. A
 * selection sets the body's view and id, emits `bodyChanged`, and refreshes the screen only if its
 * entry was opened before. Notices, the day-change check and the tour run on timers owned by the
 * controller. The clinic forms open on the common form page and are saved by `saveBusinessInfo`,
 * which restarts the start-up loads on success.
 */
#include "dashboard_controller.h"

#include "app_pages.h"
#include "app_responsive_widget.h"
#include "banner_service.h"
#include "basic_api_provider.h"
#include "build_settings.h"
#include "clinic_forms.h"
#include "controller_registry.h"
#include "controller_utils.h"
#include "date_time_handler.h"
#include "dialog_service.h"
#include "global_controller.h"
#include "media_uploads.h"
#include "screen_table.h"
#include "session_actions.h"
#include "session_utils.h"
#include "shared_operations.h"
#include "storage_utils.h"
#include "variant_list_model.h"

#include <QPointer>

using common_models::ConnectedScreen;
using common_models::IconGlyph;
using namespace Qt::StringLiterals;

namespace dashboard_menu {

namespace {

// Converts one table row to a menu entry. A row without a route gets no view, and
// `globalRoutingControls` refuses to open such an entry.
ConnectedScreen entryOf(const screens::Screen& row)
{
    ConnectedScreen screen;
    screen.displayArea = row.placement;
    screen.id = row.screenId;
    screen.title = row.title;
    if (!row.route.isEmpty())
        screen.view = row.pageUrl();
    screen.icon = row.icon;
    return screen;
}

// A copy for a menu: new marks, no sub-entries.
ConnectedScreen menuCopy(const ConnectedScreen& from)
{
    // `wasOpened` and `isEnabled` are deliberately not carried over: a rebuilt menu starts with
    // unopened entries, and `buildMenus` decides which are enabled.
    ConnectedScreen out;
    out.displayArea = from.displayArea;
    out.id = from.id;
    out.title = from.title;
    out.view = from.view;
    out.onRefresh = from.onRefresh;
    out.icon = from.icon;
    return out;
}

// Absent: allowed; a boolean: its value; anything else cannot be read.
std::optional<bool> controlOf(const mivora::Json& pageControls, const QString& id)
{
    if (!pageControls.is_object())
        return std::nullopt;
    const auto it = pageControls.find(id.toStdString());
    if (it == pageControls.end())
        return std::nullopt;
    // A value such as 1 or "true" is refused instead of converted; the exception makes
    // `prepareMenu` fail with empty menus.
    if (!it->is_boolean())
        throw std::runtime_error("page control of " + id.toStdString() + " is not a boolean");
    return it->get<bool>();
}

} // namespace

// A "Sub" row is attached to the entry added just before it, so the source table must list a
// parent ahead of its sub-entries and its first dashboard row must not be a "Sub" row.
std::vector<ConnectedScreen> screenTable()
{
    std::vector<ConnectedScreen> table;
    for (const screens::Screen& row : screens::table()) {
        if (!row.onDashboard())
            continue;
        if (row.placement == u"Sub"_s)
            table.back().subScreens.push_back(entryOf(row));
        else
            table.push_back(entryOf(row));
    }
    return table;
}

IconGlyph lockedIcon()
{
    return {u"MaterialIcons"_s, 0xE641, {}}; // no_encryption
}

// Refusal works differently in the two menus: with a control of false, a top entry stays in place
// but disabled, while a side entry or a sub-entry is left out. A refused side entry takes its
// sub-entries with it, even those allowed on their own. The controls of those sub-entries are
// still read first, so an unreadable one throws in any case.
Menus buildMenus(const std::vector<ConnectedScreen>& table, const mivora::Json& pageControls)
{
    Menus menus;
    for (const ConnectedScreen& entry : table) {
        std::vector<ConnectedScreen> subs;
        for (const ConnectedScreen& sub : entry.subScreens) {
            if (controlOf(pageControls, sub.id).value_or(true))
                subs.push_back(menuCopy(sub));
        }
        const std::optional<bool> control = controlOf(pageControls, entry.id);
        ConnectedScreen copy = menuCopy(entry);
        copy.subScreens = std::move(subs);
        if (entry.displayArea == u"Top"_s) {
            // Without a control the entry keeps the enabled state it has in the table.
            copy.isEnabled = control.value_or(entry.isEnabled);
            menus.top.push_back(std::move(copy));
        } else if (control.value_or(true)) {
            menus.side.push_back(std::move(copy));
        }
    }
    return menus;
}

} // namespace dashboard_menu

namespace {

// An icon without a material name is sent as the text of its code point; `fromUcs4` also handles
// code points above 0xFFFF, which take two UTF-16 units.
QVariantMap iconView(const IconGlyph& icon)
{
    return {{u"family"_s, icon.family},
        {u"text"_s, icon.materialName.isEmpty() ? QString::fromUcs4(&icon.codePoint, 1) : icon.materialName}};
}

using controller_utils::global;

} // namespace

// The table must not be empty, since its first entry becomes the body before any menu exists. The
// refresh actions are set here, on the table, so that `menuCopy` hands them on each time the menus
// are built.
DashboardController::DashboardController()
    : screenTable_(dashboard_menu::screenTable())
    , syncDate_(date_time_handler::myTodayDate())
{
    for (ConnectedScreen& entry : screenTable_) {
        entry.onRefresh = refreshOf(entry.id);
        for (ConnectedScreen& sub : entry.subScreens)
            sub.onRefresh = refreshOf(sub.id);
    }
    bodyView_ = screenTable_.front().view.toString();
    bodyScreenId_ = screenTable_.front().id;
}

DashboardController::~DashboardController() = default;

void DashboardController::onInit()
{
    isMenuLoading_ = false;
    emit menuChanged();
    Controller::onInit();
}

void DashboardController::onClose()
{
    stopTimers();
    Controller::onClose();
}

void DashboardController::stopTimers()
{
    syncTimer_.stop();
    noticeTimer_.stop();
    tourTimer_.stop();
}

// Gives an empty function for an unknown id or a screen without a controller, so callers test it
// before calling. The action looks the controller up when it runs, not now, because the dashboard
// page may not be on the stack yet. It keeps a pointer to the row, which must therefore outlive
// the entries.
std::function<void()> DashboardController::refreshOf(const QString& id) const
{
    const screens::Screen* row = screens::rowOfScreenId(id);
    if (!row || !row->controller)
        return {};
    return [row] {
        // A screen still on the placeholder has no controller to refresh.
        if (!row->isBuilt())
            return;
        // A controller built for this choice loads when it is ready.
        if (Controller* controller = screenController(*row); controller && controller->isReady())
            controller->refresh();
    };
}

bool DashboardController::prepareMenu()
{
    // The old menus go first, so that a failure further down leaves none of the previous member's
    // entries on show.
    topScreens_.clear();
    sideScreens_.clear();
    emit menuChanged();
    const auto& staff = global().staffInfo();
    if (!staff)
        return false;
    // Built into a local: the members are filled only after both the page controls and the stored
    // side-bar setting have proved readable.
    dashboard_menu::Menus menus;
    try {
        menus = dashboard_menu::buildMenus(screenTable_, staff->accessLevel.pageControls.value);
    } catch (const std::exception&) {
        return false;
    }
    const auto stored = common_utils::getStyleStorage("showDesktopSideBar");
    if (stored && !stored->is_boolean())
        return false;
    topScreens_ = std::move(menus.top);
    sideScreens_ = std::move(menus.side);
    // With nothing stored yet, the side bar is shown.
    const bool sideBar = !stored || stored->get<bool>();
    if (sideBar != showDesktopSideBar_) {
        showDesktopSideBar_ = sideBar;
        emit showDesktopSideBarChanged();
    }
    // A tick comes every 14400 seconds, which is 4 hours. `start` stops the timer already held, so
    // building the menus again does not leave two running.
    syncTimer_.start(mivora::TimerSource::current().periodic(syncInterval, this, [this] { syncTick(); }));
    // The first top entry counts as opened from the start, so selecting it refreshes it at once;
    // the others are only marked at their first selection.
    if (!topScreens_.empty())
        topScreens_.front().wasOpened = true;
    ++menuBuildCount_;
    isMenuLoading_ = false;
    emit menuChanged();
    showWarningPop();
    return true;
}

QCoro::Task<> DashboardController::syncTick()
{
    // Signed out: a request now would go without a token and end the next sign-in.
    if (!common_utils::isLoggedIn())
        co_return;
    QPointer<DashboardController> self(this);
    const QString today = date_time_handler::myTodayDate();
    // The date is stored before the await, so another tick during the fetch sees today's date and
    // does not start a second fetch. With ticks at 22:00 and 02:00, the second one finds the new
    // day.
    if (syncDate_ != today) {
        syncDate_ = today;
        emit syncDateChanged();
        co_await global().fetchBackgroundRecords();
        // The controller may have been destroyed during the fetch; nothing of it may be touched
        // before this check.
        if (!self)
            co_return;
    }
    // Reached on same-day ticks too, so a queued notice that was not yet armed gets another
    // chance.
    showWarningPop();
}

// Computed from the current date at each read, but announced through `syncDateChanged`, so a bound
// view follows the new day only when `syncTick` notices it.
QString DashboardController::todayDay() const
{
    return date_time_handler::myNowOnlyDateForUser(date_time_handler::myTodayDate());
}

QString DashboardController::todayMonthYear() const
{
    // One date serves both parts, so a call around midnight at the turn of a year cannot pair the
    // old month with the new year.
    const QString today = date_time_handler::myTodayDate();
    return date_time_handler::myNowOnlyMonthForUser(today) + u" - "_s + date_time_handler::myNowOnlyYearForUser(today);
}

// With no top menu the body keeps its screen, and only the selection and the active side title are
// reset.
void DashboardController::logOutHelper()
{
    selectedTopIndex_ = 0;
    activeSideTitle_.clear();
    if (!topScreens_.empty()) {
        bodyView_ = topScreens_.front().view.toString();
        bodyScreenId_ = topScreens_.front().id;
    }
    emit bodyChanged();
}

void DashboardController::setBody(const ConnectedScreen& screen)
{
    bodyView_ = screen.view.toString();
    bodyScreenId_ = screen.id;
}

// Looked up in the full screen table by id, so the title does not depend on the menus being built.
QString DashboardController::bodyTitle() const
{
    const screens::Screen* row = screens::rowOfScreenId(bodyScreenId_);
    return row ? row->title : QString();
}

Controller* DashboardController::bodyController()
{
    const screens::Screen* row = screens::rowOfScreenId(bodyScreenId_);
    return row && row->controller && row->isBuilt() ? screenController(*row) : nullptr;
}

void DashboardController::bodyShown(QObject* page)
{
    // Taken before `bodyPage_` is overwritten. It is null for the first page and for one already
    // destroyed, and in both cases no `bodyPageLeft` follows.
    const QPointer<QObject> leftPage = bodyPage_;
    bodyPage_ = page;
    if (!leftPage || leftPage == page)
        return;
    // The screen's controller stays with the dashboard page; what its page held goes back once it is gone.
    const QPointer<DashboardController> self(this);
    connect(leftPage, &QObject::destroyed, this, [self] {
        if (self)
            emit self->bodyPageLeft();
    }, Qt::SingleShotConnection);
}

Controller* DashboardController::screenController(const screens::Screen& row)
{
    // The body's screens belong to the dashboard page, whatever page is on top when they are asked for.
    const quint64 page = Navigator::instance().pageIdOf(u"/dashboard"_s);
    if (page == 0)
        return nullptr;
    return ControllerRegistry::instance().forPage(row.controller.name(), page);
}

// Selecting a locked entry moves the selection but leaves the body as it was. For an open entry
// the body is switched and announced first; a refresh follows only from the second selection on,
// as a newly built controller loads by itself.
void DashboardController::topBottomSelected(int index)
{
    if (index < 0 || index >= static_cast<int>(topScreens_.size()))
        return;
    selectedTopIndex_ = index;
    activeSideTitle_.clear();
    ConnectedScreen& entry = topScreens_[static_cast<std::size_t>(index)];
    if (!entry.isEnabled) {
        emit bodyChanged();
        return;
    }
    setBody(entry);
    emit bodyChanged();
    if (entry.wasOpened) {
        if (entry.onRefresh)
            entry.onRefresh();
    } else {
        entry.wasOpened = true;
    }
}

void DashboardController::globalRoutingControls(const QString& title)
{
    // The search does not stop at a match, so if a title occurs twice the last one in menu order
    // wins. An entry without a view changes nothing.
    ConnectedScreen* found = nullptr;
    for (ConnectedScreen& side : sideScreens_) {
        if (side.title == title)
            found = &side;
        for (ConnectedScreen& sub : side.subScreens) {
            if (sub.title == title)
                found = &sub;
        }
    }
    if (!found || found->view.isEmpty())
        return;
    // Copied out of the entry, so the call at the end does not rely on `found`, which points into
    // `sideScreens_`, after the signals have run.
    std::function<void()> refresh;
    if (found->wasOpened)
        refresh = found->onRefresh;
    else
        found->wasOpened = true;
    activeSideTitle_ = title;
    setBody(*found);
    emit bodyChanged();
    emit hoverChanged();
    if (!AppResponsiveWidget::isDesktop())
        emit leftDrawerCloseRequested();
    if (refresh)
        refresh();
}

// Moves only the highlight; the body and the opened marks stay as they are.
QString DashboardController::changeActiveItemTo(const QString& title)
{
    activeSideTitle_ = title;
    emit bodyChanged();
    return title;
}

void DashboardController::onHover(const QString& title)
{
    // Hovering the active entry is ignored, so the previously hovered title stays set. Repeated
    // events on one entry emit nothing.
    if (isActive(title) || hoveredSideTitle_ == title)
        return;
    hoveredSideTitle_ = title;
    emit hoverChanged();
}

QVariantList DashboardController::topIcons() const
{
    QVariantList out;
    for (const ConnectedScreen& entry : topScreens_) {
        QVariantMap icon = iconView(entry.isEnabled ? entry.icon : dashboard_menu::lockedIcon());
        icon.insert(u"title"_s, entry.title);
        icon.insert(u"enabled"_s, entry.isEnabled);
        out << icon;
    }
    return out;
}

QVariantList DashboardController::sideMenuTree() const
{
    QVariantList out;
    for (const ConnectedScreen& entry : sideScreens_) {
        QVariantList children;
        for (const ConnectedScreen& sub : entry.subScreens) {
            QVariantMap child = iconView(sub.icon);
            child.insert(u"title"_s, sub.title);
            child.insert(u"displayArea"_s, sub.displayArea);
            children << child;
        }
        QVariantMap node = iconView(entry.icon);
        node.insert(u"title"_s, entry.title);
        node.insert(u"displayArea"_s, entry.displayArea);
        node.insert(u"children"_s, children);
        out << node;
    }
    return out;
}

void DashboardController::openMainEndDrawer(const QString& mode)
{
    endDrawerMode_ = mode;
    if (mode == u"notify"_s) {
        // One tab is the default; the second appears only if the activity controls are an object
        // whose "notify1" is present and differs from 0.
        notifyTabCount_ = 1;
        const auto& staff = global().staffInfo();
        if (staff && staff->accessLevel.activityControls.value.is_object()) {
            const auto& controls = staff->accessLevel.activityControls.value;
            const auto it = controls.find("notify1");
            if (it != controls.end() && *it != mivora::Json(0)) {
                notifyTabCount_ = 2;
                fetchDataSideBarTab1();
            }
        }
        isLoadingSideBarTab_[0] = false;
    }
    emit drawerChanged();
    emit endDrawerRequested();
}

void DashboardController::openMainLeftDrawer()
{
    emit leftDrawerRequested();
}

void DashboardController::changeValue()
{
    // The stored value is the one `prepareMenu` reads back, and it must stay a boolean: anything
    // else makes the menu build fail.
    showDesktopSideBar_ = !showDesktopSideBar_;
    common_utils::setStyleStorage("showDesktopSideBar", showDesktopSideBar_);
    emit showDesktopSideBarChanged();
}

// The returned task is dropped on purpose: a QCoro task starts at once and keeps running without
// its handle.
void DashboardController::startSideBarFetch(int index)
{
    fetchSideBarBodyData(index);
}

QCoro::Task<> DashboardController::fetchSideBarBodyData(int index)
{
    // The per-tab arrays hold two elements, so any other index ends here.
    if (index < 0 || index > 1)
        co_return;
    QPointer<DashboardController> self(this);
    isLoadingSideBarTab_[index] = true;
    emit drawerChanged();
    // Kept in a local until the controller is known to be alive. A successful load leaves it empty
    // and thereby clears the tab's earlier failure.
    std::optional<LoadFailure> failure;
    try {
        co_await BasicApiProvider::jsonApi(u"common/getAll"_s, u"POST"_s, mivora::Json::object(), true);
    } catch (const std::exception& error) {
        // The REST client has shown its banner; the rows stay empty either way.
        failure = api_utils::loadFailureOf(error);
    }
    if (!self)
        co_return;
    sideBarTabFailure_[index] = failure;
    isLoadingSideBarTab_[index] = false;
    emit drawerChanged();
}

void DashboardController::showWarningPop()
{
    // One notice at a time: a trigger while one is shown or armed waits for its "Okay".
    if (noticeOpen_ || noticeTimer_.active())
        return;
    if (global().notices()->count() == 0)
        return;
    noticeTimer_.start(mivora::TimerSource::current().singleShot(noticeDelay, this, [this] {
        // Lets go of the fired timer first, since `showWarningPop` treats an active one as a
        // notice still pending.
        noticeTimer_.release();
        showFirstNotice();
    }));
}

void DashboardController::showFirstNotice()
{
    VariantListModel* notices = global().notices();
    // The queue is checked again because it may have been emptied during the 6-second delay. The
    // shown notice stays in row 0 until it is acknowledged.
    if (notices->count() == 0)
        return;
    noticeMessage_ = notices->get(0).value(u"message"_s).toString();
    noticeOpen_ = true;
    global().playBeepSound();
    emit noticeChanged();
}

void DashboardController::acknowledgeNotice()
{
    // Only the notice on screen can be acknowledged.
    if (!noticeOpen_)
        return;
    VariantListModel* notices = global().notices();
    // Keeps the rows from the second on: of three queued notices, two remain after "Okay".
    QList<QVariantMap> rest;
    for (int row = 1; row < notices->count(); ++row)
        rest << notices->get(row);
    if (notices->count() > 0)
        notices->setRows(rest);
    // Must be cleared before `showWarningPop` below, which otherwise returns at once and leaves
    // the next notice unshown.
    noticeOpen_ = false;
    noticeMessage_.clear();
    emit noticeChanged();
    showWarningPop();
}

void DashboardController::reloadApplication()
{
    // The pointer is passed as a parameter, not captured: parameters are copied into the
    // coroutine's frame, whereas captures would die with the temporary lambda while the dialog is
    // still open.
    [](QPointer<DashboardController> self) -> QCoro::Task<> {
        const bool reload
            = co_await DialogService::instance().confirm(u"Are you sure?"_s, QString(), u"Reload Application"_s);
        if (!reload || !self)
            co_return;
        global().setButtonState(u"idle"_s);
        self->logOutHelper();
        Navigator::instance().replaceAll(u"/splash"_s);
    }(this);
}

void DashboardController::supportCall()
{
    common_utils::makePhoneCall(QString::fromLatin1(build_settings::supportNumber));
}

void DashboardController::logout()
{
    // Uses nothing of the dashboard, so it needs no guard if the controller goes away before the
    // reply.
    []() -> QCoro::Task<> {
        try {
            co_await api_utils::serverLogoutAction();
        } catch (const std::exception&) {
            // The REST client has shown the failure.
        }
    }();
}

void DashboardController::sideMenuShown()
{
    // An armed tour is not armed twice, and without the first-launch flag nothing happens. The
    // flag is cleared before the 6-second wait begins.
    if (tourTimer_.active() || !common_utils::styleFlag("isFirstLaunch"))
        return;
    common_utils::setStyleStorage("isFirstLaunch", false);
    tourTimer_.start(mivora::TimerSource::current().singleShot(tourDelay, this, [this] {
        tourTimer_.release();
        common_utils::setStyleStorage("isFirstLaunch", false);
        tourVisible_ = true;
        emit tourChanged();
    }));
}

void DashboardController::sideMenuHidden()
{
    // An interrupted tour is not repeated: the flag was cleared when it was armed.
    tourTimer_.stop();
}

void DashboardController::finishTour()
{
    if (!tourVisible_)
        return;
    tourVisible_ = false;
    emit tourChanged();
}

namespace {

// The choice lists of the clinic forms as the global controller holds them now.
clinic_forms::Choices formChoices()
{
    GlobalController& g = global();
    return {clinic_forms::choiceItems(g.stateItems()), clinic_forms::choiceItems(g.accountTypeItems()),
        clinic_forms::choiceItems(g.languageItems()), clinic_forms::choiceItems(g.paymentMethodItems())};
}

// The forms need the clinic record; after a failed first load there is none.
bool clinicRecordLoaded()
{
    if (global().businessInfo())
        return true;
    common_widgets::myMaterialBanner(u"Clinic Data Not Available!"_s, u"warning");
    return false;
}

} // namespace

bool DashboardController::businessInfoDisplay()
{
    if (!clinicRecordLoaded())
        return false;
    const mivora::BusinessInfo& clinic = *global().businessInfo();
    // The slot is shared by all openings of the form, so the image of an earlier one is removed
    // before the record's logo goes in. Otherwise a clinic without a logo could show the previous
    // choice.
    common_utils::removeImage(upload_);
    if (!clinic.profileImage.empty()) {
        upload_->setFirstImageName(QString::fromStdString(clinic.profileImage));
        upload_->setFileSelected(true);
    }
    FormModel* form = clinic_forms::clinicInfoForm(clinic, formChoices(), upload_);
    // The save callback belongs to the form page and may be called after the controller is gone,
    // hence the guarded pointer.
    QPointer<DashboardController> self(this);
    common_utils::openCommonArea(common_utils::commonAreaArguments(
        u"Clinic Info"_s, u"EDIT"_s, form,
        [self] {
            if (self)
                self->saveBusinessInfo(clinic_forms::clinicKind);
        },
        [] {}, false));
    return true;
}

bool DashboardController::softwarePresetDisplay()
{
    if (!clinicRecordLoaded())
        return false;
    FormModel* form = clinic_forms::softwarePresetForm(*global().businessInfo(), formChoices());
    QPointer<DashboardController> self(this);
    common_utils::openCommonArea(common_utils::commonAreaArguments(
        u"Presets Info"_s, u"EDIT"_s, form,
        [self] {
            if (self)
                self->saveBusinessInfo(clinic_forms::presetsKind);
        },
        [] {}, false));
    return true;
}

// `kind` is taken by value so that the coroutine owns it. The checks run in order: an open form,
// valid fields, then a loaded clinic record; if one fails, the saving state is reset and nothing
// is sent.
QCoro::Task<bool> DashboardController::saveBusinessInfo(QString kind)
{
    GlobalController& g = global();
    auto* form = qobject_cast<FormModel*>(g.innerFormKey());
    if (!form || !form->validate() || !g.businessInfo()) {
        g.setSaving(false);
        co_return false;
    }
    // Built completely before the await. Afterwards neither the form nor this controller is used,
    // so both may be destroyed while the request is under way.
    FormRequest request = clinic_forms::saveRequest(kind, *form, upload_->firstImageName(), g.businessInfo()->id);
    const std::optional<mivora::Json> reply
        = co_await common_utils::sendFormRequest(form->pageId(), std::move(request));
    // Without a reply the update did not succeed, so the start-up loads are not repeated.
    if (!reply)
        co_return false;
    // The new record, member, menus and lookup lists arrive with the start-up loads.
    global().startInitData();
    co_return true;
}
