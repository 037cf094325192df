/*
 * Runs a paged list of number series and the form that adds or edits one. The functions in
 * chronic_series_list build the requests and hold the rules; the controller feeds them its tab's
 * query, the listed records and the open form. For an edit, openForm stores the record's id as the
 * form's edit reference, and saveForm reads it back when it sends the values. A reply to the save
 * resets the list and fetches it again.
 */
#include "chronic_series_controller.h"

#include "chronic_series.h"
#include "controller_registry.h"
#include "controller_utils.h"
#include "form_model.h"
#include "global_controller.h"
#include "list_utils.h"
#include "number_format.h"
#include "record_rows.h"
#include "whole_rules.h"

#include <QPointer>

#include <algorithm>

using mivora::Json;
using namespace Qt::StringLiterals;

namespace chronic_series_list {

// Takes over three keys of the list query and sets the filter, limit and page itself, so other
// entries of the query are not sent. A key the query lacks is left out; calling at() for it would
// throw.
Json pageRequest(const Json& listQuery, int usePage)
{
    Json body = Json::object();
    for (const char* key : {"useModel", "useSort", "useMessage"}) {
        if (listQuery.contains(key))
            body[key] = listQuery.at(key);
    }
    body["useWhere"] = {{"status", 1}};
    body["useLimit"] = pageSize;
    body["usePage"] = usePage;
    return body;
}

// The limits travel as the text typed, not as JSON numbers.
FormRequest seriesSaveRequest(Json listQuery, const QString& name, const QString& limitFrom, const QString& limitTill,
    const QString& editReference)
{
    Json values = Json::object();
    values["useSeries"] = name.toStdString();
    values["limitFrom"] = limitFrom.toStdString();
    values["limitTill"] = limitTill.toStdString();
    return common_utils::formSaveRequest(std::move(listQuery), std::move(values), editReference);
}

// Compares the limits only when both read as whole numbers: "500" to "100" fails, "100" to "100"
// passes. Empty or unreadable text passes, leaving the complaint to the field's own rules.
std::optional<QString> rangeFailure(const QString& limitFrom, const QString& limitTill)
{
    const auto from = common_utils::wholeFromText(limitFrom);
    const auto till = common_utils::wholeFromText(limitTill);
    if (from && till && *from > *till)
        return rangeMessage;
    return std::nullopt;
}

// The comparison is exact, so a series that is CURRENT or has another status cannot be edited.
bool isEditable(const QString& seriesStatus)
{
    return seriesStatus == u"NEXT";
}

// CURRENT at position 1520 reads "Active @ 1520"; another status is shown as it stands.
QString stateText(const QString& seriesStatus, qint64 currentlyAt)
{
    if (seriesStatus == u"CURRENT")
        return u"Active @ "_s + QString::number(currentlyAt);
    return seriesStatus;
}

} // namespace chronic_series_list

namespace {

using controller_utils::global;

const QString nameField = QStringLiteral("useSeries");
const QString fromField = QStringLiteral("limitFrom");
const QString tillField = QStringLiteral("limitTill");
const QString formTitle = QStringLiteral("Chronic Series");

} // namespace

ChronicSeriesController::ChronicSeriesController()
    : ListController(1)
{
}

ChronicSeriesController::~ChronicSeriesController() = default;

void ChronicSeriesController::onInit()
{
    controller_utils::setUpTab(tab(0), u"Chronic Series"_s, rowDecoder(&mivora::chronic_series::chronicSeriesFromJson),
        {.model = "ChronicSeries",
            .sort = "seriesStatus",
            .limit = chronic_series_list::pageSize,
            .message = "Chronic Series"});
    ListController::onInit();
}

void ChronicSeriesController::onReady()
{
    ListController::onReady();
    startFetch(0, u"init"_s);
}

Json ChronicSeriesController::pageRequest() const
{
    return chronic_series_list::pageRequest(tab(0)->query(), tab(0)->usePage());
}

QCoro::Task<> ChronicSeriesController::fetchData(int index, QString reason)
{
    // Once the tab has no further page, more calls send nothing.
    Q_UNUSED(reason)
    if (index != 0 || !tab(0)->moreData())
        co_return;
    co_await api_utils::fetchBodyData(this, 0, pageRequest());
}

