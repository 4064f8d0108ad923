// The OLE drop target of the frame's child window: registration, the COM counting, the effect
// answers and what a drop hands to the sink, with data objects of the test's own.
#include "platform/win32/DropTarget.h"

#include "platform/Display.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <shlobj.h>
#include <string>
#include <vector>
#include <windows.h>

namespace gravelmor::platform {
namespace {

using win32::FrameDropTarget;

struct Sink : WindowEvents {
    std::vector<DropData> drops;
    std::vector<DevicePoint> points;
    bool answer = true;
    std::function<void()> onDrop;

    void paint(Device&, const DeviceRect&) override {}
    void buttonPressed(Device&, DevicePoint) override {}
    bool dropped(const DropData& data, DevicePoint where) override {
        drops.push_back(data);
        points.push_back(where);
        // Runs after both records are made, so a test may destroy the window from here and still
        // find the drop in the vectors.
        if (onDrop) {
            onDrop();
        }
        return answer;
    }
    std::optional<EditFieldColors> editFieldColors() override { return std::nullopt; }
    void destroyed() override {}
};

// Offers one clipboard format in global memory, a fresh copy of the bytes on every request, as
// a drag source does.
class OneFormatData final : public IDataObject {
public:
    OneFormatData(CLIPFORMAT format, std::string bytes)
        : format_(format), bytes_(std::move(bytes)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IDataObject) || IsEqualIID(iid, IID_IUnknown)) {
            *out = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The count is only kept, never acted on: the tests hold these objects on the stack, so
    // reaching 0 must not delete them.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* medium) override {
        // Counted before the format is checked, so a refused request counts too and a total of 0
        // means that nobody asked for data at all.
        ++getDataCalls;
        if (QueryGetData(f) != S_OK) {
            return DV_E_FORMATETC;
        }
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes_.size());
        if (block == nullptr) {
            return E_OUTOFMEMORY;
        }
        std::memcpy(GlobalLock(block), bytes_.data(), bytes_.size());
        GlobalUnlock(block);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        // With no release object named, the receiver owns the block and ReleaseStgMedium frees it.
        // That is why every request allocates a new one instead of lending bytes_.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* f) override {
        // The tymed field is a set of bits, so a caller that also takes other media still matches.
        // Format and aspect have to be equal.
        const bool match = f != nullptr && f->cfFormat == format_ &&
                           (f->tymed & TYMED_HGLOBAL) != 0 && f->dwAspect == DVASPECT_CONTENT;
        return match ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }

    int getDataCalls = 0;

private:
    CLIPFORMAT format_;
    std::string bytes_;
    ULONG references_ = 1;
};

// A file list as the shell hands it over: the header, then zero-terminated names and one more
// zero.
std::string fileList(const std::vector<std::string>& names) {
    DROPFILES header{};
    // The offset from the start of the block to the first name. The names follow the header
    // directly, so it is the header's own size.
    header.pFiles = sizeof header;
    // Declares the names as single-byte characters, which is what the std::string bytes below
    // hold.
    header.fWide = FALSE;
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    for (const std::string& name : names) {
        // The names "a" and "b" become a, zero, b, zero, and the zero after the loop ends the
        // list. An empty name would look like that end and hide the names after it.
        bytes += name;
        bytes += '\0';
    }
    bytes += '\0';
    return bytes;
}

std::string text(const char* t) {
    return std::string(t, std::strlen(t) + 1); // with its zero, as CF_TEXT blocks hold it
}

