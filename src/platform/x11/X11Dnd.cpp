/*
 * Receives drags from other X clients over the XDND protocol and hands the dropped files or text
 * to a WindowEvents sink. install() advertises the window and, where the host takes no drops
 * itself, its top-level as a proxy. Client messages then move a phase from Idle to Dragging on
 * enter, to Converting on an accepted drop, and back to Idle once the data arrives, is refused or
 * times out. The position step stores the acceptance that the drop step relies on, so a drop with
 * no position before it is refused. A drop that was taken up ends with a finished message, or the
 * source would go on waiting.
 */
#include "platform/x11/X11Dnd.h"

#include "platform/x11/X11Backend.h"

#include <X11/Xatom.h>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace gravelmor::platform::x11 {

namespace {

// Announced in XdndAware as the highest protocol version understood; a source picks its own
// version from it and states it in its enter message.
constexpr long XdndVersion = 5;
// The oldest source whose messages carry what we read (timestamps, actions).
constexpr long OldestSourceVersion = 3;

// XInternAtoms returns the atoms in the order of these names, and atoms_ is then read by
// AtomIndex. A name added, removed or moved here needs the same change in that enumeration, or
// messages are matched against the wrong atom.
const char* const atomNames[] = {
    "XdndAware",
    "XdndProxy",
    "XdndEnter",
    "XdndPosition",
    "XdndStatus",
    "XdndLeave",
    "XdndDrop",
    "XdndFinished",
    "XdndSelection",
    "XdndTypeList",
    "XdndActionCopy",
    "XdndActionMove",
    "text/uri-list",
    "text/plain;charset=utf-8",
    "UTF8_STRING",
    "text/plain",
    "INCR",
    "WM_STATE",
    "GRAVELMOR_XDND_DATA",
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Turns "%20" into 2 * 16 + 0 = 32, a space. A cut-off or non-hex escape fails the whole string,
// and so does "%00", which would end the path early in C calls such as lstat. After a failure, out
// holds a partial result and must not be used.
bool percentDecode(std::string_view in, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        // Both digits must exist: in "a%4" the sign is at 1, and 1 + 2 reaches the size 3, so the
        // escape is incomplete.
        if (i + 2 >= in.size()) {
            return false;
        }
        const int high = hexDigit(in[i + 1]);
        const int low = hexDigit(in[i + 2]);
        if (high < 0 || low < 0) {
            return false;
        }
        const char c = static_cast<char>(high * 16 + low);
        if (c == '\0') {
            return false;
        }
        out += c;
        i += 2;
    }
    return true;
}

// Only s is folded, so the prefix must be given in lower case. The folding covers ASCII letters
// alone and does not depend on the locale.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char a = s[i] >= 'A' && s[i] <= 'Z' ? char(s[i] - 'A' + 'a') : s[i];
        if (a != prefix[i]) {
            return false;
        }
    }
    return true;
}

// The window property as 32-bit items (atoms, windows), at most the given number.
std::vector<unsigned long> longs(::Display* c, ::Window w, Atom property, Atom type, long most) {
    std::vector<unsigned long> items;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(c, w, property, 0, most, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && actual == type) {
        // Xlib hands out format 32 items as C longs, eight bytes apart on 64-bit systems, although
        // the length asked for counts 32-bit units. Reading them as 32-bit integers would give
        // wrong items there. A missing property or one of another type gives an empty list.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data) {
        XFree(data);
    }
    return items;
}

// Asks for zero bytes: the reply still carries the type, and None there means that the property
// does not exist. Xlib may allocate a buffer even so, hence the XFree.
bool hasProperty(::Display* c, ::Window w, Atom property) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(c, w, property, 0, 0, False, AnyPropertyType, &actual,
                                          &format, &count, &after, &data) == Success &&
                       actual != None;
    if (data) {
        XFree(data);
    }
    return found;
}

