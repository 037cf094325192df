#pragma once

#include "controller.h"
#include "timer_source.h"
#include "variant_list_model.h"

#include "business_info.h"
#include "clinic_calendar.h"
#include "medicine_info.h"
#include "patient_category.h"
#include "payment_methods.h"
#include "staff_info.h"

#include <mivora/channels.h>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

// The one application-wide controller: the signed-in staff member, the clinic record, the lookup lists, the
// fixed choice lists, the notices, and the shared state of forms, uploads, progress buttons and connectivity.
class GlobalController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(int connectionEventCount READ connectionEventCount NOTIFY connectivityChanged)
    Q_PROPERTY(int isConnected READ isConnected NOTIFY connectivityChanged)
    Q_PROPERTY(bool isSaving READ isSaving WRITE setSaving NOTIFY isSavingChanged)
    Q_PROPERTY(double uploadPercent READ uploadPercent WRITE setUploadPercent NOTIFY uploadPercentChanged)
    Q_PROPERTY(QString buttonState READ buttonState WRITE setButtonState NOTIFY buttonStateChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY newPasswordChanged)
    Q_PROPERTY(QObject* innerFormKey READ innerFormKey NOTIFY innerFormKeyChanged)
    Q_PROPERTY(bool isInitLoading READ isInitLoading NOTIFY loadingChanged)
    Q_PROPERTY(bool isRecordsLoading READ isRecordsLoading NOTIFY loadingChanged)
    Q_PROPERTY(bool isUserLoading READ isUserLoading NOTIFY loadingChanged)
    Q_PROPERTY(QString packageInfo READ packageInfo CONSTANT)
    Q_PROPERTY(QVariantMap softwareVersionData READ softwareVersionData NOTIFY softwareVersionDataChanged)
    Q_PROPERTY(QVariantMap staffInfo READ staffInfoView NOTIFY staffInfoChanged)
    Q_PROPERTY(QVariantMap businessInfo READ businessInfoView NOTIFY businessInfoChanged)
    Q_PROPERTY(VariantListModel* notices READ notices CONSTANT)
    Q_PROPERTY(VariantListModel* paymentMethodItems MEMBER paymentMethodItems_ CONSTANT)
    Q_PROPERTY(VariantListModel* patientCategoryItems MEMBER patientCategoryItems_ CONSTANT)
    Q_PROPERTY(VariantListModel* doctorFilterItems MEMBER doctorFilterItems_ CONSTANT)
    Q_PROPERTY(VariantListModel* doctorItems MEMBER doctorItems_ CONSTANT)
    Q_PROPERTY(VariantListModel* cabinMedicineOptions MEMBER cabinMedicineOptions_ CONSTANT)
    Q_PROPERTY(VariantListModel* cabinPosologyOptions MEMBER cabinPosologyOptions_ CONSTANT)
    Q_PROPERTY(VariantListModel* cabinPosologyItems MEMBER cabinPosologyItems_ CONSTANT)
    Q_PROPERTY(VariantListModel* sachitPosologyItems MEMBER sachitPosologyItems_ CONSTANT)
    Q_PROPERTY(VariantListModel* vialRepetitionItems MEMBER vialRepetitionItems_ CONSTANT)
    Q_PROPERTY(VariantListModel* stateItems MEMBER stateItems_ CONSTANT)
    Q_PROPERTY(VariantListModel* relationItems MEMBER relationItems_ CONSTANT)
    Q_PROPERTY(VariantListModel* registrationTypeItems MEMBER registrationTypeItems_ CONSTANT)
    Q_PROPERTY(VariantListModel* patientTypeItems MEMBER patientTypeItems_ CONSTANT)
    Q_PROPERTY(VariantListModel* bloodGroupItems MEMBER bloodGroupItems_ CONSTANT)
    Q_PROPERTY(VariantListModel* maritalItems MEMBER maritalItems_ CONSTANT)
    Q_PROPERTY(VariantListModel* languageItems MEMBER languageItems_ CONSTANT)
    Q_PROPERTY(VariantListModel* dayTypeOptions MEMBER dayTypeOptions_ CONSTANT)
    Q_PROPERTY(VariantListModel* medicineValueTypeItems MEMBER medicineValueTypeItems_ CONSTANT)
    Q_PROPERTY(VariantListModel* accountTypeItems MEMBER accountTypeItems_ CONSTANT)
