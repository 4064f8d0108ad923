#pragma once

#include "framework/ParameterStore.h"

#include <cstdint>
#include <memory>

namespace gravelmor {

// Told about every value a program load applies, in index order.
class ProgramObserver {
public:
    virtual ~ProgramObserver() = default;
    virtual void parameterChanged(int32_t index, float value) = 0;
    virtual void dataParameterChanged(int32_t index, const void* data, int32_t size,
                                      int32_t offset) = 0;
};

// The programs of an effect, kept as the chunks the host saves: for every program one field per
// stored parameter (a big-endian float, normalised for host-visible parameters; a data
// parameter's bytes in big-endian words) and a name field. The programs lie back to back, so
// program 0's chunk is also the start of the bank chunk.
//
// One block holds a table of per-program pointer rows, the rows (one pointer per field, the name
// at position nameSlot) and the program data.
class ProgramStorage {
public:
    // The field sizes come from the store's parameters 0..storedParameterCount-1.
    ProgramStorage(const ParameterStore& store, int32_t storedParameterCount, int32_t programCount,
                   int32_t nameSize);

    int32_t programCount() const { return programCount_; }
    int32_t programSize() const { return programSize_; }
    int32_t bankSize() const { return programSize_ * programCount_; }
    int32_t nameSlot() const { return storedParameterCount_; }
    int32_t nameSize() const { return nameSize_; }

    // Program j's chunk, and the bank chunk; null for a program outside the storage.
    unsigned char* programData(int32_t j);
    unsigned char* bankData() { return programData(0); }

    // Program j receives the store's current values; no changed mark is cleared.
    void store(int32_t j, const ParameterStore& params, int32_t hostParameterCount);
    // Applies program j to the store under its write guard and tells the observer (if any).
    void load(int32_t j, ParameterStore& params, int32_t hostParameterCount,
              ProgramObserver* observer);

    // Names longer than the field's room are cut; the bytes after the terminator stay as they are.
    void setName(int32_t j, const char* text);
    // Copies program j's name, at most nameSize - 1 characters and a terminator.
    void getName(int32_t j, char* out) const;

    // Copies a host's chunk into program j (isPreset) or over the bank from program 0: at most
    // what the target holds, nothing for a null pointer or a count of 0 or less. Answers the
    // number of bytes copied.
    int32_t copyIn(int32_t j, const void* data, int32_t byteCount, bool isPreset);

private:
    unsigned char* field(int32_t j, int32_t i) const { return table_[j][i]; }
    // The bytes laid out for field i. A layout document may later resize a parameter, so
    // copies into a field are bounded by this, not by the parameter's present size.
    int32_t fieldSize(int32_t j, int32_t i) const {
        return static_cast<int32_t>(table_[j][i + 1] - table_[j][i]);
    }
    bool inRange(int32_t j) const { return j >= 0 && j < programCount_; }

    int32_t storedParameterCount_;
    int32_t programCount_;
    int32_t nameSize_;
    int32_t programSize_ = 0;
    std::unique_ptr<unsigned char[]> block_;
    unsigned char*** table_ = nullptr;
};

} // namespace gravelmor
