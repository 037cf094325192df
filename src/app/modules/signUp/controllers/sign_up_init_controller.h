#pragma once

#include "master_contact_controller.h"

#include <QCoro/QCoroTask>

// Clinic sign-up, first page: asks the server for a one-time code for the master contact.
class SignUpInitController : public MasterContactController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
public:
    SignUpInitController() = default;

    Q_INVOKABLE void saveFormData();
    QCoro::Task<> requestCode();
};