public:
    GlobalController();
    ~GlobalController() override;

    void onInit() override;
    void onReady() override;
    void onClose() override;

    // Start-up loads; none of them fails: every failure ends in a retry banner.
    QCoro::Task<> fetchInitData();
    QCoro::Task<> fetchUserData();
    QCoro::Task<> fetchBackgroundRecords();
    QCoro::Task<> fetchRecords();
    // Fails when the version request fails.
    QCoro::Task<> checkMyVersion();
    // Starts the loads without waiting (the "Retry" of the load banners, the sign-in page, the clinic forms).
    Q_INVOKABLE void startInitData();

    // Activity checks of the signed-in member's access level; a refusal shows "Limited Access!".
    Q_INVOKABLE bool isAddAllowed() { return isAllowed("add_data"); }
    Q_INVOKABLE bool isEditAllowed() { return isAllowed("edit_data"); }
    Q_INVOKABLE bool isDeleteAllowed() { return isAllowed("delete_data"); }

    // Connectivity: one event of the watch, and a one-off query handled like an event.
    void updateConnectionStatus(const QString& kind);
    Q_INVOKABLE void checkMyConnect();
    Q_INVOKABLE void playBeepSound();
    // The release note's "Okay": tells the server which version this clinic has seen, without waiting.
    Q_INVOKABLE void acknowledgeReleaseNote();
    // The password sheet's "Update": sends `newPassword`; `passwordUpdated` follows a success.
    Q_INVOKABLE void changePassword();

    int connectionEventCount() const { return connectionEventCount_; }
    int isConnected() const { return isConnected_; }
    bool isSaving() const { return isSaving_; }
    void setSaving(bool saving);
    double uploadPercent() const { return uploadPercent_; }
    void setUploadPercent(double percent);
    QString buttonState() const { return buttonState_; }
    void setButtonState(const QString& state);
    QString newPassword() const { return newPassword_; }
    // The form on the common form page; the page hands it over when it opens.
    QObject* innerFormKey() const { return innerFormKey_; }
    void setInnerFormKey(QObject* form);
    void setNewPassword(const QString& password);
    bool isInitLoading() const { return isInitLoading_; }
    bool isRecordsLoading() const { return isRecordsLoading_; }
    bool isUserLoading() const { return isUserLoading_; }
    QString packageInfo() const;
    QVariantMap softwareVersionData() const { return softwareVersionData_; }

    const std::optional<mivora::SingleStaffInfo>& staffInfo() const { return staffInfo_; }
    const std::optional<mivora::BusinessInfo>& businessInfo() const { return businessInfo_; }
    QVariantMap staffInfoView() const { return staffInfo_ ? staffInfo_->toVariantMap() : QVariantMap(); }
    QVariantMap businessInfoView() const { return businessInfo_ ? businessInfo_->toVariantMap() : QVariantMap(); }
    // The local sign-out forgets the member, so a failed load after the next sign-in cannot use its rights.
    void forgetStaff();

    const std::vector<mivora::PaymentMethods>& paymentMethods() const { return paymentMethods_; }
    const std::vector<mivora::StaffInfo>& doctorList() const { return doctorList_; }
    const std::vector<mivora::ClinicCalendar>& clinicCalendar() const { return clinicCalendar_; }
    VariantListModel* notices() const { return notices_; }
    VariantListModel* paymentMethodItems() const { return paymentMethodItems_; }
    VariantListModel* patientCategoryItems() const { return patientCategoryItems_; }
    VariantListModel* doctorFilterItems() const { return doctorFilterItems_; }
    VariantListModel* doctorItems() const { return doctorItems_; }
    VariantListModel* cabinMedicineOptions() const { return cabinMedicineOptions_; }
    VariantListModel* cabinPosologyOptions() const { return cabinPosologyOptions_; }
    VariantListModel* cabinPosologyItems() const { return cabinPosologyItems_; }
    VariantListModel* sachitPosologyItems() const { return sachitPosologyItems_; }
    VariantListModel* vialRepetitionItems() const { return vialRepetitionItems_; }
    VariantListModel* stateItems() const { return stateItems_; }
    VariantListModel* relationItems() const { return relationItems_; }
    VariantListModel* registrationTypeItems() const { return registrationTypeItems_; }
    VariantListModel* patientTypeItems() const { return patientTypeItems_; }
    VariantListModel* bloodGroupItems() const { return bloodGroupItems_; }
    VariantListModel* maritalItems() const { return maritalItems_; }
    VariantListModel* languageItems() const { return languageItems_; }
    VariantListModel* accountTypeItems() const { return accountTypeItems_; }
    std::vector<VariantListModel*> fixedLists() const;
    std::vector<VariantListModel*> lookupLists() const;

