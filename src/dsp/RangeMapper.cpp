/*
 * Converts between x and y along a straight line, or along one in log10 of y. The constructor
 * picks the map, unmap and initialise functions of one kind as member pointers, and the public
 * calls go through them. The stored y ends and slope suit that kind alone, so the two kinds'
 * functions must not be mixed on one object.
 */
#include "dsp/RangeMapper.h"

#include <cmath>

namespace gravelmor::dsp {

RangeMapper::RangeMapper(float x0, float x1, float y0, float y1, bool logarithmic)
    : logarithmic_(logarithmic),
      forward_(logarithmic ? &RangeMapper::logarithmicMap : &RangeMapper::linearMap),
      inverse_(logarithmic ? &RangeMapper::logarithmicUnmap : &RangeMapper::linearUnmap),
      initialiser_(logarithmic ? &RangeMapper::logarithmicInitialise
                               : &RangeMapper::linearInitialise) {
    (this->*initialiser_)(x0, x1, y0, y1);
}

float RangeMapper::map(float& x) {
    return (this->*forward_)(x);
}

float RangeMapper::unmap(float& y) {
    return (this->*inverse_)(y);
}

void RangeMapper::initialise(float x0, float x1, float y0, float y1) {
    (this->*initialiser_)(x0, x1, y0, y1);
}

float RangeMapper::linearMap(float& x) {
    return static_cast<float>((double(x) - x0_) * slope_ + y0_);
}

// For x from 0 to 1 and y from 10 to 1000, y0_ is 1 and slope_ is 2, so 0.5 gives 10^2 = 100.
float RangeMapper::logarithmicMap(float& x) {
    return static_cast<float>(std::pow(10.0, (double(x) - x0_) * slope_ + y0_));
}

// Divides by the slope, so y0 and y1 must differ.
float RangeMapper::linearUnmap(float& y) {
    return static_cast<float>((double(y) - y0_) / slope_ + x0_);
}

float RangeMapper::logarithmicUnmap(float& y) {
    return static_cast<float>((std::log10(double(y)) - y0_) / slope_ + x0_);
}

void RangeMapper::linearInitialise(float x0, float x1, float y0, float y1) {
    x0_ = x0;
    x1_ = x1;
    y0_ = y0;
    y1_ = y1;
    // x0 and x1 must differ, as their distance is the divisor.
    slope_ = static_cast<float>((double(y1) - y0) / (double(x1) - x0));
}

// Both y ends must be positive to have a finite logarithm.
void RangeMapper::logarithmicInitialise(float x0, float x1, float y0, float y1) {
    x0_ = x0;
    x1_ = x1;
    y0_ = static_cast<float>(std::log10(double(y0)));
    y1_ = static_cast<float>(std::log10(double(y1)));
    slope_ = static_cast<float>((double(y1_) - y0_) / (double(x1) - x0));
}

} // namespace gravelmor::dsp
