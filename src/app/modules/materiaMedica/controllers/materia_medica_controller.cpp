/*
 * Lists the cabin medicines that have a description and lets the user pick one and write or change
 * its text. A pick takes the description from the loaded rows or, failing that, reads the medicine
 * from the server while the text field is disabled. The edit reference stays "0" until a
 * description has been put in place, and saveForm refuses to save in that state. A generation
 * counter, raised by each opening and each pick, makes late replies harmless to a newer choice.
 */
#include "materia_medica_controller.h"

#include "app_pages.h"
#include "banner_service.h"
#include "basic_api_provider.h"
#include "controller_registry.h"
#include "controller_utils.h"
#include "form_actions.h"
#include "form_model.h"
#include "global_controller.h"
#include "list_utils.h"
#include "medicine_info.h"
#include "record_rows.h"
#include "timer_source.h"
#include "variant_list_model.h"

#include <algorithm>
#include <chrono>

using mivora::Json;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace materia_medica {

std::vector<Json> listConditions()
{
    // Empty and null descriptions are excluded in separate conditions, because one JSON object can
    // hold the "materiaRemarks" key only once.
    return {{{"valueType", "CABIN MEDICINE"}}, {{"materiaRemarks", {{"$ne", ""}}}},
        {{"materiaRemarks", {{"$ne", nullptr}}}}};
}

FormRequest descriptionSaveRequest(Json listQuery, const QString& medicineId, const QString& remarks)
{
    FormRequest request
        = common_utils::formSaveRequest(std::move(listQuery), {{"materiaRemarks", remarks.toStdString()}}, medicineId);
    request.body["skipMiddleWare"] = true;
    return request;
}

QVariantList pickItems(const QList<QVariantMap>& cabinMedicineOptions, const QVariantMap& extra)
{
    QVariantList items;
    // An empty extra counts as already present, so nothing is appended for it.
    bool hasExtra = extra.isEmpty();
    const QString extraId = extra.value(u"value"_s).toString();
    for (const QVariantMap& option : cabinMedicineOptions) {
        const QString id = option.value(u"id"_s).toString();
        hasExtra = hasExtra || id == extraId;
        items << QVariantMap{
            {u"value"_s, id}, {u"label"_s, option.value(u"mainValue"_s)}, {u"subText"_s, option.value(u"subText"_s)}};
    }
    // The extra goes last, and only if its id was not met: options A and B with extra C give A, B,
    // C, while extra B gives A, B.
    if (!hasExtra)
        items << extra;
    return items;
}

} // namespace materia_medica

namespace {

using controller_utils::global;

const QString helperField = QStringLiteral("cabinMedicineHelper");
const QString remarksField = QStringLiteral("materiaRemarks");

} // namespace

MateriaMedicaController::MateriaMedicaController()
    : ListController(1)
{
}

MateriaMedicaController::~MateriaMedicaController() = default;

void MateriaMedicaController::onInit()
{
    controller_utils::setUpTab(tab(0), u"Materia Medica"_s, rowDecoder(&mivora::medicine_info::medicineInfoFromJson),
        {.model = "MedicineInfo", .sort = "valueName", .limit = materia_medica::pageSize, .message = "Materia Info"});
    ListController::onInit();
}

void MateriaMedicaController::onReady()
{
    ListController::onReady();
    startFetch(0, u"init"_s);
}

mivora::Json MateriaMedicaController::pageRequest() const
{
    return pageBody(0, materia_medica::listConditions());
}

QCoro::Task<> MateriaMedicaController::fetchData(int index, QString reason)
{
    Q_UNUSED(reason)
    if (index != 0 || !tab(0)->moreData())
        co_return;
    co_await api_utils::fetchBodyData(this, 0, pageRequest());
}

