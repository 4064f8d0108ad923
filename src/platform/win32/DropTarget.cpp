/*
 * Receives OLE drags over a frame's window and hands the dropped text or file names to the
 * window's event sink. DragEnter decides from the offered formats whether the drag is acceptable
 * and stores that in accept_, from which DragOver picks the effect to show. Drop fetches the data
 * itself, copies it into a DropData, converts the point to window coordinates and lets the sink
 * decide. File names pass through resolveShellLink on the way, so a dropped link arrives as its
 * target. Lifetime follows the COM reference count, and a null events_ makes Drop deliver nothing.
 */
#include "platform/win32/DropTarget.h"

#include <cstring>
#include <shellapi.h>
#include <shlobj.h>
#include <vector>

namespace gravelmor::platform::win32 {

namespace {

// Asks for the full content (index -1 means all of it) in global memory only, the one medium that
// fetch accepts.
FORMATETC formatOf(CLIPFORMAT format) {
    return {format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

bool offers(IDataObject* data, CLIPFORMAT format) {
    FORMATETC f = formatOf(format);
    return data->QueryGetData(&f) == S_OK;
}

bool fetch(IDataObject* data, CLIPFORMAT format, STGMEDIUM& medium) {
    FORMATETC f = formatOf(format);
    medium = {};
    if (data->GetData(&f, &medium) != S_OK) {
        return false;
    }
    // GetData has succeeded here, so the medium is ours and must be released even when it is
    // refused.
    if (medium.tymed != TYMED_HGLOBAL || medium.hGlobal == nullptr) {
        ReleaseStgMedium(&medium);
        return false;
    }
    return true;
}

// The whole block, as the block's size counts it; a terminating zero is the frame's to add.
bool readText(HGLOBAL block, std::string& text) {
    const SIZE_T size = GlobalSize(block);
    const void* bytes = GlobalLock(block);
    if (bytes == nullptr) {
        return false;
    }
    // An empty block yields no text; the check also keeps back() off an empty string. A block
    // holding "ab" and a zero has size 3 and gives "ab".
    const bool some = size != 0;
    if (some) {
        text.assign(static_cast<const char*>(bytes), size);
        if (text.back() == '\0') {
            text.pop_back();
        }
    }
    GlobalUnlock(block);
    return some;
}

// Every name the list can give. A name is read at its full length: cut to a fixed buffer it
// would name another file.
std::vector<std::string> readFiles(HDROP list) {
    std::vector<std::string> names;
    const UINT count = DragQueryFileA(list, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // With a null buffer the call returns the length without the terminating zero. A
        // 12-character name therefore gets 13 bytes, and the second call must report 12 again or
        // the name is skipped.
        const UINT length = DragQueryFileA(list, i, nullptr, 0);
        if (length == 0) {
            continue;
        }
        std::vector<char> name(length + 1, '\0');
        if (DragQueryFileA(list, i, name.data(), length + 1) != length) {
            continue;
        }
        names.push_back(resolveShellLink(name.data()));
    }
    return names;
}

bool isShellLinkName(const std::string& name) {
    // Only the last extension counts: "a.LNK" is a link, "a.lnk.txt" is not.
    const std::size_t dot = name.rfind('.');
    return dot != std::string::npos && lstrcmpiA(name.c_str() + dot, ".lnk") == 0;
}

} // namespace

std::string resolveShellLink(const std::string& name) {
    if (!isShellLinkName(name)) {
        return name;
    }
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))) ||
        link == nullptr) {
        return name;
    }
    std::string result = name;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        file != nullptr) {
        wchar_t wide[2048];
        char target[1024] = {};
        // Without user interface, any match, giving up after 500 ms.
        const DWORD resolveFlags = DWORD(SLR_NO_UI) | DWORD(SLR_ANY_MATCH) | (500u << 16);
        // The order matters: Resolve needs the loaded link, and GetPath reads what Resolve found.
        // GetPath must give exactly S_OK, because S_FALSE also counts as success but brings no
        // path. If a step fails, result keeps the original name.
        if (MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide, 2048) != 0 &&
            SUCCEEDED(file->Load(wide, STGM_READ)) &&
            SUCCEEDED(link->Resolve(nullptr, resolveFlags)) &&
            link->GetPath(target, sizeof target, nullptr, SLGP_SHORTPATH) == S_OK &&
            target[0] != '\0') {
            target[sizeof target - 1] = '\0';
            // Not every link object honours the short-path flag; the file system gives the
            // short form itself.
            char shortForm[1024];
            const DWORD length = GetShortPathNameA(target, shortForm, sizeof shortForm);
            // Zero means failure, and a value of 1024 or more is the size that would have been
            // needed, so shortForm is used only when it was filled; otherwise the target stays as
            // GetPath gave it.
            result = length != 0 && length < sizeof shortForm ? shortForm : target;
        }
        file->Release();
    }
    link->Release();
    return result;
}

