/*
 * Builds an effect's control panel and keeps the controls, the parameter store and the effect in
 * step. open() makes the controls and fills them from the store. A user's change comes in through
 * valueChanged() and goes on to the effect; a parameter change comes in through
 * parameterChanged(), which updates the controls at once on the window thread and otherwise leaves
 * the index in handover_ for idle(). Parameters other than 4 and 5 also shape the curve that
 * computeHarmonicPicture() works out for the display. The control pointers can be null and are
 * tested before use.
 */
#include "panel/GravelmorEditor.h"

#include "engine/StyleTable.h"
#include "framework/ParameterStore.h"
#include "gui/Bitmap.h"
#include "gui/Frame.h"
#include "gui/controls/Knob.h"
#include "gui/controls/OnOffButton.h"
#include "gui/controls/OptionMenu.h"
#include "gui/controls/ParamDisplay.h"
#include "gui/controls/Slider.h"
#include "gui/controls/Splash.h"
#include "gui/controls/TextEdit.h"
#include "host/AudioEffectBase.h"
#include "panel/CurveDisplay.h"
#include "platform/Numbers.h"

#include <cstdio>
#include <limits>
#include <new>

namespace gravelmor::panel {

namespace {

// A stepped parameter's plain value as its step number. The store keeps values outside their
// range on purpose; one beyond int's range is taken as the nearest int, never converted as is.
int stepNumber(double value) {
    // Written as a negation so that NaN, which compares false with everything, ends here as the
    // lowest int instead of reaching the cast, where it would be undefined behaviour. Values in
    // range are cut toward zero: 2.9 gives 2.
    if (!(value > -2147483648.0)) {
        return std::numeric_limits<int>::min();
    }
    if (!(value < 2147483647.0)) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(value);
}

constexpr int PanelBitmap = 1000;
constexpr int AboutBitmap = 1001;
constexpr int SliderHandleBitmap = 1002;
constexpr int SpeakerBitmap = 1003;
constexpr int MenuButtonBitmap = 1004;
constexpr int KnobStripBitmap = 1005;
constexpr int KnobFieldBitmap = 1006;
constexpr int SliderFieldBitmap = 1007;
constexpr int MenuFieldBitmap = 1008;
constexpr int DisplayBitmap = 1009;

constexpr int SpeakerParameter = 6;
constexpr int StyleParameter = 7;
constexpr int DriveParameter = 3;

// The parameter each tag stands for; index 0 is unused.
constexpr std::array<int, 17> TagParameters = {-1, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 7, -1, 3};

constexpr gui::Color CurveColour{145, 227, 238, 0};

struct KnobPlace {
    gui::Rect knob;
    gui::Rect field;
};
// Indexed by parameter number, 0 to 3. SliderPlaces below starts at parameter 4, so its entries 0
// and 1 belong to parameters 4 and 5.
constexpr std::array<KnobPlace, 4> KnobPlaces = {{
    {{19, 162, 51, 194}, {13, 145, 53, 156}},
    {{69, 162, 101, 194}, {63, 145, 103, 156}},
    {{119, 162, 151, 194}, {113, 145, 153, 156}},
    {{169, 162, 201, 194}, {163, 145, 203, 156}},
}};
struct SliderPlace {
    gui::Rect slider;
    gui::Rect field;
};
constexpr std::array<SliderPlace, 2> SliderPlaces = {{
    {{229, 44, 242, 190}, {219, 31, 253, 42}},
    {{269, 44, 282, 190}, {259, 31, 293, 42}},
}};

} // namespace

GravelmorEditor::GravelmorEditor(host::AudioEffectBase* effect, ParameterStore* store)
    : LayoutEditor(effect, store, nullptr) {
    bitmaps_.loadRange(FirstBitmap, BitmapCount, FirstBitmap);
    keepBitmaps_ = true;
    // The panel's size comes from its bitmap, so the bitmaps have to be loaded before this point.
    rect_.top = 0;
    rect_.left = 0;
    rect_.right = static_cast<std::int16_t>(bitmaps_.widthOf(PanelBitmap));
    rect_.bottom = static_cast<std::int16_t>(bitmaps_.heightOf(PanelBitmap));
}

GravelmorEditor::~GravelmorEditor() {
    clearControls();
}

// Only forgets the pointers; it deletes no control.
void GravelmorEditor::clearControls() {
    knobs_.fill(nullptr);
    sliders_.fill(nullptr);
    fields_.fill(nullptr);
    speaker_ = nullptr;
    menuButton_ = nullptr;
    styleMenu_ = nullptr;
    display_ = nullptr;
}

gui::AnimKnob* GravelmorEditor::knob(int parameter) const {
    return parameter >= 0 && parameter < 4 ? knobs_[parameter] : nullptr;
}

gui::NumericEdit* GravelmorEditor::field(int parameter) const {
    return parameter >= 0 && parameter < 6 ? fields_[parameter] : nullptr;
}

// Parameters 4 and 5 sit at entries 0 and 1 of sliders_, hence the shift. Other numbers give null.
gui::VerticalSlider* GravelmorEditor::slider(int parameter) const {
    return parameter >= 4 && parameter < 6 ? sliders_[parameter - 4] : nullptr;
}

int GravelmorEditor::open(void* parentWindow) {
    if (frame_) {
        // Opened twice without a close: the panel that is there stays.
        return 1;
    }
    handover_.setWindowThread();
    // Whatever arrived while the panel was closed is in the store, read below.
    handover_.clear();

    GuiEditor::open(parentWindow);
    frame_ = new gui::Frame({0, 0, PanelWidth, PanelHeight},
                            reinterpret_cast<platform::NativeWindow>(parentWindow), this, scale());
    frame_->setBackground(bitmaps_.get(PanelBitmap));

    addAboutBox({11, 7, 103, 24}, AboutBitmap, {125, 150, 225, 165}, {0, 0, 0, 0}, gui::WhiteColor,
                gui::AlignCenter);

    gui::Bitmap* strip = bitmaps_.get(KnobStripBitmap);
    // Knob tags lie two apart because the tag of each value field comes in between. The tags given
    // here must agree with TagParameters, which turns them back into parameter numbers.
    for (int i = 0; i < 4; ++i) {
        gui::Control* made = nullptr;
        addAnimKnob(&made, KnobPlaces[i].knob, BassKnobTag + 2 * i, strip, {0, 0});
        knobs_[i] = static_cast<gui::AnimKnob*>(made);
    }
    for (int i = 0; i < 2; ++i) {
        const SliderPlace& place = SliderPlaces[i];
        const int handleHeight = bitmaps_.heightOf(SliderHandleBitmap);
        // The cap's height comes off the lower end so that the whole cap stays in the slot: a cap
        // of 20 rows would travel from 44 to 170 in a slot from 44 to 190.
        auto* slider = new (std::nothrow) gui::VerticalSlider(
            place.slider, this, InputSliderTag + 2 * i, place.slider.top,
            place.slider.bottom - handleHeight, bitmaps_.get(SliderHandleBitmap),
            bitmaps_.get(PanelBitmap), {place.slider.left, place.slider.top}, gui::BottomStyle);
        // The allocation does not throw but gives null when memory runs out, so the setup is
        // skipped in that case.
        if (slider) {
            // White around the cap shows the track beneath.
            slider->setDrawTransparentHandle(true);
        }
        sliders_[i] = static_cast<gui::VerticalSlider*>(addToFrame(slider));
    }
    for (int i = 0; i < 6; ++i) {
        // The first four fields go with the knobs and the last two with the sliders, and their
        // tags come from two separate runs. fields_ itself is indexed by parameter number
        // throughout.
        const bool knobField = i < 4;
        const gui::Rect size = knobField ? KnobPlaces[i].field : SliderPlaces[i - 4].field;
        const int tag = knobField ? BassFieldTag + 2 * i : InputFieldTag + 2 * (i - 4);
        auto* field = new (std::nothrow) gui::NumericEdit(
            size, this, tag, "", bitmaps_.get(knobField ? KnobFieldBitmap : SliderFieldBitmap), 0);
        if (field) {
            field->setFont(gui::FontVerySmall);
            if (store_) {
                field->setMin(store_->minimum(i));
                field->setMax(store_->maximum(i));
            }
            field->setValueConvert(&LayoutEditor::valueToTextHook, field);
        }
        fields_[i] = static_cast<gui::NumericEdit*>(addToFrame(field));
    }
    speaker_ = static_cast<gui::OnOffButton*>(addToFrame(new (std::nothrow) gui::OnOffButton(
        {16, 118, 26, 128}, this, SpeakerTag, bitmaps_.get(SpeakerBitmap))));
    menuButton_ = static_cast<gui::OnOffButton*>(addToFrame(new (std::nothrow) gui::OnOffButton(
        {193, 117, 203, 127}, this, MenuButtonTag, bitmaps_.get(MenuButtonBitmap))));

    auto* menu = new (std::nothrow)
        gui::OptionMenu({113, 116, 188, 126}, this, StyleMenuTag, bitmaps_.get(MenuFieldBitmap),
                        nullptr, gui::PopupTopStyle | gui::CheckCurrentStyle);
    if (menu) {
        // The value fields' font: its ascenders and descenders ("magic GM", "woody") fit in the
        // 10-pixel field, where the larger ones lose the descenders' last row.
        menu->setFont(gui::FontVerySmall);
        menu->setFontColor(gui::WhiteColor);
        menu->setHoriAlign(gui::AlignCenter);
        // Entries go in by table order, so an entry's position is also the step number of the
        // style parameter. Setting the menu from the store and reading the user's choice both rely
        // on this.
        for (int i = 0; i < engine::StyleTable::count; ++i) {
            menu->addEntry(engine::StyleTable::name(i), i);
        }
        menu->setMouseEnabled(true);
    }
    styleMenu_ = static_cast<gui::OptionMenu*>(addToFrame(menu));

    auto* display =
        new (std::nothrow) CurveDisplay({15, 31, 200, 106}, this, DisplayTag,
                                        bitmaps_.get(DisplayBitmap), CurveDisplay::DrawCurve0);
    if (display) {
        display->setCurveColor(0, CurveColour);
        // A drag on the display reaches the host as an edit of Drive.
        display->setEditParameters(DriveParameter, -1);
    }
    display_ = static_cast<CurveDisplay*>(addToFrame(display));

    // Set once the controls have been made; until then idle() and parameterChanged() do not touch
    // them.
    panelBuilt_ = true;

    // The store is read after handover_ was emptied. A change posted in between stays pending for
    // idle(); were the order reversed, it would be thrown away and its control would keep showing
    // the old value.
    if (store_) {
        for (int i = 0; i <= SpeakerParameter; ++i) {
            applyParameter(i, store_->heardNormalised(i));
        }
        if (menuButton_) {
            menuButton_->setValue(0.0f);
        }
        if (styleMenu_) {
            styleMenu_->setCurrent(stepNumber(store_->heardValue(StyleParameter)), true);
        }
    }
    updatePicture();
    requestUpdate();
    return 1;
}

void GravelmorEditor::close() {
    // The pointers are dropped first, so that none outlasts the panel that the base class closes.
    clearControls();
    LayoutEditor::close();
}

void GravelmorEditor::idle() {
    if (panelBuilt_) {
        // Runs before the base class's idle work, which then finds the controls up to date.
        applyPending();
    }
    LayoutEditor::idle();
}

void GravelmorEditor::applyPending() {
    bool picture = false;
    // The queue carries indexes without values, so the value is fetched now, not at the time of
    // the change. The picture does not depend on parameters 4 and 5, and is worked out once after
    // the whole batch instead of for each index.
    handover_.take([&](int index) {
        applyParameter(index, reportedValue(index));
        picture = picture || (index != 4 && index != 5);
    });
    if (picture) {
        updatePicture();
    }
}

void GravelmorEditor::parameterChanged(int index, float value) {
    // Such an index belongs to no control here, so it leads to a refresh and nothing else.
    if (index < 0 || index >= ParameterCount) {
        requestUpdate();
        return;
    }
    // Controls are changed on the window thread alone. A change that arrives there before the
    // panel is built can be dropped, since open() reads the store anyway.
    if (handover_.onWindowThread()) {
        if (panelBuilt_) {
            applyParameter(index, value);
            if (index != 4 && index != 5) {
                updatePicture();
            }
        }
    } else {
        handover_.post(index);
    }
    requestUpdate();
}

void GravelmorEditor::applyParameter(int index, float value) {
    switch (index) {
    case 0:
    case 1:
    case 2:
    case 3:
        if (knobs_[index]) {
            knobs_[index]->setValue(value);
        }
        if (fields_[index]) {
            fields_[index]->setValue(value);
        }
        // The display's next drag starts from its x value, so x has to follow Drive when another
        // control or the host moves it.
        if (index == DriveParameter && display_) {
            display_->setXValue(value);
        }
        break;
    case 4:
    case 5:
        if (sliders_[index - 4]) {
            sliders_[index - 4]->setValue(value);
        }
        if (fields_[index]) {
            fields_[index]->setValue(value);
        }
        break;
    case SpeakerParameter:
        if (speaker_) {
            speaker_->setValue(value);
        }
        break;
    case StyleParameter:
        // The value passed in is normalised, but the menu needs a step number, so the plain value
        // is fetched from the store.
        if (styleMenu_ && store_) {
            styleMenu_->setCurrent(stepNumber(store_->heardValue(StyleParameter)), true);
        }
        break;
    default:
        break;
    }
}

// The buffer must have room for 256 characters, the size given to the formatters below.
void GravelmorEditor::valueToText(float value, char* text, int tag) {
    if (!text) {
        return;
    }
    switch (tag) {
    case BassFieldTag:
    case MidFieldTag:
    case HighFieldTag:
    case InputFieldTag:
    case OutputFieldTag:
        platform::formatFixed(text, 256, value, 1, 0, "dB");
        break;
    case DriveFieldTag:
        // Adding one half before the cut rounds to the nearest whole percent: 49.6 becomes 50.1
        // and shows as 50%.
        std::snprintf(text, 256, "%d%%", stepNumber(double(value) + 0.5));
        break;
    default:
        platform::formatFixed(text, 256, value, 2);
        break;
    }
}

void GravelmorEditor::addAnimKnob(gui::Control** out, gui::Rect size, int tag, gui::Bitmap* strip,
                                  gui::Point offset) {
    LayoutEditor::addAnimKnob(out, size, tag, strip, offset);
}

// Tags 1 to 12 go in pairs, a control and its value field, for parameters 0 to 5: tags 7 and 8
// both give 3. Tag 13 gives 6, tag 14 gives 7, and tag 16 gives 3 again. Tags 0 and 15 and those
// outside the table give -1.
int GravelmorEditor::parameterForTag(int tag) {
    if (tag < 0 || tag >= static_cast<int>(TagParameters.size())) {
        return -1;
    }
    return TagParameters[tag];
}

void GravelmorEditor::valueChanged(gui::DrawContext* context, gui::Control* control) {
    if (!control) {
        return;
    }
    const int tag = control->getTag();
    if (effect_) {
        // The table is read without a check, so this run of tags must hold only entries that have
        // a parameter.
        if (tag >= BassKnobTag && tag <= SpeakerTag) {
            effect_->setParameterAndReport(TagParameters[tag], control->getValue());
        } else if (tag == StyleMenuTag && styleMenu_ && store_) {
            // The menu answers with an entry number, which normalise() turns into the form the
            // effect is given for the other controls.
            const int index = styleMenu_->getCurrent(nullptr, true);
            effect_->setParameterAndReport(StyleParameter,
                                           store_->normalise(StyleParameter, float(index)));
        } else if (tag == DisplayTag && display_) {
            // Only x is reported, so a purely vertical drag sends the same Drive value again.
            effect_->setParameterAndReport(DriveParameter, display_->getXValue());
        }
    }
    if (tag == MenuButtonTag && menuButton_) {
        if (styleMenu_) {
            styleMenu_->takeFocus(context);
        }
        // Put back to 0 so that the button acts as a push button and does not stay on.
        menuButton_->setValue(0.0f);
    }
    control->update(context);
}

// The share of Drive that counts for a style: the larger it is, the more slowly the harmonics
// fall. An unknown style gives 0, which draws the picture as if Drive were at zero.
float GravelmorEditor::styleFactor(int style) {
    static constexpr std::array<float, 6> Factors = {0.5f, 0.7f, 0.9f, 0.99f, 0.96f, 0.92f};
    return style >= 0 && style < static_cast<int>(Factors.size()) ? Factors[style] : 0.0f;
}

// The array must hold PictureSize entries, and that size has to exceed 180, the highest column
// written below. The tone values are shifted to run from -0.5 to +0.5, so a control at its centre
// changes nothing.
void GravelmorEditor::computeHarmonicPicture(const ParameterStore& store, float* values) {
    const float drive = store.heardNormalised(DriveParameter);
    const int style = stepNumber(store.heardValue(StyleParameter));
    const float c = styleFactor(style);
    const int speaker = stepNumber(store.heardValue(SpeakerParameter));
    const float bass = static_cast<float>(double(store.heardNormalised(0)) - 0.5);
    const float mid = static_cast<float>(double(store.heardNormalised(1)) - 0.5);
    const float high = static_cast<float>(double(store.heardNormalised(2)) - 0.5);

    // -1 is the floor of the picture; the columns between the peaks stay there, which makes each
    // peak a narrow spike.
    for (int i = 0; i < PictureSize; ++i) {
        values[i] = -1.0f;
    }
    values[10] = 0.8f;
    // The harmonics, every fifth column, each lower by d than the last.
    float t = 0.6f;
    // A factor of 0.5 at full Drive gives d = 0.5, so column 15 gets 0.1, column 20 gets -0.4 and
    // column 25 gets -0.9. With a factor of 0.99 d is 0.01, and column 180 still stands at 0.26.
    const float d = static_cast<float>(1.0 - double(c) * drive);
    for (int k = 0; k <= 33; ++k) {
        t = static_cast<float>(double(t) - d);
        values[15 + 5 * k] = t;
    }
    if (speaker != 0) {
        // The speaker rolls the upper harmonics off.
        t = values[100];
        // Columns 105 to 180 are written anew, each 0.2 below the one before, so the last ends 3.2
        // below column 100. The tone steps add to what is there and must come afterwards, or their
        // share in these columns would be lost.
        for (int k = 0; k <= 15; ++k) {
            t = static_cast<float>(double(t) - 0.2f);
            values[105 + 5 * k] = t;
        }
    }
    // The factor 0.018181818 is 1/55. The weight grows from 1 at column 60 to 11 at column 10,
    // where full bass (+0.5) adds 0.18 and takes the 0.8 to 0.98, still below the top.
    const float b = static_cast<float>(double(bass) * 1.8f * 0.018181818f);
    for (int j = 0; j <= 10; ++j) {
        values[60 - 5 * j] = static_cast<float>(values[60 - 5 * j] + double(j + 1) * b);
    }
    // The same ramp in the other direction, with 1/85 for 17 peaks: the weight grows from 1 at
    // column 100 to 17 at column 180, where full high again adds 0.18.
    const float h = static_cast<float>(double(high) * 1.8f * 0.011764706f);
    for (int j = 0; j <= 16; ++j) {
        values[100 + 5 * j] = static_cast<float>(values[100 + 5 * j] + double(j + 1) * h);
    }
    // The mid range is a tent over two loops: weights climb from 1 at column 40 to 8 at column 75,
    // then fall from 9 at column 80 to 2 at column 115. Full mid gives m = 0.0225, about 0.2 at
    // the peak. Where it overlaps the bass (40 to 60) and the high (100 to 115), the shares add
    // up.
    const float m = static_cast<float>(double(mid) * 1.8f * 0.025f);
    for (int j = 0; j <= 7; ++j) {
        values[40 + 5 * j] = static_cast<float>(values[40 + 5 * j] + double(j + 1) * m);
    }
    for (int j = 0; j <= 7; ++j) {
        values[80 + 5 * j] = static_cast<float>(values[80 + 5 * j] + double(9 - j) * m);
    }
}

void GravelmorEditor::updatePicture() {
    if (!store_) {
        return;
    }
    computeHarmonicPicture(*store_, picture_.data());
    // setCurve() converts the values into offsets of its own, so picture_ can be overwritten by
    // the next call.
    if (display_) {
        display_->setCurve(0, picture_.data(), PictureSize);
    }
}

} // namespace gravelmor::panel
