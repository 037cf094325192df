#pragma once

#include "controller.h"
#include "form_model.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariantMap>

// Password recovery, last page: the new password, sent with the arguments that identify the account.
class ForgetFormController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(QVariantMap args READ args CONSTANT)
    Q_PROPERTY(FormModel* builderFormKey READ builderFormKey CONSTANT)
    Q_PROPERTY(bool isPasswordHidden READ isPasswordHidden WRITE setPasswordHidden NOTIFY isPasswordHiddenChanged)
    Q_PROPERTY(QString newPassword READ newPassword NOTIFY newPasswordChanged)
public:
    ForgetFormController();

    void onInit() override;

    QVariantMap args() const { return args_; }
    FormModel* builderFormKey() const { return form_; }
    bool isPasswordHidden() const { return isPasswordHidden_; }
    void setPasswordHidden(bool hidden);
    QString newPassword() const { return newPassword_; }

    // Validates the form (first invalid field focused); when valid, saves.
    Q_INVOKABLE bool submit();
    Q_INVOKABLE void saveFormData();
    QCoro::Task<> savePassword();

signals:
    void isPasswordHiddenChanged();
    void newPasswordChanged();

private:
    QVariantMap args_;
    QPointer<FormModel> form_;
    bool isPasswordHidden_ = true;
    QString newPassword_;
};
