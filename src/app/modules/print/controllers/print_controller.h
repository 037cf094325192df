#pragma once

#include "controller.h"
#include "form_model.h"
#include "pdf_buffer.h"
#include "record_coding.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariantMap>

#include <optional>

// The print arguments of "/print", one map per document kind; the page sends the map to "share/getPdf" as it is.
namespace print_page {

// A visit's "medicineSlip" or "paymentSlip": the patient's "_id", e-mail and contact, balance 0 and the visit's
// "_id".
QVariantMap slipArguments(const QString& selectedType, const QString& patientId, const QString& email,
    const QString& contact, const QString& appId);
// One ledger entry ("transaction") with the profile's balance.
QVariantMap transactionArguments(const QString& memberId, const QString& email, const QString& contact,
    double nowBalance, const QString& transactionId);

// The route arguments as a request body: texts, numbers, flags, maps and lists as they are.
mivora::Json toJson(const QVariant& value);
// The e-mail request: every key of `arguments` plus "useThisEmail" and "sendEmail" true.
mivora::Json emailRequest(const mivora::Json& arguments, const QString& address);

} // namespace print_page

// The print page: the server's PDF of one document, printed, saved or e-mailed by the server. While a request
// runs the page shows a progress indicator; after a failure it shows the document it had, or a way to retry.
class PrintController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(QString pdfFileName READ pdfFileName NOTIFY pdfFileNameChanged)
    Q_PROPERTY(bool isPdfLoading READ isPdfLoading NOTIFY isPdfLoadingChanged)
    // The bytes of the last PDF received (`generatePdf`); empty before the first one.
    Q_PROPERTY(QByteArray pdf READ generatePdf NOTIFY pdfChanged)
    Q_PROPERTY(bool hasPdf READ hasPdf NOTIFY pdfChanged)
    // The e-mail dialog's form while the dialog is open, else null.
    Q_PROPERTY(FormModel* emailForm READ emailForm NOTIFY emailFormChanged)
public:
    PrintController();
    ~PrintController() override;

    void onInit() override;
    void onReady() override;

    QString pdfFileName() const { return pdfFileName_; }
    bool isPdfLoading() const { return isPdfLoading_; }
    bool hasPdf() const { return usePdf_.has_value(); }
    QByteArray generatePdf() const;
    FormModel* emailForm() const { return emailForm_; }
    const mivora::Json& args() const { return args_; }

    // Loads the PDF from the server (the page's opening and every tap on its title).
    Q_INVOKABLE void layoutHelper();
    QCoro::Task<> loadPdf();
    // The e-mail action: opens the dialog with the patient's address.
    Q_INVOKABLE void serverEmail();
    Q_INVOKABLE void closeEmail();
    // "Send Email": nothing while the address is not valid; else closes the dialog and asks the server to mail
    // the document. True when the request was started.
    Q_INVOKABLE bool sendEmail();
    QCoro::Task<> emailPdf(QString address);

signals:
    void pdfFileNameChanged();
    void isPdfLoadingChanged();
    void pdfChanged();
    void emailFormChanged();

private:
    void setLoading(bool loading);

    QString pdfFileName_ = QStringLiteral("document.pdf");
    std::optional<mivora::PdfServerBuffer> usePdf_;
    mivora::Json args_ = mivora::Json::object();
    bool isPdfLoading_ = true;
    QPointer<FormModel> emailForm_;
};
