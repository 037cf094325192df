#pragma once

#include "form_model.h"
#include "master_contact_controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>

// Password recovery, first page: master contact and the member's own contact; asks for a one-time code.
class ForgetInitController : public MasterContactController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(FormModel* builderFormKey READ builderFormKey CONSTANT)
public:
    ForgetInitController();

    FormModel* builderFormKey() const { return form_; }
    // Validates the form (first invalid field focused); when valid, saves.
    Q_INVOKABLE bool submit();
    Q_INVOKABLE void saveFormData();
    QCoro::Task<> requestCode();

private:
    QPointer<FormModel> form_;
};
