#include "platform/raster/Raster.h"
#include "platform/x11/X11Backend.h"
#include "platform/x11/X11Dnd.h"
#include "platform/x11/X11Errors.h"

#include <X11/cursorfont.h>
#include <algorithm>
#include <bit>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <utility>

namespace gravelmor::platform::x11 {

namespace {
DeviceRect clipTo(const DeviceRect& r, int width, int height) {
    return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width),
            std::min(r.bottom, height)};
}

bool empty(const DeviceRect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

DeviceRect unite(const DeviceRect& a, const DeviceRect& b) {
    if (empty(a)) {
        return b;
    }
    if (empty(b)) {
        return a;
    }
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// One colour channel of a visual: where its bits sit and how many there are.
struct Channel {
    int shift = 0;
    int bits = 0;
    explicit Channel(unsigned long mask)
        : shift(mask ? std::countr_zero(mask) : 0), bits(std::popcount(mask)) {}
    unsigned long place(std::uint32_t value8) const {
        if (bits == 0) {
            return 0;
        }
        const unsigned long v = bits >= 8 ? value8 << (bits - 8) : value8 >> (8 - bits);
        return v << shift;
    }
};

// The standard cursor font has no diagonal double arrows; its corner shapes are the usual
// stand-ins for the two diagonal resizes.
constexpr unsigned cursorGlyphs[7] = {
    0,                      // Saved: the parent's cursor, never created
    XC_watch,               // Wait
    XC_sb_h_double_arrow,   // ResizeWestEast
    XC_sb_v_double_arrow,   // ResizeNorthSouth
    XC_fleur,               // Move
    XC_bottom_left_corner,  // ResizeNorthEastSouthWest
    XC_bottom_right_corner, // ResizeNorthWestSouthEast
};
} // namespace

void putImage(::Display* c, ::Window window, GC gc, const PixelFormat& format,
              const raster::Image& source, const DeviceRect& area) {
    const DeviceRect r = clipTo(area, source.width, source.height);
    if (empty(r)) {
        return;
    }
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    if (format.direct) {
        // The pixels are read, never written: the image only lends them to the request.
        XImage* image =
            XCreateImage(c, format.visual, unsigned(format.depth), ZPixmap, 0,
                         const_cast<char*>(reinterpret_cast<const char*>(source.pixels.data())),
                         unsigned(source.width), unsigned(source.height), 32, source.width * 4);
        if (image) {
            image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
            XPutImage(c, window, gc, image, r.left, r.top, r.left, r.top, unsigned(w), unsigned(h));
            image->data = nullptr; // the pixels are the raster image's
            XDestroyImage(image);
        }
        return;
    }
    // Another visual (16-bit, other channel order): convert the area pixel by pixel.
    XImage* image = XCreateImage(c, format.visual, unsigned(format.depth), ZPixmap, 0, nullptr,
                                 unsigned(w), unsigned(h), 32, 0);
    if (!image) {
        return;
    }
    image->data = static_cast<char*>(std::calloc(std::size_t(image->bytes_per_line), h));
    const Channel red(format.redMask), green(format.greenMask), blue(format.blueMask);
    for (int y = 0; y < h && image->data; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = source.at(r.left + x, r.top + y);
            XPutPixel(image, x, y,
                      red.place(p >> 16 & 0xFF) | green.place(p >> 8 & 0xFF) |
                          blue.place(p & 0xFF));
        }
    }
    if (image->data) {
        XPutImage(c, window, gc, image, 0, 0, r.left, r.top, unsigned(w), unsigned(h));
    }
    XDestroyImage(image); // frees the converted pixels too
}

X11ChildWindow::X11ChildWindow(std::shared_ptr<X11Display> display, ::Window window,
                               const PixelFormat& format, int width, int height,
                               WindowEvents& events, double scale)
    : display_(std::move(display)), window_(window), format_(format), events_(events),
      image_(width, height, 0), scale_(scale) {
    // A context of the window's own: its screen and depth, whichever screen the host is on.
    ErrorTrap trap(display_->connection());
    gc_ = XCreateGC(display_->connection(), window_, 0, nullptr);
    createSharedImage();
}