HRESULT STDMETHODCALLTYPE FrameDropTarget::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IDropTarget) || IsEqualIID(iid, IID_IUnknown)) {
        *out = static_cast<IDropTarget*>(this);
        // The pointer handed out carries its own reference, which the caller releases.
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE FrameDropTarget::AddRef() {
    return static_cast<ULONG>(++references_);
}

ULONG STDMETHODCALLTYPE FrameDropTarget::Release() {
    // Kept in a local because the member is gone after the delete.
    const LONG count = --references_;
    if (count <= 0) {
        delete this;
        return 0;
    }
    return static_cast<ULONG>(count);
}

HRESULT STDMETHODCALLTYPE FrameDropTarget::DragEnter(IDataObject* data, DWORD keyState,
                                                     POINTL point, DWORD* effect) {
    // Cleared first, so that the answer to an earlier drag does not carry over.
    accept_ = false;
    if (data != nullptr && (offers(data, CF_TEXT) || offers(data, CF_HDROP))) {
        accept_ = true;
        return DragOver(keyState, point, effect);
    }
    if (effect != nullptr) {
        *effect = DROPEFFECT_NONE;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FrameDropTarget::DragOver(DWORD keyState, POINTL, DWORD* effect) {
    if (effect != nullptr) {
        *effect = !accept_                       ? DROPEFFECT_NONE
                  : (keyState & MK_CONTROL) != 0 ? DROPEFFECT_COPY
                                                 : DROPEFFECT_MOVE;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FrameDropTarget::DragLeave() {
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FrameDropTarget::Drop(IDataObject* data, DWORD keyState, POINTL point,
                                                DWORD* effect) {
    // The frame only reads what was dropped, it never takes it away: answering a move would
    // let the source delete its original (a dropped file, a dragged text).
    // The sink may revoke this target (closing the editor): the object stays until the end.
    AddRef();
    bool accepted = false;
    if (events_ != nullptr && data != nullptr) {
        DropData drop;
        drop.copy = (keyState & MK_CONTROL) != 0;
        bool have = false;
        STGMEDIUM medium{};
        // Text wins when the source offers both formats; files are tried only if no text medium
        // could be fetched.
        if (fetch(data, CF_TEXT, medium)) {
            std::string text;
            if (readText(medium.hGlobal, text)) {
                drop.kind = DropData::Kind::Text;
                drop.items.push_back(std::move(text));
                have = true;
            }
            ReleaseStgMedium(&medium);
        } else if (fetch(data, CF_HDROP, medium)) {
            drop.kind = DropData::Kind::Files;
            drop.items = readFiles(static_cast<HDROP>(medium.hGlobal));
            // A list that gave no readable name is not reported to the sink.
            have = !drop.items.empty();
            ReleaseStgMedium(&medium);
        }
        if (have) {
            // The point comes in screen coordinates; a drop at (500, 300) on a window whose corner
            // is at (420, 250) becomes (80, 50).
            RECT r{};
            GetWindowRect(window_, &r);
            const DevicePoint where{point.x - r.left, point.y - r.top};
            try {
                accepted = events_->dropped(drop, where);
            } catch (...) {
                accepted = false;
            }
        }
    }
    if (effect != nullptr) {
        *effect = accepted ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    DragLeave();
    // Balances the AddRef at the top and may delete the object, so no member may be touched after
    // it.
    Release();
    return S_OK;
}

} // namespace gravelmor::platform::win32
