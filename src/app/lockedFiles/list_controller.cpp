/*
 * Keeps the tab states, the selection, the form's edit reference and the busy rows of a list
 * screen, and routes work on a tab to the virtual fetchData, openForm and saveForm. Those do
 * nothing here, so a subclass supplies the behaviour. The setters signal only on a real change.
 * Tab indexes are checked against the four fixed slots rather than against totalTabs_.
 */
#include "list_controller.h"

#include "controller_registry.h"
#include "form_actions.h"
#include "global_controller.h"
#include "list_utils.h"

#include <algorithm>

using namespace Qt::StringLiterals;

// An out-of-range count is clamped: 7 becomes 4 and -1 becomes 0.
ListController::ListController(int totalTabs, QObject* parent)
    : Controller(parent)
    , totalTabs_(std::clamp(totalTabs, 0, maxTabs))
{
    using Notify = void (ListController::*)();
    // The order matters: entry i must be the signal of tab i + 1, since the loop below pairs them
    // by index.
    static constexpr std::array<Notify, maxTabs> notify{&ListController::tab1Changed, &ListController::tab2Changed,
        &ListController::tab3Changed, &ListController::tab4Changed};
    // All four states are created whatever the count, because the numbered accessors in the header
    // dereference their slot without a null check.
    for (int i = 0; i < maxTabs; ++i) {
        tabs_[static_cast<std::size_t>(i)] = new TabState(this, i);
        connect(tabs_[static_cast<std::size_t>(i)], &TabState::changed, this, notify[static_cast<std::size_t>(i)]);
        // A selection change is passed on to every tab, so the tab losing the selection updates as
        // well as the one gaining it.
        connect(
            this, &ListController::selectedTabChanged, tabs_[static_cast<std::size_t>(i)], &TabState::selectedChanged);
    }
    for (int i = 0; i < totalTabs_; ++i)
        shownTabs_.append(tabs_[static_cast<std::size_t>(i)]);
}

ListController::~ListController() = default;

void ListController::refresh()
{
    common_utils::resetThenFetchNewData(this, selectedTab_, QStringLiteral("topTabBar"));
}

void ListController::setSelectedTab(int index)
{
    if (selectedTab_ == index)
        return;
    selectedTab_ = index;
    emit selectedTabChanged();
}

void ListController::setRowBusy(const QString& recordId, bool busy)
{
    // An id is in the list at most once and marks are not counted: after two calls with true, a
    // single false clears the row.
    if (busy == busyRows_.contains(recordId))
        return;
    if (busy)
        busyRows_.append(recordId);
    else
        busyRows_.removeAll(recordId);
    emit busyRowsChanged();
}

void ListController::setFormEditReference(const QString& reference)
{
    if (formEditReference_ == reference)
        return;
    formEditReference_ = reference;
    emit formEditReferenceChanged();
}

std::optional<int> ListController::formRow(int index, const QString& formMode, const QString& editReference)
{
    GlobalController& global = ControllerRegistry::instance().find<GlobalController>();
    // Every mode other than "EDIT" counts as a new entry and leaves the edit reference as it was.
    if (formMode != u"EDIT")
        return global.isAddAllowed() ? std::optional<int>(-1) : std::nullopt;
    const TabState* state = tab(index);
    if (!global.isEditAllowed() || !state)
        return std::nullopt;
    // Set before the lookup, so the reference changes even when the record turns out not to be
    // loaded.
    setFormEditReference(editReference);
    const int row = state->rows()->rowOfId(editReference);
    // A negative row becomes nothing, because -1 as a result means a new entry.
    return row >= 0 ? std::optional<int>(row) : std::nullopt;
}

TabState* ListController::tab(int index) const
{
    return validTab(index) ? tabs_[static_cast<std::size_t>(index)] : nullptr;
}

QQmlListProperty<TabState> ListController::tabList()
{
    return {this, &shownTabs_};
}

// The text is taken by value because an override may suspend and resume after the caller's string
// is gone.
QCoro::Task<> ListController::fetchData(int, QString)
{
    co_return;
}

QCoro::Task<> ListController::openForm(int, QString, QString)
{
    co_return;
}

QCoro::Task<> ListController::saveForm(int)
{
    co_return;
}

bool ListController::editStoredRecord(FormModel*, const QString& operation, const QString& storedId)
{
    const bool created = operation == u"common/insertOne" || operation == u"custom/saveNewMember";
    // "0" is the initial reference, so both it and an empty one mean the form has no stored record
    // yet. Once "a7" is taken over, a second call returns false.
    const bool newRecord = formEditReference() == u"0" || formEditReference().isEmpty();
    if (!created || !newRecord || storedId.isEmpty())
        return false;
    setFormEditReference(storedId);
    return true;
}

void ListController::startFetch(int index, const QString& reason)
{
    if (validTab(index))
        fetchData(index, reason); // not awaited: the task runs on by itself
}

void ListController::startOpenForm(int index, const QString& formMode, const QString& editReference)
{
    if (validTab(index))
        openForm(index, formMode, editReference);
}

void ListController::saveFormData1()
{
    saveForm(0);
}

void ListController::saveFormData2()
{
    saveForm(1);
}

void ListController::resetThenFetch(int index, const QString& reason)
{
    common_utils::resetThenFetchNewData(this, index, reason);
}

void ListController::selectTab(int index)
{
    if (!validTab(index))
        return;
    setSelectedTab(index);
    // Runs even when the tab was already selected, so choosing the current tab again reloads it.
    resetThenFetch(index, QStringLiteral("topTabBar"));
}

mivora::Json ListController::pageBody(int index, std::vector<mivora::Json> conditions) const
{
    return pageBody(index, std::move(conditions), {{"status", 1}});
}

mivora::Json ListController::pageBody(int index, std::vector<mivora::Json> conditions, mivora::Json status) const
{
    const TabState* state = tab(index);
    if (!state)
        return mivora::Json::object();
    mivora::Json body = mivora::Json::object();
    // A key missing from the query is left out of the body rather than sent as null.
    for (const char* key : {"useModel", "useSort", "useMessage"}) {
        if (state->query().contains(key))
            body[key] = state->query().at(key);
    }
    mivora::Json all = mivora::Json::array();
    for (auto& condition : conditions)
        all.push_back(std::move(condition));
    // The status goes last: one condition {"a": 1} gives "$and" [{"a": 1}, {"status": 1}], and no
    // conditions leave the status alone in the list.
    all.push_back(std::move(status));
    body["useWhere"] = {{"$and", std::move(all)}};
    body["useLimit"] = state->pageSize;
    body["usePage"] = state->usePage();
    return body;
}

void ListController::prepareInputForm(const QString& formMode, const QString& editReference)
{
    common_utils::prepareInputForm(this, formMode, editReference);
}
