#pragma once

#include "controller.h"
#include "form_model.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariantMap>

// Clinic sign-up, last page: the clinic's details, sent with the code record and the verified contact.
class SignUpFormController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(QVariantMap args READ args CONSTANT)
    Q_PROPERTY(FormModel* builderFormKey READ builderFormKey CONSTANT)
public:
    SignUpFormController();

    void onInit() override;

    QVariantMap args() const { return args_; }
    FormModel* builderFormKey() const { return form_; }

    // Validates the form (first invalid field focused); when valid, saves.
    Q_INVOKABLE bool submit();
    Q_INVOKABLE void saveFormData();
    QCoro::Task<> registerClinic();

private:
    void buildForm();

    QVariantMap args_;
    QPointer<FormModel> form_;
};
