#include "framework/ParameterStore.h"

#include "host/Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace gravelmor {

namespace {

constexpr ParameterDescriptor Template{};

// The part of a copy of len bytes at offset that lies inside a buffer of size bytes; len 0 asks
// for the whole buffer. Nothing (0) for a negative length or an offset outside the buffer.
int32_t boundedLength(int32_t size, int32_t len, int32_t offset) {
    if (len == 0) {
        len = size;
    }
    if (len < 0 || offset < 0 || offset >= size) {
        return 0;
    }
    return std::min(len, size - offset);
}

// A plain value as a float. A finite one beyond float's range (from a normalised value far
// outside 0..1) stays at float's largest of its sign, so that it is still held to the range
// end it lies beyond rather than taken for no number; infinities and NaN stay what they are.
float toFloat(double v) {
    constexpr double largest = std::numeric_limits<float>::max();
    if (std::isfinite(v) && std::fabs(v) > largest) {
        return static_cast<float>(v > 0.0 ? largest : -largest);
    }
    return static_cast<float>(v);
}

} // namespace

ParameterStore::ParameterStore(int32_t count)
    : dataBuffers_(std::make_unique<std::unique_ptr<unsigned char[]>[]>(
          static_cast<std::size_t>(std::max(count, 0)))),
      count_(std::max(count, 0)),
      descriptors_(std::make_unique<ParameterDescriptor[]>(static_cast<std::size_t>(count_))),
      values_(std::make_unique<std::atomic<float>[]>(static_cast<std::size_t>(count_))),
      changed_(std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(count_))) {
    for (int32_t i = 0; i < count_; ++i) {
        descriptors_[i] = Template;
        values_[i].store(Template.value);
        // Nothing is counted yet, so no slot is marked until a descriptor is installed in it.
        changed_[i].store(false);
    }
}

ParameterStore::~ParameterStore() = default;

void ParameterStore::setValue(int32_t i, float v) {
    if (!inRange(i)) {
        return;
    }
    values_[i].store(v);
    markChanged(i);
}

float ParameterStore::takeValue(int32_t i) {
    if (!inRange(i)) {
        return 0.0f;
    }
    // Clearing before reading: a value set meanwhile marks the parameter again and is taken with
    // the next block instead of being lost.
    clearChanged(i);
    return values_[i].load();
}

float ParameterStore::value(int32_t i) const {
    if (!inRange(i)) {
        return 0.0f;
    }
    return values_[i].load();
}

void ParameterStore::setNormalised(int32_t i, float x) {
    if (!inRange(i)) {
        return;
    }
    setValue(i, denormalise(i, x));
}

float ParameterStore::takeNormalised(int32_t i) {
    if (!inRange(i)) {
        return 0.0f;
    }
    return normalise(i, takeValue(i));
}

float ParameterStore::normalised(int32_t i) const {
    if (!inRange(i)) {
        return 0.0f;
    }
    return normalise(i, value(i));
}

int32_t ParameterStore::setData(int32_t i, const void* src, int32_t len, int32_t offset) {
    if (!inRange(i) || src == nullptr || !dataBuffers_[i]) {
        return 0;
    }
    const int32_t n = boundedLength(descriptors_[i].size, len, offset);
    if (n == 0) {
        return 0;
    }
    std::memcpy(dataBuffers_[i].get() + offset, src, static_cast<std::size_t>(n));
    markChanged(i);
    return n;
}

int32_t ParameterStore::takeData(int32_t i, void* dst, int32_t len, int32_t offset) {
    if (!inRange(i)) {
        return 0;
    }
    const int32_t n = data(i, dst, len, offset);
    clearChanged(i);
    return n;
}

int32_t ParameterStore::data(int32_t i, void* dst, int32_t len, int32_t offset) const {
    if (!inRange(i) || dst == nullptr || !dataBuffers_[i]) {
        return 0;
    }
    const int32_t n = boundedLength(descriptors_[i].size, len, offset);
    if (n > 0) {
        std::memcpy(dst, dataBuffers_[i].get() + offset, static_cast<std::size_t>(n));
    }
    return n;
}

