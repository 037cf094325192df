#pragma once

#include "record_coding.h"

#include <QCoro/QCoroTask>

#include "controller.h"

#include <QVariantMap>

// The 6-digit code page of clinic sign-up and password recovery. The phone verification that checks the code
// runs only in the mobile apps: here a full code ends in a warning and the shared button's failure.
class AccountOtpController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(QVariantMap args READ args CONSTANT)
    Q_PROPERTY(QString otpCode READ otpCode WRITE setOtpCode NOTIFY otpCodeChanged)
public:
    using Controller::Controller;

    void onInit() override;
    // Leaving the page never leaves the shared button in "loading".
    void onClose() override;

    QVariantMap args() const { return args_; }
    QString otpCode() const { return otpCode_; }
    void setOtpCode(const QString& code);

    // "CONTINUE" and the sixth digit: with 6 digits the code goes to the verification step.
    Q_INVOKABLE void saveFormData();

signals:
    void otpCodeChanged();

private:
    QVariantMap args_;
    QString otpCode_;
};

class SignUpOtpController : public AccountOtpController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
public:
    SignUpOtpController() = default;
};

class ForgetOtpController : public AccountOtpController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
public:
    ForgetOtpController() = default;
};

namespace account_rules {
// The phone verification step of the desktop: shows that it runs only in the mobile apps and fails the button.
void phoneVerificationUnavailable();
// The navigation arguments as a map (empty when there are none).
QVariantMap argumentMap(const QVariant& arguments);
// Goes back to the previous page once the current event is over (a page opened without its arguments).
void leaveWithoutArguments(QObject* context);
// The last step of the account pages: the shared button loading, the request without a token; on failure the
// button fails (the REST client has shown why); on success the reply's message in the success banner and the
// sign-in page in place of every page.
QCoro::Task<> submitAccountForm(QString operation, mivora::Json body);
} // namespace account_rules