class DropTargetTest : public testing::Test {
protected:
    void SetUp() override {
        // Comes before any window is made on this thread. TearDown pairs it with
        // uninitialiseWindowThread as its last step, once both windows are destroyed.
        initialiseWindowThread();
        WNDCLASSA description{};
        description.lpfnWndProc = DefWindowProcA;
        description.hInstance = GetModuleHandleA(nullptr);
        description.lpszClassName = "GravelmorDropHost";
        // The result is not checked because the class outlives a single test: in a later test of
        // the same process the call finds the name taken, and the first registration still serves.
        RegisterClassA(&description);
        // A popup without a border has its client area start at the window's own corner. The host
        // at (100, 100) and the child at (10, 20) inside it put the child at (110, 120) on the
        // screen, which the drop points below rely on.
        host = CreateWindowExA(0, "GravelmorDropHost", "Host", WS_POPUP | WS_VISIBLE, 100, 100, 300,
                               200, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(host, nullptr);
        display = acquireDisplay();
        window =
            display->createChild(reinterpret_cast<NativeWindow>(host), {10, 20, 210, 170}, sink);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        // The callback may refer to the test's own state, so it is dropped before the window is
        // taken down.
        sink.onDrop = nullptr;
        // The child goes before its host, since destroying the host would destroy the child's
        // handle underneath the object that owns it. A test that has already reset the window
        // leaves nothing to do here.
        window.reset();
        DestroyWindow(host);
        uninitialiseWindowThread();
    }
    HWND child() const { return reinterpret_cast<HWND>(window->handle()); }

    // A target of the test's own over the child window, held by one reference.
    FrameDropTarget* target() {
        // A new target starts with a count of 0, so the AddRef makes it 1 and the test's closing
        // Release destroys it. It is not registered with OLE; tests call its methods directly.
        auto* t = new FrameDropTarget(&sink, child());
        t->AddRef();
        return t;
    }

    Sink sink;
    HWND host = nullptr;
    std::shared_ptr<Display> display;
    std::unique_ptr<ChildWindow> window;
};

TEST_F(DropTargetTest, AcceptingRegistersTheWindowAndRefusingRevokesIt) {
    // Serves as a probe: trying to register a second target on the same window tells whether one
    // is already there.
    IDropTarget* other = target();
    EXPECT_TRUE(window->acceptDrops(true));
    EXPECT_EQ(RegisterDragDrop(child(), other), DRAGDROP_E_ALREADYREGISTERED);
    EXPECT_TRUE(window->acceptDrops(true)) << "a second activation keeps the registration";
    EXPECT_TRUE(window->acceptDrops(false));
    // OLE itself confirms the state: had acceptDrops(false) left the registration in place, this
    // call would succeed instead.
    EXPECT_EQ(RevokeDragDrop(child()), DRAGDROP_E_NOTREGISTERED);
    EXPECT_TRUE(window->acceptDrops(false));

    // Registered again, then the window goes: the registration goes with it.
    EXPECT_TRUE(window->acceptDrops(true));
    // The handle is read first because child() goes through window, which is null after the reset.
    const HWND gone = child();
    window.reset();
    EXPECT_FALSE(IsWindow(gone));
    other->Release();
}

TEST_F(DropTargetTest, TheRegisteredTargetDeliversToTheWindowsSink) {
    ASSERT_TRUE(window->acceptDrops(true));
    // The system keeps the registered target on the window, where the drag loop finds it.
    auto* registered = static_cast<IDropTarget*>(GetPropA(child(), "OleDropTargetInterface"));
    // The property is a detail of how the system stores the target, so a system without it skips
    // the test instead of failing it.
    if (registered == nullptr) {
        GTEST_SKIP() << "this system keeps no drop target property on the window";
    }
    OneFormatData data(CF_TEXT, text("registered"));
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    // The effect goes in as what the source allows and comes back as the target's choice. No key
    // is held, so of copy and move the answer is move.
    EXPECT_EQ(registered->DragEnter(&data, 0, {150, 130}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_MOVE));
    EXPECT_EQ(registered->Drop(&data, 0, {150, 130}, &effect), S_OK);
    ASSERT_EQ(sink.drops.size(), 1u);
    EXPECT_EQ(sink.drops[0].items, std::vector<std::string>{"registered"});
    // Screen point (150, 130) less the child's corner (110, 120) gives (40, 10): the sink gets
    // window coordinates.
    EXPECT_EQ(sink.points[0].x, 40);
    EXPECT_EQ(sink.points[0].y, 10);
}

// Ends the drag with a drop on its second question, so that the target first hears the enter.
class DropOnSecondQuestion final : public IDropSource {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IDropSource) || IsEqualIID(iid, IID_IUnknown)) {
            *out = static_cast<IDropSource*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts suffice since the object lives on the test's stack for the whole drag, and
    // Release never destroys it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD) override {
        // Escape is looked at first, so a cancelled drag ends as cancelled even when the drop is
        // due.
        if (escape) {
            return DRAGDROP_S_CANCEL;
        }
        // The first question makes the count 1 and the drag goes on; the second makes it 2 and the
        // drop follows.
        return ++questions >= 2 ? DRAGDROP_S_DROP : S_OK;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override {
        effects.push_back(effect);
        return DRAGDROP_S_USEDEFAULTCURSORS;
    }
    int questions = 0;
    std::vector<DWORD> effects;
};

