// SPDX-License-Identifier: MIT
// angles.h -- the circle constants of the show's effects and timeline, in double
//
// Every angle the show computes is a double in radians (angles handed to GL
// are converted to degrees where they are used).
#pragma once

#include <numbers>

namespace angles {

constexpr double pi = std::numbers::pi;
constexpr double twoPi = 2 * pi;   // the same double as 2 * std::numbers::pi: doubling is exact

}   // namespace angles
