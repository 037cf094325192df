#pragma once

#include "record_coding.h"

#include <QAbstractListModel>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantMap>

#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// The rows of one tab: the decoded records for C++ and, beside each, its map for QML (role "modelData").
class RecordRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Rows come from list controllers")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // One decoded page: records and their views, in the same order.
    struct Page {
        std::vector<std::any> records;
        QList<QVariantMap> views;
    };

    explicit RecordRows(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(views_.size()); }
    Q_INVOKABLE QVariantMap get(int row) const;

    // The record of that row; throws std::bad_any_cast when the rows hold another type.
    template <class R>
    const R& record(int row) const
    {
        return std::any_cast<const R&>(records_.at(static_cast<std::size_t>(row)));
    }

    void append(Page page);
    void clear();

signals:
    void countChanged();

private:
    std::vector<std::any> records_;
    QList<QVariantMap> views_;
};

// Decodes the JSON text of one page's "docs" into rows; throws on a bad page (all or nothing).
using RowDecoder = std::function<RecordRows::Page(std::string_view docsText)>;

// A row decoder over a list decoder of the records (`general_notes::generalNotesFromJson`, ...).
template <class R>
RowDecoder rowDecoder(std::vector<R> (*listFromJson)(std::string_view))
{
    return [listFromJson](std::string_view text) {
        std::vector<R> records = listFromJson(text);
        RecordRows::Page page;
        page.records.reserve(records.size());
        page.views.reserve(static_cast<qsizetype>(records.size()));
        for (R& record : records) {
            page.views.append(record.toVariantMap());
            page.records.emplace_back(std::move(record));
        }
        return page;
    };
}
template <class R>
RowDecoder rowDecoder()
{
    return rowDecoder<R>(&mivora::decodeList<R>);
}

// The paging state of one tab of a list controller. Each change emits `changed`, which the controller
// forwards as the tab's notify signal.
class TabState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Tabs belong to list controllers")
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(int usePage READ usePage NOTIFY changed)
    Q_PROPERTY(bool moreData READ moreData NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
    Q_PROPERTY(RecordRows* data READ rows CONSTANT)
    Q_PROPERTY(QVariantMap query READ queryView NOTIFY changed)
public:
    explicit TabState(QObject* parent = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    int usePage() const { return usePage_; }
    void setUsePage(int page);
    bool moreData() const { return moreData_; }
    void setMoreData(bool more);
    bool isLoading() const { return isLoading_; }
    void setLoading(bool loading);
    QString searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    RecordRows* rows() const { return rows_; }

    // The query template, and after the first fetch the last request body sent (fetchTabN).
    const mivora::Json& query() const { return query_; }
    void setQuery(mivora::Json query);
    QVariantMap queryView() const;

    // "useLimit" of every page request.
    int pageSize = 20;
    // Turns one page of the reply into rows (tabNDataModel).
    RowDecoder dataModel;

    // Bumped by every reset; a reply started under an older generation is dropped.
    std::uint64_t generation() const { return generation_; }
    void bumpGeneration() { ++generation_; }
    // A reset asked for while the tab was loading; run once when the load ends.
    std::optional<QString> pendingReset;

signals:
    void changed();

private:
    QString title_;
    int usePage_ = 1;
    bool moreData_ = true;
    bool isLoading_ = false;
    QString searchText_;
    RecordRows* rows_;
    mivora::Json query_ = mivora::Json::object();
    std::uint64_t generation_ = 0;
};
