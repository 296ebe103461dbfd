#pragma once

#include "logic/account/login_form.h"

#include <QtQml/qqmlregistration.h>

// The e-mail or phone form's logic as its view holds it: made with the view, gone
// with it (switching forms gives a fresh one).
class LoginFormState : public LoginForm {
    Q_OBJECT
    QML_ELEMENT

public:
    using LoginForm::LoginForm;
};