signals:
    void connectivityChanged();
    void isSavingChanged();
    void uploadPercentChanged();
    void buttonStateChanged();
    void newPasswordChanged();
    void innerFormKeyChanged();
    void passwordUpdated();
    void loadingChanged();
    void softwareVersionDataChanged();
    void staffInfoChanged();
    void businessInfoChanged();
    // The release note should be shown now.
    void releaseNoteRequested(const QString& title, const QString& message);
    // The network-error snack bar: title and message, shown for 3 s.
    void snackBarRequested(const QString& title, const QString& message);

private:
    // The start-up lookups' lists rebuilt from their records (the steps of the lookup load).
    void fillPaymentMethods(std::vector<mivora::PaymentMethods>&& rows);
    void fillPatientCategories(std::vector<mivora::PatientCategory>&& rows);
    void fillDoctors(std::vector<mivora::StaffInfo>&& rows);
    void fillCalendar(std::vector<mivora::ClinicCalendar>&& rows);
    void fillMedicineValues(std::vector<mivora::MedicineInfo>&& rows);
    // The banner of a failed start-up load; its "Retry" runs all the loads again.
    void raiseRetryBanner(const QString& message);
    bool isAllowed(const char* key);
    void setLoading(bool* flag, bool value);
    void fillFixedLists();
    void watchConnectivity();
    VariantListModel* makeList(QStringList roles);
    static QStringList searchRoles();

    int connectionEventCount_ = 0;
    int isConnected_ = 1;
    bool isSaving_ = true;
    double uploadPercent_ = 0;
    QString buttonState_ = QStringLiteral("idle");
    QString newPassword_;
    QPointer<QObject> innerFormKey_;
    bool isInitLoading_ = true;
    bool isRecordsLoading_ = true;
    bool isUserLoading_ = false;
    QVariantMap softwareVersionData_;
    std::optional<mivora::SingleStaffInfo> staffInfo_;
    std::optional<mivora::BusinessInfo> businessInfo_;
    std::vector<mivora::PaymentMethods> paymentMethods_;
    std::vector<mivora::StaffInfo> doctorList_;
    std::vector<mivora::ClinicCalendar> clinicCalendar_;

    VariantListModel* notices_;
    VariantListModel* paymentMethodItems_;
    VariantListModel* patientCategoryItems_;
    VariantListModel* doctorFilterItems_;
    VariantListModel* doctorItems_;
    VariantListModel* cabinMedicineOptions_;
    VariantListModel* cabinPosologyOptions_;
    VariantListModel* cabinPosologyItems_;
    VariantListModel* sachitPosologyItems_;
    VariantListModel* vialRepetitionItems_;
    VariantListModel* stateItems_;
    VariantListModel* relationItems_;
    VariantListModel* registrationTypeItems_;
    VariantListModel* patientTypeItems_;
    VariantListModel* bloodGroupItems_;
    VariantListModel* maritalItems_;
    VariantListModel* languageItems_;
    VariantListModel* dayTypeOptions_;
    VariantListModel* medicineValueTypeItems_;
    VariantListModel* accountTypeItems_;

    mivora::engine::Subscription connectivitySubscription_;
    mivora::TimerHandle watchTimer_;
    // Pending offline banners: each loss starts its own; raised only if still offline then.
    std::vector<mivora::TimerHandle> offlineTimers_;
    bool offlineBannerRaised_ = false;
};
