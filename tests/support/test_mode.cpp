// Compiled into every client suite: per-user folders are QStandardPaths' test
// locations (inside the suite's own HOME), never the places a real installation uses.
#include <QStandardPaths>

namespace {

const bool testLocations = [] {
    QStandardPaths::setTestModeEnabled(true);
    return true;
}();

} // namespace
