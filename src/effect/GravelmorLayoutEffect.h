#pragma once

#include "effect/GravelmorEffect.h"
#include "layout/LayoutCrypt.h"
#include "layout/LayoutEditor.h"

namespace gravelmor {

namespace gui {
class OptionMenu;
}

// The effect's panel read from a layout document in the module's resources instead of built in
// code: the sample of the layout-driven editor for integrators.
class GravelmorLayoutEditor : public layout::LayoutEditor {
public:
    // The module's one layout document, a "BINARY" resource.
    static constexpr int LayoutResourceId = 2000;

    GravelmorLayoutEditor(host::AudioEffectBase* effect, ParameterStore* store);
    ~GravelmorLayoutEditor() override;

    // The style menu gets the style names as its entries.
    bool createControl(int left, int top, int width, int height, int index, int parameter,
                       gui::Bitmap* background, gui::Bitmap* handle) override;
    // The texts of the fields and displays, as the effect shows its parameters to the host.
    void valueToText(float value, char* text, int tag) override;
    // A kick button bound to no parameter is a menu button: a click on it opens the style menu,
    // as the code-built panel's menu button does.
    void valueChanged(gui::DrawContext* context, gui::Control* control) override;

private:
    gui::OptionMenu* styleMenu() const;

    // The tag of the menu kick button held down over itself, or -1.
    int pressedKick_ = -1;
};

// The same effect and engine as GravelmorEffect, with the layout-driven panel. The key is the
// integrator's: every document the editor reads is stored under it.
class GravelmorLayoutEffect : public GravelmorEffect {
public:
    GravelmorLayoutEffect(host::HostCallback hostCallback, const layout::LayoutKey& key);
    ~GravelmorLayoutEffect() override;

    void createEditor() override;

private:
    layout::LayoutKey key_;
};

} // namespace gravelmor
