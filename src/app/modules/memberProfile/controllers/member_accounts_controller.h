#pragma once

#include "form_actions.h"
#include "list_controller.h"
#include "member_info.h"
#include "member_transaction.h"
#include "record_coding.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

class MemberProfileController;
class UploadSlot;

// The ledger's rules, apart from the controller so that they can be checked alone.
namespace member_accounts {

// "<name>'s Ledger " and, unless the balance is 0, " [<balance in rupees>]".
QString pageTitle(const QString& memberName, double balance);
mivora::Json listQuery();
std::vector<mivora::Json> listConditions(const QString& memberId);

// What the entry form's save sends, or the banner text that stops it with the field it names.
struct EntrySave {
    std::optional<FormRequest> request;
    QString refusal;
    QString field;
};
// `values` are the form's values; `today` is "y-MM-dd" and `nowTime` "HHmmss". A new entry ("0") is a credit
// from the desk ("Direct", timed now, sorted under the patient's cabin); an edit keeps its type, and a debit
// sends no payment method.
EntrySave entrySave(mivora::Json listQuery, mivora::Json values, const QString& entryTransType,
    const QString& editReference, const QString& profileImage, const mivora::MemberInfo& member, const QString& today,
    const QString& nowTime);
// The print page's arguments for a credit's receipt.
QVariantMap receiptArguments(const mivora::MemberInfo& member, double balance, const QString& transactionId);
QVariantMap entryCard(const mivora::MemberTransaction& entry);

} // namespace member_accounts

// "Ledger": the entries of the profile's patient, newest day first, with the balance in the title; money
// received is recorded here and an entry corrected or deleted. The title follows the profile's balance, which
// is reloaded after every save and delete and when the page is left.
class MemberAccountsController : public ListController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY pageTitleChanged)
    Q_PROPERTY(QString entryTransType READ entryTransType NOTIFY entryTransTypeChanged)
    Q_PROPERTY(UploadSlot* upload READ upload CONSTANT)
public:
    MemberAccountsController();
    ~MemberAccountsController() override;

    void onInit() override;
    void onReady() override;
    void onClose() override;

    QCoro::Task<> fetchData(int index, QString reason) override;
    QCoro::Task<> openForm(int index, QString formMode, QString editReference) override;
    QCoro::Task<> saveForm(int form) override;

    // The receipt of a credit on the print page.
    Q_INVOKABLE void printEntry(const QString& entryId);
    // What the entry's cell shows: "day", "monthYear", "amount" (rupees), "method" (the payment method's name,
    // else the entry's "entryType") and "time" (created, from its "_id"); empty for an entry not listed.
    Q_INVOKABLE QVariantMap entryCard(const QString& entryId) const;

    QString pageTitle() const { return pageTitle_; }
    QString entryTransType() const { return entryTransType_; }
    UploadSlot* upload() const { return upload_; }
    MemberProfileController* profile() const { return profile_; }

signals:
    void pageTitleChanged();
    void entryTransTypeChanged();

private:
    QCoro::Task<> saveEntry();
    // Reloads the profile (its balance) after a change; the title follows.
    QCoro::Task<> renewBalance();
    void renewTitle();
    void setEntryTransType(const QString& type);

    QPointer<MemberProfileController> profile_;
    QString pageTitle_;
    QString entryTransType_ = QStringLiteral("Credit");
    UploadSlot* upload_;
    bool saveRenews_ = false;
};
