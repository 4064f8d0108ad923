#pragma once

namespace gravelmor::dsp {

// Maps a value from [x0, x1] to [y0, y1], linearly or logarithmically (the logarithmic kind
// keeps log10 of y0 and y1). The kind is fixed at construction.
class RangeMapper {
public:
    RangeMapper(float x0, float x1, float y0, float y1, bool logarithmic);
    virtual ~RangeMapper() = default;

    virtual float map(float& x);
    virtual float unmap(float& y);
    virtual void initialise(float x0, float x1, float y0, float y1);
    virtual float linearMap(float& x);
    virtual float logarithmicMap(float& x);
    virtual float linearUnmap(float& y);
    virtual float logarithmicUnmap(float& y);
    virtual void linearInitialise(float x0, float x1, float y0, float y1);
    virtual void logarithmicInitialise(float x0, float x1, float y0, float y1);

    bool isLogarithmic() const { return logarithmic_; }
    float x0() const { return x0_; }
    float x1() const { return x1_; }
    float y0() const { return y0_; }
    float y1() const { return y1_; }
    float slope() const { return slope_; }

private:
    using Map = float (RangeMapper::*)(float&);
    using Initialise = void (RangeMapper::*)(float, float, float, float);

    float x0_ = 0.0f;
    float x1_ = 1.0f;
    float y0_ = 0.0f;
    float y1_ = 1.0f;
    float slope_ = 1.0f;
    bool logarithmic_;
    Map forward_;
    Map inverse_;
    Initialise initialiser_;
};

} // namespace gravelmor::dsp