// Sends real keyboard input, because the system's drag loop takes the key state from the keyboard
// and not from an argument. A failed assertion returns from this helper only, and needs its void
// return type.
void controlKey(bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = VK_CONTROL;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    ASSERT_EQ(SendInput(1, &input, sizeof input), 1u);
}

TEST_F(DropTargetTest, ASystemDragOverTheWindowDropsOnIt) {
    ASSERT_TRUE(window->acceptDrops(true));
    // DoDragDrop finds its target from the window under the pointer, so the pointer has to be over
    // the child before the drag starts.
    ASSERT_TRUE(SetCursorPos(150, 130));
    for (bool control : {false, true}) {
        SCOPED_TRACE(control ? "with Control" : "without Control");
        sink.drops.clear();
        sink.points.clear();
        if (control) {
            controlKey(true);
        }
        OneFormatData data(CF_TEXT, text("dragged"));
        DropOnSecondQuestion source;
        DWORD effect = 0;
        // Blocks in the system's own loop until the source answers something other than S_OK, so
        // the drop has been delivered when it returns.
        const HRESULT result =
            DoDragDrop(&data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
        // Let go before the assertions: a fatal one leaves the test at once, and Control would
        // stay pressed for the whole desktop.
        if (control) {
            controlKey(false);
        }
        ASSERT_EQ(result, DRAGDROP_S_DROP);
        ASSERT_EQ(sink.drops.size(), 1u);
        EXPECT_EQ(sink.drops[0].items, std::vector<std::string>{"dragged"});
        EXPECT_EQ(sink.drops[0].copy, control);
        EXPECT_EQ(sink.points[0].x, 40);
        EXPECT_EQ(sink.points[0].y, 10);
        // Holds in both rounds, also where the pointer showed a move: a source told of a move may
        // delete its own data.
        EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY)) << "the source is told a copy, never a move";
        ASSERT_FALSE(source.effects.empty());
        // The first feedback reflects the answer to the enter, before the drop changes the effect
        // to a copy.
        EXPECT_EQ(source.effects.front(), DWORD(control ? DROPEFFECT_COPY : DROPEFFECT_MOVE))
            << "the effect the pointer shows";
    }
}

TEST_F(DropTargetTest, ASinkThatClosesTheWindowOnTheDropEndsTheDragCleanly) {
    ASSERT_TRUE(window->acceptDrops(true));
    ASSERT_TRUE(SetCursorPos(150, 130));
    const HWND closing = child();
    // Destroys the window while the target's Drop is still on the call stack, so the target has to
    // outlast its own window until that call returns. The sink belongs to the fixture and
    // survives.
    sink.onDrop = [&] { window.reset(); };
    OneFormatData data(CF_TEXT, text("closing"));
    DropOnSecondQuestion source;
    DWORD effect = 0;
    EXPECT_EQ(DoDragDrop(&data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect),
              DRAGDROP_S_DROP);
    EXPECT_EQ(sink.drops.size(), 1u);
    EXPECT_EQ(window, nullptr);
    EXPECT_FALSE(IsWindow(closing));
    EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
}

