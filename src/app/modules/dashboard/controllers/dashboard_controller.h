#pragma once

#include "common_models.h"
#include "controller.h"
#include "load_failure.h"
#include "media_uploads.h"
#include "record_coding.h"
#include "timer_source.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

#include <optional>
#include <vector>

namespace screens {
struct Screen;
}

// The menus built from the screen table and a page-control map.
namespace dashboard_menu {

// The dashboard's rows of the screen table in their order: 12 entries, the last ("master") with its 4
// sub-entries.
std::vector<common_models::ConnectedScreen> screenTable();

struct Menus {
    std::vector<common_models::ConnectedScreen> top;
    std::vector<common_models::ConnectedScreen> side;
};
// Builds the top and side menus. A screen is allowed when the map has no entry for it or its entry is true; a
// present entry that is not a boolean throws.
Menus buildMenus(const std::vector<common_models::ConnectedScreen>& table, const mivora::Json& pageControls);

// The crossed-lock icon of a refused top entry.
common_models::IconGlyph lockedIcon();

} // namespace dashboard_menu

// The dashboard: the screen table, the menus the signed-in member's access level allows, the body, the drawers,
// the queued notices and the day-change check. Lives for the whole run.
class DashboardController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(bool isMenuLoading READ isMenuLoading NOTIFY menuChanged)
    Q_PROPERTY(QVariantList topIcons READ topIcons NOTIFY menuChanged)
    Q_PROPERTY(QVariantList sideMenuTree READ sideMenuTree NOTIFY menuChanged)
    Q_PROPERTY(int selectedTopIndex READ selectedTopIndex NOTIFY bodyChanged)
    Q_PROPERTY(QString bodyView READ bodyView NOTIFY bodyChanged)
    Q_PROPERTY(QString bodyScreenId READ bodyScreenId NOTIFY bodyChanged)
    Q_PROPERTY(QString bodyTitle READ bodyTitle NOTIFY bodyChanged)
    Q_PROPERTY(QString activeSideTitle READ activeSideTitle NOTIFY bodyChanged)
    Q_PROPERTY(QString hoveredSideTitle READ hoveredSideTitle NOTIFY hoverChanged)
    Q_PROPERTY(bool showDesktopSideBar READ showDesktopSideBar NOTIFY showDesktopSideBarChanged)
    Q_PROPERTY(QString endDrawerMode READ endDrawerMode NOTIFY drawerChanged)
    Q_PROPERTY(int notifyTabCount READ notifyTabCount NOTIFY drawerChanged)
    Q_PROPERTY(QString sideBarTab1Title MEMBER sideBarTab1Title_ CONSTANT)
    Q_PROPERTY(QString sideBarTab2Title MEMBER sideBarTab2Title_ CONSTANT)
    Q_PROPERTY(bool isLoadingSideBarTab1 READ isLoadingSideBarTab1 NOTIFY drawerChanged)
    Q_PROPERTY(bool isLoadingSideBarTab2 READ isLoadingSideBarTab2 NOTIFY drawerChanged)
    // The tab's last load failed: its view shows the failure, not "no content".
    Q_PROPERTY(bool sideBarTab1Failed READ sideBarTab1Failed NOTIFY drawerChanged)
    Q_PROPERTY(bool sideBarTab2Failed READ sideBarTab2Failed NOTIFY drawerChanged)
    // How the failure is told: a failed connection, or the text of the banner it raised.
    Q_PROPERTY(bool sideBarTab1ConnectionFailed READ sideBarTab1ConnectionFailed NOTIFY drawerChanged)
    Q_PROPERTY(bool sideBarTab2ConnectionFailed READ sideBarTab2ConnectionFailed NOTIFY drawerChanged)
    Q_PROPERTY(QString sideBarTab1FailureText READ sideBarTab1FailureText NOTIFY drawerChanged)
    Q_PROPERTY(QString sideBarTab2FailureText READ sideBarTab2FailureText NOTIFY drawerChanged)
    Q_PROPERTY(QVariantList sideBarTab1Data READ sideBarTabData CONSTANT)
    Q_PROPERTY(QVariantList sideBarTab2Data READ sideBarTabData CONSTANT)
    Q_PROPERTY(QString syncDate READ syncDate NOTIFY syncDateChanged)
    Q_PROPERTY(QString todayDay READ todayDay NOTIFY syncDateChanged)
    Q_PROPERTY(QString todayMonthYear READ todayMonthYear NOTIFY syncDateChanged)
    Q_PROPERTY(bool noticeOpen READ noticeOpen NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeMessage READ noticeMessage NOTIFY noticeChanged)
    Q_PROPERTY(bool tourVisible READ tourVisible NOTIFY tourChanged)
    Q_PROPERTY(UploadSlot* upload READ upload CONSTANT)
