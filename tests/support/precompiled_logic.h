// Headers nearly every logic suite includes, precompiled once for all of them.
#pragma once

#include <QtCore>
#include <QtNetwork>
#include <QtTest>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>
