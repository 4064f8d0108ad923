#pragma once

#include "platform/Display.h"

#include <ole2.h>
#include <string>
#include <windows.h>

// The OLE drop target of a frame's child window. The child window registers one while it
// accepts drops; tests reach the object through here.
namespace gravelmor::platform::win32 {

class FrameDropTarget final : public IDropTarget {
public:
    // The count starts at 0: whoever keeps the object adds the first reference.
    FrameDropTarget(WindowEvents* events, HWND window) : events_(events), window_(window) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keyState, POINTL point,
                                        DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keyState, POINTL point,
                                   DWORD* effect) override;

    // The window is going: a drag the system still holds the object for delivers nothing.
    void detach() { events_ = nullptr; }
    LONG references() const { return references_; }
    bool accepting() const { return accept_; }

private:
    ~FrameDropTarget() = default;

    LONG references_ = 0;
    bool accept_ = false;
    WindowEvents* events_;
    HWND window_;
};

// A dropped file name that ends in ".lnk" (any letter case) as its link's target in short form;
// any other name, or a link that cannot be loaded or resolved, as it is. Needs COM on the thread.
std::string resolveShellLink(const std::string& name);

} // namespace gravelmor::platform::win32
