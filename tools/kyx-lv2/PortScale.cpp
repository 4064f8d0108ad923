#include "PortScale.h"

#include <algorithm>
#include <cmath>

namespace kyxlv2 {

float PortScale::plain(float normalised) const {
    const double x = std::clamp(double(normalised), 0.0, 1.0);
    const double range = double(maximum) - double(minimum);
    if (steps > 0) {
        // The module's own rounding to a step; the step's value is formed from the whole
        // product so that grid values which are decimals come out as those decimals.
        const double n = std::floor(x * steps + 0.5);
        return static_cast<float>(double(minimum) + range * n / steps);
    }
    return static_cast<float>(double(minimum) + range * x);
}

float PortScale::normalised(float plain) const {
    const double v = std::clamp(double(plain), double(minimum), double(maximum));
    const double x = (v - double(minimum)) / (double(maximum) - double(minimum));
    if (steps > 0) {
        return static_cast<float>(std::floor(x * steps + 0.5) / steps);
    }
    return static_cast<float>(x);
}

} // namespace kyxlv2
