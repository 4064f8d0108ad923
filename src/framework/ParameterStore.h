#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace gravelmor {

// One parameter: its plain value, range, step, texts and bookkeeping. A plain record, copied by
// value; inside the store the value and the changed flag live in atomics beside the record, so a
// copy handed out by the store carries their state at the time of the copy.
struct ParameterDescriptor {
    static constexpr int TextSize = 64;

    int32_t index = -1;
    float value = 0.0f;
    float min = 0.0f;
    float max = 1.0f;
    float step = 0.1f; // 0 or less: continuous
    char name[TextSize] = {};
    char label[TextSize] = {};
    int32_t style = -1;
    int32_t tracked = 1;
    int32_t size = 4; // 4: a float; anything else: a data parameter of that many bytes
    int32_t nTracks = 0;
    float defaultValue = 0.0f;
    int32_t changed = 1;
    float inverseRange = 1.0f;
    float stepCount = 100.0f;
    int32_t tag = -1;
};

// Every parameter of an effect. Values reach the audio thread only through the changed flags:
// whoever sets a value marks it, whoever consumes it takes it and clears the mark. The flags, the
// counter, the guards and refresh-pending are atomics because the host's threads and the audio
// thread use them at the same time without a lock.
//
// Every operation with an index outside 0..count-1 does nothing and answers 0.
class ParameterStore {
public:
    explicit ParameterStore(int32_t count);
    virtual ~ParameterStore();

    ParameterStore(const ParameterStore&) = delete;
    ParameterStore& operator=(const ParameterStore&) = delete;

    virtual void setValue(int32_t i, float v);
    virtual float takeValue(int32_t i);
    virtual float value(int32_t i) const;
    virtual void setNormalised(int32_t i, float x);
    virtual float takeNormalised(int32_t i);
    virtual float normalised(int32_t i) const;
    // Data parameters: len 0 means the whole buffer; copies never leave the buffer's size bytes.
    // The copies answer the number of bytes actually copied.
    virtual int32_t setData(int32_t i, const void* src, int32_t len, int32_t offset);
    virtual int32_t takeData(int32_t i, void* dst, int32_t len, int32_t offset);
    virtual int32_t data(int32_t i, void* dst, int32_t len, int32_t offset) const;
    virtual void forceChanged(int32_t i);
    virtual void defineParameter(int32_t i, float value, float min, float max, float step,
                                 const char* label, const char* name, int32_t style,
                                 int32_t changed, int32_t size);
    virtual void setDescriptor(const ParameterDescriptor& d);
    virtual void markChanged(int32_t i);
    virtual void clearChanged(int32_t i);

    void markAllChanged();
    bool isChanged(int32_t i) const;
    float normalisedDefault(int32_t i) const;
    float normalise(int32_t i, float v) const;
    float denormalise(int32_t i, float x) const;
    // What a plain value v of parameter i plays as: v held to min..max, and the default for a
    // value that is no finite number. The store keeps whatever it is given (chunks and host
    // values round-trip unchanged); everything that sounds or shows a value takes it through
    // here. A value inside the range comes back bit for bit.
    float hold(int32_t i, float v) const;
    float heardValue(int32_t i) const { return hold(i, value(i)); }
    float heardNormalised(int32_t i) const { return normalise(i, heardValue(i)); }
    bool isData(int32_t i) const;
    int32_t valueSize(int32_t i) const;
    void setTag(int32_t i, int32_t tag);
    int32_t style(int32_t i) const;
    int32_t nTracks(int32_t i) const;
    float stepCount(int32_t i) const;
    void replaceDescriptors(const ParameterDescriptor* descriptors, int32_t n, bool keepValues);

    int32_t count() const { return count_; }
    // A copy of descriptor i with its current value and changed flag; the template outside the
    // range.
    ParameterDescriptor descriptor(int32_t i) const;
    // The parameter's texts; an empty text outside the range.
    const char* name(int32_t i) const;
    const char* label(int32_t i) const;
    float minimum(int32_t i) const;
    float maximum(int32_t i) const;
    int32_t tag(int32_t i) const;

    int32_t changedCount() const { return changedCount_.load(); }

    // Raised by an editor while it reads values: the engine's write-back waits.
    void raiseReadGuard() { readGuard_.fetch_add(1); }
    void lowerReadGuard() { lowerGuard(readGuard_); }
    int16_t readGuard() const { return readGuard_.load(); }
    // Raised while a program loads: the audio path takes no values meanwhile.
    void raiseWriteGuard() { writeGuard_.fetch_add(1); }
    void lowerWriteGuard() { lowerGuard(writeGuard_); }
    int16_t writeGuard() const { return writeGuard_.load(); }

    bool refreshPending() const { return refreshPending_.load(); }
    void setRefreshPending(bool pending) { refreshPending_.store(pending); }

private:
    bool inRange(int32_t i) const { return i >= 0 && i < count_; }
    static void lowerGuard(std::atomic<int16_t>& guard);
    void raiseMark(int32_t i);
    void decrementChangedCount();

    std::unique_ptr<std::unique_ptr<unsigned char[]>[]> dataBuffers_;
    int32_t count_;
    std::atomic<int32_t> changedCount_{0};
    std::atomic<bool> refreshPending_{true};
    std::atomic<int16_t> readGuard_{0};
    std::atomic<int16_t> writeGuard_{0};
    std::unique_ptr<ParameterDescriptor[]> descriptors_;
    // The shared parts of each descriptor: its value and its changed flag.
    std::unique_ptr<std::atomic<float>[]> values_;
    std::unique_ptr<std::atomic<bool>[]> changed_;
};

} // namespace gravelmor
