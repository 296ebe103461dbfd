#pragma once

#include "logic/account/bind_form.h"

#include <QtQml/qqmlregistration.h>

// The binding page's logic as its view holds it: made with the page, gone with it.
class BindPageState : public BindForm {
    Q_OBJECT
    QML_ELEMENT

public:
    using BindForm::BindForm;
};
