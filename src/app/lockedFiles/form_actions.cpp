#include "form_actions.h"

#include "app_pages.h"
#include "banner_service.h"
#include "basic_api_provider.h"
#include "common_area_controller.h"
#include "controller_registry.h"
#include "controller_utils.h"
#include "date_time_handler.h"
#include "global_controller.h"
#include "list_controller.h"
#include "list_utils.h"
#include "not_saved_notice.h"
#include "number_format.h"
#include "timer_source.h"

#include <QDate>
#include <QPointer>

using mivora::Json;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using controller_utils::global;

// The owner's save; the busy flag is off once it has ended (a save that sent nothing included).
QCoro::Task<> runOwnerSave(QPointer<ListController> owner, int form)
{
    QPointer<GlobalController> busy(&global());
    if (owner) {
        try {
            co_await owner->saveForm(form);
        } catch (const std::exception&) {
            // A failed request has shown its banner; the form stays open.
        }
    }
    if (busy)
        busy->setSaving(false);
}

// Keeps the busy flag set while alive.
class SavingFlag {
public:
    SavingFlag()
        : global_(&global())
    {
        global_->setSaving(true);
    }
    ~SavingFlag()
    {
        if (global_)
            global_->setSaving(false);
    }
    SavingFlag(const SavingFlag&) = delete;
    SavingFlag& operator=(const SavingFlag&) = delete;

private:
    QPointer<GlobalController> global_;
};

quint64 failGeneration = 0;

// The form on page `pageId` sent changed values after one of its sends was stored, and the server refused them
// (`api_utils::alreadySaved`). The form goes on from the stored record: where its owner has an edit of that record,
// it becomes that edit (its next Save sends the change as an update, and the person is told so); otherwise it
// takes back the stored send's values and says which of the person's were not saved, and its next Save sends the
// stored send again (the server answers it with its first answer). A form that cannot tell which send is stored
// closes, saying so. The owner's list is read again either way, so what is stored shows.
void goOnFromStored(quint64 pageId, FormModel* form, const FormRequest& request, const api_utils::AlreadySaved& saved)
{
    const QString& storedId = saved.storedId;
    auto& registry = ControllerRegistry::instance();
    CommonAreaController* page
        = registry.isLive(u"CommonAreaController"_s) ? &registry.find<CommonAreaController>() : nullptr;
    if (!page || page->pageId() != pageId || !form)
        return;
    const QPointer<ListController> owner(page->owner());
    if (owner && owner->editStoredRecord(form, request.operation, storedId)) {
        form->submission().succeeded();
        page->turnToEdit();
        common_widgets::myMaterialBanner(common_utils::savedBeforeYourChange, u"warning");
    } else if (!common_utils::takeBackStoredSend(*form, saved.storedRequest, request.moneyFields)) {
        form->submission().succeeded();
        common_utils::closeFormPage(pageId);
    }
    if (owner)
        common_utils::resetThenFetchNewData(owner, owner->selectedTab(), u"server"_s); // not awaited
}

bool isChoice(const FormField& field)
{
    using Kind = FormField::Kind;
    return field.kind() == Kind::DropDown || field.kind() == Kind::SearchableDropDown || field.kind() == Kind::Radio;
}

// A sent value as the field holds it.
QVariant heldValue(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number_integer())
        return QVariant::fromValue(value.get<qint64>());
    if (value.is_number())
        return value.get<double>();
    return {};
}

// A sent value of the field as a person reads it: a choice's label, "Yes" or "No", a day, money as money.
QString shownValue(const FormField& field, const Json& value, bool money)
{
    using Kind = FormField::Kind;
    if (field.kind() == Kind::CheckBox || field.kind() == Kind::Switch)
        return value == Json(true) ? u"Yes"_s : u"No"_s;
    QString text = value.is_string() ? QString::fromStdString(value.get<std::string>())
                                     : (value.is_null() ? QString() : QString::fromStdString(value.dump()));
    if (isChoice(field)) {
        for (const QVariant& item : field.items()) {
            const QVariantMap map = item.toMap();
            if (map.value(u"value"_s).toString() == text && !text.isEmpty())
                text = map.value(u"label"_s).toString();
        }
    }
    if (text.trimmed().isEmpty() || text == u"null")
        return u"none"_s;
    if (money)
        return common_utils::indianPriceFormat(common_utils::getDoubleParsed(text));
    if (field.kind() == Kind::Date) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (day.isValid())
            return date_time_handler::peopleDateText(day);
    }
    return text;
}

