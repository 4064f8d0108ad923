#pragma once

namespace kyxhost {

// Whatever turns input blocks into output blocks: a module, or nothing at all.
class BlockProcessor {
public:
    virtual ~BlockProcessor() = default;
    // in holds the source's channels, out the output's; frames is 1..the block size.
    virtual void process(float* const* in, float* const* out, int frames) = 0;
};

} // namespace kyxhost