X11ChildWindow::~X11ChildWindow() {
    *lifetime_ = false;
    devices_.clear();
    display_->forget(this);
    // An edit field still open inside goes with the window.
    for (X11EditField* field : std::vector<X11EditField*>(display_->fields_)) {
        if (field->parent_ == this) {
            field->windowGone();
        }
    }
    ::Display* c = display_->connection();
    ErrorTrap trap(c);
    if (dnd_) {
        // Nothing to take off a server that has gone.
        if (display_->usable()) {
            dnd_->uninstall(alive_);
        }
        dnd_.reset();
    }
    // Our memory goes whatever the server's state; the server's side only while it is there.
    destroySharedImage();
    freeCursors();
    if (gc_) {
        XFreeGC(c, gc_); // frees our side even when the connection has broken
    }
    if (alive_ && display_->usable()) {
        XDestroyWindow(c, window_);
        XFlush(c);
    }
}

DeviceRect X11ChildWindow::screenRect() {
    return alive_ ? display_->screenRect(window_) : DeviceRect{};
}

Device* X11ChildWindow::acquireDevice() {
    devices_.push_back(std::make_unique<raster::RasterDevice>(&image_, scale_));
    return devices_.back().get();
}

void X11ChildWindow::releaseDevice(Device* device) {
    auto it = std::find_if(devices_.begin(), devices_.end(),
                           [device](const auto& d) { return d.get() == device; });
    if (it == devices_.end()) {
        return;
    }
    devices_.erase(it);
    // What was drawn outside a paint shows at once, as drawing on a window's device does; inside
    // a paint, when the paint ends (the window is half drawn until then).
    if (painting_) {
        showWhenPainted_ = true;
        return;
    }
    show({0, 0, image_.width, image_.height});
}

void X11ChildWindow::setSize(int width, int height) {
    if (!alive_ || !display_->usable()) {
        return;
    }
    width = std::max(1, width);
    height = std::max(1, height);
    ErrorTrap trap(display_->connection());
    XResizeWindow(display_->connection(), window_, unsigned(width), unsigned(height));
    XFlush(display_->connection());
    resizeSurface(width, height);
}

void X11ChildWindow::invalidate(const DeviceRect& rect) {
    if (!alive_) {
        return;
    }
    // Kept here rather than sent to the server and back: the next pump or deliverOnePaint
    // paints it without waiting for a round trip.
    const DeviceRect r = clipTo(rect, image_.width, image_.height);
    if (!empty(r)) {
        pending_ = unite(pending_, r);
    }
}

void X11ChildWindow::setCursor(CursorShape shape) {
    const int index = static_cast<int>(shape);
    if (!alive_ || !display_->usable() || index < 0 || index >= int(cursors_.size())) {
        return;
    }
    ::Display* c = display_->connection();
    ErrorTrap trap(c);
    if (shape == CursorShape::Saved) {
        XUndefineCursor(c, window_);
    } else {
        if (cursors_[index] == 0) {
            cursors_[index] = XCreateFontCursor(c, cursorGlyphs[index]);
        }
        XDefineCursor(c, window_, cursors_[index]);
    }
    XFlush(c);
}

// Drops arrive through the XDND protocol, which this backend does not speak yet.
bool X11ChildWindow::acceptDrops(bool accept) {
    if (!accept) {
        if (dnd_) {
            ErrorTrap trap(display_->connection());
            if (display_->usable()) {
                dnd_->uninstall(alive_);
            }
            dnd_.reset();
        }
        return true;
    }
    if (dnd_) {
        return true;
    }
    if (!alive_ || !display_->usable()) {
        return false;
    }
    ErrorTrap trap(display_->connection());
    auto receiver = std::make_unique<XdndReceiver>(display_->connection(), window_);
    receiver->install();
    if (trap.sync() != 0) {
        receiver->uninstall(alive_);
        return false;
    }
    dnd_ = std::move(receiver);
    return true;
}

void X11ChildWindow::exposed(const DeviceRect& rect) {
    invalidate(rect);
}

void X11ChildWindow::deliverPaint() {
    const DeviceRect dirty = pending_;
    // Cleared first: the paint may invalidate again.
    pending_ = {};
    const std::shared_ptr<bool> lifetime = lifetime_;
    const bool outerPaint = !painting_;
    painting_ = true;
    {
        raster::RasterDevice device(&image_, scale_);
        events_.paint(device, dirty);
    }
    // The sink may have deleted the window, or lost it to the system, meanwhile.
    if (*lifetime && alive_ && outerPaint) {
        painting_ = false;
        // A device released meanwhile may have drawn anywhere.
        const bool everything = std::exchange(showWhenPainted_, false);
        show(everything ? DeviceRect{0, 0, image_.width, image_.height} : dirty);
    }
}

