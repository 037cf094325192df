#pragma once

#include "common_models.h"
#include "record_rows.h"

#include <QAbstractListModel>
#include <QQmlEngine>

#include <vector>

// A list's media grouped by day, for QML: one row per day with "mediaDate" (the day as "dd-MMM-y") and
// "mediaList", that day's media as rows of `MemberMedia` whose "controller" is the owner.
class MediaGroupRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Offered by the controllers that list media")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { MediaDateRole = Qt::UserRole, MediaListRole };

    explicit MediaGroupRows(QObject* owner);

    // Empties the groups and fills them anew from the rows, in their order.
    void setMedia(const std::vector<mivora::MemberMedia>& media);
    const std::vector<common_models::MediaCombo>& groups() const { return groups_; }

    int count() const { return static_cast<int>(groups_.size()); }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count(); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QObject* owner_;
    std::vector<common_models::MediaCombo> groups_;
    std::vector<RecordListModel<mivora::MemberMedia>*> rows_;
};