void ParameterStore::forceChanged(int32_t i) {
    if (inRange(i)) {
        raiseMark(i);
    }
}

void ParameterStore::defineParameter(int32_t i, float value, float min, float max, float step,
                                     const char* label, const char* name, int32_t style,
                                     int32_t changed, int32_t size) {
    ParameterDescriptor d = Template;
    d.index = i;
    d.value = value;
    d.defaultValue = value;
    d.min = min;
    d.max = max;
    d.step = step;
    d.style = style;
    d.changed = changed;
    d.size = size;
    host::copyText(d.name, name, ParameterDescriptor::TextSize - 2);
    host::copyText(d.label, label, ParameterDescriptor::TextSize - 2);
    setDescriptor(d);
}

void ParameterStore::setDescriptor(const ParameterDescriptor& d) {
    const int32_t i = d.index;
    if (!inRange(i)) {
        return;
    }
    ParameterDescriptor& slot = descriptors_[i];
    // The slot's old mark leaves the count with it, so the count stays the number of tracked
    // parameters that are marked, whatever the old and new descriptors say.
    if (slot.tracked != 0 && changed_[i].load()) {
        decrementChangedCount();
    }
    slot = d;
    dataBuffers_[i].reset();
    if (d.size > 4) {
        dataBuffers_[i] = std::make_unique<unsigned char[]>(static_cast<std::size_t>(d.size));
    }
    const double range = double(d.max) - double(d.min);
    slot.inverseRange = range == 1.0 ? 1.0f : static_cast<float>(1.0 / range);
    slot.stepCount = d.step > 0.0f ? static_cast<float>(range / double(d.step)) : 0.0f;
    slot.name[ParameterDescriptor::TextSize - 1] = '\0';
    slot.label[ParameterDescriptor::TextSize - 1] = '\0';
    values_[i].store(d.value);
    changed_[i].store(d.changed != 0);
    if (d.tracked != 0 && d.changed != 0) {
        changedCount_.fetch_add(1);
    }
}

void ParameterStore::markChanged(int32_t i) {
    if (inRange(i) && descriptors_[i].tracked != 0) {
        raiseMark(i);
    }
}

void ParameterStore::clearChanged(int32_t i) {
    if (!inRange(i) || descriptors_[i].tracked == 0) {
        return;
    }
    if (changed_[i].exchange(false)) {
        decrementChangedCount();
    }
}

void ParameterStore::markAllChanged() {
    for (int32_t i = 0; i < count_; ++i) {
        clearChanged(i);
    }
    changedCount_.store(0);
    for (int32_t i = 0; i < count_; ++i) {
        markChanged(i);
    }
}

bool ParameterStore::isChanged(int32_t i) const {
    return inRange(i) && changed_[i].load();
}

float ParameterStore::normalisedDefault(int32_t i) const {
    if (!inRange(i)) {
        return 0.0f;
    }
    return normalise(i, descriptors_[i].defaultValue);
}

float ParameterStore::normalise(int32_t i, float v) const {
    if (!inRange(i)) {
        return 0.0f;
    }
    const ParameterDescriptor& d = descriptors_[i];
    return static_cast<float>((double(v) - double(d.min)) * double(d.inverseRange));
}

float ParameterStore::denormalise(int32_t i, float x) const {
    if (!inRange(i)) {
        return 0.0f;
    }
    const ParameterDescriptor& d = descriptors_[i];
    if (d.stepCount > 0.0f) {
        const double n = std::floor(double(x) * double(d.stepCount) + 0.5);
        const float v = toFloat(n * double(d.step) + double(d.min));
        // n steps above min can miss zero by a rounding residue (the ±15 dB ranges at 0.5).
        // Only a value nearer to zero than to the next step is that residue: the first step
        // below zero also falls short of a whole step (-0.1 dB comes out as -0.0999998) and
        // must stay a step.
        if (std::fabs(double(v)) < 0.5 * double(d.step)) {
            return 0.0f;
        }
        return v;
    }
    return toFloat(double(d.min) + (double(d.max) - double(d.min)) * double(x));
}

