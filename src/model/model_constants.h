#pragma once

// Constants of the model that do not depend on the build configuration.
inline constexpr int latticeSize = 30;
inline constexpr int stepCount = 100;
inline constexpr int autocorrelationShifts = 30;
inline constexpr double bias = 0.9;  // chance of one of the two favoured directions
// The density a run takes unless told, nelvar-dense's.
inline constexpr double defaultDensity = 0.5;
inline constexpr double split = 0.5;  // even split between species and within a pair
