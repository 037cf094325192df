/*
 * Keeps the paging state of one list tab and announces its changes, while the controller does the
 * fetching. The plain setters store a value and emit changed only when it differs, so bindings are
 * not run again for nothing. The row model is replaced as a whole when a decoder is set, and an
 * empty model stands in before that. Fetch, reset and select hand the tab's index back to the
 * controller.
 */
#include "tab_state.h"

#include "list_controller.h"
#include "list_utils.h"
#include "search_helpers.h"

#include <QJsonDocument>

namespace {

// The rows of a tab whose decoder is not set yet: always empty; a page adds nothing.
class NoRows final : public RecordRows {
public:
    using RecordRows::RecordRows;
    int count() const override { return 0; }
    int rowOfId(const QString&) const override { return -1; }
    void clear() override { }
    std::function<void()> decodePage(std::string_view) override
    {
        return [] {};
    }
    PageReader pageReader() const override { return &page_reply::readUntyped; }
    // Accepts only a page without decoded records, since this model has nowhere to keep them.
    bool appendDecoded(DecodedPage& page) override { return !page.records.has_value(); }
    QVariant data(const QModelIndex&, int) const override { return {}; }
};

} // namespace

TabState::TabState(ListController* controller, int index)
    : QObject(controller)
    , controller_(controller)
    , index_(index)
{
    // From here on rows_ is never null, so views and page loads need no check for a missing
    // decoder.
    adoptRows(new NoRows(this));
}

void TabState::adoptRows(RecordRows* rows)
{
    RecordRows* old = rows_;
    rows_ = rows;
    rows_->setOwner(controller_);
    connect(rows_, &RecordRows::countChanged, this, &TabState::changed);
    if (old) {
        // Cut before the delayed deletion, so that a late count change of the old rows does not
        // raise changed for this tab.
        old->disconnect(this);
        old->deleteLater(); // views may still hold it until they see rowsChanged
    }
    // Both signals come after rows_ is replaced, so a handler that reads rows() gets the new
    // model.
    emit rowsChanged();
    emit changed();
}

void TabState::setDataModel(const RowDecoder& decoder)
{
    // An empty decoder leaves the present rows in place.
    if (decoder)
        adoptRows(decoder(this));
}

void TabState::setTitle(const QString& title)
{
    if (title_ == title)
        return;
    title_ = title;
    emit changed();
}

void TabState::setUsePage(int page)
{
    if (usePage_ == page)
        return;
    usePage_ = page;
    emit changed();
}

void TabState::setMoreData(bool more)
{
    if (moreData_ == more)
        return;
    moreData_ = more;
    emit changed();
}

void TabState::setLoading(bool loading)
{
    if (isLoading_ == loading)
        return;
    isLoading_ = loading;
    emit changed();
}

void TabState::setFailure(const std::optional<LoadFailure>& failure)
{
    if (failure_ == failure)
        return;
    failure_ = failure;
    emit changed();
}

void TabState::setSearchText(const QString& typed)
{
    // Never more than the server takes of a search pattern.
    const QString text = common_utils::fitPattern(typed);
    // Compared after fitting: typing beyond the limit yields the same text and emits nothing.
    if (searchText_ == text)
        return;
    searchText_ = text;
    emit changed();
}

// Emits on every call, without comparing the old query with the new one.
void TabState::setQuery(mivora::Json query)
{
    query_ = std::move(query);
    emit changed();
}

QVariantMap TabState::queryView() const
{
    const std::string text = query_.dump();
    // Goes through JSON text to reach Qt's value types; a query that is not a JSON object gives an
    // empty map.
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).toVariant().toMap();
}

void TabState::fetch(const QString& reason)
{
    controller_->startFetch(index_, reason);
}

void TabState::reset(const QString& reason)
{
    common_utils::resetThenFetchNewData(controller_, index_, reason); // not awaited
}

bool TabState::selected() const
{
    return controller_ && controller_->selectedTab() == index_;
}

void TabState::select()
{
    if (controller_)
        controller_->selectTab(index_);
}