// The event mask is empty, so the server delivers the message to the client that created the
// window, whatever events that client selected. The flush matters because the source waits for the
// answer while we may not talk to the server again for some time.
void sendMessage(::Display* c, ::Window to, Atom type, const std::array<long, 5>& data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = c;
    event.xclient.window = to;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i) {
        event.xclient.data.l[i] = data[std::size_t(i)];
    }
    XSendEvent(c, to, False, NoEventMask, &event);
    XFlush(c);
}

// The frame only reads what was dropped, it never takes it away: a finished move would let
// the source delete its original (a file, a dragged text). So a drop is reported as a copy,
// whichever action the pointer showed.
void sendFinished(::Display* c, ::Window source, ::Window addressed, Atom finished, Atom copy,
                  bool accepted) {
    // The window named is the one the source addressed, which is the host's top-level when we act
    // as its proxy; a source matches the answer against that.
    sendMessage(c, source, finished,
                {long(addressed), accepted ? 1L : 0L, accepted ? long(copy) : 0L, 0, 0});
}

} // namespace

std::vector<std::string> parseUriList(std::string_view list, std::string_view hostName) {
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find('\n', start);
        if (end == std::string_view::npos) {
            end = list.size();
        }
        std::string_view line = list.substr(start, end - start);
        start = end + 1;
        // Lines end in CR LF by the format, and some data carries a closing NUL; either would
        // otherwise become part of the file name.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#' || !startsWithNoCase(line, "file:")) {
            continue;
        }
        std::string_view rest = line.substr(5);
        if (rest.substr(0, 2) == "//") {
            rest.remove_prefix(2);
            const std::size_t slash = rest.find('/');
            if (slash == std::string_view::npos) {
                continue;
            }
            const std::string_view host = rest.substr(0, slash);
            if (!host.empty() && host != "localhost" && host != hostName) {
                continue; // another machine's file
            }
            rest.remove_prefix(slash);
        } else if (rest.empty() || rest.front() != '/') {
            continue;
        }
        // A query or fragment is no part of the path (a literal '?' or '#' comes encoded).
        rest = rest.substr(0, rest.find_first_of("?#"));
        std::string path;
        if (percentDecode(rest, path) && !path.empty()) {
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

// Follows the link only if the last component is one: a plain file reached through a linked
// directory keeps the path it was dropped with. A dangling link also comes back unchanged, since
// realpath finds no target.
std::string resolveSymbolicLink(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return path;
    }
    char* target = realpath(path.c_str(), nullptr);
    if (!target) {
        return path;
    }
    std::string resolved = target;
    std::free(target);
    return resolved;
}

XdndReceiver::XdndReceiver(::Display* connection, ::Window window)
    : connection_(connection), window_(window) {
    // Passing False creates atoms that do not exist yet, so the entries can be compared without a
    // check for None. The cast is needed for Xlib's signature; the names are not written to.
    XInternAtoms(connection_, const_cast<char**>(atomNames), AtomCount, False, atoms_.data());
    // The buffer is zeroed and one byte longer than the size passed on, so even a name that fills
    // it stays terminated. If the call fails, the name stays empty and only URIs with no host or
    // "localhost" count as local.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) == 0) {
        hostName_ = name;
    }
}

