// kyx-render: an offline host. Loads a Kyx module file, speaks only the record protocol to it,
// and runs an audio file (or the built-in demo riff) through it.

#include "DemoRiff.h"
#include "Options.h"
#include "Progress.h"
#include "Render.h"
#include "kyxhost/AudioFiles.h"
#include "kyxhost/EditorSnapshots.h"
#include "kyxhost/Files.h"
#include "kyxhost/Instance.h"
#include "kyxhost/Session.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#if !defined(KYX_RENDER_DEFAULT_MODULE) || !defined(KYX_RENDER_SNAPSHOT_LIBRARY)
#error                                                                                             \
    "KYX_RENDER_DEFAULT_MODULE and KYX_RENDER_SNAPSHOT_LIBRARY must name paths relative to this tool"
#endif

namespace kyxrender {
namespace {

// Chunks are small; a larger file is not one of ours and is refused before it is read whole.
constexpr std::size_t MaxChunkFileBytes = 16u << 20;

using kyxhost::FileSource;
using kyxhost::MemorySource;
using kyxhost::Session;

std::vector<unsigned char> readChunkFile(Session& session, const std::string& path, bool program) {
    const std::string what = program ? "program chunk" : "bank chunk";
    auto bytes = kyxhost::readWholeFile(path, what, MaxChunkFileBytes);
    // The module's own chunk tells the size it expects; a host hands nothing else to it.
    const auto expected = session.chunk(program).size();
    if (expected == 0) {
        throw ToolError("the module does not exchange its state as chunks, so '" + path +
                        "' cannot be loaded");
    }
    if (bytes.size() != expected) {
        throw ToolError(what + " '" + path + "' holds " + std::to_string(bytes.size()) +
                        " bytes; the module's " + (program ? "program" : "bank") + " chunks hold " +
                        std::to_string(expected));
    }
    return bytes;
}

void applySettings(Session& session, const Options& o) {
    if (!o.loadBank.empty()) {
        session.setChunk(readChunkFile(session, o.loadBank, false), false);
    }
    if (o.program) {
        session.selectProgram(session.findProgram(*o.program));
    }
    if (!o.loadProgram.empty()) {
        session.setChunk(readChunkFile(session, o.loadProgram, true), true);
    }
    for (const Setting& s : o.settings) {
        const int index = kyxhost::resolveParameter(session, s.name);
        if (s.kind == Setting::Kind::Text) {
            const std::string note = session.setParameterAsTyped(index, s.text);
            if (!note.empty()) {
                std::fprintf(stderr, "kyx-render: %s\n", note.c_str());
            }
        } else {
            session.setParameterNormalised(index, s.value);
        }
    }
}

void printList(Session& session, const std::string& modulePath) {
    std::printf("module:   %s\n", modulePath.c_str());
    std::printf("vendor:   %s\n", session.vendor().c_str());
    const int current = session.currentProgram();
    std::printf("programs:\n");
    const auto names = session.programNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::printf("  %c %2zu  %s\n", static_cast<int>(i) == current ? '*' : ' ', i,
                    names[i].c_str());
    }
    std::printf("parameters:\n");
    for (int i = 0; i < session.parameterCount(); ++i) {
        const std::string label = session.parameterLabel(i);
        std::printf("    %2d  %-16s %s%s%s\n", i, session.parameterName(i).c_str(),
                    session.parameterDisplay(i).c_str(), label.empty() ? "" : " ", label.c_str());
    }
    std::fflush(stdout);
}

// The output file as the pass-through of --dry.
class DryProcessor : public BlockProcessor {
public:
    explicit DryProcessor(int channels) : channels_(channels) {}
    void process(float* const* in, float* const* out, int frames) override {
        for (int c = 0; c < channels_; ++c) {
            std::copy_n(in[c], frames, out[c]);
        }
    }

private:
    int channels_;
};

std::string seconds(std::int64_t frames, double sampleRate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", double(frames) / sampleRate);
    return text;
}

// What became of the audio on its way, on standard error: an input that ends before its
// header says, and samples an integer format could only hold at full scale.
void reportWhatHappened(const AudioSource& source, const Options& o, const RenderStats& stats,
                        const kyxhost::AudioSink& sink, double sampleRate) {
    const std::int64_t announced = source.announcedFrames();
    if (announced < 0) {
        std::fprintf(stderr,
                     "kyx-render: INPUT '%s' is cut short: it ends before the sample data its "
                     "header announces; %s (%lld frames) were rendered\n",
                     o.input.c_str(), seconds(stats.frames, sampleRate).c_str(),
                     static_cast<long long>(stats.frames));
    } else if (stats.frames < announced) {
        std::fprintf(stderr,
                     "kyx-render: INPUT '%s' is cut short: its header announces %s (%lld "
                     "frames), %s (%lld frames) were read and rendered\n",
                     o.input.c_str(), seconds(announced, sampleRate).c_str(),
                     static_cast<long long>(announced), seconds(stats.frames, sampleRate).c_str(),
                     static_cast<long long>(stats.frames));
    }
    const std::int64_t clipped = sink.samplesClipped();
    if (clipped > 0) {
        const double percent = 100.0 * double(clipped) / double(sink.samplesWritten());
        std::fprintf(stderr,
                     percent >= 0.1 ? "kyx-render: clipped %lld sample%s (%.1f %%) at full scale; "
                                      "write float or lower Output\n"
                                    : "kyx-render: clipped %lld sample%s (%.2g %%) at full scale; "
                                      "write float or lower Output\n",
                     static_cast<long long>(clipped), clipped == 1 ? "" : "s", percent);
    }
}

int run(const Options& o) {
    kyxhost::installInterruptCleanup();

    // Everything the command line alone can refuse is refused before any file is touched.
    const int format = o.renders() ? kyxhost::outputFormatFor(o.output, o.format) : 0;
    // The output replaces its file only at the end, but a render over its own input would
    // read what it is replacing; a link or a second name of the same file is the same file.
    std::error_code same;
    if (o.renders() && !o.demo && std::filesystem::equivalent(o.input, o.output, same)) {
        throw UsageError("INPUT and OUTPUT are the same file ('" + o.input + "' and '" + o.output +
                         "'): name another OUTPUT");
    }

    std::unique_ptr<AudioSource> source;
    if (o.renders()) {
        if (o.demo) {
            source = std::make_unique<MemorySource>(synthesiseDemoRiff(), DemoSampleRate);
        } else {
            source = std::make_unique<FileSource>(o.input);
        }
    }
    const double sampleRate = source ? source->sampleRate() : double(DemoSampleRate);
    const int inChannels = source ? source->channels() : 2;

    // The editor's picture is drawn on a display of its own, which has to outlive the module.
    std::unique_ptr<kyxhost::EditorSnapshots> snapshots;
    if (!o.snapshot.empty()) {
        snapshots = std::make_unique<kyxhost::EditorSnapshots>(kyxhost::executableDirectory() +
                                                               KYX_RENDER_SNAPSHOT_LIBRARY);
    }
    std::unique_ptr<Session> session;
    int outChannels = inChannels;
    if (!o.dry) {
        const std::string modulePath = kyxhost::modulePath(o.module, KYX_RENDER_DEFAULT_MODULE);
        session = std::make_unique<Session>(modulePath);
        if (session->inputPins() < inChannels && source) {
            throw ToolError("the module has " + std::to_string(session->inputPins()) +
                            " input(s), too few for the " + std::to_string(inChannels) +
                            " channels of the input");
        }
        if (session->outputPins() < 1) {
            throw ToolError("the module has no audio outputs");
        }
        outChannels = o.monoOut ? 1 : std::min(2, session->outputPins());
        session->configure(sampleRate, o.blockSize, inChannels, outChannels);
        applySettings(*session, o);
        if (!o.saveProgram.empty()) {
            session->saveChunk(o.saveProgram, true);
        }
        if (!o.saveBank.empty()) {
            session->saveChunk(o.saveBank, false);
        }
        if (o.list) {
            printList(*session, modulePath);
        }
        if (!o.snapshot.empty()) {
            snapshots->write(session->instance().record(), o.snapshot);
        }
    }
    if (!o.renders()) {
        return 0;
    }

    AudioSink sink(o.output, outChannels, static_cast<int>(sampleRate), format);
    Progress progress(source->frames(), sampleRate, !o.quiet && kyxhost::standardErrorIsTerminal());
    std::unique_ptr<BlockProcessor> processor;
    if (session) {
        session->activate();
        processor = session->processor(o.accumulate);
    } else {
        processor = std::make_unique<DryProcessor>(inChannels);
    }
    const RenderStats stats =
        render(*source, *processor, outChannels, sink, {o.blockSize, o.randomSeed}, progress);
    if (session) {
        session->deactivate();
    }
    progress.finish();
    sink.commit();
    reportWhatHappened(*source, o, stats, sink, sampleRate);

    if (!o.quiet) {
        const double audioSeconds = double(stats.frames) / sampleRate;
        std::printf("%.2f s rendered, peak in %s, peak out %s, %.1fx real time: %s", audioSeconds,
                    formatDbfs(stats.peakIn).c_str(), formatDbfs(stats.peakOut).c_str(),
                    stats.seconds > 0.0 ? audioSeconds / stats.seconds : 0.0, o.output.c_str());
        if (stats.nonFiniteOut > 0) {
            std::printf(" (%lld samples not finite)", static_cast<long long>(stats.nonFiniteOut));
        }
        std::printf("\n");
    }
    return 0;
}

} // namespace
} // namespace kyxrender

int main(int argc, char** argv) {
    using namespace kyxrender;
    Options options;
    try {
        options = parseOptions(argc, argv);
        if (options.help) {
            std::fputs(helpText(), stdout);
            return 0;
        }
        return run(options);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "kyx-render: %s (see kyx-render --help)\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kyx-render: %s\n", e.what());
        return 1;
    }
}
