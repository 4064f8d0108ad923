/*
 * Runs a single-line text editor in a child X window. The text is held as Windows-1252, one byte
 * per character, in an EditBuffer with a caret and an anchor offset; conversion functions stand
 * between it and the UTF-8 or Latin-1 that X delivers. Events enter through handle(), which
 * changes the buffer and calls redraw() to paint the field into image_ and send it to the window.
 * Pasting takes two steps: requestPaste() asks the selection's owner, and a later event brings the
 * answer to pasteArrived(). An edit ends through finish(), which closes the window before it
 * reports, or through windowGone(), which reports nothing.
 */
#include "platform/raster/Raster.h"
#include "platform/x11/X11Backend.h"
#include "platform/x11/X11Errors.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <array>
#include <climits>
#include <cstdlib>

// The edit field: a child window of our own over the control, drawn with the raster device. Its
// events come through the display's pump like those of the frame's window; it is not modal.
namespace gravelmor::platform::x11 {

namespace {

constexpr ColorRef SelectionFace = makeColorRef(0x33, 0x99, 0xFF);
constexpr ColorRef SelectionText = makeColorRef(0xFF, 0xFF, 0xFF);

// Windows-1252 characters 0x80..0x9F; the rest of the byte range is Latin-1. 0 marks the five
// unassigned codes.
constexpr std::array<char32_t, 32> Cp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The byte of a character, or -1 when the character set has none (or it is a control).
int toWindows1252(char32_t c) {
    // Line breaks and the delete character 0x7F fall outside both ranges and give -1, so a caller
    // that wants to keep line breaks must test for them first.
    if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) {
        return int(c);
    }
    for (std::size_t i = 0; i < Cp1252High.size(); ++i) {
        if (Cp1252High[i] != 0 && Cp1252High[i] == c) {
            return int(0x80 + i);
        }
    }
    return -1;
}

bool lineBreak(char c) {
    return c == '\n' || c == '\r';
}

} // namespace

// Decodes one sequence at a time. The bytes E2 82 AC have length 3: the lead byte gives 2, the
// next makes 0x82, the last 0x20AC, which is entry 0 of the table and so becomes byte 0x80.
// Well-formed characters without a Windows-1252 byte are dropped without a substitute.
std::string utf8ToWindows1252(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        int length = b < 0x80           ? 1
                     : (b >> 5) == 0x6  ? 2
                     : (b >> 4) == 0xE  ? 3
                     : (b >> 3) == 0x1E ? 4
                                        : 0;
        char32_t c = 0;
        // A sequence cut off by the end of the string counts as invalid, which also keeps the loop
        // below from reading past the end.
        bool valid = length > 0 && i + std::size_t(length) <= utf8.size();
        if (valid) {
            // The mask strips the length bits from the lead byte: 0x1F for two bytes, 0x0F for
            // three, 0x07 for four.
            c = length == 1 ? b : b & (0x7F >> length);
            for (int k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(utf8[i + std::size_t(k)]);
                if ((next & 0xC0) != 0x80) {
                    valid = false;
                    break;
                }
                c = c << 6 | (next & 0x3F);
            }
        }
        if (!valid) {
            // Only the lead byte is passed over, so whatever followed it is tried afresh: E2 41
            // loses the E2 but keeps the A.
            ++i; // a stray byte: skipped
            continue;
        }
        i += std::size_t(length);
        // The cast keeps just the low byte, so U+010A would pass for a line feed (0x0A) without
        // the test on the whole value.
        if (lineBreak(char(c)) && c < 0x80) {
            out += char(c); // kept, so that a paste can stop there
            continue;
        }
        if (const int byte = toWindows1252(c); byte >= 0) {
            out += char(byte);
        }
    }
    return out;
}

std::string latin1ToWindows1252(const std::string& latin1) {
    std::string out;
    for (char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        // 0x80..0x9F are controls in Latin-1 but other characters here.
        if (lineBreak(ch) || (c >= 0x20 && c < 0x7F) || c >= 0xA0) {
            out += ch;
        }
    }
    return out;
}

