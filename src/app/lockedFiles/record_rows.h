#pragma once

#include "page_reply.h"
#include "record_coding.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QQmlEngine>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

template <mivora::RecordType R> class RecordListModel;

// The rows of a list as QML sees them: one role per key of the record type's field table, named as the key
// (secrets left out), "recordId" beside "_id", which a QML property cannot be named, and "controller", the list
// controller that owns the rows. A delegate declares `required property string staffName`, `required property
// LoginControlsController controller` and so on; nested records and lists arrive as maps and lists.
class RecordRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Rows come from list controllers")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit RecordRows(QObject* parent = nullptr)
        : QAbstractListModel(parent)
    {
    }

    // The role of the rows' controller.
    static constexpr int controllerRole = Qt::UserRole - 1;
    // The list controller (or other object) the rows belong to: the value of every row's "controller".
    QObject* owner() const { return owner_; }
    void setOwner(QObject* owner) { owner_ = owner; }

    int rowCount(const QModelIndex& parent = {}) const final { return parent.isValid() ? 0 : count(); }
    virtual int count() const = 0;
    virtual void clear() = 0;

    // Decodes one page of records from the JSON text of an array, all or nothing: a bad page throws
    // `mivora::DecodeError` and leaves the rows as they were. The returned step appends the page.
    virtual std::function<void()> decodePage(std::string_view docsText) = 0;

    // The reader of whole page replies for these rows; it holds nothing of the rows, so it runs on any thread.
    virtual PageReader pageReader() const = 0;
    // Appends a page its reader decoded; false (and nothing added) for a page of another record type.
    virtual bool appendDecoded(DecodedPage& page) = 0;

    // The record of a row; nullptr for a row outside the list or for rows of another record type. It lives until
    // the rows change: a page added or the rows cleared may move or free it.
    template <class R> const R* record(int row) const
    {
        const auto* typed = dynamic_cast<const RecordListModel<R>*>(this);
        return typed ? typed->at(row) : nullptr;
    }
    // All records, in row order; empty for rows of another record type.
    template <class R> std::span<const R> records() const
    {
        const auto* typed = dynamic_cast<const RecordListModel<R>*>(this);
        return typed ? std::span<const R>(typed->all()) : std::span<const R>();
    }
    // The row of the loaded record whose id is `id`; -1 when none is (or the rows hold another record type).
    template <class R> int rowWithId(const QString& id) const
    {
        const std::string wanted = id.toStdString();
        const auto all = records<R>();
        const auto it = std::find_if(all.begin(), all.end(), [&wanted](const R& one) { return one.id == wanted; });
        return it == all.end() ? -1 : static_cast<int>(it - all.begin());
    }
    // The same, whatever the record type.
    virtual int rowOfId(const QString& id) const = 0;
    // The loaded record whose id is `id`; nullptr when none is.
    template <class R> const R* recordWithId(const QString& id) const { return record<R>(rowWithId<R>(id)); }

signals:
    void countChanged();

private:
    QObject* owner_ = nullptr;
};