public:
    static constexpr std::chrono::seconds syncInterval{14400};
    static constexpr std::chrono::seconds noticeDelay{6};
    static constexpr std::chrono::seconds tourDelay{6};

    DashboardController();
    ~DashboardController() override;

    void onInit() override;
    void onClose() override;
    // Cancels the day-change, notice and tour timers (the end of the run; tests before they drop a clock).
    void stopTimers();

    // Builds the menus for the signed-in member; false when no staff record is loaded or its page controls
    // cannot be read (the menus are then left empty and no timer starts).
    bool prepareMenu();
    // Back to the first screen (sign-out, reload); the menus and the day-change timer stay.
    void logOutHelper();

    Q_INVOKABLE void topBottomSelected(int index);
    Q_INVOKABLE void globalRoutingControls(const QString& title);
    Q_INVOKABLE QString changeActiveItemTo(const QString& title);
    Q_INVOKABLE bool isActive(const QString& title) const { return title == activeSideTitle_; }
    Q_INVOKABLE bool isHovering(const QString& title) const { return title == hoveredSideTitle_; }
    Q_INVOKABLE void onHover(const QString& title);

    // Drawers and the side bar.
    Q_INVOKABLE void openMainEndDrawer(const QString& mode);
    Q_INVOKABLE void openMainLeftDrawer();
    Q_INVOKABLE void changeValue();
    Q_INVOKABLE void fetchDataSideBarTab1() { startSideBarFetch(0); }
    Q_INVOKABLE void fetchDataSideBarTab2() { startSideBarFetch(1); }
    QCoro::Task<> fetchSideBarBodyData(int index);

    // Notices: arms the display of the first queued notice; "Okay" acknowledges the one shown.
    Q_INVOKABLE void showWarningPop();
    Q_INVOKABLE void acknowledgeNotice();

    // The settings drawer and the side menu's buttons.
    Q_INVOKABLE void reloadApplication();
    Q_INVOKABLE void supportCall();
    Q_INVOKABLE void logout();
    // The clinic forms of the settings drawer, on the common form page. Without a loaded clinic record they
    // show a warning and open nothing; true when the page was opened.
    Q_INVOKABLE bool businessInfoDisplay();
    Q_INVOKABLE bool softwarePresetDisplay();
    // Their save (kind "Clinic" or "Presets"): validates the open form, sends its fields as the clinic
    // record's update, and after a success starts the start-up loads. True when the record was updated.
    QCoro::Task<bool> saveBusinessInfo(QString kind);
    // The side menu was built or shown / left (the first-launch tour runs only while it is shown).
    Q_INVOKABLE void sideMenuShown();
    Q_INVOKABLE void sideMenuHidden();
    Q_INVOKABLE void finishTour();

    // The day-change check of one tick (public for tests).
    QCoro::Task<> syncTick();

    bool isMenuLoading() const { return isMenuLoading_; }
    QVariantList topIcons() const;
    QVariantList sideMenuTree() const;
    int selectedTopIndex() const { return selectedTopIndex_; }
    QString bodyView() const { return bodyView_; }
    QString bodyScreenId() const { return bodyScreenId_; }
    QString bodyTitle() const;
    // The controller of the screen in the body (built now when none is live); null for a screen without one.
    Q_INVOKABLE Controller* bodyController();
    // The view built `page` for the body's screen. The screen shown before keeps its controller (it belongs to
    // the dashboard page, so its search, filters and title stay while the dashboard lives); `bodyPageLeft` says
    // when the page it left is destroyed.
    Q_INVOKABLE void bodyShown(QObject* page);
    QString activeSideTitle() const { return activeSideTitle_; }
    QString hoveredSideTitle() const { return hoveredSideTitle_; }
    bool showDesktopSideBar() const { return showDesktopSideBar_; }
    QString endDrawerMode() const { return endDrawerMode_; }
    int notifyTabCount() const { return notifyTabCount_; }
    bool isLoadingSideBarTab1() const { return isLoadingSideBarTab_[0]; }
    bool isLoadingSideBarTab2() const { return isLoadingSideBarTab_[1]; }
    bool sideBarTab1Failed() const { return sideBarTabFailure_[0].has_value(); }
    bool sideBarTab2Failed() const { return sideBarTabFailure_[1].has_value(); }
    bool sideBarTab1ConnectionFailed() const { return sideBarTabFailure_[0] && sideBarTabFailure_[0]->connection; }
    bool sideBarTab2ConnectionFailed() const { return sideBarTabFailure_[1] && sideBarTabFailure_[1]->connection; }
    QString sideBarTab1FailureText() const { return sideBarTabFailure_[0] ? sideBarTabFailure_[0]->text : QString(); }
    QString sideBarTab2FailureText() const { return sideBarTabFailure_[1] ? sideBarTabFailure_[1]->text : QString(); }
    QVariantList sideBarTabData() const { return {}; }
    QString syncDate() const { return syncDate_; }
    // The date box: "07" and "Mar - 2026" of today.
    QString todayDay() const;
    QString todayMonthYear() const;
    bool noticeOpen() const { return noticeOpen_; }
    QString noticeMessage() const { return noticeMessage_; }
    bool tourVisible() const { return tourVisible_; }
    // The clinic form's logo.
    UploadSlot* upload() const { return upload_; }

    const std::vector<common_models::ConnectedScreen>& screens() const { return screenTable_; }
    const std::vector<common_models::ConnectedScreen>& topScreens() const { return topScreens_; }
    const std::vector<common_models::ConnectedScreen>& sideScreens() const { return sideScreens_; }
    bool syncTimerActive() const { return syncTimer_.active(); }
    bool noticePending() const { return noticeTimer_.active(); }
    int menuBuildCount() const { return menuBuildCount_; }

