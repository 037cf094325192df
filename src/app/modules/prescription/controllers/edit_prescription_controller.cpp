#include "edit_prescription_controller.h"

#include "basic_api_provider.h"
#include "controller_registry.h"
#include "controller_utils.h"
#include "date_time_handler.h"
#include "global_controller.h"
#include "variant_list_model.h"

#include <QPointer>

using mivora::Json;
using namespace Qt::StringLiterals;

namespace {

using controller_utils::liveGlobal;

QStringList cabinMedicineIds(const VariantListModel* options)
{
    QStringList ids;
    if (!options)
        return ids;
    for (const QVariantMap& row : options->rows())
        ids << row.value(u"id"_s).toString();
    return ids;
}

} // namespace

EditPrescriptionController::EditPrescriptionController()
    : PrescriptionController(true)
{
}

QCoro::Task<> EditPrescriptionController::fetchAppData()
{
    QPointer<EditPrescriptionController> self(this);
    GlobalController* g = liveGlobal();
    if (!patient_ || !g)
        co_return;
    setPricingRuns(pricingRuns_ + 1);
    prescription_rules::OpenedVisit opened;
    try {
        const Json reply = co_await BasicApiProvider::jsonApi(
            u"custom/updateCabinVisit"_s, u"POST"_s, prescription_rules::editOpenVisitBody(arguments_), true);
        if (!self || self->isClosed())
            co_return;
        const auto data = reply.is_object() ? reply.find("data") : reply.end();
        opened = prescription_rules::readOpenedVisit(reply.is_object() && data != reply.end() ? *data : Json());
        visitOpened_ = true;
    } catch (const std::exception&) {
        if (self && !self->isClosed())
            self->setPricingRuns(self->pricingRuns_ - 1);
        co_return; // a failed request has shown its banner
    }
    takeNotes(opened);
    if (!opened.edited) {
        setPricingRuns(pricingRuns_ - 1);
        co_return;
    }
    const mivora::Appointment& visit = *opened.edited;
    const prescription_rules::EditPrefill prefill = prescription_rules::editPrefill(
        visit, cabinMedicineIds(g->cabinMedicineOptions()), patient_->patientType == "ACUTE");
    for (const auto& [name, value] : prefill.fields) {
        if (FormField* field = form_->field(name))
            field->setValue(value);
    }
    // The stored days are checked at once against the clinic's multiple.
    if (FormField* days = form_->field(u"vialDays"_s))
        days->validate();
    setRubrics(prefill.rubrics);
    visitDateText_ = prefill.visitDate;
    emit visitDateTextChanged();
    const mivora::BusinessInfo clinic = g->businessInfo().value_or(mivora::BusinessInfo{});
    setCharge(prescription_rules::editChargeFor(
        clinic, *patient_, opened.previous, visit, mivora::DateTime::fromQDateTime(date_time_handler::now())));
    showLastDose(opened.lastDose);
    takeKeptChange();
    setPricingRuns(pricingRuns_ - 1);
}

prescription_rules::SaveBody EditPrescriptionController::saveBodyOf(const Json& values) const
{
    prescription_rules::EditSaveInput input;
    input.formValues = values;
    input.acutePatient = patient_ && patient_->patientType == "ACUTE";
    input.rubrics = rubricList_;
    input.complaints = complaintsText_;
    input.history = historyText_;
    input.priceHead = charge_.priceHead;
    input.arguments = arguments_;
    return prescription_rules::editSaveBody(input);
}
