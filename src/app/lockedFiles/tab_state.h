#pragma once

#include "load_failure.h"
#include "record_coding.h"
#include "record_rows.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class ListController;

// Makes the typed rows of a tab (tabNDataModel): a list model of one record type that decodes the pages.
using RowDecoder = std::function<RecordRows*(QObject* parent)>;

// Rows of `R` decoded by a list decoder of the records (`general_notes::generalNotesFromJson`, ...). Pages
// are read by the record's field table; a list that orders, filters or derives its rows does it in `arrange`,
// which every page goes through, not in its list decoder.
template <mivora::RecordType R>
RowDecoder rowDecoder(std::vector<R> (*listFromJson)(std::string_view), page_reply::Arrange<R> arrange = nullptr)
{
    return [listFromJson, arrange](
               QObject* parent) -> RecordRows* { return new RecordListModel<R>(listFromJson, arrange, parent); };
}
template <mivora::RecordType R> RowDecoder rowDecoder()
{
    return rowDecoder<R>(&mivora::decodeList<R>);
}

// The paging state of one tab of a list controller, and the tab's own fetch and reset for its display area.
// Each change emits `changed`, which the controller forwards as the tab's notify signal.
class TabState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Tabs belong to list controllers")
    Q_PROPERTY(int index READ index CONSTANT)
    Q_PROPERTY(bool selected READ selected NOTIFY selectedChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(int usePage READ usePage NOTIFY changed)
    Q_PROPERTY(bool moreData READ moreData NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool connectionFailed READ connectionFailed NOTIFY changed)
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
    Q_PROPERTY(RecordRows* rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(QVariantMap query READ queryView NOTIFY changed)
public:
    // Tab `index` (0 is tab 1) of `controller`, which owns it.
    TabState(ListController* controller, int index);

    ListController* controller() const { return controller_; }
    int index() const { return index_; }
    // The controller's selected tab is this one.
    bool selected() const;

    QString title() const { return title_; }
    void setTitle(const QString& title);
    int usePage() const { return usePage_; }
    void setUsePage(int page);
    bool moreData() const { return moreData_; }
    void setMoreData(bool more);
    bool isLoading() const { return isLoading_; }
    void setLoading(bool loading);
    // The last page request failed (no reply, or a reply that did not decode); cleared by the next request.
    bool failed() const { return failure_.has_value(); }
    // A failure of no known kind counts as a failed connection.
    void setFailed(bool failed) { setFailure(failed ? std::optional<LoadFailure>(LoadFailure{}) : std::nullopt); }
    void setFailure(const std::optional<LoadFailure>& failure);
    // How the failed view tells the last failure: a failed connection, or the text of the banner it raised.
    bool connectionFailed() const { return failure_ && failure_->connection; }
    QString failureText() const { return failure_ ? failure_->text : QString(); }
    QString searchText() const { return searchText_; }
    void setSearchText(const QString& text);

    // The rows fetched so far; empty rows of no record type until a decoder is set.
    RecordRows* rows() const { return rows_; }
    // Sets the decoder (tabNDataModel) and with it new, empty rows of its record type.
    void setDataModel(const RowDecoder& decoder);

    // The query template, and after the first fetch the last request body sent (fetchTabN).
    const mivora::Json& query() const { return query_; }
    void setQuery(mivora::Json query);
    QVariantMap queryView() const;

    // The controller's fetch of this tab (fetchDataTabN), not awaited.
    Q_INVOKABLE void fetch(const QString& reason);
    // `common_utils::resetThenFetchNewData` of this tab, not awaited.
    Q_INVOKABLE void reset(const QString& reason);
    // The tab bar's tap: selects this tab and resets it with "topTabBar".
    Q_INVOKABLE void select();

    // "useLimit" of every page request.
    int pageSize = 20;

    // Bumped by every reset; a reply started under an older generation is dropped.
    std::uint64_t generation() const { return generation_; }
    void bumpGeneration() { ++generation_; }
    // A reset asked for while the tab was loading; run once when the load ends.
    std::optional<QString> pendingReset;

signals:
    void changed();
    void rowsChanged();
    void selectedChanged();

private:
    void adoptRows(RecordRows* rows);

    ListController* controller_;
    int index_;
    QString title_;
    int usePage_ = 1;
    bool moreData_ = true;
    bool isLoading_ = false;
    std::optional<LoadFailure> failure_;
    QString searchText_;
    RecordRows* rows_ = nullptr;
    mivora::Json query_ = mivora::Json::object();
    std::uint64_t generation_ = 0;
};
