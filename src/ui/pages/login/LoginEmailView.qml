import QtQuick
import Orvane

// The log-in page's e-mail form.
LoginFormView {
    objectName: "loginEmailView"
    emailForm: true
}
