#pragma once

#include "form_model.h"
#include "list_controller.h"
#include "member_enquiry.h"
#include "record_coding.h"
#include "upload_slot.h"

#include <QCoro/QCoroTask>

#include <QDate>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>

// The rules of the enquiries, kept apart from the controller so that they can be checked on their own.
namespace patient_enquiry {

inline constexpr int pageSize = 100;

// The fields a search text is matched against, in order.
const QStringList& searchFields();
// The conditions of a page before {"status": 1}: the search over the three fields when a text is typed.
std::vector<mivora::Json> listConditions(const QString& searchText);
// "dd-MMM-y @ appTime" of the enquiry's day, today when it has none.
QString whenText(const mivora::MemberEnquiry& enquiry, const QDate& today);
// "custom/saveNewMember" for the enquiry: the new patient's body with "enquiryId" as its last key.
mivora::Json conversionBody(const mivora::Json& values, const QString& profileImage, const QString& enquiryId);

} // namespace patient_enquiry

// "Patient Enquiry": the enquiries left with the clinic, searched by name, favour name and contact; a tap opens
// the enquiry as a registration form that registers it as a patient with a visit for today, or deletes it. The
// second tab, "Medicine Repeat", has no rows of its own.
class PatientEnquiryController : public ListController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(UploadSlot* upload READ upload CONSTANT)
    Q_PROPERTY(bool isFileNumberEnabled READ isFileNumberEnabled NOTIFY isFileNumberEnabledChanged)
public:
    PatientEnquiryController();
    ~PatientEnquiryController() override;

    void onInit() override;
    void onReady() override;

    QCoro::Task<> fetchData(int index, QString reason) override;
    QCoro::Task<> openForm(int index, QString formMode, QString editReference) override;
    QCoro::Task<> saveForm(int form) override;
    // The conversion stored its patient before the person's change: the form becomes that patient's edit, filled
    // from the stored patient where the person typed nothing, and its next Save updates the patient.
    bool editStoredRecord(FormModel* form, const QString& operation, const QString& storedId) override;

    // The body of tab 1's next page, as fetchData sends it.
    mivora::Json pageRequest() const;

    Q_INVOKABLE void filterHelper();
    // The row's day and time, and its call button.
    Q_INVOKABLE QString whenText(int row) const;
    Q_INVOKABLE void callEnquirer(int row);
    // Manual age on the open form: 1 January of (this year - years) as the date of birth.
    Q_INVOKABLE bool setManualAge(const QString& years);

    UploadSlot* upload() const { return upload_; }
    bool isFileNumberEnabled() const { return isFileNumberEnabled_; }
    FormModel* conversionForm() const { return form_; }

signals:
    void isFileNumberEnabledChanged();

private:
    QCoro::Task<> registerEnquiry();
    void setFileNumberEnabled(bool enabled);
    const mivora::MemberEnquiry* enquiryOf(const QString& id) const;

    UploadSlot* upload_ = new UploadSlot(this);
    bool isFileNumberEnabled_ = false;
    QPointer<FormModel> form_;
    // The patient the open conversion stored ("" while none is known).
    QString storedPatientId_;
};
