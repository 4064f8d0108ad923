#pragma once

// How a control port's value maps onto the normalised value the module takes. A port runs from
// `minimum` to `maximum` in the parameter's own units; a module that keeps only `steps` + 1
// values (n / steps, n = 0 … steps) has them at the `steps` + 1 evenly spaced port values, and
// both directions land on the same step the module lands on. The identity scale (0..1,
// continuous) hands values through as they are.

namespace kyxlv2 {

struct PortScale {
    float minimum = 0.0f;
    float maximum = 1.0f;
    int steps = 0; // 0: continuous

    // The port value of a normalised value (held to 0..1): for a stepped scale, the step's
    // value as the nearest float to minimum + (maximum - minimum) * n / steps, so that a step
    // the module shows as "3.0" reads 3.0.
    float plain(float normalised) const;
    // The normalised value of a port value (held to minimum..maximum): for a stepped scale
    // exactly n / steps of the nearest step, which the module keeps as step n.
    float normalised(float plain) const;
};

} // namespace kyxlv2