QCoro::Task<> MateriaMedicaController::openForm(int index, QString formMode, QString editReference)
{
    if (index != 0)
        co_return;
    // "0" stands for no medicine chosen; it is replaced once a medicine and its description are in
    // place.
    setFormEditReference(u"0"_s);
    GlobalController& global = ::global();
    const bool editing = formMode == u"EDIT";
    QVariantMap preselected;
    QString rowRemarks;
    if (editing) {
        if (!global.isEditAllowed())
            co_return;
        // If the id is not among the loaded rows, preselected stays empty and the form opens with
        // no medicine picked.
        if (const mivora::MedicineInfo* row = tab1Data()->record<mivora::MedicineInfo>(rowOf(editReference))) {
            preselected = {{u"value"_s, editReference}, {u"label"_s, QString::fromStdString(row->valueName)},
                {u"subText"_s, QString::fromStdString(row->cabinDataAbbreviation)}};
            rowRemarks = QString::fromStdString(row->materiaRemarks);
        }
    } else if (!global.isAddAllowed()) {
        co_return;
    }
    // Makes a read still running for an earlier form out of date, so its reply cannot fill this
    // one.
    ++pickGeneration_;
    storedRemarks_.clear();
    setReading(false);

    // An edit opens with its medicine and description in place, so that a save at once (Ctrl+S from the first
    // field) keeps both.
    const bool picked = editing && !preselected.isEmpty();
    auto* form = new FormModel;
    QPointer<MateriaMedicaController> self(this);
    // The edited medicine is added to the choices when the global options lack it, so the initial
    // value has an entry to show.
    form->add(helperField, FormField::Kind::SearchableDropDown, u"Cabin Medicine"_s)
        .hintText(u"Select Cabin Medicine"_s)
        .choices(materia_medica::pickItems(global.cabinMedicineOptions()->rows(), preselected))
        .initial(picked ? QVariant(editReference) : QVariant())
        .onChange([self](FormField& field) {
            if (self)
                self->pickMedicine(field.value().isNull() ? QString() : field.value().toString());
        })
        .inPart(1);
    form->add(remarksField, FormField::Kind::MultiLine, u"Description"_s).lineCount(8).initial(rowRemarks).inPart(1);
    form_ = form;
    // An edit already has its text, so the state that pickMedicine would otherwise build up is set
    // here directly.
    if (picked) {
        storedRemarks_ = rowRemarks;
        setFormEditReference(editReference);
    }
    common_utils::openCommonArea(common_utils::commonAreaArguments(this, u"Materia Info"_s, formMode, form, false, -1));
    if (!picked)
        co_return;
    // The description takes the keyboard once the page has risen; a form closed by then is left alone.
    QPointer<FormModel> opened(form);
    // Not cancelled when the form closes first: it then finds no form of its own on top and does nothing.
    mivora::TimerSource::current()
        .singleShot(500ms, this,
            [opened] {
                // Focus moves only if the form still exists, has a page and is the page on top; a
                // page opened over it keeps the keyboard.
                if (!opened || opened->pageId() == 0 || Navigator::instance().currentPageId() != opened->pageId())
                    return;
                if (FormField* remarks = opened->field(remarksField))
                    emit remarks->focusRequested();
            })
        .release();
}

void MateriaMedicaController::pickMedicine(const QString& id)
{
    // Outdates any running read. If A is picked at generation 5 and B at 6, the reply for A still
    // carries 5 and is dropped.
    ++pickGeneration_;
    // Reset before the description is known, so a save made during the read is refused instead of
    // writing to the previous medicine.
    setFormEditReference(u"0"_s);
    storedRemarks_.clear();
    setReading(false);
    FormField* remarks = form_ ? form_->field(remarksField) : nullptr;
    if (!remarks)
        return;
    // An earlier pick may have disabled the field for a read whose reply will now be dropped, so
    // it is enabled again here.
    remarks->setEnabled(true);
    if (id.isEmpty()) {
        remarks->setValue(QString());
        return;
    }
    if (const mivora::MedicineInfo* row = tab1Data()->record<mivora::MedicineInfo>(rowOf(id))) {
        showDescription(id, QString::fromStdString(row->materiaRemarks));
        return;
    }
    // Not among the loaded rows: it may still have a description further down the list.
    remarks->setValue(QString());
    // Text typed during the read would be overwritten by the reply, so typing is blocked until
    // showDescription or clearPick enables the field.
    remarks->setEnabled(false);
    setReading(true);
    readDescription(id, pickGeneration_); // not awaited
}

