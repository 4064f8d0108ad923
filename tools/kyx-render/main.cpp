// kyx-render: an offline host. Loads a Kyx module file, speaks only the record protocol to it,
// and runs an audio file (or the built-in demo riff) through it.

#include "Batch.h"
#include "DemoRiff.h"
#include "Options.h"
#include "Progress.h"
#include "Render.h"
#include "Settings.h"
#include "kyxhost/AudioFiles.h"
#include "kyxhost/EditorSnapshots.h"
#include "kyxhost/Files.h"
#include "kyxhost/Instance.h"
#include "kyxhost/Session.h"
#include "kyxhost/ToolMain.h"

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

using kyxhost::FileSource;
using kyxhost::MemorySource;
using kyxhost::Session;

void printList(Session& session, const std::string& modulePath) {
    std::printf("module:   %s\n", modulePath.c_str());
    std::printf("vendor:   %s\n", session.vendor().c_str());
    const int current = session.currentProgram();
    std::printf("programs:\n");
    const auto names = session.programNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The index printed here is the zero-based one that is compared with `current`.
        std::printf("  %c %2zu  %s\n", static_cast<int>(i) == current ? '*' : ' ', i,
                    names[i].c_str());
    }
    std::printf("parameters:\n");
    for (int i = 0; i < session.parameterCount(); ++i) {
        const std::string label = session.parameterLabel(i);
        // The space before the label is an argument of its own, so a parameter without a label
        // leaves no trailing blank.
        std::printf("    %2d  %-16s %s%s%s\n", i, session.parameterName(i).c_str(),
                    session.parameterDisplay(i).c_str(), label.empty() ? "" : " ", label.c_str());
    }
    std::fflush(stdout);
}

// The output file as the pass-through of --dry.
class DryProcessor : public BlockProcessor {
public:
    // Both pointer arrays must hold at least `channels` entries. `run` ensures this by leaving
    // `outChannels` equal to `inChannels` when no session is made.
    explicit DryProcessor(int channels) : channels_(channels) {}
    void process(float* const* in, float* const* out, int frames) override {
        for (int c = 0; c < channels_; ++c) {
            std::copy_n(in[c], frames, out[c]);
        }
    }

private:
    int channels_;
};

int run(const Options& o) {
    kyxhost::installInterruptCleanup();
    // A batch leaves here, before the checks below, which concern a single INPUT and OUTPUT.
    if (o.batch()) {
        return runBatch(o, KYX_RENDER_DEFAULT_MODULE);
    }

    // Everything the command line alone can refuse is refused before any file is touched.
    const int format = o.renders() ? kyxhost::outputFormatFor(o.output, o.format) : 0;
    // The output replaces its file only at the end, but a render over its own input would
    // read what it is replacing; a link or a second name of the same file is the same file.
    std::error_code same;
    // With the error code argument, `equivalent` answers false instead of throwing when a file
    // does not exist, so a new OUTPUT passes. The demo has no input file to compare.
    if (o.renders() && !o.demo && std::filesystem::equivalent(o.input, o.output, same)) {
        throw UsageError("INPUT and OUTPUT are the same file ('" + o.input + "' and '" + o.output +
                         "'): name another OUTPUT");
    }

    // Stays null when nothing is rendered, for example when only listing or saving. The null then
    // selects the default rate and two channels below, and turns off the input pin check in
    // `configureSession`.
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
    // Declared after `snapshots` because locals are destroyed in reverse order: the session goes
    // first, also when an exception leaves this function.
    std::unique_ptr<Session> session;
    // For --dry this value stands, as the pass-through writes as many channels as it reads.
    // Otherwise `configureSession` replaces it with 1 or 2.
    int outChannels = inChannels;
    if (!o.dry) {
        const std::string modulePath = kyxhost::modulePath(o.module, KYX_RENDER_DEFAULT_MODULE);
        session = std::make_unique<Session>(modulePath);
        outChannels = configureSession(*session, o, sampleRate, inChannels, source != nullptr);
        for (const std::string& note : applySettings(*session, o)) {
            std::fprintf(stderr, "kyx-render: %s\n", note.c_str());
        }
        // Saving comes after `applySettings`, so the chunks are taken from the session with the
        // program selected and each --set applied.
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
            // A scale of 1 is never sent to the editor. A refused scale is only reported, and the
            // picture is still written.
            if (o.scale != 1.0 && !session->instance().setEditorScale(o.scale)) {
                std::fprintf(stderr,
                             "kyx-render: the editor does not take the scale; it draws at 1\n");
            }
            snapshots->write(session->instance().record(), o.snapshot);
        }
    }
    // Listing, saving and snapshots are complete by now and need no audio; past this point
    // `source` is not null.
    if (!o.renders()) {
        return 0;
    }

    // Created only after the session is configured, because the sink needs the number of outputs
    // actually connected.
    AudioSink sink(o.output, outChannels, static_cast<int>(sampleRate), format);
    Progress progress(source->frames(), sampleRate, !o.quiet && kyxhost::standardErrorIsTerminal());
    std::unique_ptr<BlockProcessor> processor;
    if (session) {
        // The session is active from before its processor is fetched until the render has
        // returned.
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
    // The progress ends before the notes are printed, since both use standard error. The commit
    // comes only after a full render: an exception from `render` leaves this function before
    // reaching it.
    progress.finish();
    sink.commit();
    for (const std::string& note : whatHappened(*source, o.input, stats, sink, sampleRate)) {
        std::fprintf(stderr, "kyx-render: %s\n", note.c_str());
    }

    // Quiet drops this summary and the progress display, but not the notes above. The summary goes
    // to standard output, the notes to standard error, so they can be redirected separately.
    if (!o.quiet) {
        std::printf("%s\n", summaryLine(stats, sampleRate, o.output).c_str());
    }
    return 0;
}

} // namespace
} // namespace kyxrender

int main(int argc, char** argv) {
    using namespace kyxrender;
    // Parsing happens inside the callback, so a UsageError from it or from `run` passes through
    // `runTool` like any other exception.
    return kyxhost::runTool({"kyx-render", " (see kyx-render --help)\n"}, [&] {
        const Options options = parseOptions(argc, argv);
        // Help wins over the other options and returns before a module or an audio file is opened.
        if (options.help) {
            std::fputs(helpText(), stdout);
            return 0;
        }
        return run(options);
    });
}