// The table's values all lie below 0x10000, so three bytes are enough. Byte 0xE9 becomes C3 A9,
// and byte 0x80 becomes U+20AC, written as E2 82 AC. A zero byte is left out along with the
// unassigned codes.
std::string windows1252ToUtf8(const std::string& text) {
    std::string out;
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        char32_t c = b >= 0x80 && b < 0xA0 ? Cp1252High[b - 0x80] : b;
        if (c == 0) {
            continue; // an unassigned code
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Replaces byte for byte, so the length and all offsets stay the same. The range 0x80..0x9F holds
// controls in Latin-1, hence the question mark.
std::string windows1252ToLatin1(const std::string& text) {
    std::string out = text;
    for (char& ch : out) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b < 0xA0) {
            ch = '?';
        }
    }
    return out;
}

// The text is cut before it is selected, so that the caret cannot lie beyond the end. With
// everything selected, the first character typed replaces the old text.
EditBuffer::EditBuffer(std::string text) : text_(std::move(text)) {
    if (text_.size() > Limit) {
        text_.resize(Limit);
    }
    selectAll();
}

void EditBuffer::selectAll() {
    anchor_ = 0;
    caret_ = text_.size();
}

// Both ends collapse onto the start of the removed range. Without a selection the range is empty
// and the text stays as it is.
void EditBuffer::removeSelection() {
    const std::size_t start = selectionStart();
    text_.erase(start, selectionEnd() - start);
    caret_ = anchor_ = start;
}

// Takes the text up to its first line break: "ab\ncd" inserts "ab". Without a break the search
// returns npos, the largest value, and the minimum picks the full size. The selection goes even
// when the piece is empty, so callers check for empty text beforehand.
void EditBuffer::insert(const std::string& text) {
    std::string piece = text.substr(0, std::min(text.size(), text.find_first_of("\r\n")));
    removeSelection();
    // The room is measured after the selection is gone, so replaced characters make space for new
    // ones. The subtraction cannot wrap, because the constructor and this line keep the text
    // within Limit.
    piece.resize(std::min(piece.size(), Limit - text_.size()));
    text_.insert(caret_, piece);
    caret_ = anchor_ = caret_ + piece.size();
}

// Without a selection, the character before the caret is made into one: with the caret at 3 the
// anchor goes to 2, and the byte at index 2 is removed. At position 0 nothing happens.
void EditBuffer::backspace() {
    if (!hasSelection() && caret_ > 0) {
        anchor_ = caret_ - 1;
    }
    removeSelection();
}

// The mirror of backspace(): the anchor goes one past the caret. An existing selection is removed
// as it stands, which is what cutting relies on.
void EditBuffer::erase() {
    if (!hasSelection() && caret_ < text_.size()) {
        anchor_ = caret_ + 1;
    }
    removeSelection();
}

void EditBuffer::move(Move move, bool extend) {
    std::size_t to = caret_;
    switch (move) {
    case Move::Left:
        // A plain arrow key with a selection goes to the selection's edge and no further: with
        // 2..5 selected, Left gives 2 and Right gives 5.
        to = !extend && hasSelection() ? selectionStart() : caret_ > 0 ? caret_ - 1 : 0;
        break;
    case Move::Right:
        to = !extend && hasSelection() ? selectionEnd() : std::min(caret_ + 1, text_.size());
        break;
    case Move::Home:
        to = 0;
        break;
    case Move::End:
        to = text_.size();
        break;
    }
    setCaret(to, extend);
}

// Keeps the caret within the text. When extending, the anchor stays put, and the range between the
// two is the selection.
void EditBuffer::setCaret(std::size_t position, bool extend) {
    caret_ = std::min(position, text_.size());
    if (!extend) {
        anchor_ = caret_;
    }
}

