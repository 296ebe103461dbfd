// Headers nearly every screen suite includes, precompiled once for all of them.
#pragma once

#include "precompiled_logic.h"

#include <QtGui>
#include <QtQml>
#include <QtQuick>
