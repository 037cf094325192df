#pragma once

#include "controller.h"
#include "tab_state.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QQmlListProperty>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>

// clang-format off
// The members of tab N under the names QML binds to, each forwarding to the tab's state object.
#define MIVORA_LIST_TAB(N)                                                                                        \
    Q_PROPERTY(QString tab##N##Title READ tab##N##Title WRITE setTab##N##Title NOTIFY tab##N##Changed)            \
    Q_PROPERTY(QVariantMap fetchTab##N READ fetchTab##N NOTIFY tab##N##Changed)                                   \
    Q_PROPERTY(int tab##N##UsePage READ tab##N##UsePage NOTIFY tab##N##Changed)                                   \
    Q_PROPERTY(bool tab##N##MoreData READ tab##N##MoreData NOTIFY tab##N##Changed)                                \
    Q_PROPERTY(bool isLoadingTab##N READ isLoadingTab##N NOTIFY tab##N##Changed)                                  \
    Q_PROPERTY(RecordRows* tab##N##Data READ tab##N##Data NOTIFY tab##N##Changed)                                 \
    Q_PROPERTY(TabState* tab##N##State READ tab##N##State CONSTANT)                                               \
public:                                                                                                           \
    QString tab##N##Title() const { return tabs_[N - 1]->title(); }                                               \
    void setTab##N##Title(const QString& title) { tabs_[N - 1]->setTitle(title); }                                \
    QVariantMap fetchTab##N() const { return tabs_[N - 1]->queryView(); }                                         \
    int tab##N##UsePage() const { return tabs_[N - 1]->usePage(); }                                               \
    bool tab##N##MoreData() const { return tabs_[N - 1]->moreData(); }                                            \
    bool isLoadingTab##N() const { return tabs_[N - 1]->isLoading(); }                                            \
    RecordRows* tab##N##Data() const { return tabs_[N - 1]->rows(); }                                             \
    TabState* tab##N##State() const { return tabs_[N - 1]; }                                                      \
    Q_INVOKABLE void fetchDataTab##N(const QString& reason) { startFetch(N - 1, reason); }                        \
    Q_INVOKABLE void myFormTab##N(const QString& formMode, const QString& editReference)                          \
    {                                                                                                             \
        startOpenForm(N - 1, formMode, editReference);                                                            \
    }                                                                                                             \
                                                                                                                  \
private:

// The search text exists for tabs 1 and 2 only.
#define MIVORA_LIST_SEARCH(N)                                                                                     \
    Q_PROPERTY(QString tab##N##SearchText READ tab##N##SearchText WRITE setTab##N##SearchText NOTIFY             \
                   tab##N##Changed)                                                                               \
public:                                                                                                           \
    QString tab##N##SearchText() const { return tabs_[N - 1]->searchText(); }                                     \
    void setTab##N##SearchText(const QString& text) { tabs_[N - 1]->setSearchText(text); }                        \
                                                                                                                  \
private:

// clang-format on

class FormModel;

// The tab protocol: the base of every list controller. It holds the state of up to four tabs and the
// operations per tab index (0 is tab 1) that subclasses implement; the paging helpers (list_utils.h) and the
// display areas reach a controller only through this class. Tabs a controller does not use stay fresh.
class ListController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Controllers come from the registry")
    Q_PROPERTY(int totalTabs READ totalTabs CONSTANT)
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    // The tabs the controller has (`totalTabs` of them), in order.
    Q_PROPERTY(QQmlListProperty<TabState> tabs READ tabList CONSTANT)
    Q_PROPERTY(
        QString formEditReference READ formEditReference WRITE setFormEditReference NOTIFY formEditReferenceChanged)
    // The ids of the rows whose action (a check-in) is on its way: they show that they are busy.
    Q_PROPERTY(QStringList busyRows READ busyRows NOTIFY busyRowsChanged)
    MIVORA_LIST_TAB(1)
    MIVORA_LIST_TAB(2)
    MIVORA_LIST_TAB(3)
    MIVORA_LIST_TAB(4)
    MIVORA_LIST_SEARCH(1)
    MIVORA_LIST_SEARCH(2)
public:
    static constexpr int maxTabs = 4;

    explicit ListController(int totalTabs, QObject* parent = nullptr);
    ~ListController() override;

    int totalTabs() const { return totalTabs_; }
    int selectedTab() const { return selectedTab_; }
    void setSelectedTab(int index);
    // The selected tab from its first page again (reason "topTabBar").
    void refresh() override;
    QString formEditReference() const { return formEditReference_; }
    void setFormEditReference(const QString& reference);
    QStringList busyRows() const { return busyRows_; }
    bool isRowBusy(const QString& recordId) const { return busyRows_.contains(recordId); }
    void setRowBusy(const QString& recordId, bool busy);
    // The row a form of tab `index` opens on: -1 for a new entry when adding is allowed; for an edit that is
    // allowed, the loaded row of the record `editReference`, which becomes the form's edit reference. Nothing
    // when the access level refuses it or the record is not loaded.
    std::optional<int> formRow(int index, const QString& formMode, const QString& editReference);
    // The state of tab index 0..3; nullptr outside that range.
    Q_INVOKABLE TabState* tab(int index) const;
    QQmlListProperty<TabState> tabList();
    static bool validTab(int index) { return index >= 0 && index < maxTabs; }

    // Per-tab operations. fetchData keeps the fetch contract: nothing when the tab has no more data, else the
    // next page's body through `api_utils::fetchBodyData`. The defaults do nothing.
    virtual QCoro::Task<> fetchData(int index, QString reason);
    virtual QCoro::Task<> openForm(int index, QString formMode, QString editReference);
    // saveFormData1 is form 0, saveFormData2 form 1 (every tab but the first).
    virtual QCoro::Task<> saveForm(int form);
    // The open form of this list sent `operation`; its first send stored the record `storedId` and the server
    // refused the person's change. True when the form now edits that record (its next Save sends the change as
    // an edit); the owner may fill what the person did not type from the stored record. The default takes a new
    // record of "common/insertOne" or "custom/saveNewMember" as the form's edit reference.
    virtual bool editStoredRecord(FormModel* form, const QString& operation, const QString& storedId);

    // Not-awaited starts of the operations above (QML and the fetch reasons that do not wait).
    void startFetch(int index, const QString& reason);
    void startOpenForm(int index, const QString& formMode, const QString& editReference);
    Q_INVOKABLE void saveFormData1();
    Q_INVOKABLE void saveFormData2();

    // The tab bar and the search fields: `common_utils::resetThenFetchNewData`, not awaited.
    Q_INVOKABLE void resetThenFetch(int index, const QString& reason);
    // Selects the tab and resets it with "topTabBar".
    Q_INVOKABLE void selectTab(int index);
    // The add button ("NEW") and the rows' edit actions ("EDIT" with the row's "_id"):
    // `common_utils::prepareInputForm` on this controller.
    Q_INVOKABLE void prepareInputForm(const QString& formMode, const QString& editReference = {});

    // The body of the tab's next page by the fetch contract: "useModel", "useSort" and "useMessage" from the
    // tab's query, "useWhere" {"$and": conditions + status}, "useLimit" the page size, "usePage" the next page.
    // The status condition is {"status": 1} unless given.
    mivora::Json pageBody(int index, std::vector<mivora::Json> conditions) const;
    mivora::Json pageBody(int index, std::vector<mivora::Json> conditions, mivora::Json status) const;

signals:
    void selectedTabChanged();
    void formEditReferenceChanged();
    void busyRowsChanged();
    void tab1Changed();
    void tab2Changed();
    void tab3Changed();
    void tab4Changed();

private:
    int totalTabs_;
    int selectedTab_ = 0;
    QString formEditReference_ = QStringLiteral("0");
    QStringList busyRows_;
    std::array<TabState*, maxTabs> tabs_;
    QList<TabState*> shownTabs_;
};

// Marks a row of a list controller busy while alive (the controller may go first).
class BusyRow {
public:
    BusyRow(ListController* controller, QString recordId)
        : controller_(controller)
        , recordId_(std::move(recordId))
    {
        if (controller_)
            controller_->setRowBusy(recordId_, true);
    }
    ~BusyRow()
    {
        if (controller_)
            controller_->setRowBusy(recordId_, false);
    }
    BusyRow(const BusyRow&) = delete;
    BusyRow& operator=(const BusyRow&) = delete;

private:
    QPointer<ListController> controller_;
    QString recordId_;
};
