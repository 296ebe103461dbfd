#pragma once

#include <QString>

// A rate in bytes per second as the views show it: "x.y k/s" up to 1000 KiB/s,
// "x.y m/s" up to 1000 MiB/s, "x.y GB" above; one decimal, ties rounded up.
QString rateText(qint64 bytesPerSecond);