// The form takes back `stored`, the values of its stored send, in every field; each field the person can edit
// whose value was not stored says so under it. The words of each, none when no value differed.
std::vector<NotSavedNotice::Words> takeStoredValues(FormModel& form, const Json& stored, const QStringList& moneyFields)
{
    if (!stored.is_object())
        return {};
    std::vector<NotSavedNotice::Words> notSaved;
    for (FormField* field : form.fields()) {
        const auto it = stored.find(field->name().toStdString());
        if (!field->holdsValue() || !field->visible() || it == stored.end())
            continue;
        const Json mine = field->sendValue();
        if (mine == *it)
            continue;
        const bool money = moneyFields.contains(field->name());
        if (field->enabled()) {
            const QString storedText = shownValue(*field, *it, money);
            const QString mineText = shownValue(*field, mine, money);
            const QString told = u"Stored: "_s + storedText + u". Your "_s + mineText + u" was not saved."_s;
            field->tell(told);
            notSaved.push_back({field, told,
                u"Stored: "_s + field->label().trimmed() + u' ' + storedText + u". Your "_s + mineText
                    + u" was not saved."_s});
        }
        common_utils::putSentValue(*field, *it);
    }
    return notSaved;
}

} // namespace

namespace common_utils {

QVariantMap commonAreaArguments(const QString& formTitle, const QString& formMode, FormModel* form,
    std::function<void()> saveButtonTrigger, std::function<void()> deleteButtonTrigger, bool showDelete)
{
    return {
        {u"formTitle"_s, formTitle},
        {u"formMode"_s, formMode},
        {u"formFields"_s, QVariant::fromValue<QObject*>(form)},
        {u"saveButtonTrigger"_s, QVariant::fromValue(FormAction{std::move(saveButtonTrigger)})},
        {u"deleteButtonTrigger"_s, QVariant::fromValue(FormAction{std::move(deleteButtonTrigger)})},
        {u"showDelete"_s, showDelete},
    };
}

QVariantMap commonAreaArguments(ListController* owner, const QString& formTitle, const QString& formMode,
    FormModel* form, bool showDelete, int deleteIndex)
{
    const QPointer<ListController> guard(owner);
    std::function<void()> save = [guard] { innerPageValidation(guard.data()); };
    std::function<void()> remove = [guard, deleteIndex] {
        if (guard && deleteIndex >= 0)
            api_utils::commonDeleteFormData(guard, deleteIndex); // not awaited
    };
    // The list holds the form until its page takes it: a page closed before it was built leaves nothing behind.
    if (form && !form->parent())
        form->setParent(owner);
    QVariantMap arguments
        = commonAreaArguments(formTitle, formMode, form, std::move(save), std::move(remove), showDelete);
    arguments.insert(u"formOwner"_s, QVariant::fromValue(owner));
    arguments.insert(u"deleteIndex"_s, deleteIndex);
    return arguments;
}

ListController* formOwnerOf(const QVariantMap& arguments)
{
    return arguments.value(u"formOwner"_s).value<ListController*>();
}

int deleteIndexOf(const QVariantMap& arguments)
{
    return arguments.value(u"deleteIndex"_s, -1).toInt();
}

void openCommonArea(const QVariantMap& arguments)
{
    Navigator::instance().push(commonAreaRoute, arguments);
}

FormModel* openForm()
{
    auto& registry = ControllerRegistry::instance();
    if (!registry.isLive(u"CommonAreaController"_s))
        return nullptr;
    return registry.find<CommonAreaController>().form();
}

quint64 openFormPageId()
{
    auto& registry = ControllerRegistry::instance();
    if (!registry.isLive(u"CommonAreaController"_s))
        return 0;
    return registry.find<CommonAreaController>().pageId();
}

bool closeFormPage(quint64 pageId)
{
    Navigator& navigator = Navigator::instance();
    if (pageId == 0 || navigator.currentPageId() != pageId)
        return false;
    navigator.back();
    return true;
}

void prepareInputForm(ListController* controller, const QString& formMode, const QString& editReference)
{
    if (!controller)
        return;
    controller->setFormEditReference(u"0"_s);
    controller->startOpenForm(controller->selectedTab(), formMode, editReference);
}

bool innerPageValidation(FormModel* form, const std::function<void()>& save)
{
    if (!form || !form->validate())
        return false;
    global().setSaving(true);
    if (save)
        save();
    return true;
}

bool innerPageValidation(ListController* owner)
{
    if (!owner)
        return false;
    const QPointer<ListController> guard(owner);
    return innerPageValidation(openForm(), [guard] {
        if (guard)
            runOwnerSave(guard, guard->selectedTab() == 0 ? 0 : 1); // not awaited
        else
            global().setSaving(false);
    });
}

void prepareButtonState(const QString& state)
{
    static const QStringList states{u"idle"_s, u"loading"_s, u"success"_s, u"fail"_s};
    if (!states.contains(state))
        return;
    ++failGeneration;
    global().setButtonState(state);
}

void apiFailButtonWork()
{
    prepareButtonState(u"fail"_s);
    const quint64 generation = failGeneration;
    GlobalController* controller = &global();
    mivora::TimerSource::current()
        .singleShot(2s, controller,
            [generation] {
                if (generation == failGeneration)
                    prepareButtonState(u"idle"_s);
            })
        .release();
}

FormRequest formSaveRequest(Json queryMap, Json values, const QString& editReference, const Json& extraValues)
{
    Json body = queryMap.is_object() ? std::move(queryMap) : Json::object();
    if (!values.is_object())
        values = Json::object();
    for (const auto& [key, value] : extraValues.items())
        values[key] = value;
    body["useData"] = std::move(values);
    if (editReference == u"0" || editReference.isEmpty())
        return {u"common/insertOne"_s, u"POST"_s, std::move(body)};
    body["useUpdateWhere"] = editReference.toStdString();
    return {u"common/updateOne"_s, u"PUT"_s, std::move(body)};
}

void putSentValue(FormField& field, const Json& value)
{
    field.setValue(heldValue(value));
}

void refuseSave(FormModel* form, const QString& refusal, const QString& field)
{
    common_widgets::myMaterialBanner(refusal, u"error");
    if (FormField* named = form && !field.isEmpty() ? form->field(field) : nullptr)
        emit named->focusRequested();
}

bool takeBackStoredSend(FormModel& form, const QByteArray& storedRequest, const QStringList& moneyFields)
{
    const auto stored = form.submission().backToStored(storedRequest);
    if (!stored) {
        common_widgets::myMaterialBanner(changeNotSaved, u"warning");
        return false;
    }
    NotSavedNotice::show(form, u"Saved Before Your Change"_s, takeStoredValues(form, *stored, moneyFields));
    return true;
}

QCoro::Task<std::optional<Json>> sendFormRequest(quint64 formPageId, FormRequest request)
{
    SavingFlag saving;
    FormModel* shown = openForm();
    QPointer<FormModel> form(formPageId != 0 && shown && openFormPageId() == formPageId ? shown : nullptr);
    if (form && request.requestKey.isEmpty()) {
        request.body = form->submission().bodyFor(request.operation, form->values(), std::move(request.body));
        request.requestKey = form->submission().key();
    }
    Json reply;
    try {
        reply = co_await BasicApiProvider::jsonApi(
            request.operation, request.method, std::move(request.body), true, request.requestKey);
    } catch (const std::exception& failure) {
        // The REST client has shown the failure; the form stays open with its values, unless its first send
        // was stored.
        if (const auto saved = api_utils::alreadySaved(failure); saved && form)
            goOnFromStored(formPageId, form, request, *saved);
        co_return std::nullopt;
    }
    if (form)
        form->submission().succeeded();
    closeFormPage(formPageId);
    common_widgets::myMaterialBanner(reply);
    co_return reply;
}

} // namespace common_utils
