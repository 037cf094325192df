#pragma once

#include "form_model.h"
#include "list_controller.h"
#include "media_groups.h"
#include "member_info.h"
#include "prescription_rules.h"
#include "upload_slot.h"

#include <QCoro/QCoroTask>

#include <QByteArrayList>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// "Prescription": one visit of one patient in a doctor's cabin. Opening loads the patient, opens the visit on
// the server, prefills the form from the previous visit and prices it; the save checks the visit out. The four
// lists below the form are the patient's earlier visits, writing images and before and after reports.
class PrescriptionController : public ListController, public UploadHooks {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(bool isPageLoading READ isPageLoading NOTIFY isPageLoadingChanged)
    Q_PROPERTY(QVariantMap useProfileData READ useProfileData NOTIFY useProfileDataChanged)
    Q_PROPERTY(QString ageText READ ageText NOTIFY useProfileDataChanged)
    Q_PROPERTY(QString photoAddress READ photoAddress NOTIFY useProfileDataChanged)
    Q_PROPERTY(QString entryType READ entryType CONSTANT)
    Q_PROPERTY(QString appointId READ appointId CONSTANT)
    Q_PROPERTY(QString chargeLabel READ chargeLabel NOTIFY chargeChanged)
    Q_PROPERTY(QString priceHead READ priceHead NOTIFY chargeChanged)
    Q_PROPERTY(QString memberName READ memberName NOTIFY useProfileDataChanged)
    Q_PROPERTY(QString memberFavourOf READ memberFavourOf NOTIFY useProfileDataChanged)
    Q_PROPERTY(QString memberFavourName READ memberFavourName NOTIFY useProfileDataChanged)
    Q_PROPERTY(QString regNo READ regNo NOTIFY useProfileDataChanged)
    Q_PROPERTY(QString patientType READ patientType NOTIFY useProfileDataChanged)
    // The "Last Cabin Dose" card; `hasLastDose` false while there is none.
    Q_PROPERTY(bool hasLastDose READ hasLastDose NOTIFY lastDoseChanged)
    Q_PROPERTY(QString doseDate READ doseDate NOTIFY lastDoseChanged)
    Q_PROPERTY(QString doseMedicine READ doseMedicine NOTIFY lastDoseChanged)
    Q_PROPERTY(QString dosePotency READ dosePotency NOTIFY lastDoseChanged)
    Q_PROPERTY(QString dosePosology READ dosePosology NOTIFY lastDoseChanged)
    Q_PROPERTY(QString doseNote READ doseNote NOTIFY lastDoseChanged)
    Q_PROPERTY(QString complaintsText READ complaintsText NOTIFY complaintsTextChanged)
    Q_PROPERTY(QString historyText READ historyText NOTIFY historyTextChanged)
    Q_PROPERTY(FormModel* form READ form CONSTANT)
    Q_PROPERTY(QStringList rubricList READ rubricList NOTIFY rubricListChanged)
    Q_PROPERTY(QString rubricSearchText READ rubricSearchText WRITE setRubricSearchText NOTIFY rubricSearchChanged)
    Q_PROPERTY(QStringList rubricSuggestions READ rubricSuggestions NOTIFY rubricSuggestionsChanged)
    // The visit is being opened and priced (at opening and after a conversion); no save meanwhile.
    Q_PROPERTY(bool isPricing READ isPricing NOTIFY isPricingChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)
    // The visit could not be opened on the server: the page shows the failure with "Retry" instead of the form.
    Q_PROPERTY(bool openingFailed READ openingFailed NOTIFY openingFailedChanged)
    Q_PROPERTY(bool showsProfileLink READ showsProfileLink NOTIFY useProfileDataChanged)
    Q_PROPERTY(QString profileLinkText READ profileLinkText NOTIFY profileLinkTextChanged)
    Q_PROPERTY(int chargeDaysMultiple READ chargeDaysMultiple CONSTANT)
    // What a tap on the avatar does: "conversion", "level" or "" (nothing).
    Q_PROPERTY(QString chronicAction READ chronicAction NOTIFY useProfileDataChanged)
    // The profile link opens only when it is a web address.
    Q_PROPERTY(bool canOpenProfileLink READ canOpenProfileLink NOTIFY profileLinkTextChanged)
    // The profile link's dialog form ("profileLink"), made anew each time the dialog opens.
    Q_PROPERTY(FormModel* profileLinkForm READ profileLinkForm NOTIFY profileLinkFormChanged)
    // The bottom tabs: their titles and the selected one.
    Q_PROPERTY(QStringList tabItems READ tabItems NOTIFY tabItemsChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectedIndexChanged)
    // The writing pad's and the reports' uploads ("isSavingSignature", "isFileUploading").
    Q_PROPERTY(UploadSlot* upload READ upload CONSTANT)
    Q_PROPERTY(MediaGroupRows* beforeGroups READ beforeGroups CONSTANT)
    Q_PROPERTY(MediaGroupRows* afterGroups READ afterGroups CONSTANT)
public:
    static constexpr int maxRubrics = 6;

