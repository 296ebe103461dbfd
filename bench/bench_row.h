// One machine-readable line per figure that has a goal, printed beside a benchmark's
// own text so that scripts/bench can gather every benchmark into one table:
//
//   ROW|<what>|<ours>|<reference>|<unit>|<ratio>|<goal>|<met or missed>
//
// A figure or a reference that could not be measured is "-", as is the ratio when
// there is no reference. A row that was not measured is always "missed": a goal is
// met only by a figure.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace bench {

inline std::string figureText(double value)
{
    if (!std::isfinite(value) || value < 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, value >= 100 ? "%.1f" : "%.2f", value);
    return text;
}

inline void printRow(const std::string &what, double ours, double reference, const std::string &unit, double ratio,
                     const std::string &goal, bool met)
{
    std::printf("ROW|%s|%s|%s|%s|%s|%s|%s\n", what.c_str(), figureText(ours).c_str(), figureText(reference).c_str(),
                unit.c_str(), figureText(ratio).c_str(), goal.c_str(), met ? "met" : "missed");
    std::fflush(stdout);
}

inline std::string numberText(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Ours against a reference measured in the same run: met when ours / reference is at
// most `goalRatio`. Negative figures mean "not measured".
inline void ratioRow(const std::string &what, double ours, double reference, const std::string &unit, double goalRatio)
{
    const bool measured = ours >= 0 && reference > 0;
    const double ratio = measured ? ours / reference : -1;
    printRow(what, ours, reference, unit, ratio, "≤ " + numberText(goalRatio) + "×", measured && ratio <= goalRatio);
}

// A figure against a fixed limit, no reference: met when ours is at most `limit` (or
// below it, when `strict`).
inline void limitRow(const std::string &what, double ours, const std::string &unit, double limit, bool strict = false)
{
    const bool met = ours >= 0 && (strict ? ours < limit : ours <= limit);
    printRow(what, ours, -1, unit, -1, (strict ? "< " : "≤ ") + numberText(limit) + " " + unit, met);
}

// A row whose figures could not be taken at all.
inline void missingRow(const std::string &what, const std::string &unit, const std::string &goal)
{
    printRow(what, -1, -1, unit, -1, goal, false);
}

} // namespace bench
