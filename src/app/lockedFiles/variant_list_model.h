#pragma once

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantMap>

// A list of rows for QML, each row a map; the roles are the map keys named at construction. Lists are rebuilt
// in one step (`setRows`) or grown (`append`), each notifying its readers.
class VariantListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Lists come from controllers")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit VariantListModel(QStringList roles, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(rows_.size()); }
    const QList<QVariantMap>& rows() const { return rows_; }
    Q_INVOKABLE QVariantMap get(int row) const;
    // The first row whose `role` equals `value`, or -1.
    Q_INVOKABLE int indexOf(const QString& role, const QVariant& value) const;

    void setRows(QList<QVariantMap> rows);
    void append(const QVariantMap& row);
    void clear() { setRows({}); }

signals:
    void countChanged();

private:
    QStringList roles_;
    QList<QVariantMap> rows_;
};

// Rows of drop-down items: a value and the label shown.
inline QVariantMap dropDownItem(const QString& value, const QString& label)
{
    return {{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
}
inline QStringList dropDownRoles()
{
    return {QStringLiteral("value"), QStringLiteral("label")};
}