TEST_F(DropTargetTest, InterfacesAndReferenceCounting) {
    // Made without target(), so that the count can be seen at 0 before anyone holds a reference.
    auto* t = new FrameDropTarget(&sink, child());
    EXPECT_EQ(t->references(), 0);
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(t->QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, static_cast<IDropTarget*>(t));
    EXPECT_EQ(t->references(), 1);
    EXPECT_EQ(t->QueryInterface(IID_IDropTarget, &out), S_OK);
    EXPECT_EQ(out, static_cast<IDropTarget*>(t));
    EXPECT_EQ(t->references(), 2);
    for (const IID& other : {IID_IDataObject, IID_IDropSource, IID_IClassFactory}) {
        // A value other than null beforehand shows that the refusal itself clears the pointer, as
        // COM requires.
        out = reinterpret_cast<void*>(1);
        EXPECT_EQ(t->QueryInterface(other, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
    // Still the two references from the successful queries; the three refusals added none.
    EXPECT_EQ(t->references(), 2);
    EXPECT_EQ(t->AddRef(), 3u);
    EXPECT_EQ(t->Release(), 2u);
    EXPECT_EQ(t->Release(), 1u);
    // The two queries and the AddRef are matched by three releases, so this one ends the object
    // and t must not be used afterwards.
    EXPECT_EQ(t->Release(), 0u) << "destroyed at 0";
}

TEST_F(DropTargetTest, EnterAndOverAnswerTheEffectByDataAndControl) {
    struct Case {
        const char* name;
        CLIPFORMAT format; // 0: no data object at all
        DWORD keys;
        bool accept;
        DWORD effect;
    };
    const Case cases[] = {
        {"text", CF_TEXT, 0, true, DROPEFFECT_MOVE},
        {"text with Control", CF_TEXT, MK_CONTROL, true, DROPEFFECT_COPY},
        {"files", CF_HDROP, MK_LBUTTON, true, DROPEFFECT_MOVE},
        {"files with Control", CF_HDROP, MK_LBUTTON | MK_CONTROL, true, DROPEFFECT_COPY},
        {"a bitmap", CF_BITMAP, MK_CONTROL, false, DROPEFFECT_NONE},
        {"unicode text only", CF_UNICODETEXT, 0, false, DROPEFFECT_NONE},
        {"no data", 0, MK_CONTROL, false, DROPEFFECT_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameDropTarget* t = target();
        OneFormatData data(c.format, text("x"));
        // Every effect is offered, so the answer can only come from the data and the keys, not
        // from a limit set by the source.
        DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
        // Format 0 passes a null data object, which the target must answer with no effect and
        // still S_OK.
        EXPECT_EQ(t->DragEnter(c.format != 0 ? &data : nullptr, c.keys, {0, 0}, &effect), S_OK);
        EXPECT_EQ(t->accepting(), c.accept);
        EXPECT_EQ(effect, c.effect);
        // Control pressed or let go during the drag changes the answer.
        effect = 0;
        // The exclusive or flips Control and leaves the other keys alone: MK_LBUTTON with
        // MK_CONTROL becomes MK_LBUTTON, and 0 becomes MK_CONTROL.
        EXPECT_EQ(t->DragOver(c.keys ^ MK_CONTROL, {1, 1}, &effect), S_OK);
        // Reads the keys from before the flip, so a case that began with Control now expects a
        // move, and one without it a copy.
        const DWORD flipped = (c.keys & MK_CONTROL) != 0 ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
        EXPECT_EQ(effect, c.accept ? flipped : DWORD(DROPEFFECT_NONE));
        EXPECT_EQ(t->DragLeave(), S_OK);
        EXPECT_EQ(data.getDataCalls, 0) << "entering asks, it does not fetch";
        t->Release();
    }
    EXPECT_TRUE(sink.drops.empty());
}

TEST_F(DropTargetTest, ADroppedTextIsOneItemAtTheWindowPoint) {
    FrameDropTarget* t = target();
    OneFormatData data(CF_TEXT, text("hello drop"));
    DWORD effect = DROPEFFECT_MOVE;
    ASSERT_EQ(t->DragEnter(&data, MK_CONTROL, {150, 130}, &effect), S_OK);
    // The child window sits at (110, 120) on the screen.
    EXPECT_EQ(t->Drop(&data, MK_CONTROL, {150, 130}, &effect), S_OK);
    ASSERT_EQ(sink.drops.size(), 1u);
    EXPECT_EQ(sink.drops[0].kind, DropData::Kind::Text);
    // The block holds 11 bytes with its zero, and the item has 10 characters: the closing zero is
    // not part of the text.
    EXPECT_EQ(sink.drops[0].items, std::vector<std::string>{"hello drop"});
    EXPECT_TRUE(sink.drops[0].copy);
    EXPECT_EQ(sink.points[0].x, 40);
    EXPECT_EQ(sink.points[0].y, 10);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY)) << "a drop is never reported as a move";

    // The whole block is the text: its size counts, a missing zero is added, not read past.
    OneFormatData unterminated(CF_TEXT, std::string("abc\0def", 7));
    sink.answer = false;
    // No DragEnter comes before this drop with its new object, so the target has to judge the data
    // handed to Drop itself. The sink refuses, yet the drop is recorded because it was offered.
    EXPECT_EQ(t->Drop(&unterminated, 0, {110, 120}, &effect), S_OK);
    ASSERT_EQ(sink.drops.size(), 2u);
    // All 7 bytes arrive, the zero in the middle included. Reading up to the first zero would give
    // only "abc".
    EXPECT_EQ(sink.drops[1].items, std::vector<std::string>{std::string("abc\0def", 7)});
    EXPECT_FALSE(sink.drops[1].copy);
    EXPECT_EQ(sink.points[1].x, 0);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE)) << "no view took it";

    // An empty block delivers nothing.
    OneFormatData empty(CF_TEXT, std::string());
    EXPECT_EQ(t->Drop(&empty, 0, {110, 120}, &effect), S_OK);
    EXPECT_EQ(sink.drops.size(), 2u);
    t->Release();
}

