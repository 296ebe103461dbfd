import QtQuick
import Orvane

// The log-in page's phone form: "+86" before the number; the consent is not asked.
LoginFormView {
    objectName: "loginPhoneView"
    emailForm: false
}
