// The control factory: one toolkit control per control record.
#include "layout/ControlFactory.h"

#include "framework/ParameterStore.h"
#include "gui/Bitmap.h"
#include "gui/controls/Knob.h"
#include "gui/controls/MeterAnalog.h"
#include "gui/controls/MeterLED.h"
#include "gui/controls/MovieBitmap.h"
#include "gui/controls/OnOffButton.h"
#include "gui/controls/OptionMenu.h"
#include "gui/controls/ParamDisplay.h"
#include "gui/controls/Slider.h"
#include "gui/controls/Splash.h"
#include "gui/controls/TextEdit.h"
#include "layout/LayoutEditor.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>

namespace gravelmor::layout {

namespace {

// Maps ASCII capitals only and ignores the locale, so bytes above 127 compare as they stand.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// A missing bitmap measures 0, so the callers below can do arithmetic on a picture that may be
// null.
int heightOf(const gui::Bitmap* b) {
    return b ? b->getHeight() : 0;
}
int widthOf(const gui::Bitmap* b) {
    return b ? b->getWidth() : 0;
}

} // namespace

// A null word equals nothing, not even another null, so a missing text can't select a kind or a
// style.
bool sameWord(const char* a, const char* b) {
    if (!a || !b) {
        return false;
    }
    for (; *a && *b; ++a, ++b) {
        if (lower(*a) != lower(*b)) {
            return false;
        }
    }
    // The loop ends as soon as either word ends, and only two words that end together are equal.
    // "knob" against "knob_log" stops with a terminator facing '_' and gives false, which keeps
    // these two kinds apart.
    return *a == *b;
}

// Parsing stops at the first part that isn't a number or isn't followed by a comma, and the parts
// not reached stay 0. "10,,30" gives 10,0,0,0 because nothing is read between the two commas. A
// text that is present but holds no number therefore gives 0,0,0,0 and not the fallback, which is
// kept for null and empty texts.
gui::Color colorFromText(const char* text, gui::Color fallback) {
    if (!text || !*text) {
        return fallback;
    }
    std::uint8_t parts[4] = {};
    const char* p = text;
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            if (*p != ',') {
                break;
            }
            ++p;
        }
        char* end = nullptr;
        errno = 0;
        // strtoll holds a far too long number at its limit instead of overflowing.
        const long long v = std::strtoll(p, &end, 10);
        if (end == p) {
            break;
        }
        // The cast to unsigned comes before the mask so that negative numbers wrap as well: 300
        // becomes 44 and -1 becomes 255.
        parts[k] = std::uint8_t(static_cast<unsigned long long>(v) & 0xFF);
        p = end;
    }
    return {parts[0], parts[1], parts[2], parts[3]};
}

