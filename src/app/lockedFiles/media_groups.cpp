/*
 * Turns a flat list of media into a model for QML with one row per day, each row carrying a nested
 * list model. Filling it rebuilds two parallel vectors, the day groups and their row models,
 * inside one model reset; reading a row uses the same index in both, so they must keep equal
 * length and order.
 */
#include "media_groups.h"

#include "date_time_handler.h"

MediaGroupRows::MediaGroupRows(QObject* owner)
    : QAbstractListModel(owner)
    , owner_(owner)
{
}

void MediaGroupRows::setMedia(const std::vector<mivora::MemberMedia>& media)
{
    beginResetModel();
    // Deletion waits for the event loop, because views may still hold these models until the reset
    // has ended.
    for (auto* rows : rows_)
        rows->deleteLater();
    rows_.clear();
    groups_ = common_models::groupMediaByDay(media);
    for (const auto& group : groups_) {
        auto* rows = new RecordListModel<mivora::MemberMedia>(&mivora::decodeList<mivora::MemberMedia>, this);
        rows->setOwner(owner_);
        rows->append(group.mediaList);
        rows_.push_back(rows);
    }
    endResetModel();
    emit countChanged();
}

QVariant MediaGroupRows::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    switch (role) {
    case MediaDateRole:
        return date_time_handler::peopleDateText(date_time_handler::calendarDayOf(groups_[row].mediaDate));
    case MediaListRole:
        return QVariant::fromValue(static_cast<RecordRows*>(rows_[row]));
    default:
        return {};
    }
}

QHash<int, QByteArray> MediaGroupRows::roleNames() const
{
    return {{MediaDateRole, QByteArrayLiteral("mediaDate")}, {MediaListRole, QByteArrayLiteral("mediaList")}};
}