float ParameterStore::hold(int32_t i, float v) const {
    if (!inRange(i)) {
        return 0.0f;
    }
    const ParameterDescriptor& d = descriptors_[i];
    if (!std::isfinite(v)) {
        return d.defaultValue;
    }
    return v < d.min ? d.min : (v > d.max ? d.max : v);
}

bool ParameterStore::isData(int32_t i) const {
    return inRange(i) && descriptors_[i].size != 4;
}

int32_t ParameterStore::valueSize(int32_t i) const {
    if (!inRange(i)) {
        return 0;
    }
    return std::max(descriptors_[i].size, 0);
}

void ParameterStore::setTag(int32_t i, int32_t tag) {
    if (inRange(i)) {
        descriptors_[i].tag = tag;
    }
}

int32_t ParameterStore::style(int32_t i) const {
    return inRange(i) ? descriptors_[i].style : -1;
}

int32_t ParameterStore::nTracks(int32_t i) const {
    return inRange(i) ? descriptors_[i].nTracks : -1;
}

float ParameterStore::stepCount(int32_t i) const {
    return inRange(i) ? descriptors_[i].stepCount : 0.0f;
}

void ParameterStore::replaceDescriptors(const ParameterDescriptor* descriptors, int32_t n,
                                        bool keepValues) {
    if (descriptors == nullptr) {
        return;
    }
    const int32_t last = std::min(n, count_);
    for (int32_t i = 0; i < last; ++i) {
        ParameterDescriptor d = descriptors[i];
        std::vector<unsigned char> kept;
        if (keepValues) {
            d.value = takeValue(i);
            if (dataBuffers_[i]) {
                kept.resize(static_cast<std::size_t>(descriptors_[i].size));
                takeData(i, kept.data(), 0, 0);
            }
        }
        setDescriptor(d);
        if (!kept.empty() && inRange(d.index) && dataBuffers_[d.index]) {
            const int32_t len =
                std::min(static_cast<int32_t>(kept.size()), descriptors_[d.index].size);
            setData(d.index, kept.data(), len, 0);
        }
    }
}

ParameterDescriptor ParameterStore::descriptor(int32_t i) const {
    if (!inRange(i)) {
        return Template;
    }
    ParameterDescriptor d = descriptors_[i];
    d.value = values_[i].load();
    d.changed = changed_[i].load() ? 1 : 0;
    return d;
}

const char* ParameterStore::name(int32_t i) const {
    return inRange(i) ? descriptors_[i].name : "";
}

const char* ParameterStore::label(int32_t i) const {
    return inRange(i) ? descriptors_[i].label : "";
}

float ParameterStore::minimum(int32_t i) const {
    return inRange(i) ? descriptors_[i].min : 0.0f;
}

float ParameterStore::maximum(int32_t i) const {
    return inRange(i) ? descriptors_[i].max : 0.0f;
}

int32_t ParameterStore::tag(int32_t i) const {
    return inRange(i) ? descriptors_[i].tag : -1;
}

void ParameterStore::lowerGuard(std::atomic<int16_t>& guard) {
    int16_t current = guard.load();
    while (current > 0 &&
           !guard.compare_exchange_weak(current, static_cast<int16_t>(current - 1))) {
    }
}

// The count goes up before the mark is raised, and down only after a raised mark was taken, so
// a thread taking marks never sees fewer counted than raised and never drives the count below
// the number of marks another thread is still raising.
void ParameterStore::raiseMark(int32_t i) {
    if (changed_[i].load()) {
        return;
    }
    changedCount_.fetch_add(1);
    if (changed_[i].exchange(true)) {
        decrementChangedCount(); // someone else raised it meanwhile
    }
}

void ParameterStore::decrementChangedCount() {
    int32_t current = changedCount_.load();
    while (current > 0 && !changedCount_.compare_exchange_weak(current, current - 1)) {
    }
}

} // namespace gravelmor
