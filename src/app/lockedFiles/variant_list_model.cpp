/*
 * Offers a flat list of variant maps to views, each role name being a key into the row's map.
 * Roles are numbered from Qt::UserRole in the order given, and data() and roleNames() must agree
 * on that numbering.
 */
#include "variant_list_model.h"

VariantListModel::VariantListModel(QStringList roles, QObject* parent)
    : QAbstractListModel(parent), roles_(std::move(roles))
{
}

int VariantListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant VariantListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int column = role - Qt::UserRole;
    // With the roles "id" and "name", UserRole + 1 gives the name and so does DisplayRole, which
    // takes the last role; UserRole + 2 gives an invalid value.
    if (column < 0 || column >= roles_.size())
        return role == Qt::DisplayRole && !roles_.isEmpty() ? rows_.at(index.row()).value(roles_.last()) : QVariant();
    return rows_.at(index.row()).value(roles_.at(column));
}

QHash<int, QByteArray> VariantListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < roles_.size(); ++i)
        names.insert(Qt::UserRole + i, roles_.at(i).toUtf8());
    return names;
}

QVariantMap VariantListModel::get(int row) const
{
    return row >= 0 && row < count() ? rows_.at(row) : QVariantMap();
}

int VariantListModel::indexOf(const QString& role, const QVariant& value) const
{
    // The first match wins; a row lacking the role compares as an invalid value.
    for (int i = 0; i < count(); ++i) {
        if (rows_.at(i).value(role) == value)
            return i;
    }
    return -1;
}

void VariantListModel::setRows(QList<QVariantMap> rows)
{
    const int before = count();
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    // A reset with as many rows as before leaves the count signal out.
    if (before != count())
        emit countChanged();
}

void VariantListModel::append(const QVariantMap& row)
{
    // First and last are both the old count, the index the new row gets.
    beginInsertRows({}, count(), count());
    rows_.append(row);
    endInsertRows();
    emit countChanged();
}