TEST_F(DropTargetTest, ADroppedFileListDeliversEveryName) {
    FrameDropTarget* t = target();
    // 3 + 1500 + 4 makes 1507 characters, far beyond MAX_PATH, so a fixed buffer of that size
    // could not hold the name.
    const std::string longName = "C:\\" + std::string(1500, 'n') + ".wav";
    OneFormatData data(CF_HDROP, fileList({"C:\\one.xml", "C:\\two words.wav", longName}));
    DWORD effect = 0;
    EXPECT_EQ(t->Drop(&data, 0, {110, 120}, &effect), S_OK);
    ASSERT_EQ(sink.drops.size(), 1u);
    EXPECT_EQ(sink.drops[0].kind, DropData::Kind::Files);
    EXPECT_EQ(sink.drops[0].items,
              (std::vector<std::string>{"C:\\one.xml", "C:\\two words.wav", longName}))
        << "a long name arrives whole, not cut";

    // Neither text nor files: nothing is fetched into a delivery.
    OneFormatData bitmap(CF_BITMAP, "x");
    EXPECT_EQ(t->Drop(&bitmap, 0, {110, 120}, &effect), S_OK);
    // The variable still holds the answer to the file drop, so none here shows that the target
    // wrote a new one.
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    EXPECT_EQ(sink.drops.size(), 1u);

    // A detached target (its window went) delivers nothing.
    t->detach();
    // The target lives on through the test's reference after detaching. It still answers S_OK, but
    // the sink's count stays at 1.
    EXPECT_EQ(t->Drop(&data, 0, {110, 120}, &effect), S_OK);
    EXPECT_EQ(sink.drops.size(), 1u);
    t->Release();
}