signals:
    void menuChanged();
    void bodyChanged();
    void hoverChanged();
    void showDesktopSideBarChanged();
    void drawerChanged();
    void syncDateChanged();
    void noticeChanged();
    void tourChanged();
    // The view opens or closes its drawers.
    void endDrawerRequested();
    void leftDrawerRequested();
    void leftDrawerCloseRequested();
    // A page of the body was destroyed after another screen took the body.
    void bodyPageLeft();

private:
    // A timer that is cancelled only through the source that started it while that source is still the one in
    // use; otherwise it is let go (a replaced source may be gone).
    struct OwnedTimer {
        mivora::TimerHandle handle;
        const mivora::TimerSource* source = nullptr;
        void start(mivora::TimerHandle next)
        {
            stop();
            handle = std::move(next);
            source = &mivora::TimerSource::current();
        }
        void stop()
        {
            if (source == &mivora::TimerSource::current())
                handle.stop();
            else
                handle.release();
            source = nullptr;
        }
        void release()
        {
            handle.release();
            source = nullptr;
        }
        bool active() const { return handle.active(); }
        ~OwnedTimer() { stop(); }
    };

    void setBody(const common_models::ConnectedScreen& screen);
    void startSideBarFetch(int index);
    void showFirstNotice();
    std::function<void()> refreshOf(const QString& id) const;
    // The controller of a body screen: the dashboard page's own; null while no dashboard page is on the stack.
    static Controller* screenController(const screens::Screen& row);

    bool isMenuLoading_ = true;
    QString endDrawerMode_ = QStringLiteral("setting");
    std::vector<common_models::ConnectedScreen> topScreens_;
    std::vector<common_models::ConnectedScreen> sideScreens_;
    std::vector<common_models::ConnectedScreen> screenTable_;
    int selectedTopIndex_ = 0;
    QString bodyView_;
    QString bodyScreenId_;
    bool showDesktopSideBar_ = true;
    QString activeSideTitle_;
    QString hoveredSideTitle_;
    int notifyTabCount_ = 0;
    QString sideBarTab1Title_ = QStringLiteral("Notify 1");
    QString sideBarTab2Title_ = QStringLiteral("Notify 2");
    bool isLoadingSideBarTab_[2] = {true, true};
    std::optional<LoadFailure> sideBarTabFailure_[2];
    OwnedTimer syncTimer_;
    QString syncDate_;
    OwnedTimer noticeTimer_;
    bool noticeOpen_ = false;
    QString noticeMessage_;
    OwnedTimer tourTimer_;
    bool tourVisible_ = false;
    UploadSlot* upload_ = new UploadSlot(this);
    int menuBuildCount_ = 0;
    // The body's page on show.
    QPointer<QObject> bodyPage_;
};
