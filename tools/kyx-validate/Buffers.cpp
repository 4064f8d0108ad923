// Buffers as a careful host hands them over: channels with guards around them, and chunks
// that end at an inaccessible page.

#include "Context.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kyxvalidate {

// Copied bit by bit because the pattern is a NaN as a float. A NaN never equals itself, so
// `isCanary` compares the bits too instead of using ==.
float AudioBuffers::canary() {
    const std::uint32_t bits = 0x7FC0CA5Eu;
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

bool AudioBuffers::isCanary(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits == 0x7FC0CA5Eu;
}

// Each channel is one vector laid out as guard, frames, guard. The canary fills the frames as well
// as the guards, so a sample that nobody wrote can still be recognised with `isCanary`.
AudioBuffers::AudioBuffers(int channels, int frames)
    : channels_(channels), frames_(frames),
      storage_(static_cast<std::size_t>(channels),
               std::vector<float>(static_cast<std::size_t>(frames + 2 * Guard), canary())) {
    point();
}

// The pointers are built anew rather than copied: copied ones would still lead into the storage of
// `other`.
AudioBuffers::AudioBuffers(const AudioBuffers& other)
    : channels_(other.channels_), frames_(other.frames_), storage_(other.storage_) {
    point();
}

// Has to run whenever `storage_` is replaced, since the pointers lead directly into its vectors.
// Each one skips the front guard, so index 0 is the first frame.
void AudioBuffers::point() {
    pointers_.clear();
    for (auto& s : storage_) {
        pointers_.push_back(s.data() + Guard);
    }
    // Hosts hand a valid pointer array even without channels.
    if (pointers_.empty()) {
        pointers_.push_back(nullptr);
    }
}

void AudioBuffers::fill(float value) {
    for (int c = 0; c < channels_; ++c) {
        std::fill_n(channel(c), frames_, value);
    }
}

// Answers the first damage found, channel by channel and front guard before back guard, or nothing
// when each guard is intact. `what` only names the buffer in the message.
std::optional<std::string> AudioBuffers::brokenGuard(const char* what) const {
    for (int c = 0; c < channels_; ++c) {
        const auto& s = storage_[static_cast<std::size_t>(c)];
        // Scanning from the outer end finds the farthest write first: damage at index Guard - 3
        // reads as 3 samples before the channel.
        for (int i = 0; i < Guard; ++i) {
            if (!isCanary(s[static_cast<std::size_t>(i)])) {
                return std::string("wrote ") + std::to_string(Guard - i) + " sample(s) before " +
                       what + " channel " + std::to_string(c);
            }
        }
        for (int i = 0; i < Guard; ++i) {
            if (!isCanary(s[static_cast<std::size_t>(Guard + frames_ + i)])) {
                int last = i;
                // Here the farthest write is the last one, so the scan goes on past the first hit.
                // Damage at offsets 0 and 4 gives `last` = 4 and reports 5 samples past the end.
                for (int k = i; k < Guard; ++k) {
                    if (!isCanary(s[static_cast<std::size_t>(Guard + frames_ + k)])) {
                        last = k;
                    }
                }
                return std::string("wrote ") + std::to_string(last + 1) + " sample(s) past " +
                       what + " channel " + std::to_string(c) + " of " + std::to_string(frames_) +
                       " frames";
            }
        }
    }
    return std::nullopt;
}

FencedBytes::FencedBytes(const std::uint8_t* data, std::size_t size) : size_(size) {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const std::size_t page = info.dwPageSize;
#else
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
    // Rounds the data up to whole pages and adds one as the fence. With 4096-byte pages, 5000
    // bytes take 2 + 1 = 3 pages; an empty chunk takes the fence alone.
    const std::size_t pages = (size + page - 1) / page + 1;
    mappingSize_ = pages * page;
#if defined(_WIN32)
    mapping_ = VirtualAlloc(nullptr, mappingSize_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (mapping_ == nullptr) {
        throw std::runtime_error("cannot map memory for a chunk");
    }
    auto* base = static_cast<std::uint8_t*>(mapping_);
    DWORD old = 0;
    VirtualProtect(base + (pages - 1) * page, page, PAGE_NOACCESS, &old);
#else
    mapping_ =
        mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED) {
        throw std::runtime_error("cannot map memory for a chunk");
    }
    auto* base = static_cast<std::uint8_t*>(mapping_);
    mprotect(base + (pages - 1) * page, page, PROT_NONE);
#endif
    // The last byte lies directly before the fence, so reading one byte too far faults at once. In
    // the 5000-byte example the data starts at 8192 - 5000 = 3192. The start is therefore not
    // aligned for every size.
    data_ = base + (pages - 1) * page - size;
    // For an empty chunk `data_` is the start of the fence itself, and `data` may be null.
    if (size > 0) {
        std::memcpy(data_, data, size);
    }
}

FencedBytes::~FencedBytes() {
#if defined(_WIN32)
    // The release takes the base of the mapping, not `data_`; MEM_RELEASE requires a size of 0 and
    // frees the whole reservation.
    VirtualFree(mapping_, 0, MEM_RELEASE);
#else
    munmap(mapping_, mappingSize_);
#endif
}

} // namespace kyxvalidate
