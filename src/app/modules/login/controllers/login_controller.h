#pragma once

#include "form_model.h"
#include "master_contact_controller.h"

#include <QCoro/QCoroTask>

#include <QPointer>

// The sign-in page: master contact, user contact and password; a successful sign-in stores the token, starts
// the start-up loads and opens the dashboard in place of every page.
class LoginController : public MasterContactController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(FormModel* builderFormKey READ builderFormKey CONSTANT)
    Q_PROPERTY(bool isPasswordHidden READ isPasswordHidden WRITE setPasswordHidden NOTIFY isPasswordHiddenChanged)
    Q_PROPERTY(bool signingIn READ signingIn NOTIFY signingInChanged)
public:
    LoginController();

    FormModel* builderFormKey() const { return form_; }
    bool isPasswordHidden() const { return isPasswordHidden_; }
    void setPasswordHidden(bool hidden);
    bool signingIn() const { return signingIn_; }

    // "Sign In": validates the form and, when valid, signs in; nothing while an attempt is running.
    Q_INVOKABLE void signIn();
    // The attempt itself (called by name once the form is valid); nothing while an attempt is running.
    Q_INVOKABLE void saveFormData();
    // "Let's Try Demo!": fills in the build's demo account (master contact, user name, password) and signs in
    // with it; nothing while an attempt is running.
    Q_INVOKABLE void demoCredentials();
    // "Forgot Password?" and "Register Your Clinic?" need phone verification, which only the mobile apps have.
    Q_INVOKABLE void forgotPassword();
    Q_INVOKABLE void registerClinic();

    QCoro::Task<> attempt();

signals:
    void isPasswordHiddenChanged();
    void signingInChanged();

private:
    void setSigningIn(bool running);

    QPointer<FormModel> form_;
    bool isPasswordHidden_ = true;
    bool signingIn_ = false;
};
