/*
 * Completes at once with an empty GeoInfo, whatever the argument.
 */
#include "utils/geo_info.h"

QCoro::Task<GeoInfo> GeoDetector::detect(bool) { co_return GeoInfo{}; }
