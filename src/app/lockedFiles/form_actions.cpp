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

bool isChoice(FormField::Kind kind)
{
    using Kind = FormField::Kind;
    return kind == Kind::DropDown || kind == Kind::SearchableDropDown || kind == Kind::Radio;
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

// What of a field its values are read with: kept when the form goes while its stored record is read.
struct FieldLook {
    QString name;
    QString label;
    FormField::Kind kind;
    QVariantList items;
    Json mine; // the field's value as the form sends it
    bool money = false;
};

FieldLook lookOf(const FormField& field, const QStringList& moneyFields)
{
    return {field.name(), field.label().trimmed(), field.kind(),
        isChoice(field.kind()) ? field.items() : QVariantList(), field.sendValue(), moneyFields.contains(field.name())};
}

// A sent value of the field as a person reads it: a choice's label, "Yes" or "No", a day, money as money.
QString shownValue(const FieldLook& field, const Json& value)
{
    using Kind = FormField::Kind;
    const bool money = field.money;
    if (field.kind == Kind::CheckBox || field.kind == Kind::Switch)
        return value == Json(true) ? u"Yes"_s : u"No"_s;
    QString text = value.is_string() ? QString::fromStdString(value.get<std::string>())
                                     : (value.is_null() ? QString() : QString::fromStdString(value.dump()));
    if (isChoice(field.kind)) {
        for (const QVariant& item : field.items) {
            const QVariantMap map = item.toMap();
            if (map.value(u"value"_s).toString() == text && !text.isEmpty())
                text = map.value(u"label"_s).toString();
        }
    }
    if (text.trimmed().isEmpty() || text == u"null")
        return u"none"_s;
    if (money)
        return common_utils::indianPriceFormat(common_utils::getDoubleParsed(text));
    if (field.kind == Kind::Date) {
        const QDate day = QDate::fromString(text.left(10), Qt::ISODate);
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
        const FieldLook look = lookOf(*field, moneyFields);
        if (look.mine == *it)
            continue;
        if (field->enabled()) {
            const QString storedText = shownValue(look, *it);
            const QString mineText = shownValue(look, look.mine);
            const QString told = u"Stored: "_s + storedText + u". Your "_s + mineText + u" was not saved."_s;
            field->tell(told);
            notSaved.push_back({field, told,
                u"Stored: "_s + look.label + u' ' + storedText + u". Your "_s + mineText + u" was not saved."_s});
        }
        common_utils::putSentValue(*field, *it);
    }
    return notSaved;
}

// The form on page `pageId` sent changed values after one of its sends was stored, and the server refused them
// (`api_utils::alreadySaved`). The form goes on from the stored record: where its owner has an edit of that record,
// it becomes that edit (its next Save sends the change as an update, and the person is told so until then);
// otherwise it takes back the stored send's values and says which of the person's were not saved, and its next
// Save sends the stored send again (the server answers it with its first answer). A form that cannot tell which
// send is stored reads back what is stored, says it and closes. The owner's list is read again either way, so what
// is stored shows.
QCoro::Task<> goOnFromStored(
    quint64 pageId, QPointer<FormModel> form, FormRequest request, api_utils::AlreadySaved saved)
{
    const QString& storedId = saved.storedId;
    auto& registry = ControllerRegistry::instance();
    CommonAreaController* page
        = registry.isLive(u"CommonAreaController"_s) ? &registry.find<CommonAreaController>() : nullptr;
    if (!page || page->pageId() != pageId || !form)
        co_return;
    const QPointer<ListController> owner(page->owner());
    if (owner && owner->editStoredRecord(form, request.operation, storedId)) {
        const auto stored = form->submission().backToStored(saved.storedRequest);
        form->submission().succeeded();
        page->turnToEdit();
        common_utils::tellChangeToApply(*form, stored.value_or(Json()), {}, request.moneyFields);
    } else if (!common_utils::takeBackStoredSend(*form, saved.storedRequest, request.moneyFields)) {
        co_await common_utils::tellChangeNotSaved(form, std::move(request.readStored), storedId, request.moneyFields);
        if (form)
            form->submission().succeeded();
        common_utils::closeFormPage(pageId);
    }
    if (owner)
        common_utils::resetThenFetchNewData(owner, owner->selectedTab(), u"server"_s); // not awaited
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
    if (!stored)
        return false;
    NotSavedNotice::show(form, u"Saved Before Your Change"_s, takeStoredValues(form, *stored, moneyFields));
    return true;
}

QCoro::Task<> tellChangeNotSaved(FormModel* form, StoredReading reading, QString storedId, QStringList moneyFields)
{
    std::vector<FieldLook> looks;
    if (form) {
        for (const FormField* field : form->fields()) {
            if (field->holdsValue() && field->visible())
                looks.push_back(lookOf(*field, moneyFields));
        }
    }
    std::optional<Json> stored;
    if (reading && !looks.empty())
        stored = co_await reading(std::move(storedId));
    QString told;
    if (stored && stored->is_object()) {
        for (const FieldLook& look : looks) {
            const auto it = stored->find(look.name.toStdString());
            if (it == stored->end())
                continue;
            told += u" Stored: "_s + look.label + u' ' + shownValue(look, *it) + u'.';
            if (look.mine != *it && shownValue(look, look.mine) != shownValue(look, *it))
                told += u" Your "_s + shownValue(look, look.mine) + u" was not saved."_s;
        }
    }
    if (told.isEmpty())
        told = u' ' + storedNotReadBack;
    BannerService::instance().hold(BannerService::Kind::Warning, changeNotSaved + told);
}

void tellChangeToApply(
    FormModel& form, const Json& stored, const QStringList& changedFields, const QStringList& moneyFields)
{
    std::vector<NotSavedNotice::Words> words;
    for (FormField* field : form.fields()) {
        const bool changed = changedFields.isEmpty() ? field->changed() : changedFields.contains(field->name());
        if (!field->holdsValue() || !field->visible() || !field->enabled() || !changed)
            continue;
        const FieldLook look = lookOf(*field, moneyFields);
        const QString mine = shownValue(look, look.mine);
        const QString parting = u"Not saved: "_s + look.label + u' ' + mine + u'.';
        if (!stored.is_object()) {
            words.push_back({field, u"Not saved yet. Press Save to apply it."_s,
                u"Not saved yet: "_s + look.label + u' ' + mine + u'.', parting});
            continue;
        }
        const auto it = stored.find(look.name.toStdString());
        const Json storedValue = it == stored.end() ? Json() : *it;
        if (storedValue == look.mine || shownValue(look, storedValue) == mine)
            continue;
        const QString storedText = shownValue(look, storedValue);
        words.push_back({field, u"Stored: "_s + storedText + u". Press Save to apply yours."_s,
            u"Stored: "_s + look.label + u' ' + storedText + u". Yours: "_s + mine + u'.', parting});
    }
    for (const NotSavedNotice::Words& word : words)
        word.field->tell(word.told);
    NotSavedNotice::show(form, savedBeforeYourChange, words, changeLeftUnsaved);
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
    std::optional<api_utils::AlreadySaved> refused;
    try {
        reply = co_await BasicApiProvider::jsonApi(
            request.operation, request.method, std::move(request.body), true, request.requestKey);
    } catch (const std::exception& failure) {
        // The REST client has shown the failure; the form stays open with its values, unless its first send
        // was stored.
        refused = api_utils::alreadySaved(failure);
        if (!refused || !form)
            co_return std::nullopt;
    }
    if (refused) {
        co_await goOnFromStored(formPageId, form, std::move(request), std::move(*refused));
        co_return std::nullopt;
    }
    if (form)
        form->submission().succeeded();
    closeFormPage(formPageId);
    common_widgets::myMaterialBanner(reply);
    co_return reply;
}

} // namespace common_utils
