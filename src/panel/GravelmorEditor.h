#pragma once

#include "layout/LayoutEditor.h"

#include <array>

namespace gravelmor::gui {
class AnimKnob;
class NumericEdit;
class OnOffButton;
class OptionMenu;
class VerticalSlider;
} // namespace gravelmor::gui

namespace gravelmor::panel {

class CurveDisplay;

// The effect's own panel, 311 x 214 pixels, built in code: four film-strip knobs with value
// fields, two level sliders with value fields, the speaker switch, the style menu with the
// button that opens it, the harmonic display and the about box. Every control edits one
// parameter through the effect; every parameter change that reaches the effect comes back and
// moves the controls.
class GravelmorEditor : public layout::LayoutEditor {
public:
    static constexpr int PanelWidth = 311;
    static constexpr int PanelHeight = 214;
    static constexpr int FirstBitmap = 1000;
    static constexpr int BitmapCount = 10;
    static constexpr int PictureSize = 185;
    static constexpr int ParameterCount = 8;

    enum Tag : int {
        BassKnobTag = 1,
        BassFieldTag,
        MidKnobTag,
        MidFieldTag,
        HighKnobTag,
        HighFieldTag,
        DriveKnobTag,
        DriveFieldTag,
        InputSliderTag,
        InputFieldTag,
        OutputSliderTag,
        OutputFieldTag,
        SpeakerTag,
        StyleMenuTag,
        MenuButtonTag,
        DisplayTag,
    };

    GravelmorEditor(host::AudioEffectBase* effect, ParameterStore* store);
    ~GravelmorEditor() override;

    int open(void* parentWindow) override;
    void close() override;
    void idle() override;
    // Any thread. On the window thread the controls move at once; from any other thread the
    // value is handed over without a lock and applied at the window thread's next idle.
    void parameterChanged(int index, float value) override;
    void valueToText(float value, char* text, int tag) override;
    void addAnimKnob(gui::Control** out, gui::Rect size, int tag, gui::Bitmap* strip,
                     gui::Point offset) override;
    void valueChanged(gui::DrawContext* context, gui::Control* control) override;
    // The panel's tags are not parameter indices.
    int parameterForTag(int tag) override;

    // The style factor behind the harmonic picture; styles outside the table count as 0.
    static float styleFactor(int style);
    // The picture for the store's current values.
    static void computeHarmonicPicture(const ParameterStore& store, float* values);

    const std::array<float, PictureSize>& harmonicPicture() const { return picture_; }
    gui::AnimKnob* knob(int parameter) const;
    gui::NumericEdit* field(int parameter) const;
    gui::VerticalSlider* slider(int parameter) const;
    gui::OnOffButton* speakerSwitch() const { return speaker_; }
    gui::OnOffButton* menuButton() const { return menuButton_; }
    gui::OptionMenu* styleMenu() const { return styleMenu_; }
    CurveDisplay* display() const { return display_; }

private:
    void clearControls();
    void applyParameter(int index, float value);
    void applyPending();
    void updatePicture();

    std::array<gui::AnimKnob*, 4> knobs_{};
    std::array<gui::VerticalSlider*, 2> sliders_{};
    std::array<gui::NumericEdit*, 6> fields_{};
    gui::OnOffButton* speaker_ = nullptr;
    gui::OnOffButton* menuButton_ = nullptr;
    gui::OptionMenu* styleMenu_ = nullptr;
    CurveDisplay* display_ = nullptr;
    std::array<float, PictureSize> picture_{};
};

} // namespace gravelmor::panel
