#include "tab_state.h"

#include <QJsonDocument>

int RecordRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant RecordRows::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || role != Qt::UserRole)
        return {};
    return views_.at(index.row());
}

QHash<int, QByteArray> RecordRows::roleNames() const
{
    return {{Qt::UserRole, QByteArrayLiteral("modelData")}};
}

QVariantMap RecordRows::get(int row) const
{
    return row >= 0 && row < count() ? views_.at(row) : QVariantMap();
}

void RecordRows::append(Page page)
{
    if (page.views.isEmpty())
        return;
    Q_ASSERT(page.records.size() == static_cast<std::size_t>(page.views.size()));
    beginInsertRows({}, count(), count() + static_cast<int>(page.views.size()) - 1);
    for (auto& record : page.records)
        records_.push_back(std::move(record));
    views_.append(std::move(page.views));
    endInsertRows();
    emit countChanged();
}

void RecordRows::clear()
{
    if (views_.isEmpty())
        return;
    beginResetModel();
    records_.clear();
    views_.clear();
    endResetModel();
    emit countChanged();
}

TabState::TabState(QObject* parent) : QObject(parent), rows_(new RecordRows(this))
{
    connect(rows_, &RecordRows::countChanged, this, &TabState::changed);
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

void TabState::setSearchText(const QString& text)
{
    if (searchText_ == text)
        return;
    searchText_ = text;
    emit changed();
}

void TabState::setQuery(mivora::Json query)
{
    query_ = std::move(query);
    emit changed();
}

QVariantMap TabState::queryView() const
{
    const std::string text = query_.dump();
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).toVariant().toMap();
}