X11EditField::X11EditField(std::shared_ptr<X11Display> display, X11ChildWindow& parent,
                           const EditFieldSpec& spec, EditFieldEvents& events)
    : display_(std::move(display)), parent_(&parent), events_(events), spec_(spec),
      buffer_(spec.text), format_(parent.format()) {
    ::Display* c = display_->connection();
    // X refuses a window with a zero width or height, and the scrolling and caret arithmetic also
    // need at least one pixel.
    const int width = std::max(1, spec.rect.right - spec.rect.left);
    const int height = std::max(1, spec.rect.bottom - spec.rect.top);
    image_ = raster::Image(width, height, 0);
    font_ = createFont(spec.font);

    ErrorTrap trap(c);
    // Remembered before the field takes the focus, so that close() can give it back.
    XGetInputFocus(c, &previousFocus_, &previousRevert_);
    XSetWindowAttributes a{};
    // Without a background the server does not clear the window before it is painted, which avoids
    // a flash. The border pixel and colormap are set explicitly because the values inherited from
    // the parent fail with BadMatch when depth or visual differ.
    a.background_pixmap = None;
    a.border_pixel = 0;
    a.colormap = DefaultColormapOfScreen(DefaultScreenOfDisplay(c));
    XWindowAttributes parentAttributes{};
    if (XGetWindowAttributes(c, ::Window(parent.handle()), &parentAttributes)) {
        a.colormap = DefaultColormapOfScreen(parentAttributes.screen);
    }
    // Clicks inside the field stay with it rather than reaching the frame, which would end the
    // editing.
    a.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                   Button1MotionMask | FocusChangeMask | StructureNotifyMask;
    window_ =
        XCreateWindow(c, ::Window(parent.handle()), spec.rect.left, spec.rect.top, unsigned(width),
                      unsigned(height), 0, format_.depth, InputOutput, format_.visual,
                      CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask, &a);
    gc_ = XCreateGC(c, window_, 0, nullptr);
    pasteProperty_ = XInternAtom(c, "GRAVELMOR_PASTE", False);
    if (XIM im = display_->inputMethod()) {
        // Composition shown by the input method itself, or none at all: both leave the
        // drawing to us.
        for (long style : {XIMPreeditNothing | XIMStatusNothing, XIMPreeditNone | XIMStatusNone}) {
            // The second style is tried only if the first gave no context. If neither works, key()
            // reads the keyboard through XLookupString.
            if (!inputContext_) {
                inputContext_ = XCreateIC(im, XNInputStyle, style, XNClientWindow, window_,
                                          XNFocusWindow, window_, nullptr);
            }
        }
        if (inputContext_) {
            long filtered = 0;
            // The input method may need events beyond the field's own, so its mask is added to
            // ours rather than replacing it.
            XGetICValues(inputContext_, XNFilterEvents, &filtered, nullptr);
            XSelectInput(c, window_, a.event_mask | filtered);
            XSetICFocus(inputContext_);
        }
    }
    // Mapping has to come before the focus request, since X gives the focus only to a viewable
    // window.
    XMapWindow(c, window_);
    redraw();
    XSetInputFocus(c, window_, RevertToParent, CurrentTime);
    if (trap.sync() != 0) {
        // The frame's window is not viewable (or went away): no field.
        close();
        window_ = 0;
        return;
    }
    // Entered only once creation has succeeded. This is a plain pointer that does not own the
    // field, so close() and windowGone() both have the display forget it.
    display_->fields_.push_back(this);
}

// close() returns early when the window is already gone, so this works after finish() or
// windowGone() too. The font is freed here alone, whichever way the edit ended.
X11EditField::~X11EditField() {
    close();
    deleteFont(font_);
}

void X11EditField::close() {
    display_->forget(this);
    if (window_ == 0) {
        return;
    }
    ::Display* c = display_->connection();
    ErrorTrap trap(c);
    // The input context refers to the window, so it goes before the window is destroyed.
    releaseResources();
    if (display_->usable()) {
        // The focus goes back where it was, unless it has moved on already.
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(c, &focus, &revert);
        if (focus == window_) {
            XSetInputFocus(c, previousFocus_, previousRevert_, CurrentTime);
            if (trap.sync() != 0 && parent_) {
                // The window that had it is gone: the frame's window takes it.
                XSetInputFocus(c, ::Window(parent_->handle()), RevertToParent, CurrentTime);
            }
        }
        // Comes after the focus has been handed back; destroying a window that still has the focus
        // would make the server revert it to the parent.
        XDestroyWindow(c, window_);
        XFlush(c);
    }
    window_ = 0;
}