void XdndReceiver::install() {
    // A long, not a 32-bit integer, because Xlib reads format 32 data from an array of longs.
    const long version = XdndVersion;
    XChangeProperty(connection_, window_, atoms_[AAware], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    // A proxy names itself, so that sources can tell a live proxy from a stale property.
    const long self = long(window_);
    XChangeProperty(connection_, window_, atoms_[AProxy], XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&self), 1);

    // The top-level a source finds: the one a window manager marked with WM_STATE, without
    // one the outermost window below the root.
    ::Window outermost = 0;
    ::Window managed = 0;
    // Climbs from our window to the root. The first ancestor with WM_STATE wins, while outermost
    // ends as the last one below the root. A window directly under the root leaves both at 0, and
    // then no proxy is set.
    for (::Window w = window_;;) {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(connection_, w, &root, &parent, &children, &count)) {
            break;
        }
        if (children) {
            XFree(children);
        }
        root_ = root;
        if (parent == 0 || parent == root) {
            break;
        }
        outermost = parent;
        if (!managed && hasProperty(connection_, parent, atoms_[AWmState])) {
            managed = parent;
        }
        w = parent;
    }
    const ::Window topLevel = managed ? managed : outermost;
    // A host that takes drops on its window itself keeps them.
    if (topLevel && !hasProperty(connection_, topLevel, atoms_[AAware]) &&
        !hasProperty(connection_, topLevel, atoms_[AProxy])) {
        XChangeProperty(connection_, topLevel, atoms_[AProxy], XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&self), 1);
        // Remembered only when the property is ours: handles() then accepts messages addressed to
        // this window, and uninstall() knows what to remove.
        proxied_ = topLevel;
    }
    XFlush(connection_);
}

// With windowAlive false the window is already gone and requests on it would fail, but the host's
// top-level may live on and still needs its proxy property removed. A source waiting for its drop
// is answered before reset() forgets who it was.
void XdndReceiver::uninstall(bool windowAlive) {
    if (phase_ == Phase::Converting) {
        sendFinished(connection_, source_, addressed_, atoms_[AFinished], atoms_[AActionCopy],
                     false);
    }
    reset();
    if (windowAlive) {
        XDeleteProperty(connection_, window_, atoms_[AAware]);
        XDeleteProperty(connection_, window_, atoms_[AProxy]);
    }
    // Only our own proxy: the host may have put another one there meanwhile.
    if (proxied_) {
        const auto proxy = longs(connection_, proxied_, atoms_[AProxy], XA_WINDOW, 1);
        if (proxy.size() == 1 && proxy[0] == window_) {
            XDeleteProperty(connection_, proxied_, atoms_[AProxy]);
        }
        proxied_ = 0;
    }
    XFlush(connection_);
}

// Must be asked before handle(), which takes a SelectionNotify or a 32-bit client message for
// granted and does not check the addressee. Messages to the proxied top-level count as ours too.
bool XdndReceiver::handles(const XEvent& event) const {
    if (event.type == SelectionNotify) {
        return event.xselection.requestor == window_ &&
               event.xselection.selection == atoms_[ASelection];
    }
    if (event.type != ClientMessage || event.xclient.format != 32) {
        return false;
    }
    const Atom type = event.xclient.message_type;
    if (type != atoms_[AEnter] && type != atoms_[APosition] && type != atoms_[ALeave] &&
        type != atoms_[ADrop]) {
        return false;
    }
    return event.xclient.window == window_ || (proxied_ && event.xclient.window == proxied_);
}

void XdndReceiver::handle(const XEvent& event, WindowEvents& sink) {
    if (event.type == SelectionNotify) {
        selectionArrived(event.xselection, sink);
        return;
    }
    const XClientMessageEvent& e = event.xclient;
    // In these XDND messages the first item is the source window.
    const ::Window from = ::Window(e.data.l[0]);
    if (e.message_type == atoms_[AEnter]) {
        enter(e);
        return;
    }
    // Only the source of the drag in progress goes on with it.
    if (phase_ == Phase::Idle || from != source_) {
        return;
    }
    if (e.message_type == atoms_[APosition] && phase_ == Phase::Dragging) {
        position(e);
    } else if (e.message_type == atoms_[ALeave] && phase_ == Phase::Dragging) {
        reset();
    } else if (e.message_type == atoms_[ADrop] && phase_ == Phase::Dragging) {
        drop(e);
    }
}