// The rows of one record type.
template <mivora::RecordType R> class RecordListModel final : public RecordRows {
public:
    using ListDecoder = std::vector<R> (*)(std::string_view);
    // Puts a decoded page in the list's own order (or filters it) before it is added; on any thread.
    using Arrange = page_reply::Arrange<R>;

    explicit RecordListModel(ListDecoder decoder = &mivora::decodeList<R>, QObject* parent = nullptr)
        : RecordListModel(decoder, nullptr, parent)
    {
    }
    RecordListModel(ListDecoder decoder, Arrange arrange, QObject* parent = nullptr)
        : RecordRows(parent)
        , decoder_(decoder)
        , arrange_(arrange)
    {
    }

    int count() const override { return static_cast<int>(records_.size()); }
    const R* at(int row) const
    {
        return row >= 0 && row < count() ? &records_[static_cast<std::size_t>(row)] : nullptr;
    }
    const std::vector<R>& all() const { return records_; }
    int rowOfId(const QString& id) const override { return rowWithId<R>(id); }

    void append(std::vector<R> records)
    {
        if (records.empty())
            return;
        beginInsertRows({}, count(), count() + static_cast<int>(records.size()) - 1);
        // The first page is taken whole; a later one is moved in after one allocation.
        if (records_.empty()) {
            records_ = std::move(records);
        } else {
            records_.reserve(records_.size() + records.size());
            for (R& record : records)
                records_.push_back(std::move(record));
        }
        endInsertRows();
        emit countChanged();
    }

    // Orders or filters the loaded rows in place (`arrange` takes the std::vector<R>); the views lay them out
    // afresh.
    template <class F> void rearrange(F&& arrange)
    {
        const std::size_t before = records_.size();
        beginResetModel();
        std::forward<F>(arrange)(records_);
        endResetModel();
        if (records_.size() != before)
            emit countChanged();
    }

    void clear() override
    {
        if (records_.empty())
            return;
        beginResetModel();
        records_.clear();
        endResetModel();
        emit countChanged();
    }

    std::function<void()> decodePage(std::string_view docsText) override
    {
        auto page = std::make_shared<std::vector<R>>(decoder_(docsText));
        if (arrange_)
            arrange_(*page);
        return [this, page] { append(std::move(*page)); };
    }

    // Pages are read by the record's field table, not by the rows' list decoder, then arranged.
    PageReader pageReader() const override
    {
        return [arrange = arrange_](std::string_view replyBytes) { return page_reply::read<R>(replyBytes, arrange); };
    }

    bool appendDecoded(DecodedPage& page) override
    {
        auto* records = std::any_cast<std::vector<R>>(&page.records);
        if (!records)
            return false;
        append(std::move(*records));
        return true;
    }

    QHash<int, QByteArray> roleNames() const override
    {
        QHash<int, QByteArray> names = roles().names;
        names.insert(controllerRole, QByteArrayLiteral("controller"));
        return names;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        if (role == controllerRole)
            return QVariant::fromValue(owner());
        const auto& views = roles().views;
        const auto field = static_cast<std::size_t>(role - Qt::UserRole);
        if (role < Qt::UserRole || field >= views.size() || !views[field])
            return {};
        return views[field](records_[static_cast<std::size_t>(index.row())]);
    }

private:
    static constexpr std::size_t fieldCount = std::tuple_size_v<std::remove_cvref_t<decltype(R::fields)>>;

    // Role Qt::UserRole + i is field i of the table; Qt::UserRole + fieldCount is "recordId".
    struct Roles {
        QHash<int, QByteArray> names;
        std::vector<QVariant (*)(const R&)> views;
    };

    template <std::size_t I> static QVariant viewOf(const R& record)
    {
        constexpr auto f = std::get<I>(R::fields);
        using M = std::remove_cvref_t<decltype(record.*(f.member))>;
        return mivora::coding::Codec<M>::view(record.*(f.member));
    }

    static const Roles& roles()
    {
        static const Roles table = [] {
            Roles out;
            out.views.resize(fieldCount + 1);
            [&out]<std::size_t... I>(std::index_sequence<I...>)
            {
                (
                    [&out] {
                        constexpr auto f = std::get<I>(R::fields);
                        using M = std::remove_cvref_t<decltype(std::declval<const R&>().*(f.member))>;
                        if constexpr (mivora::coding::Viewable<M>) {
                            const int role = Qt::UserRole + static_cast<int>(I);
                            out.names.insert(role, QByteArray(f.key.data(), static_cast<qsizetype>(f.key.size())));
                            out.views[I] = &viewOf<I>;
                            if (f.key == "_id") {
                                out.names.insert(
                                    Qt::UserRole + static_cast<int>(fieldCount), QByteArrayLiteral("recordId"));
                                out.views[fieldCount] = &viewOf<I>;
                            }
                        }
                    }(),
                    ...);
            }
            (std::make_index_sequence<fieldCount>{});
            return out;
        }();
        return table;
    }

    ListDecoder decoder_;
    Arrange arrange_ = nullptr;
    std::vector<R> records_;
};
