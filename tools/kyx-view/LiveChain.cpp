/*
 * Runs each audio block through the module under one busy flag, which the audio thread tries once
 * and other threads poll for through hold(). Whoever gets the flag owns the setup and the play
 * buffers until release(), whose store pairs with the acquiring exchange so that a newly installed
 * setup is seen whole. A block that cannot be processed is still counted and still fills both
 * outputs, with zeros.
 */
#include "LiveChain.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kyxview {

void LiveChain::acquire() {
    bool expected = false;
    while (!busy_.compare_exchange_weak(expected, true, std::memory_order_acquire)) {
        // A failed exchange writes the value it saw into expected; left at true, the next try
        // would match a held flag and enter beside its holder.
        expected = false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void LiveChain::release() {
    busy_.store(false, std::memory_order_release);
}

void LiveChain::install(Setup setup) {
    setup_ = std::move(setup);
    playScratch_.clear();
    playPointers_.clear();
    if (setup_.play) {
        playScratch_.assign(static_cast<std::size_t>(setup_.play->channels()),
                            std::vector<float>(static_cast<std::size_t>(setup_.blockSize)));
        for (auto& channel : playScratch_) {
            // These pointers stay valid because the channel vectors are not resized before the
            // next install().
            playPointers_.push_back(channel.data());
        }
    }
    wantedBlockSize_.store(0, std::memory_order_relaxed);
}

void LiveChain::silence(float* const* out, int frames) noexcept {
    for (int o = 0; o < OutputPorts; ++o) {
        std::fill_n(out[o], frames, 0.0f);
    }
}

void LiveChain::process(float* const* in, float* const* out, int frames) noexcept {
    blocks_.fetch_add(1, std::memory_order_relaxed);
    if (busy_.exchange(true, std::memory_order_acquire)) {
        // Being set up again: this block is silent rather than late.
        silentBlocks_.fetch_add(1, std::memory_order_relaxed);
        silence(out, frames);
        return;
    }
    if (!setup_.processor || frames > setup_.blockSize) {
        // A longer block would make the module rebuild its engine here, on the audio thread;
        // the control thread sets it up for the new length instead.
        if (setup_.processor) {
            wantedBlockSize_.store(frames, std::memory_order_relaxed);
        }
        silentBlocks_.fetch_add(1, std::memory_order_relaxed);
        silence(out, frames);
        release();
        return;
    }
    float* const* source = in;
    if (setup_.play) {
        setup_.play->read(playPointers_.data(), frames);
        source = playPointers_.data();
    }
    setup_.processor->process(source, out, frames);
    if (setup_.moduleOutputs == 1) {
        std::copy_n(out[0], frames, out[1]);
    }
    release();
}

} // namespace kyxview
