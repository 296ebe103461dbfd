#pragma once

#include "logic/model/event.h"

#include <QString>

// The short messages and the busy overlay, as requests on the app's event bus: the
// window's toast shows them, and nothing does where no window listens.
namespace Toasts {

using Kind = ToastRequest::Kind;

// Shows the translation of `key`.
void toast(const QString &key);
void toastKey(Kind kind, const QString &key);
// Shows `text` as it is (a backend's message, or text already translated).
void toastText(Kind kind, const QString &text);
// The busy overlay, until dismissSpinner or the next message.
void showSpinner();
void dismissSpinner();

} // namespace Toasts
