#pragma once

#include "prescription_controller.h"

// "Edit Prescription": the prescription of a checked-out visit, loaded from the server, repriced and saved
// again. The page's form, rubrics, chronic actions and media are the prescription page's; the earlier visits
// are not listed.
class EditPrescriptionController : public PrescriptionController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(QString visitDateText READ visitDateText NOTIFY visitDateTextChanged)
public:
    EditPrescriptionController();

    // Loads the stored visit, prefills the whole form from it and reprices; never fails outwards.
    QCoro::Task<> fetchAppData() override;

    QString visitDateText() const { return visitDateText_; }

signals:
    void visitDateTextChanged();

protected:
    prescription_rules::SaveBody saveBodyOf(const mivora::Json& values) const override;

private:
    QString visitDateText_;
};
