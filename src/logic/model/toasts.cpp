/*
 * Each helper ends in one published ToastRequest: the key forms translate and pass on to
 * toastText, while the spinner calls send a kind with empty text.
 */
#include "logic/model/toasts.h"

#include "logic/base/app_events.h"
#include "logic/translation/all_translations.h"

namespace Toasts {

void toast(const QString &key) { toastKey(Kind::Plain, key); }

void toastKey(Kind kind, const QString &key) { toastText(kind, translate(key)); }

void toastText(Kind kind, const QString &text) { AppEvents::publish(ToastRequest{kind, text}); }

void showSpinner() { AppEvents::publish(ToastRequest{Kind::Loading, {}}); }

void dismissSpinner() { AppEvents::publish(ToastRequest{Kind::Dismiss, {}}); }

} // namespace Toasts
