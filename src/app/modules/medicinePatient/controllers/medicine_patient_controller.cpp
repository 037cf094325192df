/*
 * Builds the requests, forms and tab set-up for two kinds of record, medicine values on tab 0 and
 * patient categories on tab 1, and reloads the application's lookup lists when they are due. The
 * free functions keep no state; the controller feeds them its type filter and the tabs' search
 * texts. onInit sets up both tabs, then onReady picks the first value type, which starts the first
 * fetch of tab 0. A save sets lookupsRefreshed_ to 0 and refetches the selected tab; the next page
 * that arrives without failure sets it to 1 and starts the reload.
 */
#include "medicine_patient_controller.h"

#include "controller_registry.h"
#include "controller_utils.h"
#include "form_model.h"
#include "global_controller.h"
#include "list_utils.h"
#include "medicine_info.h"
#include "patient_category.h"
#include "variant_list_model.h"
#include "whole_rules.h"

#include <QPointer>

#include <algorithm>

using mivora::Json;
using namespace Qt::StringLiterals;

namespace medicine_patient {

namespace {

using controller_utils::text;

} // namespace

QStringList valueTypes()
{
    return {u"CABIN MEDICINE"_s, u"CABIN POSOLOGY"_s, u"SACHIT POSOLOGY"_s, u"VIAL REPETITION"_s};
}

QVariantList valueTypeItems()
{
    QVariantList items;
    for (const QString& type : valueTypes())
        items << dropDownItem(type, type);
    return items;
}

QString valueTabTitle(const QString& valueType)
{
    return u"Medicine Info @ "_s + valueType;
}

// An empty argument adds no condition: "CABIN MEDICINE" without a search gives the single object
// {"valueType": "CABIN MEDICINE"}, and two empty arguments give an empty list.
std::vector<Json> valueConditions(const QString& valueType, const QString& searchText)
{
    std::vector<Json> conditions;
    if (!valueType.isEmpty())
        conditions.push_back({{"valueType", valueType.toStdString()}});
    if (!searchText.isEmpty())
        conditions.push_back(common_utils::searchCondition({u"valueName"_s, u"cabinDataAbbreviation"_s}, searchText));
    return conditions;
}

std::vector<Json> categoryConditions(const QString& searchText)
{
    std::vector<Json> conditions;
    if (!searchText.isEmpty())
        conditions.push_back(common_utils::searchCondition({u"categoryName"_s}, searchText));
    return conditions;
}

// A null record means a new value: no type is chosen and the texts start empty. The form is
// created without a parent, so the caller has to pass it on, as openForm does. saveForm hands on
// the values under these field names, so renaming a field changes what is saved.
FormModel* valueForm(const mivora::MedicineInfo* record, const QVariantList& valueTypeItems)
{
    auto* form = new FormModel;
    form->add(u"valueType"_s, FormField::Kind::DropDown, u"Value Type"_s)
        .choices(valueTypeItems)
        .initial(record ? QVariant(text(record->valueType)) : QVariant())
        .rules({form_validators::required()})
        .inPart(2);
    form->add(u"valueName"_s, FormField::Kind::Text, u"Value Name"_s)
        .hintText(u"-"_s)
        .initial(record ? text(record->valueName) : QString())
        .rules({form_validators::required()})
        .inPart(2);
    const std::pair<const char*, QString> texts[] = {
        {"cabinDataAbbreviation", u"Abbreviation"_s},
        {"cabinDataHindi", u"Hindi Description"_s},
        {"cabinDataPunjabi", u"Punjabi Description"_s},
        {"cabinDataEnglish", u"English Description"_s},
    };
    // Paired with texts by position: index 1 is the Hindi description in both. The loop counts by
    // texts, so an entry added there without its member here would read past the end of this
    // array.
    const mivora::Text mivora::MedicineInfo::*members[]
        = {&mivora::MedicineInfo::cabinDataAbbreviation, &mivora::MedicineInfo::cabinDataHindi,
            &mivora::MedicineInfo::cabinDataPunjabi, &mivora::MedicineInfo::cabinDataEnglish};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        form->add(QString::fromLatin1(texts[i].first), FormField::Kind::Text, texts[i].second)
            .initial(record ? text(record->*members[i]) : QString())
            .inPart(2);
    }
    return form;
}