// Clears each pointer as it goes, so a second call does nothing. The input context is destroyed
// only while the connection is usable, but is let go of in either case.
void X11EditField::releaseResources() {
    ::Display* c = display_->connection();
    if (inputContext_ && display_->usable()) {
        XDestroyIC(inputContext_);
    }
    inputContext_ = nullptr;
    if (gc_) {
        XFreeGC(c, gc_); // frees our side even when the connection has broken
        gc_ = nullptr;
    }
}

// The server has already destroyed the window, so it is not destroyed again here. The zero window
// makes a later close() stop early, and the null parent keeps it from being used afterwards.
void X11EditField::windowGone() {
    ended_ = true;
    display_->forget(this);
    ErrorTrap trap(display_->connection());
    releaseResources();
    window_ = 0;
    parent_ = nullptr;
}

void X11EditField::finish(bool commit) {
    if (ended_) {
        return;
    }
    // Set before closing, so that a focus loss caused by closing cannot end the edit a second
    // time.
    ended_ = true;
    // A local copy, so the reported text does not depend on the field. The report comes last, and
    // the callers return after it without touching the field.
    const std::string text = buffer_.text();
    close();
    if (commit) {
        events_.committed(text);
    } else {
        events_.cancelled();
    }
}

// Measures from the start of the text each time. The caret, the selection's edges and the mouse
// positions all come from here, so they agree.
int X11EditField::prefixWidth(std::size_t length) const {
    return raster::measureText(font_, buffer_.text().substr(0, length).c_str()).width;
}

// The x of the first character. In a field 100 wide, text 40 wide starts at 30 when centred and at
// 59 when right-aligned, which leaves the last column, 99, for a caret at the end. Text as wide as
// the field or wider ignores the alignment and follows scroll_.
int X11EditField::textOrigin(int textWidth) const {
    if (textWidth >= image_.width) {
        return -scroll_;
    }
    switch (spec_.align) {
    case EditFieldSpec::Align::Center:
        return (image_.width - textWidth) / 2;
    case EditFieldSpec::Align::Right:
        return image_.width - 1 - textWidth;
    case EditFieldSpec::Align::Left:
        break;
    }
    return 0;
}