// Opens the form only with the matching right: edit for "EDIT", add for other modes. An edit also
// needs a listed series that is still editable; otherwise the call ends without a form.
QCoro::Task<> ChronicSeriesController::openForm(int index, QString formMode, QString editReference)
{
    if (index != 0)
        co_return;
    // The leading :: is needed because the new variable hides the function of the same name, even
    // in its own initialiser.
    GlobalController& global = ::global();
    const mivora::ChronicSeries* series = nullptr;
    if (formMode == u"EDIT") {
        if (!global.isEditAllowed())
            co_return;
        setFormEditReference(editReference);
        // The record is read while the fields are filled below, with no await in between, and the
        // fields receive its values as text.
        series = tab1Data()->record<mivora::ChronicSeries>(rowOf(editReference));
        if (!series || !chronic_series_list::isEditable(QString::fromStdString(series->seriesStatus)))
            co_return;
    } else if (!global.isAddAllowed()) {
        co_return;
    }
    // Created after the checks above, so a refused call leaves no form behind.
    auto* form = new FormModel;
    form->add(nameField, FormField::Kind::Text, u"Chronic Series"_s)
        .hintText(u"-"_s)
        .initial(series ? QString::fromStdString(series->useSeries) : QString())
        .rules({form_validators::required()})
        .inPart(1);
    form->add(fromField, FormField::Kind::Number, u"Series Start From"_s)
        .initial(series ? QString::number(series->limitFrom) : QString())
        .digits()
        .rules(form_rules::whole(fromField))
        .inPart(2);
    // The end is checked against the start as both stand when the end's rules run.
    QPointer<FormModel> owner(form);
    // The QPointer becomes null once the form is deleted; the check then passes instead of reading
    // a dead form.
    auto endBelowStart = [owner](const QVariant& value) -> std::optional<QString> {
        const FormField* from = owner ? owner->field(fromField) : nullptr;
        return from ? chronic_series_list::rangeFailure(from->text(), value.toString()) : std::nullopt;
    };
    // The first three rules are those of form_rules::whole, written out so that the order check
    // can follow them.
    form->add(tillField, FormField::Kind::Number, u"Series End Till"_s)
        .initial(series ? QString::number(series->limitTill) : QString())
        .digits()
        .rules({form_validators::required(), form_validators::numeric(), form_rules::wholeIn(tillField),
            form_validators::custom(endBelowStart)})
        .inPart(2);
    common_utils::openCommonArea(common_utils::commonAreaArguments(this, formTitle, formMode, form, false, -1));
}

QCoro::Task<> ChronicSeriesController::saveForm(int form)
{
    Q_UNUSED(form)
    QPointer<ChronicSeriesController> self(this);
    // This is the common_utils function that finds the form now open, not this class's coroutine
    // of the same name.
    FormModel* open = common_utils::openForm();
    const FormField* name = open ? open->field(nameField) : nullptr;
    const FormField* from = open ? open->field(fromField) : nullptr;
    const FormField* till = open ? open->field(tillField) : nullptr;
    // The order is checked again because the start can change after the end's rule has run: an end
    // of 100 accepted against a start of 1 is wrong once the start becomes 500.
    if (!name || !from || !till || chronic_series_list::rangeFailure(from->text(), till->text())) {
        // No request follows, so the saving state is ended here.
        global().setSaving(false);
        co_return;
    }
    // Everything needed from the form is gathered before the await; the field pointers are not
    // used after it, when the form may be gone.
    FormRequest request = chronic_series_list::seriesSaveRequest(
        tab(0)->query(), name->text(), from->text(), till->text(), formEditReference());
    const auto reply = co_await common_utils::sendFormRequest(common_utils::openFormPageId(), std::move(request));
    // The controller may have been deleted or closed while the request was under way, hence the
    // QPointer. Without a reply the list stays as it is.
    if (reply && self && !self->isClosed())
        common_utils::resetThenFetchNewData(self, self->selectedTab(), u"server"_s); // not awaited
}

bool ChronicSeriesController::isEditable(const QString& seriesStatus) const
{
    return chronic_series_list::isEditable(seriesStatus);
}

QString ChronicSeriesController::stateText(const QString& seriesStatus, qint64 currentlyAt) const
{
    return chronic_series_list::stateText(seriesStatus, currentlyAt);
}

// Turns an id into the row number by which openForm fetches the record.
int ChronicSeriesController::rowOf(const QString& id) const
{
    return tab1Data()->rowWithId<mivora::ChronicSeries>(id);
}