    PrescriptionController();
    ~PrescriptionController() override;

    void onInit() override;
    void onClose() override;

    QCoro::Task<> fetchInitData();
    // Opens the visit on the server, prefills, prices and builds the card; never fails outwards. A run that
    // opened the visit sets `visitOpened_`.
    virtual QCoro::Task<> fetchAppData();
    // After a failed opening: opens the visit again, then loads the lists below the form.
    Q_INVOKABLE void retryOpening();
    QCoro::Task<> openVisitThenLists();
    QCoro::Task<> saveFormData();

    Q_INVOKABLE void save();
    Q_INVOKABLE void addRubric();
    Q_INVOKABLE void removeRubric(int index);
    Q_INVOKABLE void pickRubric(const QString& rubric);
    Q_INVOKABLE void copyPatientInfo();
    Q_INVOKABLE void openProfileLink();
    // The avatar: the conversion (after its question) or the level dialog.
    Q_INVOKABLE void chronicTapped();
    Q_INVOKABLE void chooseChronicLevel(const QString& level);
    // The profile link's dialog: a fresh form with the link, then its update.
    Q_INVOKABLE void editProfileLink();
    Q_INVOKABLE void updateProfileLink();
    // Writes the checked link on the patient; true when it was written. Never fails outwards.
    QCoro::Task<bool> saveProfileLink();

    // The writing pad's drawing as PNG bytes: uploaded, then recorded. The pad is cleared (`writingSaved`) only
    // once the record is written. One writing is one file and one record however often it is saved: its upload
    // carries the drawing's request key and its record the writing's, a drawing whose file is stored is only
    // recorded, and a drawing changed after a failed save replaces the file (and the record's file) that the
    // earlier drawing may have stored.
    Q_INVOKABLE void saveWriting(const QByteArray& png);
    // The before or after reports of the selected tab, picked and uploaded.
    Q_INVOKABLE void uploadReports();
    // Soft delete of a medium of list 1, 2 or 3, after the delete right and the question.
    Q_INVOKABLE void deleteMedia(int list, const QString& mediaId);
    QCoro::Task<> deleteMediaData(int list, QString mediaId);
    // The card of an earlier visit in the history list (prescription_rules::HistoryCard as a map).
    Q_INVOKABLE QVariantMap historyCard(const QString& recordId) const;
    // The day of a medium of list 1, 2 or 3 as "dd-MMM-y"; "" for a medium not listed.
    Q_INVOKABLE QString mediaDayText(int list, const QString& recordId) const;

    QCoro::Task<> fetchData(int index, QString reason) override;
    void saveMediaData(const QString& fileName) override;
    void saveWritingData() override;
    void refetchAfterUpload(int index) override;
    QCoro::Task<> recordWriting();
    QCoro::Task<> recordMedia(QString fileName, QString entryType);

    // Converts an acute patient to chronic care and prices the visit again; never fails outwards.
    QCoro::Task<> convertToChronic();
    // Writes the chosen chronic level; true when it was written. Never fails outwards.
    QCoro::Task<bool> toggleChronic(QString level);

