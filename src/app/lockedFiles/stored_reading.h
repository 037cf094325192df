#pragma once

#include "form_actions.h"

#include <QString>

// Readings of what a form's stored send stored, for forms that cannot go on from it (`StoredReading`).
namespace stored_reading {

// How a write of ledger entries meets the visit the refusal names: a bill changes the visit it pays, a repeat makes
// its visit.
enum class VisitWrite { Changes, Makes };

// A bill or a repeat of the patient `patientId`, the visit named by the refusal being the one it paid or made: its
// ledger entries of `source` ("Payment", "Repeat"), written with that visit's change or making (within seconds of
// it). The paid amount (0 when nothing was paid) and the payment method under the form's "paidAmount" and
// "paymentMethod"; nothing when not exactly one such bill is found (a paid visit changed again since, or another
// write of the patient's source was written with it).
StoredReading ledgerPayment(QString patientId, QString source, VisitWrite write);

// A case appointment: the visit the refusal names, its day under "caseAppointDate", and its advance (0 when none)
// and payment method under "caseAdvanceAmt" and "casePaymentMethod".
StoredReading caseAppointment();

} // namespace stored_reading