FormModel* categoryForm(const mivora::PatientCategory* record)
{
    auto* form = new FormModel;
    form->add(u"categoryName"_s, FormField::Kind::Text, u"Patient Category"_s)
        .hintText(u"General/Local"_s)
        .initial(record ? text(record->categoryName) : QString())
        .rules({form_validators::required()})
        .inPart(1);
    // A new category starts with an empty limit rather than "0", so the number passed in counts
    // only when there is a record.
    auto limit = [&](const char* name, const QString& label, std::int64_t value) {
        form->add(QString::fromLatin1(name), FormField::Kind::Number, label)
            .digits()
            .initial(record ? QString::number(value) : QString())
            .rules(form_rules::whole(QString::fromLatin1(name)))
            .inPart(3);
    };
    // The fallback hour is for new categories only. A stored record whose time is empty shows an
    // empty field, which the required rule then refuses, instead of silently taking the default.
    auto time = [&](const char* name, const QString& label, const std::string& value, const QString& fallback) {
        form->add(QString::fromLatin1(name), FormField::Kind::Time, label)
            .initial(record ? text(value) : fallback)
            .rules({form_validators::required()})
            .inPart(3);
    };
    // Stands in for a missing record so that the members can be read below without a null test on
    // each line. Its values do not reach the fields, because both lambdas test record first.
    const mivora::PatientCategory none;
    const mivora::PatientCategory& r = record ? *record : none;
    limit("fullDayLimit", u"Full Day Limit"_s, r.fullDayLimit);
    time("fullDayStart", u"Full Day Start Time"_s, r.fullDayStart, u"09:00"_s);
    time("fullDayEnd", u"Full Day End Time"_s, r.fullDayEnd, u"20:00"_s);
    limit("halfDayLimit", u"Half Day Limit"_s, r.halfDayLimit);
    time("halfDayStart", u"Half Day Start Time"_s, r.halfDayStart, u"09:00"_s);
    time("halfDayEnd", u"Half Day End Time"_s, r.halfDayEnd, u"16:00"_s);
    return form;
}

} // namespace medicine_patient

namespace {

using controller_utils::global;
using controller_utils::queryText;

} // namespace

MedicinePatientController::MedicinePatientController()
    : ListController(2)
{
}

MedicinePatientController::~MedicinePatientController() = default;

// The status condition is fixed here for both tabs, while the type and search conditions are built
// anew by pageRequest for the page being asked for.
void MedicinePatientController::onInit()
{
    controller_utils::setUpTab(tab(0), u"Medicine Info"_s, rowDecoder(&mivora::medicine_info::medicineInfoFromJson),
        {.model = "MedicineInfo",
            .sort = "valueName",
            .limit = medicine_patient::valuePageSize,
            .message = "Medicine Info",
            .where = {{"status", 1}}});
    controller_utils::setUpTab(tab(1), u"Patient Category"_s,
        rowDecoder(&mivora::patient_category::patientCategoryFromJson),
        {.model = "PatientCategory",
            .sort = "categoryName",
            .limit = medicine_patient::categoryPageSize,
            .message = "Patient Category",
            .where = {{"status", 1}}});
    ListController::onInit();
}

void MedicinePatientController::onReady()
{
    ListController::onReady();
    // The temporary list lives until the call returns, so the reference to its first entry stays
    // valid throughout filterHelper.
    filterHelper(medicine_patient::valueTypes().constFirst());
}

// Reads the filter and the search text at the moment of the call. A change to either therefore
// needs a reset of the tab, or the next page would continue the old list with rows of another
// query.
mivora::Json MedicinePatientController::pageRequest(int index) const
{
    if (index == 0)
        return pageBody(0, medicine_patient::valueConditions(valueTypeFilter_, tab1SearchText()));
    if (index == 1)
        return pageBody(1, medicine_patient::categoryConditions(tab2SearchText()));
    return Json::object();
}

