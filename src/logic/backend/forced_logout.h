#pragma once

#include "logic/backend/base_response.h"

// The backend answers 1507 when too many devices share the account and this one has
// been signed out: the account session is told to log out, with the backend's message
// or a default text.
namespace ForcedLogout {

inline const QString defaultText = QStringLiteral("您好，登录设备超出指定数量，该设备已被强制下线");

// Passes a 1507 answer on to the registered account session; other answers pass by.
void check(const BaseResponse &answer);

} // namespace ForcedLogout