// Makes the control for record index, stores it in controls_[index] and notes in the record how
// its values are exchanged. The control isn't added to the frame here: the creator's reference is
// still open on return, and buildControls either passes it to the frame or gives it up. False
// means that nothing was stored, and the record's direct and polled marks are then unchanged.
bool LayoutEditor::createControl(int left, int top, int width, int height, int index, int parameter,
                                 gui::Bitmap* background, gui::Bitmap* handle) {
    if (!records_ || !controls_ || index < 0 || index >= recordCount_) {
        return false;
    }
    ControlRecord& record = records_[index];
    const char* kind = record.kind;
    const char* name = record.name;

    // A size the document left out comes from the background, or from the handle when there is no
    // background. Only the local values change: record.height keeps its -1, which
    // halfHeightWhenUnsized tests further down.
    if (height == -1) {
        height = background ? background->getHeight() : handle ? handle->getHeight() : -1;
    }
    if (width == -1) {
        width = background ? background->getWidth() : handle ? handle->getWidth() : -1;
    }
    if (width == -1 && height == -1) {
        showMessage("BackgroundBitmap Invalid", name);
    }
    gui::Rect size{left, top, left + width, top + height};
    const gui::Point at{left, top};
    const gui::Point zero{0, 0};
    gui::Bitmap* panel = bitmaps_.get(backgroundId_);
    // Kinds that show the panel behind them when they have no background of their own.
    gui::Bitmap* ownOrPanel = background ? background : panel;
    // With the panel as the picture, the offset is the control's own position, so that it shows
    // the part of the panel it covers: a control at 40,60 uses offset 40,60. A background of its
    // own starts at 0,0.
    const gui::Point ownOrPanelOffset = background ? zero : at;

    const gui::Color fontColour = colorFromText(record.foregroundColor, defaultFontColour_);
    const gui::Color backColour = colorFromText(record.backgroundColor, defaultBackColour_);
    // The store is only asked about parameters inside its range; an unbound control gets the
    // default 0.
    const bool bound = store_ && parameter >= 0 && parameter < store_->count();
    const float normalisedDefault = bound ? store_->normalisedDefault(parameter) : 0.0f;

    gui::Control* made = nullptr;
    bool transparent = false;
    // A direct control holds the normalised value. Kinds that clear this hold the value in the
    // parameter's own units, and LayoutEditor converts in both directions: parameterChanged on the
    // way in, valueChanged on the way out.
    bool direct = true;
    // Polled kinds are the indicators that pollRecords refreshes from the store during idle.
    bool polled = false;

    auto handleButtonMessage = [&] {
        if (!handle) {
            showMessage("Button has no handle bitmap", name);
        }
    };
    // The old one-bitmap buttons are half their picture's height when the document left it out.
    auto halfHeightWhenUnsized = [&](gui::Bitmap* bitmap) {
        // This has to run before the control is constructed, because the constructor is given
        // size. A picture 60 pixels high gives a control 30 high, replacing the full height taken
        // from the bitmap above.
        if (record.height == -1) {
            size.bottom = size.top + heightOf(bitmap) / 2;
        }
    };

    if (sameWord(kind, "dial") || sameWord(kind, "knob")) {
        // The tag passed to a control is the record's index, not its parameter number.
        // valueChanged and parameterForTag use it to find the record and take the parameter from
        // there.
        if (auto* knob = new (std::nothrow)
                gui::Knob(size, this, index, ownOrPanel, handle, ownOrPanelOffset)) {
            knob->setDefaultValue(normalisedDefault);
            made = knob;
        }
        // Only a knob with a background of its own is made transparent; one that borrows the
        // panel's picture isn't. The other kinds that fall back to the panel and set this flag
        // follow the same rule.
        transparent = background != nullptr;
    } else if (sameWord(kind, "knob_log")) {
        if (auto* knob = new (std::nothrow)
                gui::LogKnob(size, this, index, ownOrPanel, handle, ownOrPanelOffset, 2.0f)) {
            knob->setDefaultValue(normalisedDefault);
            made = knob;
        }
        transparent = background != nullptr;
    } else if (sameWord(kind, "button")) {
        handleButtonMessage();
        made = new (std::nothrow)
            gui::HandleButton(size, this, index, ownOrPanel, handle, ownOrPanelOffset);
        transparent = background != nullptr;
    } else if (sameWord(kind, "button_old")) {
        // The old button has a single picture, so a document may name it as either the background
        // or the handle.
        gui::Bitmap* bitmap = background ? background : handle;
        if (!bitmap) {
            showMessage("Button has no BackgroundBitmap", name);
        }
        halfHeightWhenUnsized(bitmap);
        made = new (std::nothrow) gui::OnOffButton(size, this, index, bitmap);
    } else if (sameWord(kind, "LED")) {
        handleButtonMessage();
        if (auto* led = new (std::nothrow)
                gui::HandleButton(size, this, index, ownOrPanel, handle, ownOrPanelOffset)) {
            // An LED is a handle button that only shows a value, so it takes no mouse input and is
            // polled instead.
            led->setMouseEnabled(false);
            made = led;
        }
        transparent = background != nullptr;
        polled = true;
    } else if (sameWord(kind, "kickButton_old")) {
        // Only the background counts for this kind; a handle bitmap is not used. The height passed
        // to the constructor is computed after the halving and so matches the final size.
        halfHeightWhenUnsized(background);
        made = new (std::nothrow)
            gui::KickButton(size, this, index, size.bottom - size.top, background, zero);
    } else if (sameWord(kind, "kickbutton")) {
        handleButtonMessage();
        made = new (std::nothrow)
            gui::HandleKickButton(size, this, index, ownOrPanel, handle, ownOrPanelOffset);
        transparent = background != nullptr;
    } else if (sameWord(kind, "display")) {
        if (auto* display = new (std::nothrow) gui::ParamDisplay(size, background, 0)) {
            // The display's constructor takes no tag, so it is set separately; valueToTextHook
            // reads it back from the control.
            display->setTag(index);
            display->setFont(gui::FontSmall);
            display->setFontColor(fontColour);
            display->setBackColor(backColour);
            display->setStringConvert(&LayoutEditor::valueToTextHook, display);
            // A display has no offset argument in its constructor. The offset matters only when
            // the document names the panel's own bitmap as the background.
            if (background && background == panel) {
                display->setBackOffset(at);
            }
            made = display;
        }
        direct = false;
    } else if (sameWord(kind, "edit")) {
        if (auto* edit =
                new (std::nothrow) gui::NumericEdit(size, this, index, nullptr, background, 0)) {
            edit->setFontColor(fontColour);
            edit->setBackColor(backColour);
            // The control keeps its own font size when the document gives none.
            if (record.fontSize > 0) {
                edit->setFontSize(record.fontSize);
            }
            // Without a parameter the field runs over 0..1 with the control's own drag rates.
            if (bound) {
                edit->setMin(store_->minimum(parameter));
                edit->setMax(store_->maximum(parameter));
                const float steps = store_->stepCount(parameter);
                // A continuous parameter has no steps to drag by: the control's rates stay.
                if (steps > 0.0f) {
                    // One step of the parameter is an equal share of the 0..1 range, and the
                    // second rate is a tenth of it: 100 steps give 0.01 and 0.001.
                    edit->setDragRates(static_cast<float>(1.0 / double(steps)),
                                       static_cast<float>(0.1 / double(steps)));
                }
            }
            edit->setDefaultValue(normalisedDefault);
            edit->setValueConvert(&LayoutEditor::valueToTextHook, edit);
            if (background && background == panel) {
                edit->setBackOffset(at);
            }
            made = edit;
        }
    } else if (sameWord(kind, "OptionMenu")) {
        if (auto* menu = new (std::nothrow)
                gui::OptionMenu(size, this, index, background, handle, gui::CheckCurrentStyle)) {
            menu->setFont(gui::FontVerySmall);
            // Menus use the editor's default colours; the colour texts of the record are not
            // consulted here.
            menu->setFontColor(defaultFontColour_);
            menu->setBackColor(defaultBackColour_);
            menu->setStringConvert(&LayoutEditor::valueToTextHook, menu);
            if (background && background == panel) {
                menu->setBackOffset(at);
            }
            made = menu;
        }
        direct = false;
    } else if (sameWord(kind, "HorizontalSlider") || sameWord(kind, "HSlider")) {
        // Every style word other than "right", including an empty one, means left.
        const int style = sameWord(record.style, "right") ? gui::RightStyle : gui::LeftStyle;
        // The two positions bound the travel of the handle's left edge, so the handle's width is
        // taken off the right end. A slider at 10 with width 100 and a handle 20 wide runs from 10
        // to 90.
        if (auto* slider = new (std::nothrow)
                gui::HorizontalSlider(size, this, index, size.left, size.right - widthOf(handle),
                                      handle, ownOrPanel, ownOrPanelOffset, style)) {
            slider->setDefaultValue(normalisedDefault);
            made = slider;
        }
    } else if (sameWord(kind, "VerticalSlider") || sameWord(kind, "VSlider")) {
        const int style = sameWord(record.style, "top") ? gui::TopStyle : gui::BottomStyle;
        // The same travel rule as for the horizontal slider, measured from the top edge with the
        // handle's height taken off the bottom.
        if (auto* slider = new (std::nothrow)
                gui::VerticalSlider(size, this, index, size.top, size.bottom - heightOf(handle),
                                    handle, ownOrPanel, ownOrPanelOffset, style)) {
            slider->setDefaultValue(normalisedDefault);
            made = slider;
        }
    } else if (sameWord(kind, "AboutBox")) {
        gui::Bitmap* bitmap = background ? background : handle;
        if (!bitmap) {
            showMessage("AboutBox has no Bitmap", "Assertion");
        }
        // The box's display area is the whole panel, whatever the size of the control itself.
        const gui::Rect display{0, 0, widthOf(panel), heightOf(panel)};
        auto* box = new (std::nothrow) gui::AboutBox(size, this, -1, bitmap, display, zero);
        if (box) {
            // Remembered so that setAboutTexts can reach the box later. The tag -1 matches no
            // record, so valueChanged ignores this control.
            aboutBox_ = box;
        }
        made = box;
    } else if (sameWord(kind, "MeterLED")) {
        if (!background) {
            showMessage("MeterLED has no BackgroundBitmap", "Assertion");
        }
        if (!handle) {
            showMessage("MeterLED has no HandleBitmap", "Assertion");
        }
        const bool horizontal = sameWord(record.style, "horizontal");
        // The length passed is the background's extent in the direction the meter runs: its width
        // when horizontal, otherwise its height.
        made = new (std::nothrow) gui::MeterLED(
            size, handle, background, horizontal ? widthOf(background) : heightOf(background),
            horizontal ? gui::MeterLED::Horizontal : gui::MeterLED::Vertical);
        polled = true;
    } else if (sameWord(kind, "MeterAnalog")) {
        gui::Bitmap* bitmap = background ? background : handle;
        if (!bitmap) {
            showMessage("MeterAnalog has no BackgroundBitmap", "Assertion");
        }
        if (auto* meter = new (std::nothrow) gui::MeterAnalog(size, bitmap)) {
            meter->setNeedleColor(colorFromText(record.foregroundColor, defaultFontColour_));
            made = meter;
        }
        polled = true;
    } else if (sameWord(kind, "MovieBitmap")) {
        // Without a strip (or with no height) the movie has no frames.
        const int frameCount = height > 0 ? heightOf(background) / height : 0;
        made = new (std::nothrow)
            gui::MovieBitmap(size, this, 0, frameCount, height, background, zero);
    } else if (sameWord(kind, "AnimKnob")) {
        // makeAnimKnob switches transparency on itself, so the transparent flag stays false here.
        if (gui::AnimKnob* knob = makeAnimKnob(size, index, background, zero)) {
            knob->setDefaultValue(normalisedDefault);
            made = knob;
        }
    } else if (sameWord(kind, "User")) {
        // Reserved for the kinds of a derived editor.
        return false;
    } else {
        showMessage("No standard control found", kind);
        return false;
    }

    // Reached with null when the allocation failed, since every control is created with the
    // non-throwing new.
    if (!made) {
        return false;
    }
    if (transparent) {
        made->setTransparency(true);
    }
    // The record is marked only now that the control exists, so the marks describe a control that
    // was really made.
    controls_[index] = made;
    record.direct = direct;
    record.polled = polled;
    return true;
}

} // namespace gravelmor::layout
