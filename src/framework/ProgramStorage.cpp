/*
 * Lays out every program's values and name as one chunk of bytes and moves them between that
 * chunk, a ParameterStore and the host. The constructor fixes where each field lies; store, load
 * and the name methods then reach the bytes through the pointer table. Values are byte-swapped on
 * the way in and out, while names and whole chunks are copied without a swap.
 */
#include "framework/ProgramStorage.h"

#include "framework/ByteOrder.h"
#include "host/Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace gravelmor {

// Negative counts become 0, and the name field gets at least one byte. Parameters of 4, 4 and 16
// bytes with a name size of 24 give a program size of 48: the fields start at 0, 4 and 8, the name
// at 24 and program 1 at 48.
ProgramStorage::ProgramStorage(const ParameterStore& store, int32_t storedParameterCount,
                               int32_t programCount, int32_t nameSize)
    : storedParameterCount_(std::max(storedParameterCount, 0)),
      programCount_(std::max(programCount, 0)), nameSize_(std::max(nameSize, 1)) {
    int32_t valuesSize = 0;
    for (int32_t i = 0; i < storedParameterCount_; ++i) {
        valuesSize += store.valueSize(i);
    }
    programSize_ = valuesSize + nameSize_;

    const std::size_t programs = static_cast<std::size_t>(programCount_);
    // One pointer more than there are parameters: the start of the name is also the end of the
    // last parameter field, so fieldSize can subtract neighbours without a special case.
    const std::size_t rowLength = static_cast<std::size_t>(storedParameterCount_) + 1;
    const std::size_t tableBytes = programs * sizeof(unsigned char**);
    const std::size_t rowBytes = programs * rowLength * sizeof(unsigned char*);
    const std::size_t dataBytes = programs * static_cast<std::size_t>(programSize_);
    // The array form of make_unique zeroes the bytes, so a program that was never stored holds
    // zero values and an empty name.
    block_ = std::make_unique<unsigned char[]>(tableBytes + rowBytes + dataBytes);

    table_ = new (block_.get()) unsigned char**[programs];
    unsigned char** rows = new (block_.get() + tableBytes) unsigned char*[programs * rowLength];
    unsigned char* data = block_.get() + tableBytes + rowBytes;
    for (std::size_t j = 0; j < programs; ++j) {
        unsigned char** row = rows + j * rowLength;
        table_[j] = row;
        unsigned char* f = data + j * static_cast<std::size_t>(programSize_);
        for (int32_t i = 0; i < storedParameterCount_; ++i) {
            row[i] = f;
            f += store.valueSize(i);
        }
        row[storedParameterCount_] = f;
    }
}

unsigned char* ProgramStorage::programData(int32_t j) {
    return inRange(j) ? field(j, 0) : nullptr;
}

// Parameters below hostParameterCount are written normalised, the rest as plain values. load has
// to be given the same count, or it reads one kind as the other.
void ProgramStorage::store(int32_t j, const ParameterStore& params, int32_t hostParameterCount) {
    if (!inRange(j)) {
        return;
    }
    for (int32_t i = 0; i < storedParameterCount_; ++i) {
        unsigned char* f = field(j, i);
        const int32_t size = params.valueSize(i);
        const int32_t room = fieldSize(j, i);
        if (size == 4 && room >= 4) {
            const float v = i < hostParameterCount ? params.normalised(i) : params.value(i);
            std::memcpy(f, &v, sizeof v);
            swapWord(f);
        } else if (size != 4 && size > 0 && room > 0) {
            // Cut to the room laid out at construction: a parameter grown from 16 to 32 bytes
            // still writes 16, so the next field is not overrun.
            const int32_t n = std::min(size, room);
            params.data(i, f, n, 0);
            swapWords(f, n);
        }
    }
}

void ProgramStorage::load(int32_t j, ParameterStore& params, int32_t hostParameterCount,
                          ProgramObserver* observer) {
    if (!inRange(j)) {
        return;
    }
    // Stays raised over the whole loop, so that the audio path does not take values from a
    // half-loaded program.
    params.raiseWriteGuard();
    for (int32_t i = 0; i < storedParameterCount_; ++i) {
        unsigned char* f = field(j, i);
        const int32_t size = params.valueSize(i);
        const int32_t room = fieldSize(j, i);
        if (size == 4 && room >= 4) {
            // The swap works on a copy, which leaves the stored field in chunk order.
            unsigned char native[4];
            std::memcpy(native, f, sizeof native);
            swapWord(native);
            float v;
            std::memcpy(&v, native, sizeof v);
            // The store takes the field as it is, so the chunk comes back unchanged; an editor
            // is never handed a number that is none, but the value it will hear.
            if (i < hostParameterCount) {
                params.setNormalised(i, v);
            } else {
                params.setValue(i, v);
            }
            if (observer != nullptr) {
                // Asked after the store has taken the field, so it answers for the new value: a
                // plain parameter loaded with NaN is reported as its default.
                const float heard =
                    i < hostParameterCount ? params.heardNormalised(i) : params.heardValue(i);
                observer->parameterChanged(i, std::isfinite(v) ? v : heard);
            }
        } else if (size != 4 && size > 0 && room > 0) {
            const int32_t n = std::min(size, room);
            // The storage keeps the stored order: convert for the hand-over, then back.
            swapWords(f, n);
            params.setData(i, f, n, 0);
            if (observer != nullptr) {
                observer->dataParameterChanged(i, f, n, 0);
            }
            swapWords(f, n);
        }
    }
    params.lowerWriteGuard();
}

void ProgramStorage::setName(int32_t j, const char* text) {
    if (!inRange(j) || text == nullptr) {
        return;
    }
    host::copyText(reinterpret_cast<char*>(field(j, nameSlot())), text,
                   static_cast<std::size_t>(nameSize_ - 1));
}

// The caller's buffer needs room for nameSize bytes. A program outside the storage gives an empty
// text.
void ProgramStorage::getName(int32_t j, char* out) const {
    if (out == nullptr) {
        return;
    }
    if (!inRange(j)) {
        out[0] = '\0';
        return;
    }
    host::copyText(out, reinterpret_cast<const char*>(field(j, nameSlot())),
                   static_cast<std::size_t>(nameSize_ - 1));
    // A chunk may carry any bytes as a name: what it shows is printable text up to the
    // terminator (or the field's end), each other byte a '?'. The stored bytes stay as they are.
    for (char* c = out; *c != '\0'; ++c) {
        const auto b = static_cast<unsigned char>(*c);
        if (b < 0x20 || b > 0x7E) {
            *c = '?';
        }
    }
}

// j matters only for a preset. A short chunk replaces just the start of its target: with a program
// size of 48, a bank chunk of 60 bytes covers program 0 and the first 12 bytes of program 1.
int32_t ProgramStorage::copyIn(int32_t j, const void* data, int32_t byteCount, bool isPreset) {
    if (data == nullptr || byteCount <= 0 || (isPreset && !inRange(j)) || programCount_ == 0) {
        return 0;
    }
    unsigned char* target = isPreset ? programData(j) : bankData();
    const int32_t n = std::min(byteCount, isPreset ? programSize_ : bankSize());
    // A host may hand back the very chunk it was given.
    std::memmove(target, data, static_cast<std::size_t>(n));
    return n;
}

} // namespace gravelmor
