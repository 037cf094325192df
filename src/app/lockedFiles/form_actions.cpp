#include "form_actions.h"

#include "app_pages.h"
#include "banner_service.h"
#include "basic_api_provider.h"
#include "common_area_controller.h"
#include "controller_registry.h"
#include "global_controller.h"
#include "timer_source.h"

#include <QMetaObject>
#include <QPointer>

using mivora::Json;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

GlobalController& global()
{
    return ControllerRegistry::instance().find<GlobalController>();
}

bool invokeByName(QObject* target, const char* method)
{
    return target && QMetaObject::invokeMethod(target, method, Qt::DirectConnection);
}

// Keeps the busy flag set while alive.
class SavingFlag {
public:
    SavingFlag() : global_(&global()) { global_->setSaving(true); }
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

void prepareInputForm(QObject* controller, const QString& formMode, const QString& editReference)
{
    if (!controller)
        return;
    controller->setProperty("formEditReference", u"0"_s);
    const int tab = controller->property("selectedTab").toInt();
    if (tab < 0 || tab > 3)
        return;
    const QByteArray opener = "myFormTab" + QByteArray::number(tab + 1);
    QMetaObject::invokeMethod(controller, opener.constData(), Qt::DirectConnection, Q_ARG(QString, formMode),
        Q_ARG(QString, editReference));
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

bool innerPageValidation(QObject* owner)
{
    if (!owner)
        return false;
    const QPointer<QObject> guard(owner);
    return innerPageValidation(openForm(), [guard] {
        if (!guard)
            return;
        const int tab = guard->property("selectedTab").toInt();
        if (!invokeByName(guard, tab == 0 ? "saveFormData1" : "saveFormData2"))
            global().setSaving(false);
    });
}

bool outerPageValidation(QObject* controller)
{
    if (!controller)
        return false;
    auto* form = qobject_cast<FormModel*>(controller->property("builderFormKey").value<QObject*>());
    if (!form || !form->validate())
        return false;
    invokeByName(controller, "saveFormData");
    return true;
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

FormRequest softDeleteRequest(Json queryMap, const QString& editReference)
{
    Json body = queryMap.is_object() ? std::move(queryMap) : Json::object();
    body["useData"] = Json{{"status", 0}};
    body["useUpdateWhere"] = editReference.toStdString();
    return {u"common/updateOne"_s, u"PUT"_s, std::move(body)};
}

QCoro::Task<std::optional<Json>> sendFormRequest(quint64 formPageId, FormRequest request)
{
    SavingFlag saving;
    Json reply;
    try {
        reply = co_await BasicApiProvider::jsonApi(request.operation, request.method, std::move(request.body), true);
    } catch (const std::exception&) {
        // The REST client has shown the failure; the form stays open with its values.
        co_return std::nullopt;
    }
    closeFormPage(formPageId);
    common_widgets::myMaterialBanner(reply);
    co_return reply;
}

} // namespace common_utils