// Finds the character boundary nearest to x. With boundaries at 0, 8 and 16, an x of 5 gives
// position 1. A tie goes to the earlier boundary, and an x outside the text gives its nearer end.
std::size_t X11EditField::positionAt(int x) const {
    const int origin = textOrigin(prefixWidth(buffer_.text().size()));
    std::size_t best = 0;
    int bestDistance = INT_MAX;
    for (std::size_t i = 0; i <= buffer_.text().size(); ++i) {
        const int distance = std::abs(origin + prefixWidth(i) - x);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void X11EditField::redraw() {
    if (window_ == 0 || !display_->usable()) {
        return;
    }
    // The frame answers the colours, as it does for the system's field on Windows; the field's
    // own are the fallback.
    EditFieldColors colors = spec_.colors;
    if (parent_) {
        if (const auto answered = parent_->editFieldColors()) {
            colors = *answered;
        }
    }
    const std::string& text = buffer_.text();
    const int width = prefixWidth(text.size());
    const int caretX = prefixWidth(buffer_.caret());
    // Scrolled so that the caret stays inside when the text is wider than the field.
    if (width < image_.width) {
        scroll_ = 0;
    } else {
        // Moves the scroll no further than needed. In a field 100 wide with the caret at 150, a
        // scroll of 0 becomes 51, which puts the caret in column 99.
        scroll_ = std::clamp(scroll_, caretX - image_.width + 1, caretX);
        // Stops at the end of the text plus one column for the caret, so deleting characters does
        // not leave a growing gap: text 160 wide in a field of 100 scrolls to 61 at most.
        scroll_ = std::clamp(scroll_, 0, std::max(0, width - image_.width + 1));
    }
    const int origin = textOrigin(width);
    raster::RasterDevice device(&image_);
    Brush back = createSolidBrush(colors.background);
    device.fillRect({0, 0, image_.width, image_.height}, back);
    deleteBrush(back);
    device.selectFont(font_);
    device.setBackgroundMode(BackgroundMode::Transparent);
    const unsigned format = TextLeft | TextVerticalCenter | TextSingleLine | TextNoPrefix;
    const DeviceRect all{origin, 0, origin + width + 1, image_.height};
    device.setTextColor(colors.text);
    device.drawText(text.c_str(), all, format);
    if (buffer_.hasSelection()) {
        const int left = origin + prefixWidth(buffer_.selectionStart());
        const int right = origin + prefixWidth(buffer_.selectionEnd());
        Brush face = createSolidBrush(SelectionFace);
        device.fillRect({left, 0, right, image_.height}, face);
        deleteBrush(face);
        // The text again in the highlight's colours, kept only inside the highlight.
        raster::Image clip = image_;
        raster::RasterDevice over(&clip);
        over.selectFont(font_);
        over.setBackgroundMode(BackgroundMode::Transparent);
        over.setTextColor(SelectionText);
        over.drawText(text.c_str(), all, format);
        // A selection in scrolled text can begin left of the field or end right of it, so the
        // columns are limited to the image before pixels are copied.
        for (int y = 0; y < image_.height; ++y) {
            for (int x = std::max(0, left); x < std::min(right, image_.width); ++x) {
                image_.at(x, y) = clip.at(x, y);
            }
        }
    } else {
        // The caret is shown only when nothing is selected, and is kept within the image so that
        // it stays visible at either edge.
        const int x = std::clamp(origin + caretX, 0, image_.width - 1);
        Brush ink = createSolidBrush(colors.text);
        device.fillRect({x, 1, x + 1, image_.height - 1}, ink);
        deleteBrush(ink);
    }
    // The window can vanish along with its parent before the DestroyNotify has been read, so
    // drawing to it may raise an X error.
    ErrorTrap trap(display_->connection());
    putImage(display_->connection(), window_, gc_, format_, image_,
             {0, 0, image_.width, image_.height});
    XFlush(display_->connection());
}

void X11EditField::handle(XEvent& event) {
    if (ended_ || window_ == 0) {
        return;
    }
    switch (event.type) {
    case Expose:
        // A count above zero means more Expose events follow. As the whole field is painted each
        // time, the last one is enough.
        if (event.xexpose.count == 0) {
            redraw();
        }
        break;
    case KeyPress:
        key(event.xkey);
        break;
    case ButtonPress:
        if (event.xbutton.button == Button1) {
            selecting_ = true;
            // A plain press sets the anchor that a drag then extends from; with Shift the old
            // anchor is kept.
            buffer_.setCaret(positionAt(event.xbutton.x), (event.xbutton.state & ShiftMask) != 0);
            redraw();
        } else if (event.xbutton.button == Button2) {
            // The middle button pastes the primary selection, as X programs do.
            buffer_.setCaret(positionAt(event.xbutton.x), false);
            redraw();
            ErrorTrap trap(display_->connection());
            // Stored in a member because pasteArrived() may have to ask the same selection again
            // for another format.
            pasteSelection_ = XA_PRIMARY;
            requestPaste(XInternAtom(display_->connection(), "UTF8_STRING", False),
                         event.xbutton.time);
        }
        break;
    case ButtonRelease:
        if (event.xbutton.button == Button1) {
            selecting_ = false;
        }
        break;
    case MotionNotify:
        if (selecting_) {
            buffer_.setCaret(positionAt(event.xmotion.x), true);
            redraw();
        }
        break;
    case FocusIn:
        // Until this is set, a FocusOut does not end the edit, so one that comes before the field
        // ever had the focus is ignored.
        focused_ = true;
        if (inputContext_) {
            XSetICFocus(inputContext_);
        }
        break;
    case FocusOut:
        // A grab (a menu, the window manager's key handling) only borrows the keyboard.
        if (focused_ && event.xfocus.mode != NotifyGrab && event.xfocus.mode != NotifyUngrab &&
            event.xfocus.detail != NotifyInferior && event.xfocus.detail != NotifyPointer) {
            // Moving the focus elsewhere keeps what was typed; only Escape discards it.
            finish(true);
        }
        break;
    case SelectionNotify:
        pasteArrived(event.xselection);
        break;
    case DestroyNotify:
        if (event.xdestroywindow.window == window_) {
            // Gone with the frame's window: nothing is left to report to.
            windowGone();
        }
        break;
    default:
        break;
    }
}

void X11EditField::key(XKeyEvent& event) {
    std::string typed;
    KeySym symbol = NoSymbol;
    if (inputContext_) {
        // Text through the input method: composed and accented characters arrive as UTF-8.
        std::array<char, 64> small{};
        Status status = 0;
        int n = Xutf8LookupString(inputContext_, &event, small.data(), int(small.size()), &symbol,
                                  &status);
        // On overflow the call returns the size it needs, and the second call repeats the lookup
        // with a buffer of that size.
        if (status == XBufferOverflow) {
            std::string large(std::size_t(n), '\0');
            n = Xutf8LookupString(inputContext_, &event, large.data(), n, &symbol, &status);
            typed = large.substr(0, std::size_t(std::max(0, n)));
        } else {
            typed.assign(small.data(), std::size_t(std::max(0, n)));
        }
        // The status says which of the text and the symbol were filled in, and the other is
        // cleared. Composed text may come with no symbol; it then reaches the default case below
        // and is inserted.
        if (status != XLookupChars && status != XLookupBoth) {
            typed.clear();
        }
        if (status != XLookupKeySym && status != XLookupBoth) {
            symbol = NoSymbol;
        }
        typed = utf8ToWindows1252(typed);
    } else {
        std::array<char, 64> buffer{};
        const int n = XLookupString(&event, buffer.data(), int(buffer.size()), &symbol, nullptr);
        typed = latin1ToWindows1252(std::string(buffer.data(), std::size_t(std::max(0, n))));
    }
    const bool shift = (event.state & ShiftMask) != 0;
    const bool control = (event.state & ControlMask) != 0;
    ::Display* c = display_->connection();
    // Keys are told apart by symbol before their text is looked at, since Return, for one, also
    // produces a character.
    switch (symbol) {
    case XK_Return:
    case XK_KP_Enter:
        finish(true);
        // The field may no longer exist once the end of the edit is reported, so the redraw below
        // must not be reached.
        return;
    case XK_Escape:
        finish(false);
        return;
    case XK_BackSpace:
        buffer_.backspace();
        break;
    case XK_Delete:
    case XK_KP_Delete:
        buffer_.erase();
        break;
    case XK_Left:
    case XK_KP_Left:
        buffer_.move(EditBuffer::Move::Left, shift);
        break;
    case XK_Right:
    case XK_KP_Right:
        buffer_.move(EditBuffer::Move::Right, shift);
        break;
    case XK_Home:
    case XK_KP_Home:
        buffer_.move(EditBuffer::Move::Home, shift);
        break;
    case XK_End:
    case XK_KP_End:
        buffer_.move(EditBuffer::Move::End, shift);
        break;
    case XK_Insert:
    case XK_KP_Insert:
        if (shift) {
            pasteSelection_ = XInternAtom(c, "CLIPBOARD", False);
            requestPaste(XInternAtom(c, "UTF8_STRING", False), event.time);
        }
        return;
    default:
        // With Control held no text is inserted, whether or not the key is a shortcut. Both letter
        // cases are tested because Shift or Caps Lock changes the symbol.
        if (control) {
            if ((symbol == XK_c || symbol == XK_C || symbol == XK_x || symbol == XK_X) &&
                buffer_.hasSelection()) {
                const std::size_t start = buffer_.selectionStart();
                display_->copyToClipboard(
                    buffer_.text().substr(start, buffer_.selectionEnd() - start), event.time);
                if (symbol == XK_x || symbol == XK_X) {
                    buffer_.erase();
                    redraw();
                }
            } else if (symbol == XK_v || symbol == XK_V) {
                pasteSelection_ = XInternAtom(c, "CLIPBOARD", False);
                requestPaste(XInternAtom(c, "UTF8_STRING", False), event.time);
            } else if (symbol == XK_a || symbol == XK_A) {
                buffer_.selectAll();
                redraw();
            }
            return;
        }
        // Keys such as Shift alone give no text. Passing that on to insert() would delete the
        // selection.
        if (typed.empty()) {
            return;
        }
        buffer_.insert(typed);
        break;
    }
    redraw();
}

// Only sends the request; the owner writes the data to pasteProperty_ on our window and a
// SelectionNotify follows. The time is that of the user's event, by which X settles who owned the
// selection then.
void X11EditField::requestPaste(Atom target, Time time) {
    ::Display* c = display_->connection();
    ErrorTrap trap(c);
    // Nothing to paste without an owner; the request would only come back empty.
    if (XGetSelectionOwner(c, pasteSelection_) == None) {
        return;
    }
    XConvertSelection(c, pasteSelection_, target, pasteProperty_, window_, time);
    XFlush(c);
}

void X11EditField::pasteArrived(const XSelectionEvent& event) {
    ::Display* c = display_->connection();
    ErrorTrap trap(c);
    const Atom utf8 = XInternAtom(c, "UTF8_STRING", False);
    if (event.property == None) {
        // An owner that speaks no UTF-8 may still offer Latin-1 text.
        if (event.target == utf8) {
            requestPaste(XA_STRING, event.time);
        }
        return;
    }
    // The length in the read below counts units of four bytes, hence the division, with one added
    // to cover a remainder. The property is deleted once it has been read to its end.
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // At most the field's limit; a larger (incremental) transfer is not taken.
    if (XGetWindowProperty(c, window_, event.property, 0, long(EditBuffer::Limit / 4 + 1), True,
                           AnyPropertyType, &type, &format, &items, &after, &data) != Success) {
        return;
    }
    std::string text;
    if (data && format == 8) {
        text.assign(reinterpret_cast<char*>(data), items);
    }
    // Freed whatever its format, since the library allocates it even when the data is not used.
    if (data) {
        XFree(data);
    }
    // The type the owner actually delivered decides the conversion, not the one asked for. Other
    // types, including the announcement of an incremental transfer, end here.
    if (type == utf8) {
        text = utf8ToWindows1252(text);
    } else if (type == XA_STRING) {
        text = latin1ToWindows1252(text);
    } else {
        return;
    }
    // Text with no usable characters must leave the selection alone, and insert() would remove it.
    if (!text.empty()) {
        buffer_.insert(text);
        redraw();
    }
}

// Gives null when the connection is unusable, the window is of another kind or no longer alive, or
// it does not belong to this display. The caller owns the field it gets.
std::unique_ptr<EditField> X11Display::openEditField(ChildWindow& window, const EditFieldSpec& spec,
                                                     EditFieldEvents& events) {
    auto* parent = dynamic_cast<X11ChildWindow*>(&window);
    if (!usable() || !parent || !parent->alive() ||
        std::find(windows_.begin(), windows_.end(), parent) == windows_.end()) {
        return nullptr;
    }
    auto field = std::make_unique<X11EditField>(shared_from_this(), *parent, spec, events);
    // The constructor reports failure through the field's state and not by an exception, so it has
    // to be asked; a failed field is destroyed on return.
    if (!field->created()) {
        return nullptr;
    }
    return field;
}

} // namespace gravelmor::platform::x11
