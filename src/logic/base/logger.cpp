/*
 * Sends each text to the "orvane" logging category at the matching Qt level; noquote() keeps Qt
 * from putting the string in quotes and escaping it.
 */
#include "logic/base/logger.h"

#ifdef NDEBUG
Q_LOGGING_CATEGORY(lcOrvane, "orvane", QtInfoMsg)
#else
Q_LOGGING_CATEGORY(lcOrvane, "orvane", QtDebugMsg)
#endif

void Logger::debug(const QString &text) const { qCDebug(lcOrvane).noquote() << text; }
void Logger::info(const QString &text) const { qCInfo(lcOrvane).noquote() << text; }
void Logger::warning(const QString &text) const { qCWarning(lcOrvane).noquote() << text; }
void Logger::error(const QString &text) const { qCCritical(lcOrvane).noquote() << text; }