void XdndReceiver::enter(const XClientMessageEvent& e) {
    // A new drag may begin while the data of the last drop is still awaited. That drop is refused
    // first, because reset() loses the window to answer.
    if (phase_ == Phase::Converting) {
        sendFinished(connection_, source_, addressed_, atoms_[AFinished], atoms_[AActionCopy],
                     false);
    }
    reset();
    // The top byte of the second item is the version and its lowest bit says that more than three
    // types are offered. With 0x05000001 the version is 5 and the types are read from the source's
    // type list; with 0x05000000 they are the last three items.
    const long version = (e.data.l[1] >> 24) & 0xFF;
    if (version < OldestSourceVersion) {
        return;
    }
    source_ = ::Window(e.data.l[0]);
    addressed_ = e.window;
    std::vector<Atom> offered;
    if (e.data.l[1] & 1) {
        for (unsigned long a : longs(connection_, source_, atoms_[ATypeList], XA_ATOM, 256)) {
            offered.push_back(Atom(a));
        }
    } else {
        for (int i = 2; i < 5; ++i) {
            if (e.data.l[i] != None) {
                offered.push_back(Atom(e.data.l[i]));
            }
        }
    }
    // None when nothing offered is of use. The drag is still followed, so that its positions get a
    // refusal and not silence.
    chosen_ = choose(offered);
    phase_ = Phase::Dragging;
}

Atom XdndReceiver::choose(const std::vector<Atom>& offered) const {
    // Files first: file managers offer their lists as text as well.
    for (AtomIndex preferred : {AUriList, ATextUtf8, AUtf8String, ATextPlain}) {
        for (Atom a : offered) {
            if (a == atoms_[preferred]) {
                return a;
            }
        }
    }
    return None;
}

// Asks the server, as the position message carries no modifier keys. The state is therefore that
// of the moment of the query.
bool XdndReceiver::controlHeld() {
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    XQueryPointer(connection_, window_, &root, &child, &rootX, &rootY, &x, &y, &mask);
    return (mask & ControlMask) != 0;
}

void XdndReceiver::position(const XClientMessageEvent& e) {
    // Root coordinates packed as two 16-bit halves: 0x012C0064 is x = 300, y = 100.
    const int rootX = int((e.data.l[2] >> 16) & 0xFFFF);
    const int rootY = int(e.data.l[2] & 0xFFFF);
    int x = 0, y = 0;
    ::Window child = 0;
    ::Window root = 0;
    int gx = 0, gy = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    bool inside = false;
    if (XGetGeometry(connection_, window_, &root, &gx, &gy, &width, &height, &border, &depth) &&
        XTranslateCoordinates(connection_, root, window_, rootX, rootY, &x, &y, &child)) {
        // The proxy forwards the whole top-level: the host's own part takes nothing.
        inside = x >= 0 && y >= 0 && x < int(width) && y < int(height);
    }
    // Kept for the drop message, which brings no coordinates: the last position decides where the
    // drop lands, whether it is taken and whether it counts as a copy.
    where_ = {x, y};
    copy_ = controlHeld();
    accept_ = chosen_ != None && inside;
    sendStatus(accept_, accept_ ? (copy_ ? atoms_[AActionCopy] : atoms_[AActionMove]) : None);
}

void XdndReceiver::sendStatus(bool accept, Atom action) {
    // Bit 1: positions keep coming, since the answer depends on the point.
    sendMessage(connection_, source_, atoms_[AStatus],
                {long(addressed_), (accept ? 1L : 0L) | 2L, 0, 0, long(action)});
}

void XdndReceiver::drop(const XClientMessageEvent& e) {
    if (!accept_) {
        sendFinished(connection_, source_, addressed_, atoms_[AFinished], atoms_[AActionCopy],
                     false);
        reset();
        return;
    }
    // Clears what an earlier transfer may have left, so that it cannot be taken for this drop's
    // data.
    XDeleteProperty(connection_, window_, atoms_[AData]);
    // Uses the time from the drop message, so that the request refers to the selection as the
    // source owned it then. The data comes later as a SelectionNotify, which leads to
    // selectionArrived().
    XConvertSelection(connection_, atoms_[ASelection], chosen_, atoms_[AData], window_,
                      Time(e.data.l[2]));
    XFlush(connection_);
    phase_ = Phase::Converting;
    convertStarted_ = monotonicMilliseconds();
}