// The id is taken by value because the coroutine goes on after pickMedicine has returned and its
// argument may be gone.
QCoro::Task<> MateriaMedicaController::readDescription(QString id, quint64 generation)
{
    QPointer<MateriaMedicaController> self(this);
    std::optional<mivora::MedicineInfo> medicine;
    Json body = Json::object();
    body["useModel"] = "MedicineInfo";
    body["useWhere"] = Json::object();
    body["useWhere"]["_id"] = id.toStdString();
    QString operation = u"common/getOne"_s;
    QString method = u"POST"_s;
    try {
        const Json reply
            = co_await BasicApiProvider::jsonApi(std::move(operation), std::move(method), std::move(body), true);
        const auto data = reply.find("data");
        // A reply without an object under "data" leaves medicine empty, which ends in clearPick
        // just like a failed call.
        if (data != reply.end() && data->is_object())
            medicine = mivora::MedicineInfo::fromJson(*data);
    } catch (const std::exception&) {
        // The REST client has shown the failure.
    }
    // After the wait the controller may be gone or closed, or another pick may have been made. A
    // stale reply must not touch the reading state either, since that now belongs to the newer
    // pick.
    if (!self || self->isClosed() || generation != self->pickGeneration_)
        co_return;
    self->setReading(false);
    // The record must be a cabin medicine and carry the id asked for; otherwise the pick is
    // undone, so that the user has to choose again.
    if (medicine && medicine->valueType == "CABIN MEDICINE" && medicine->id == id.toStdString())
        self->showDescription(id, QString::fromStdString(medicine->materiaRemarks));
    else
        self->clearPick();
}

void MateriaMedicaController::showDescription(const QString& id, const QString& remarks)
{
    FormField* field = form_ ? form_->field(remarksField) : nullptr;
    if (!field)
        return;
    // Remembered so that saveForm can tell changing an existing description from adding a first
    // one.
    storedRemarks_ = remarks;
    field->setValue(remarks);
    field->setEnabled(true);
    // From here on a save is accepted, and it goes to this medicine.
    setFormEditReference(id);
    emit field->focusRequested();
}

void MateriaMedicaController::clearPick()
{
    setFormEditReference(u"0"_s);
    storedRemarks_.clear();
    if (!form_)
        return;
    if (FormField* helper = form_->field(helperField))
        helper->setValue(QVariant());
    if (FormField* remarks = form_->field(remarksField)) {
        remarks->setValue(QString());
        // The read had disabled the field; without this it would stay locked after a failed pick.
        remarks->setEnabled(true);
    }
}

QCoro::Task<> MateriaMedicaController::saveForm(int form)
{
    Q_UNUSED(form)
    QPointer<MateriaMedicaController> self(this);
    GlobalController& global = ::global();
    FormModel* open = common_utils::openForm();
    // Covers both a missing form and a form with no medicine settled, including one whose read is
    // still running. Only an open form can show the refusal at its medicine field.
    if (!open || formEditReference() == u"0"_s || formEditReference().isEmpty()) {
        if (open)
            common_utils::refuseSave(open, u"Medicine Not Selected"_s, helperField);
        global.setSaving(false);
        co_return;
    }
    // Writing over a description that is there is an edit, whichever form was opened.
    if (!storedRemarks_.isEmpty() && !global.isEditAllowed()) {
        // A medicine without a description passes without the edit right, because nothing stored
        // is overwritten.
        global.setSaving(false);
        co_return;
    }
    const FormField* remarks = open->field(remarksField);
    // An emptied description is sent as "", and the medicine then no longer meets listConditions
    // at the next fetch.
    FormRequest request = materia_medica::descriptionSaveRequest(
        tab(0)->query(), formEditReference(), remarks ? remarks->text() : QString());
    const auto reply = co_await common_utils::sendFormRequest(common_utils::openFormPageId(), std::move(request));
    // The list is fetched again only after a reply and while the controller is still open, since
    // the wait may outlast it.
    if (reply && self && !self->isClosed())
        common_utils::resetThenFetchNewData(self, self->selectedTab(), u"server"_s); // not awaited
}

void MateriaMedicaController::setReading(bool reading)
{
    if (reading_ == reading)
        return;
    reading_ = reading;
    emit readingChanged();
}

int MateriaMedicaController::rowOf(const QString& id) const
{
    // Searches the loaded rows only, so a medicine further down the server's list is not found
    // here.
    return tab1Data()->rowWithId<mivora::MedicineInfo>(id);
}
