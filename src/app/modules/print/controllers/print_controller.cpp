/*
 * Turns the route's arguments into a JSON request and holds the PDF that the server returns for
 * it. onInit stores the arguments and names the file, onReady starts the first load, and loadPdf
 * and emailPdf both build on the same stored args_, the latter on a copy with two more keys. An
 * empty args_ means that no document was given, which keeps onReady and loadPdf from asking the
 * server. Both requests run on after the call that started them, so each checks after its wait
 * that the controller still exists and is open before touching it.
 */
#include "print_controller.h"

#include "app_pages.h"
#include "banner_service.h"
#include "controller_registry.h"
#include "controller_utils.h"
#include "form_model.h"
#include "global_controller.h"
#include "shared_operations.h"

#include <QTimer>

#include <cmath>

using mivora::Json;
using namespace Qt::StringLiterals;

namespace print_page {

QVariantMap slipArguments(const QString& selectedType, const QString& patientId, const QString& email,
    const QString& contact, const QString& appId)
{
    // toJson passes these keys on unchanged, so renaming one here changes the body the server
    // receives.
    return {{u"selectedId"_s, patientId}, {u"selectedType"_s, selectedType}, {u"useEmail"_s, email},
        {u"useContact"_s, contact}, {u"nowBalance"_s, 0}, {u"appId"_s, appId}};
}

QVariantMap transactionArguments(const QString& memberId, const QString& email, const QString& contact,
    double nowBalance, const QString& transactionId)
{
    return {{u"selectedId"_s, memberId}, {u"selectedType"_s, u"transaction"_s}, {u"useEmail"_s, email},
        {u"useContact"_s, contact}, {u"nowBalance"_s, nowBalance}, {u"transactionId"_s, transactionId}};
}

// Converts nested maps and lists by calling itself on each value, so the JSON has the same depth
// as the given value.
Json toJson(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return nullptr;
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        // A whole number from QML stays a whole number, as the writers meant it.
        const double real = value.toDouble();
        const auto whole = static_cast<long long>(real);
        if (static_cast<double>(whole) == real && std::abs(real) < 1e15)
            return whole;
        return real;
    }
    case QMetaType::QVariantMap: {
        // Starting from an explicit object keeps an empty map as {}, since a default Json would be
        // null.
        Json object = Json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object[it.key().toStdString()] = toJson(it.value());
        return object;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        Json list = Json::array();
        for (const QVariant& item : value.toList())
            list.push_back(toJson(item));
        return list;
    }
    default:
        // A QString has no case above and ends here as text. A type that converts to a map but not
        // to text goes round once more as a plain map.
        if (value.canConvert<QVariantMap>() && !value.canConvert<QString>())
            return toJson(QVariant(value.toMap()));
        return value.toString().toStdString();
    }
}

Json emailRequest(const Json& arguments, const QString& address)
{
    // Works on a copy, so args_ never gains the e-mail keys and a later loadPdf still asks for the
    // plain document.
    Json request = arguments.is_object() ? arguments : Json::object();
    request["useThisEmail"] = address.toStdString();
    request["sendEmail"] = true;
    return request;
}

} // namespace print_page

namespace {

using controller_utils::liveGlobal;

} // namespace

PrintController::PrintController() = default;

PrintController::~PrintController()
{
    // The form is created without a parent, so one still open has to be deleted here. A form
    // already closed has left the pointer null, and its deletion is pending on its own.
    delete emailForm_;
}

void PrintController::onInit()
{
    Controller::onInit();
    const QVariant given = arguments();
    const bool none
        = !given.isValid() || given.isNull() || (given.canConvert<QVariantMap>() && given.toMap().isEmpty());
    if (none) {
        // Opened without a document: back, once the page has arrived.
        QTimer::singleShot(0, this, [this] {
            // The timer runs in a later turn of the event loop, when another page may be on top.
            // Without the route check, back() would then close the wrong page.
            if (!isClosed() && Navigator::instance().currentRoute() == u"/print"_s)
                Navigator::instance().back();
        });
        return;
    }
    args_ = print_page::toJson(QVariant(given.toMap()));
    setLoading(true);
    const Json* type = args_.contains("selectedType") ? &args_["selectedType"] : nullptr;
    const QString typeText = type && type->is_string() ? QString::fromStdString(type->get<std::string>()) : QString();
    // A "medicineSlip" gets the name "medicineSlip.pdf" in place of the default one.
    pdfFileName_ = typeText + u".pdf"_s;
    emit pdfFileNameChanged();
}