void XdndReceiver::poll(std::uint32_t now) {
    // The unsigned difference survives the wrap of the millisecond counter: started at 0xFFFFFFF0
    // and now 0x10 gives 32 ms.
    if (phase_ == Phase::Converting && now - convertStarted_ > DropDataTimeoutMs) {
        sendFinished(connection_, source_, addressed_, atoms_[AFinished], atoms_[AActionCopy],
                     false);
        reset();
    }
}

void XdndReceiver::selectionArrived(const XSelectionEvent& e, WindowEvents& sink) {
    // An answer that arrives after the timeout, or for another target than the one requested, is
    // dropped here.
    if (phase_ != Phase::Converting || e.target != chosen_) {
        return;
    }
    std::string bytes;
    bool have = false;
    // A source that cannot convert answers with property None; nothing is read then, and the drop
    // ends as refused.
    if (e.property == atoms_[AData]) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The length is counted in 32-bit units, hence the division by 4. The True asks for
        // deletion after reading, but the server does that only when nothing remains, so oversized
        // data is deleted separately below.
        if (XGetWindowProperty(connection_, window_, atoms_[AData], 0, MaxDropBytes / 4, True,
                               AnyPropertyType, &type, &format, &count, &after, &data) == Success) {
            // Pieces (INCR) and data beyond the bound are refused, not cut short.
            if (data && format == 8 && type != atoms_[AIncr] && after == 0) {
                bytes.assign(reinterpret_cast<const char*>(data), count);
                have = true;
            }
            if (after != 0 || type == atoms_[AIncr]) {
                XDeleteProperty(connection_, window_, atoms_[AData]);
            }
        }
        if (data) {
            XFree(data);
        }
    }
    DropData drop;
    drop.copy = copy_;
    if (have && chosen_ == atoms_[AUriList]) {
        drop.kind = DropData::Kind::Files;
        for (const std::string& path : parseUriList(bytes, hostName_)) {
            drop.items.push_back(resolveSymbolicLink(path));
        }
    } else if (have && !bytes.empty()) {
        // Some sources count the terminating NUL as part of the text; one is removed.
        if (bytes.back() == '\0') {
            bytes.pop_back();
        }
        drop.kind = DropData::Kind::Text;
        drop.items.push_back(std::move(bytes));
    }
    // The sink may delete this object: the answer goes out with copies of what it needs.
    ::Display* const connection = connection_;
    const ::Window source = source_;
    const ::Window addressed = addressed_;
    const Atom finished = atoms_[AFinished];
    const Atom copy = atoms_[AActionCopy];
    const DevicePoint where = where_;
    // Resets before calling the sink: if that call leads to uninstall(), the phase is already Idle
    // and no second finished message goes out.
    reset();
    bool accepted = false;
    // Without items, as when a URI list names no local file, the sink is not called and the source
    // hears a refusal.
    if (!drop.items.empty()) {
        try {
            accepted = sink.dropped(drop, where);
        } catch (...) {
            accepted = false; // the host's idle must not see it
        }
    }
    // No member may be touched from the sink's call onwards. The connection itself must outlive
    // that call, which X11Display::pump() ensures by holding a reference to the display.
    sendFinished(connection, source, addressed, finished, copy, accepted);
}

// Sends nothing: whoever leaves the Converting phase has to answer the source as well. Clearing
// accept_ keeps one drag's acceptance from passing to the next.
void XdndReceiver::reset() {
    phase_ = Phase::Idle;
    source_ = 0;
    addressed_ = 0;
    chosen_ = None;
    accept_ = false;
    copy_ = false;
}

} // namespace gravelmor::platform::x11
