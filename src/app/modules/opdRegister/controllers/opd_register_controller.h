#pragma once

#include "form_actions.h"
#include "list_controller.h"
#include "list_filters.h"
#include "payment_methods.h"
#include "payment_transaction.h"
#include "record_coding.h"
#include "spreadsheet_writer.h"

#include <QDate>
#include <QList>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <span>

namespace opd_register {

inline const QString title = QStringLiteral("OPD Register");
// The shift filter's values: the whole day, up to 16:00:00, from 16:00:01.
inline const QString beforeFour = QStringLiteral("160000");
inline const QString afterFour = QStringLiteral("160001");

// The register's "useWhere": {"$and": [the range clause when there is one, {"paySortId": cabin} when a cabin is
// chosen, {"transType": "Credit"}, {"status": 1}]}. The range clause holds the two "transDate" bounds when both
// ends are set and the two "transTime" bounds of the shift when one is chosen.
mivora::Json registerWhere(
    const QString& fromDate, const QString& tillDate, const QString& shift, const QString& cabin);

// The spreadsheet's base name: the title without "@", blanks and characters a file name cannot hold as "_", then
// "_<from as dd-MMM-y>_to_<till as dd-MMM-y>".
QString sheetBaseName(const QString& title, const QString& fromDate, const QString& tillDate);

// Whole years from the day of birth to `today` (the birthday itself counts).
int ageInYears(const QDate& birth, const QDate& today);

// The sheet of a selection, its count and its sum. Cells are texts but for the amounts and sums, which are
// MoneyCells: whole paise, the sums added in paise, so no binary drift reaches the sheet.
struct Sheet {
    QList<QVariantList> rows;
    int count = 0; // payments written into the day sections
    double total = 0; // the sum of the day totals
};

// Lays the payments out day by day from `fromDate` to `tillDate` (calendar days, both included), each day with
// its rows and "DAY TOTAL"; then "TOTAL" and one row per payment method over all the payments held. A payment
// without its patient or method shows "-" in their cells.
Sheet buildSheet(std::span<const mivora::PaymentTransaction> payments, const QString& fromDate, const QString& tillDate,
    const QString& title, std::span<const mivora::PaymentMethods> methods, const QDate& today);

// The values of the payment form as they are saved: a cleared date becomes `today` ("y-MM-dd").
mivora::Json savedValues(mivora::Json values, const QString& today);

} // namespace opd_register

// The OPD register: the credits of a date range, a shift and a cabin with their count and total, a form that
// corrects or deletes a payment, and the selection as a spreadsheet.
class OpdRegisterController : public ListController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(CabinFilter* cabin READ cabin CONSTANT)
    Q_PROPERTY(DateRangeFilter* range READ range CONSTANT)
    Q_PROPERTY(QString shiftFilter READ shiftFilter NOTIFY shiftFilterChanged)
    Q_PROPERTY(QVariantList shiftItems READ shiftItems CONSTANT)
    Q_PROPERTY(QString registerTotal READ registerTotal NOTIFY sheetChanged)
    Q_PROPERTY(QString registerCount READ registerCount NOTIFY sheetChanged)
    Q_PROPERTY(QString sheetBaseName READ sheetBaseName NOTIFY sheetBaseNameChanged)
    Q_PROPERTY(bool isExporting READ isExporting NOTIFY isExportingChanged)
public:
    OpdRegisterController();
    ~OpdRegisterController() override;

    void onInit() override;
    void onReady() override;

    QCoro::Task<> fetchData(int index, QString reason) override;
    QCoro::Task<> openForm(int index, QString formMode, QString editReference) override;
    QCoro::Task<> saveForm(int form) override;

    // The body of the next fetch, as fetchData sends it.
    mivora::Json pageRequest() const;

    // Applies a cabin ("" for all): title, base name, refetch.
    Q_INVOKABLE void filterHelper(const QString& staffId);
    // The shift drawer's choice: "", "160000" or "160001".
    Q_INVOKABLE void chooseShift(const QString& shift);
    // Rebuilds the sheet, the count and the total from the rows held.
    Q_INVOKABLE void prepareExcel();
    // The day of row `row`'s payment as {"dd", "MMM", "y"}, as stored (no zone conversion).
    Q_INVOKABLE QStringList dayParts(int row) const;
    // An amount as rupees.
    Q_INVOKABLE QString amountText(double amount) const;
    // "Download Excel": writes the sheet into the Downloads folder.
    Q_INVOKABLE void downloadExcel();
    // Writes the sheet; the path written, or nothing.
    QCoro::Task<std::optional<QString>> saveSheet();

    CabinFilter* cabin() const { return cabin_; }
    DateRangeFilter* range() const { return range_; }
    QString shiftFilter() const { return shiftFilter_; }
    QVariantList shiftItems() const;
    QString registerTotal() const { return registerTotal_; }
    QString registerCount() const { return registerCount_; }
    QString sheetBaseName() const { return sheetBaseName_; }
    const QList<QVariantList>& sheetRows() const { return sheetRows_; }
    bool isExporting() const { return isExporting_; }

signals:
    void shiftFilterChanged();
    void sheetChanged();
    void sheetBaseNameChanged();
    void isExportingChanged();

private:
    void setExporting(bool exporting);
    QCoro::Task<> savePayment();

    CabinFilter* cabin_ = new CabinFilter(this);
    DateRangeFilter* range_ = new DateRangeFilter(this);
    QString shiftFilter_;
    QString registerTotal_ = QStringLiteral("0");
    QString registerCount_ = QStringLiteral("0");
    QString sheetBaseName_;
    QList<QVariantList> sheetRows_;
    bool isExporting_ = false;
};