void PrintController::onReady()
{
    Controller::onReady();
    if (!args_.empty())
        layoutHelper();
}

void PrintController::setLoading(bool loading)
{
    if (isPdfLoading_ == loading)
        return;
    isPdfLoading_ = loading;
    emit isPdfLoadingChanged();
}

QByteArray PrintController::generatePdf() const
{
    return usePdf_ ? usePdf_->bytes() : QByteArray();
}

void PrintController::layoutHelper()
{
    loadPdf(); // not awaited
}

QCoro::Task<> PrintController::loadPdf()
{
    if (args_.empty())
        co_return;
    QPointer<PrintController> self(this);
    setLoading(true);
    std::optional<mivora::PdfServerBuffer> received;
    try {
        // A failure leaves `received` empty, so the code below skips the replacement and usePdf_
        // keeps the earlier document.
        received = co_await api_utils::getPdfBuffer(args_);
    } catch (const std::exception&) {
        // The REST client has shown its banner; the page shows the document it had, or the retry.
    }
    if (!self || self->isClosed())
        co_return;
    if (received) {
        self->usePdf_ = std::move(received);
        // Announced before the loading flag drops, so the page already has the new document when
        // its progress indicator goes.
        emit self->pdfChanged();
    }
    self->setLoading(false);
}

void PrintController::serverEmail()
{
    // A form on show goes once its dialog has let go of it.
    closeEmail();
    auto* form = new FormModel;
    // An address that is missing or not text starts the field empty, and the required rule then
    // refuses to send until one is typed.
    const QString address = args_.contains("useEmail") && args_["useEmail"].is_string()
        ? QString::fromStdString(args_["useEmail"].get<std::string>())
        : QString();
    form->add(u"useEmail"_s, FormField::Kind::Email, u"Email"_s)
        .initial(address)
        .rules({form_validators::required(), form_validators::email()});
    emailForm_ = form;
    if (GlobalController* g = liveGlobal())
        g->setInnerFormKey(form);
    emit emailFormChanged();
}

void PrintController::closeEmail()
{
    if (!emailForm_)
        return;
    FormModel* form = emailForm_;
    // The pointer is cleared and the change announced before the deletion, so that whoever reads
    // emailForm on the signal gets null and not a form about to go. deleteLater lets code still
    // running on the form finish first.
    emailForm_ = nullptr;
    emit emailFormChanged();
    form->deleteLater();
}

bool PrintController::sendEmail()
{
    if (!emailForm_ || !emailForm_->validate())
        return false;
    const FormField* field = emailForm_->field(u"useEmail"_s);
    // Read before closeEmail, which clears emailForm_.
    const QString address = field ? field->text().trimmed() : QString();
    closeEmail();
    emailPdf(address); // not awaited
    return true;
}

// The address is taken by value because the coroutine goes on after sendEmail has returned and its
// local string is gone.
QCoro::Task<> PrintController::emailPdf(QString address)
{
    QPointer<PrintController> self(this);
    setLoading(true);
    bool sent = false;
    try {
        // The reply's bytes are dropped on purpose: only the success counts here, and usePdf_
        // stays as it was.
        co_await api_utils::getPdfBuffer(print_page::emailRequest(args_, address));
        sent = true;
    } catch (const std::exception&) {
        // The REST client has shown its banner; the document shown before stays.
    }
    if (!self || self->isClosed())
        co_return;
    self->setLoading(false);
    if (sent)
        common_widgets::myMaterialBanner(u"Email Sent"_s, u"success");
}
