#pragma once

#include "list_controller.h"
#include "member_info.h"
#include "member_transaction.h"
#include "record_coding.h"

#include <QCoro/QCoroTask>

#include <QQmlEngine>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <optional>
#include <vector>

class FormModel;

// The requests and sums of the patient profile, apart from the controller so that they can be checked alone.
namespace member_profile {

inline constexpr int visitPageSize = 2000;

// Every active ledger entry of the patient: no limit, so the balance is never summed from a part.
mivora::Json ledgerRequest(const QString& memberId);
mivora::Json medicalRecordRequest(const QString& memberId);
// The visit list's template and its conditions before {"status": 1}.
mivora::Json visitQuery();
std::vector<mivora::Json> visitConditions(const QString& memberId);
// Debits minus credits: an entry of type exactly "Credit" is a credit, any other a debit; to 3 decimals.
double ledgerBalance(const std::vector<mivora::MemberTransaction>& entries);
// "Modify": the prescription editor's arguments; "Print": the print page's for the visit's medicine slip.
QVariantMap editVisitArguments(const QString& memberId, const QString& visitId);
QVariantMap printSlipArguments(const mivora::Appointment& visit);

} // namespace member_profile

// "Patient Profile": one registered patient (the route's argument, never reloaded), the five option tiles, the
// medical information, the ledger balance and the checked-out visits with their prescriptions. The ledger and
// the media pages are pushed over it and read the patient and the balance from it.
class MemberProfileController : public ListController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(QString memberId READ memberId CONSTANT)
    Q_PROPERTY(QString memberName READ memberName NOTIFY useProfileDataChanged)
    Q_PROPERTY(QString memberFavourOf READ memberFavourOf NOTIFY useProfileDataChanged)
    Q_PROPERTY(QString memberFavourName READ memberFavourName NOTIFY useProfileDataChanged)
    Q_PROPERTY(QString regNo READ regNo NOTIFY useProfileDataChanged)
    Q_PROPERTY(QString memberContact READ memberContact NOTIFY useProfileDataChanged)
    Q_PROPERTY(QString entryDateText READ entryDateText NOTIFY useProfileDataChanged)
    Q_PROPERTY(QString ageText READ ageText NOTIFY useProfileDataChanged)
    Q_PROPERTY(double ledgerBalance READ ledgerBalance NOTIFY ledgerBalanceChanged)
    Q_PROPERTY(QString complaintsText READ complaintsText NOTIFY complaintsTextChanged)
    Q_PROPERTY(QString historyText READ historyText NOTIFY historyTextChanged)
    // The five tiles: {"title", "family", "glyph", "color"} each; `openOption` runs one.
    Q_PROPERTY(QVariantList detailOptions READ detailOptions CONSTANT)
    // A reload runs that has not yet asked for the visits: the list waits rather than shows itself empty.
    Q_PROPERTY(bool isReloading READ isReloading NOTIFY isReloadingChanged)
public:
    MemberProfileController();
    ~MemberProfileController() override;

    void onInit() override;
    void refresh() override;

    // Reloads the balance, the medical record and the visits; each load fails on its own. Ends once the balance
    // and the medical record are in (the visits follow); never fails to its caller.
    QCoro::Task<> fetchInitData();
    QCoro::Task<> fetchData(int index, QString reason) override;

    Q_INVOKABLE void openOption(int index);
    Q_INVOKABLE void editMedicalInfo();
    QCoro::Task<> saveMedicalData();
    Q_INVOKABLE void callPatient();
    Q_INVOKABLE void modifyVisit(const QString& visitId);
    Q_INVOKABLE void printVisit(const QString& visitId);
    // The card of a listed visit (prescription_rules::historyCardMap); empty for a visit not listed.
    Q_INVOKABLE QVariantMap visitCard(const QString& visitId) const;

    const std::optional<mivora::MemberInfo>& useProfileData() const { return profile_; }
    QString memberId() const;
    QString memberName() const { return profileText(&mivora::MemberInfo::memberName); }
    QString memberFavourOf() const { return profileText(&mivora::MemberInfo::memberFavourOf); }
    QString memberFavourName() const { return profileText(&mivora::MemberInfo::memberFavourName); }
    QString regNo() const { return profileText(&mivora::MemberInfo::regNo); }
    QString memberContact() const { return profileText(&mivora::MemberInfo::memberContact); }
    QString memberEmail() const { return profileText(&mivora::MemberInfo::memberEmail); }
    QString entryDateText() const;
    QString ageText() const;
    double ledgerBalance() const { return ledgerBalance_; }
    QString complaintsText() const { return complaintsText_; }
    QString historyText() const { return historyText_; }
    QVariantList detailOptions() const;
    bool isReloading() const { return reloadsRunning_ > 0; }

signals:
    void useProfileDataChanged();
    void ledgerBalanceChanged();
    void complaintsTextChanged();
    void historyTextChanged();
    void isReloadingChanged();

private:
    QCoro::Task<> loadBalance();
    QCoro::Task<> loadMedicalRecord();
    void setLedgerBalance(double balance);
    void setReloadsRunning(int running);
    void setComplaintsText(const QString& text);
    void setHistoryText(const QString& text);
    QString profileText(mivora::Text mivora::MemberInfo::*member) const
    {
        return profile_ ? QString::fromUtf8(((*profile_).*member).view()) : QString();
    }

    std::optional<mivora::MemberInfo> profile_;
    double ledgerBalance_ = 0;
    QString complaintsText_;
    QString historyText_;
    int reloadsRunning_ = 0;
    // Overlapping reloads: a reply older than the last one applied is dropped.
    std::uint64_t balanceRequests_ = 0;
    std::uint64_t balanceApplied_ = 0;
    std::uint64_t recordRequests_ = 0;
    std::uint64_t recordApplied_ = 0;
};