    bool isPageLoading() const { return isPageLoading_; }
    QVariantMap useProfileData() const;
    const std::optional<mivora::MemberInfo>& patient() const { return patient_; }
    QString ageText() const;
    QString photoAddress() const;
    QString entryType() const { return arguments_.entryType; }
    QString appointId() const { return arguments_.appointId; }
    QString chargeLabel() const { return charge_.label; }
    QString priceHead() const { return charge_.priceHead; }
    QVariantMap lastDose() const { return lastDose_; }
    QString memberName() const { return patientText(&mivora::MemberInfo::memberName); }
    QString memberFavourOf() const { return patientText(&mivora::MemberInfo::memberFavourOf); }
    QString memberFavourName() const { return patientText(&mivora::MemberInfo::memberFavourName); }
    QString regNo() const { return patientText(&mivora::MemberInfo::regNo); }
    QString patientType() const { return patientText(&mivora::MemberInfo::patientType); }
    bool hasLastDose() const { return !lastDose_.isEmpty(); }
    QString doseDate() const { return lastDose_.value(QStringLiteral("date")).toString(); }
    QString doseMedicine() const { return lastDose_.value(QStringLiteral("medicine")).toString(); }
    QString dosePotency() const { return lastDose_.value(QStringLiteral("potency")).toString(); }
    QString dosePosology() const { return lastDose_.value(QStringLiteral("posology")).toString(); }
    QString doseNote() const { return lastDose_.value(QStringLiteral("note")).toString(); }
    QString complaintsText() const { return complaintsText_; }
    QString historyText() const { return historyText_; }
    FormModel* form() const { return form_; }
    QStringList rubricList() const { return rubricList_; }
    QString rubricSearchText() const { return rubricSearchText_; }
    void setRubricSearchText(const QString& text);
    QStringList rubricSuggestions() const { return rubricSuggestions_; }
    bool isPricing() const { return pricingRuns_ > 0; }
    bool isBusy() const;
    void setOwnSaving(bool saving);
    bool canSave() const { return !isPageLoading_ && !openingFailed_ && !isPricing() && !isBusy(); }
    bool openingFailed() const { return openingFailed_; }
    bool showsProfileLink() const;
    QString profileLinkText() const { return profileLinkText_; }
    int chargeDaysMultiple() const { return chargeDaysMultiple_; }
    QString chronicAction() const;
    bool canOpenProfileLink() const { return prescription_rules::isOpenableLink(profileLinkText_); }
    FormModel* profileLinkForm() const { return profileLinkForm_; }
    QStringList tabItems() const { return tabItems_; }
    int selectedIndex() const { return upload_->selectedIndex(); }
    void setSelectedIndex(int index);
    UploadSlot* upload() const { return upload_; }
    MediaGroupRows* beforeGroups() const { return beforeGroups_; }
    MediaGroupRows* afterGroups() const { return afterGroups_; }

signals:
    void isPageLoadingChanged();
    void openingFailedChanged();
    void useProfileDataChanged();
    void chargeChanged();
    void lastDoseChanged();
    void complaintsTextChanged();
    void historyTextChanged();
    void rubricListChanged();
    void rubricSearchChanged();
    void rubricSuggestionsChanged();
    void isPricingChanged();
    void isBusyChanged();
    void canSaveChanged();
    void profileLinkTextChanged();
    // The save was refused or failed; the page keeps everything entered.
    void saveFailed();
    // The level dialog should open with the patient's level chosen.
    void levelDialogRequested(const QString& level);
    // The level was written: the dialog closes.
    void levelDialogDone();
    void profileLinkFormChanged();
    // The profile link's dialog opens; it closes once the link is written.
    void profileLinkEditorRequested();
    void profileLinkEditorDone();
    void tabItemsChanged();
    void selectedIndexChanged();
    // The writing pad's drawing is stored and recorded: the pad is cleared.
    void writingSaved();

protected:
    // The edit of a stored visit: no earlier visits, no profile link, the sachit group always shown.
    explicit PrescriptionController(bool editsStoredVisit);

    // The body of "custom/savePrescription" from the form's values, or the refusal.
    virtual prescription_rules::SaveBody saveBodyOf(const mivora::Json& values) const;
    // The complaints and history the server keeps for the patient.
    void takeNotes(const prescription_rules::OpenedVisit& opened);
    void setCharge(const prescription_rules::Charge& charge);
    void showLastDose(const std::optional<mivora::Appointment>& visit);
    void setRubrics(const QStringList& rubrics);
    // The edit page's arguments for the visit `visitId`, stored before the doctor's change, carrying that change.
    QVariantMap storedVisitEdit(const QString& visitId) const;
    // The doctor's change an edit page was opened with (after a save refused as already stored) put over the
    // stored visit's values, with the warning that Save applies it; nothing without one.
    void takeKeptChange();

    QString patientText(mivora::Text mivora::MemberInfo::*member) const
    {
        return patient_ ? QString::fromUtf8(((*patient_).*member).view()) : QString();
    }
    void buildForm();
    void setPageLoading(bool loading);
    void setOpeningFailed(bool failed);
    void setBusy(bool busy);
    void setPricingRuns(int runs);
    QCoro::Task<> searchRubrics(QString text);
    void regroup(int list);

    const bool editsStoredVisit_ = false;
    // The visit has been opened on the server (a reply read), and its opening's failure shows.
    bool visitOpened_ = false;
    bool openingFailed_ = false;
    prescription_rules::VisitArguments arguments_;
    std::optional<mivora::MemberInfo> patient_;
    prescription_rules::Charge charge_;
    QVariantMap lastDose_;
    QString complaintsText_;
    QString historyText_;
    FormModel* form_ = nullptr;
    QStringList rubricList_;
    QString rubricSearchText_;
    QStringList rubricSuggestions_;
    quint64 rubricGeneration_ = 0;
    QString profileLinkText_;
    int chargeDaysMultiple_ = 1;
    int pricingRuns_ = 0;
    bool isPageLoading_ = true;
    bool saving_ = false;
    Submission submission_;
    // The drawing being saved and its request key, until it is recorded; the writing's own key (its record's)
    // and the upload keys of its earlier drawings, whose files its file replaces.
    QByteArray drawing_;
    QByteArray drawingKey_;
    QByteArray writingKey_;
    QByteArrayList replacedUploads_;
    FormModel* profileLinkForm_ = nullptr;
    QStringList tabItems_;
    UploadSlot* upload_ = new UploadSlot(this, this);
    MediaGroupRows* beforeGroups_ = new MediaGroupRows(this);
    MediaGroupRows* afterGroups_ = new MediaGroupRows(this);
};
