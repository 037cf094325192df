/*
 * Lists notes in a single tab, opens the shared form to add or edit one, and formats the day a
 * note changed. Fetches build their body from the tab's query and the search text; a save reuses
 * that query with the form's two texts and then reloads the list. The free functions hold the
 * request and date logic, and the controller supplies them with its state.
 */
#include "general_notes_controller.h"

#include "controller_registry.h"
#include "controller_utils.h"
#include "date_time_handler.h"
#include "form_model.h"
#include "general_notes.h"
#include "global_controller.h"
#include "list_utils.h"
#include "record_rows.h"

#include <QPointer>

#include <algorithm>

using mivora::Json;
using namespace Qt::StringLiterals;

namespace general_notes_list {

std::vector<Json> listConditions(const QString& searchText)
{
    std::vector<Json> conditions;
    if (!searchText.isEmpty())
        conditions.push_back(common_utils::searchCondition({u"noteTitle"_s, u"noteBody"_s}, searchText));
    return conditions;
}

FormRequest noteSaveRequest(Json listQuery, const QString& title, const QString& body, const QString& editReference)
{
    Json values = Json::object();
    values["noteTitle"] = title.toStdString();
    values["noteBody"] = body.toStdString();
    return common_utils::formSaveRequest(std::move(listQuery), std::move(values), editReference);
}

QDate changeDay(const mivora::DateTime& updatedAt)
{
    return date_time_handler::calendarDayOf(updatedAt);
}

QString badgeDayText(QDate day)
{
    // The formatters take the server's text form of a date, so the day is converted to that first.
    // An invalid day gives an empty text.
    return day.isValid() ? date_time_handler::myNowOnlyDateForUser(date_time_handler::serverDateText(day)) : QString();
}

QString badgeMonthYearText(QDate day)
{
    if (!day.isValid())
        return {};
    const QString text = date_time_handler::serverDateText(day);
    return date_time_handler::myNowOnlyMonthForUser(text) + u" - "_s + date_time_handler::myNowOnlyYearForUser(text);
}

} // namespace general_notes_list

namespace {

using controller_utils::global;

const QString titleField = QStringLiteral("noteTitle");
const QString bodyField = QStringLiteral("noteBody");
const QString formTitle = QStringLiteral("Note Info");

QDate dayOfRole(const QDateTime& updatedAt)
{
    // A null date stands for a missing time; both badge functions turn it into an empty text.
    if (!updatedAt.isValid())
        return {};
    return general_notes_list::changeDay(mivora::DateTime::fromQDateTime(updatedAt));
}

} // namespace

GeneralNotesController::GeneralNotesController()
    : ListController(1)
{
}

GeneralNotesController::~GeneralNotesController() = default;

void GeneralNotesController::onInit()
{
    // The tab gets its decoder, model, sort field and page size before the base class initialises.
    controller_utils::setUpTab(tab(0), u"Notes"_s, rowDecoder(&mivora::general_notes::generalNotesFromJson),
        {.model = "GeneralNote", .sort = "noteTitle", .limit = general_notes_list::pageSize, .message = "Note Info"});
    ListController::onInit();
}

void GeneralNotesController::onReady()
{
    ListController::onReady();
    startFetch(0, u"init"_s);
}

Json GeneralNotesController::pageRequest() const
{
    return pageBody(0, general_notes_list::listConditions(tab1SearchText()));
}

QCoro::Task<> GeneralNotesController::fetchData(int index, QString reason)
{
    // There is only tab 0, and once it has no more data a further call ends without a request.
    Q_UNUSED(reason)
    if (index != 0 || !tab(0)->moreData())
        co_return;
    co_await api_utils::fetchBodyData(this, 0, pageRequest());
}

QCoro::Task<> GeneralNotesController::openForm(int index, QString formMode, QString editReference)
{
    if (index != 0)
        co_return;
    // The qualified name is needed: the new variable is already in scope in its own initialiser
    // and would hide the function.
    GlobalController& global = ::global();
    const mivora::GeneralNotes* note = nullptr;
    // Editing needs the edit right and a row that is still loaded; any other mode counts as adding
    // and needs the add right. A refusal ends without opening a form.
    if (formMode == u"EDIT") {
        if (!global.isEditAllowed())
            co_return;
        // Kept for saveForm, which passes it on to tell which note to update.
        setFormEditReference(editReference);
        // Points at the tab's own record, so it is used only to fill the fields below, with no
        // suspension in between during which the rows could change. It stays null when adding, and
        // the fields then start empty.
        note = tab1Data()->record<mivora::GeneralNotes>(rowOf(editReference));
        if (!note)
            co_return;
    } else if (!global.isAddAllowed()) {
        co_return;
    }
    auto* form = new FormModel;
    form->add(titleField, FormField::Kind::Text, u"Title"_s)
        .hintText(u"-"_s)
        .initial(note ? QString::fromStdString(note->noteTitle) : QString())
        .rules({form_validators::required()})
        .inPart(1);
    form->add(bodyField, FormField::Kind::MultiLine, u"Description"_s)
        .lineCount(8)
        .initial(note ? QString::fromStdString(note->noteBody) : QString())
        .inPart(1);
    common_utils::openCommonArea(common_utils::commonAreaArguments(this, formTitle, formMode, form, true, 0));
}

QCoro::Task<> GeneralNotesController::saveForm(int form)
{
    Q_UNUSED(form)
    QPointer<GeneralNotesController> self(this);
    FormModel* open = common_utils::openForm();
    const FormField* title = open ? open->field(titleField) : nullptr;
    const FormField* body = open ? open->field(bodyField) : nullptr;
    // No form is open, or it is not the one built by openForm. No request will follow, so the
    // saving flag is cleared here.
    if (!title || !body) {
        global().setSaving(false);
        co_return;
    }
    // The texts are copied into the request before the coroutine suspends, so the form fields are
    // not needed while the server answers.
    FormRequest request
        = general_notes_list::noteSaveRequest(tab(0)->query(), title->text(), body->text(), formEditReference());
    const auto reply = co_await common_utils::sendFormRequest(common_utils::openFormPageId(), std::move(request));
    // The controller may be closed or destroyed during the wait, hence the test of self before it
    // is used. Without a reply the list is left as it is.
    if (reply && self && !self->isClosed())
        common_utils::resetThenFetchNewData(self, self->selectedTab(), u"server"_s); // not awaited
}

QString GeneralNotesController::badgeDay(const QDateTime& updatedAt) const
{
    return general_notes_list::badgeDayText(dayOfRole(updatedAt));
}

QString GeneralNotesController::badgeMonthYear(const QDateTime& updatedAt) const
{
    return general_notes_list::badgeMonthYearText(dayOfRole(updatedAt));
}

int GeneralNotesController::rowOf(const QString& id) const
{
    return tab1Data()->rowWithId<mivora::GeneralNotes>(id);
}