void X11ChildWindow::pressed(DevicePoint where) {
    const std::shared_ptr<bool> lifetime = lifetime_;
    Device* device = acquireDevice();
    events_.buttonPressed(*device, where);
    if (*lifetime) {
        releaseDevice(device);
    }
}

void X11ChildWindow::wheelTurned(DevicePoint where, float distance) {
    events_.wheelTurned(where, distance);
}

void X11ChildWindow::destroyedBySystem() {
    alive_ = false;
    pending_ = {};
    ErrorTrap trap(display_->connection());
    destroySharedImage();
    freeCursors();
    if (dnd_) {
        if (display_->usable()) {
            dnd_->uninstall(false);
        }
        dnd_.reset();
    }
    events_.destroyed();
}

void X11ChildWindow::resizeSurface(int width, int height) {
    if (width == image_.width && height == image_.height) {
        return;
    }
    // The old pixels stay where they were: a paint follows, and until then the window shows
    // what it showed.
    raster::Image resized(width, height, 0);
    for (int y = 0; y < std::min(height, image_.height); ++y) {
        std::memcpy(resized.pixels.data() + std::size_t(y) * width, image_.address(0, y),
                    sizeof(std::uint32_t) * std::size_t(std::min(width, image_.width)));
    }
    image_ = std::move(resized);
    pending_ = clipTo(pending_, width, height);
    ErrorTrap trap(display_->connection());
    destroySharedImage();
    createSharedImage();
}

void X11ChildWindow::show(const DeviceRect& area) {
    const DeviceRect r = clipTo(area, image_.width, image_.height);
    if (empty(r) || !alive_ || !display_->usable()) {
        return;
    }
    ::Display* c = display_->connection();
    ErrorTrap trap(c);
    GC gc = gc_;
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    if (shmImage_) {
        if (shmBusy_) {
            // The server reads the segment asynchronously; wait until it has read the last put.
            XSync(c, False);
        }
        for (int y = r.top; y < r.bottom; ++y) {
            std::memcpy(shmImage_->data + std::size_t(y) * shmImage_->bytes_per_line +
                            std::size_t(r.left) * 4,
                        image_.address(r.left, y), std::size_t(w) * 4);
        }
        XShmPutImage(c, window_, gc, shmImage_, r.left, r.top, r.left, r.top, unsigned(w),
                     unsigned(h), False);
        shmBusy_ = true;
    } else {
        putImage(c, window_, gc, format_, image_, r);
    }
    XFlush(c);
}

void X11ChildWindow::createSharedImage() {
    if (!display_->sharedMemory() || !format_.direct || !display_->usable()) {
        return;
    }
    ::Display* c = display_->connection();
    XImage* image = XShmCreateImage(c, format_.visual, unsigned(format_.depth), ZPixmap, nullptr,
                                    &shm_, unsigned(image_.width), unsigned(image_.height));
    if (!image) {
        return;
    }
    shm_.shmid =
        shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
    if (shm_.shmid < 0) {
        XDestroyImage(image);
        return;
    }
    void* address = shmat(shm_.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        return;
    }
    shm_.shmaddr = image->data = static_cast<char*>(address);
    shm_.readOnly = False;
    ErrorTrap trap(c);
    XShmAttach(c, &shm_);
    const bool attached = trap.sync() == 0;
    // Marked for removal now: the segment goes when both sides have detached, even if the
    // process dies.
    shmctl(shm_.shmid, IPC_RMID, nullptr);
    if (!attached) {
        // A server that cannot reach our memory (another machine, another namespace).
        shmdt(shm_.shmaddr);
        image->data = nullptr;
        XDestroyImage(image);
        shm_ = {};
        return;
    }
    shmImage_ = image;
    shmBusy_ = false;
}

void X11ChildWindow::destroySharedImage() {
    if (!shmImage_) {
        return;
    }
    ::Display* c = display_->connection();
    if (display_->usable()) {
        XShmDetach(c, &shm_);
        // The server must have let go before our side of the mapping goes.
        XSync(c, False);
    }
    shmdt(shm_.shmaddr);
    shmImage_->data = nullptr;
    XDestroyImage(shmImage_);
    shmImage_ = nullptr;
    shm_ = {};
    shmBusy_ = false;
}

void X11ChildWindow::freeCursors() {
    for (Cursor& cursor : cursors_) {
        if (cursor != 0) {
            if (display_->usable()) {
                XFreeCursor(display_->connection(), cursor);
            }
            cursor = 0;
        }
    }
}

} // namespace gravelmor::platform::x11