// A folder of the test's own under the temporary folder, removed with its files.
struct TempFolder {
    std::string path;
    std::vector<std::string> files;
    TempFolder() {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        // GetTempPathA ends its answer with a backslash, so the name can follow directly. The
        // process id keeps test runs side by side out of each other's folder.
        path = std::string(base) + "gravelmor-drop-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(path.c_str(), nullptr);
    }
    ~TempFolder() {
        // The files go first, since RemoveDirectoryA removes only an empty folder. Whatever is
        // created inside must therefore be listed in files.
        for (const std::string& f : files) {
            DeleteFileA(f.c_str());
        }
        RemoveDirectoryA(path.c_str());
    }
    std::string file(const std::string& name, const std::string& contents) {
        const std::string full = path + "\\" + name;
        // CREATE_ALWAYS replaces a file of the same name left by an earlier run.
        HANDLE h = CreateFileA(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(h, contents.data(), DWORD(contents.size()), &written, nullptr);
        CloseHandle(h);
        files.push_back(full);
        return full;
    }
    // A shell link to the target, saved through the shell's own link object.
    bool link(const std::string& name, const std::string& target) {
        IShellLinkA* link = nullptr;
        // Needs COM initialised on the calling thread, so links can be made only after the
        // fixture's SetUp.
        if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                    reinterpret_cast<void**>(&link)))) {
            return false;
        }
        bool saved = false;
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->SetPath(target.c_str())) &&
            SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            const std::string full = path + "\\" + name;
            wchar_t wide[MAX_PATH];
            // IPersistFile takes wide names only. The length of -1 converts up to and including
            // the closing zero.
            MultiByteToWideChar(CP_ACP, 0, full.c_str(), -1, wide, MAX_PATH);
            saved = SUCCEEDED(file->Save(wide, TRUE));
            file->Release();
            // Listed even when the save failed; deleting a file that is not there does no harm.
            files.push_back(full);
        }
        link->Release();
        return saved;
    }
};

TEST_F(DropTargetTest, ShellLinksArriveAsTheirTargetsShortPath) {
    TempFolder folder;
    const std::string document = folder.file("a layout document.xml", "<layout/>");
    ASSERT_TRUE(folder.link("doc.LNK", document)) << "the shell cannot save links here";
    ASSERT_TRUE(folder.link("lower.lnk", document));
    char shortPath[MAX_PATH];
    // The expected name is asked of the system and not written out, since short names depend on
    // the volume: one without them gives the long name back.
    ASSERT_NE(GetShortPathNameA(document.c_str(), shortPath, MAX_PATH), 0u);

    // Has the extension of a link but not its contents, so the target tries to resolve it and has
    // to fall back.
    const std::string broken = folder.file("broken.lnk", "not a link");
    const std::string plain = folder.file("plain.txt", "text");
    struct Case {
        std::string dropped;
        std::string delivered;
    };
    const Case cases[] = {
        {folder.path + "\\doc.LNK", shortPath},
        {folder.path + "\\lower.lnk", shortPath},
        {broken, broken}, // cannot be loaded: delivered under its own name
        {plain, plain},
        {folder.path + "\\missing.lnk", folder.path + "\\missing.lnk"},
        {folder.path + "\\no extension", folder.path + "\\no extension"},
    };
    std::vector<std::string> dropped;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        dropped.push_back(c.dropped);
        expected.push_back(c.delivered);
    }
    FrameDropTarget* t = target();
    // All six names travel in one drop, so links that resolve and links that fail are handled side
    // by side.
    OneFormatData data(CF_HDROP, fileList(dropped));
    DWORD effect = 0;
    EXPECT_EQ(t->Drop(&data, 0, {110, 120}, &effect), S_OK);
    ASSERT_EQ(sink.drops.size(), 1u);
    // Compares count and order too: a link that cannot be resolved must neither drop out nor shift
    // the names after it.
    EXPECT_EQ(sink.drops[0].items, expected);
    t->Release();
}

} // namespace
} // namespace gravelmor::platform
