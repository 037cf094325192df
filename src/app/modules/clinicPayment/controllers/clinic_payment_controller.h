#pragma once

#include "appointment.h"
#include "form_model.h"
#include "list_controller.h"
#include "list_filters.h"
#include "payment_bill.h"

#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

#include <optional>

// "Payments": the cash desk's queue of checked-out unpaid visits, filtered by cabin. A tap opens the visit's bill
// on the common form page; the bill is computed again on every change and saved with its ledger entries.
class ClinicPaymentController : public ListController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(CabinFilter* cabin READ cabin CONSTANT)
    // The bill's charge chips: {"text", "discount"}.
    Q_PROPERTY(QVariantList chargeChips READ chargeChips NOTIFY billChanged)
    Q_PROPERTY(double billAmount READ billAmount NOTIFY billChanged)
    Q_PROPERTY(double currentBalance READ currentBalance NOTIFY billChanged)
    Q_PROPERTY(QString transDescription READ transDescription NOTIFY billChanged)
public:
    ClinicPaymentController();
    ~ClinicPaymentController() override;

    void onInit() override;
    void onReady() override;
    QCoro::Task<> fetchData(int index, QString reason) override;
    QCoro::Task<> openForm(int index, QString formMode, QString editReference) override;
    QCoro::Task<> saveForm(int form) override;

    mivora::Json pageRequest() const;

    Q_INVOKABLE void filterHelper(const QString& staffId);
    // The bill again from the open form's fields. autoFillAmount puts the whole amount due in "Paid Amount";
    // autoFillFutureDate moves the future visit to the day the medicine runs out.
    void initCalculation(bool autoFillAmount = false, bool autoFillFutureDate = false);

    // The row's date as "dd-MMM-y" for a visit before today, else "".
    Q_INVOKABLE QString earlierDate(const QString& recordId) const;

    CabinFilter* cabin() const { return cabin_; }
    QVariantList chargeChips() const;
    double billAmount() const { return bill_.billAmount; }
    double currentBalance() const { return bill_.currentBalance; }
    QString transDescription() const { return bill_.description; }
    double oldBalance() const { return oldBalance_; }
    double deduction() const { return deduction_; }
    int medicineChargeDays() const { return medicineChargeDays_; }
    FormModel* billForm() const { return form_; }
    const std::optional<mivora::Appointment>& selectedAppointment() const { return selectedAppointment_; }

signals:
    void billChanged();

private:
    const mivora::Appointment* rowOf(const QString& recordId) const;
    FormModel* buildForm(const mivora::Appointment& visit);
    QCoro::Task<> loadBalance(quint64 generation);
    // The message of a bill past the server's bound under the charge field to blame, and nowhere else.
    void placeBoundMessage();

    CabinFilter* cabin_ = new CabinFilter(this);
    std::optional<mivora::Appointment> selectedAppointment_;
    QPointer<FormModel> form_;
    double oldBalance_ = 0;
    double deduction_ = 0;
    int medicineChargeDays_ = 1;
    payment_bill::Bill bill_;
    QString chargeEdited_; // the charge field edited last
    QString boundBlamed_; // the charge field the message of a bill past the bound stands under; none within it
    quint64 formGeneration_ = 0; // balance replies of an earlier form are dropped
};