QCoro::Task<> MedicinePatientController::fetchData(int index, QString reason)
{
    Q_UNUSED(reason)
    TabState* state = tab(index);
    if (index > 1 || !state || !state->moreData())
        co_return;
    // The controller may be destroyed while the reply is awaited, so self is tested before
    // anything else is touched. A failed page does not count as shown and leaves the lookup reload
    // due.
    QPointer<MedicinePatientController> self(this);
    co_await api_utils::fetchBodyData(this, index, pageRequest(index));
    if (self && !self->isClosed() && !state->failed())
        self->listShown();
}

// The filter is stored before the fetch starts, because pageRequest reads it from there. Choosing
// the type already shown emits no change but still fetches the list again from its first page.
void MedicinePatientController::filterHelper(const QString& valueType)
{
    setTab1Title(medicine_patient::valueTabTitle(valueType));
    if (valueTypeFilter_ != valueType) {
        valueTypeFilter_ = valueType;
        emit valueTypeFilterChanged();
    }
    common_utils::resetThenFetchNewData(this, 0, u"filter"_s); // not awaited
}

QCoro::Task<> MedicinePatientController::openForm(int index, QString formMode, QString editReference)
{
    if (index > 1)
        co_return;
    GlobalController& global = ::global();
    // Stays -1 for a new record; the form builders take a null record as the sign to start empty.
    int row = -1;
    if (formMode == u"EDIT") {
        if (!global.isEditAllowed())
            co_return;
        // Opening an edit already makes the lookup lists due, so the next page that arrives
        // reloads them even if the form is closed without a save.
        setLookupsRefreshed(0);
        setFormEditReference(editReference);
        row = tab(index)->rows()->rowOfId(editReference);
        // The edited record is taken from the loaded rows, so an id that is not among them opens
        // no form.
        if (row < 0)
            co_return;
    } else if (!global.isAddAllowed()) {
        co_return;
    }
    FormModel* form = nullptr;
    if (index == 0) {
        form = medicine_patient::valueForm(
            tab1Data()->record<mivora::MedicineInfo>(row), medicine_patient::valueTypeItems());
    } else {
        form = medicine_patient::categoryForm(tab2Data()->record<mivora::PatientCategory>(row));
    }
    common_utils::openCommonArea(
        common_utils::commonAreaArguments(this, queryText(tab(index), "useMessage"), formMode, form, true, index));
}

QCoro::Task<> MedicinePatientController::saveForm(int form)
{
    QPointer<MedicinePatientController> self(this);
    FormModel* open = common_utils::openForm();
    // Form 0 belongs to the medicine values; any other number is saved with the query of the
    // patient categories.
    const int index = form == 0 ? 0 : 1;
    if (!open) {
        // Without an open form nothing is sent, so the saving flag is cleared here before leaving.
        global().setSaving(false);
        co_return;
    }
    // Times travel as "HH:mm" and the limits as the digits typed: both are the fields' own texts.
    FormRequest request = common_utils::formSaveRequest(tab(index)->query(), open->values(), formEditReference());
    const auto reply = co_await common_utils::sendFormRequest(common_utils::openFormPageId(), std::move(request));
    if (reply && self && !self->isClosed()) {
        // Set before the refetch, so that the first page to arrive afterwards finds the reload
        // due.
        self->setLookupsRefreshed(0);
        common_utils::resetThenFetchNewData(self, self->selectedTab(), u"server"_s); // not awaited
    }
}

void MedicinePatientController::setLookupsRefreshed(int value)
{
    if (lookupsRefreshed_ == value)
        return;
    lookupsRefreshed_ = value;
    emit lookupsRefreshedChanged();
}

void MedicinePatientController::listShown()
{
    if (lookupsRefreshed_ != 0 || isClosed())
        return;
    // Raised before the reload starts, so that another page arriving meanwhile does not start a
    // second one.
    setLookupsRefreshed(1);
    global().fetchRecords(); // not awaited
}
