#pragma once

#include <QString>

// What someone asking for help pastes: versions, platform, the settings that shape a
// connection (never a token, identifier, password or controller secret), the
// connection's state, and the last lines of the diagnostics log.
namespace DiagnosticsSummary {

QString text(int logLines = 40);

} // namespace DiagnosticsSummary
