#include "effect/GravelmorLayoutEffect.h"

#include "effect/GravelmorParameters.h"
#include "engine/StyleTable.h"
#include "gui/DrawContext.h"
#include "gui/controls/OptionMenu.h"
#include "layout/ControlFactory.h"
#include "layout/ControlRecord.h"
#include "platform/Numbers.h"

#include <cstdio>
#include <new>

namespace gravelmor {

namespace {
// Only the main document: no others before it.
constexpr int LayoutIds[3] = {GravelmorLayoutEditor::LayoutResourceId + 1,
                              GravelmorLayoutEditor::LayoutResourceId,
                              GravelmorLayoutEditor::LayoutResourceId};

// The kinds the control factory makes kick buttons of, compared as it compares them.
bool isKickButton(const char* kind) {
    return layout::sameWord(kind, "kickbutton") || layout::sameWord(kind, "kickButton_old");
}
} // namespace

GravelmorLayoutEditor::GravelmorLayoutEditor(host::AudioEffectBase* effect, ParameterStore* store)
    : LayoutEditor(effect, store, LayoutIds) {
    // Loading waits until the base is built, so virtual calls made meanwhile reach this class's
    // overrides.
    loadLayouts();
}

GravelmorLayoutEditor::~GravelmorLayoutEditor() = default;

bool GravelmorLayoutEditor::createControl(int left, int top, int width, int height, int index,
                                          int parameter, gui::Bitmap* background,
                                          gui::Bitmap* handle) {
    // The base makes the control first, because control(index) is looked up right after it.
    if (!LayoutEditor::createControl(left, top, width, height, index, parameter, background,
                                     handle)) {
        return false;
    }
    auto* menu = dynamic_cast<gui::OptionMenu*>(control(index));
    if (menu && parameter == GravelmorParameters::Style) {
        // Entries are added in table order, so entry i names style i.
        for (int i = 0; i < engine::StyleTable::count; ++i) {
            menu->addEntry(engine::StyleTable::name(i));
        }
    }
    return true;
}

void GravelmorLayoutEditor::valueToText(float value, char* text, int tag) {
    if (!text) {
        return;
    }
    const layout::ControlRecord* r = record(tag);
    const int parameter = r ? r->parameter : -1;
    // The fields hand over the plain value they show.
    switch (parameter) {
    case GravelmorParameters::Style:
        std::snprintf(text, 256, "%s", GravelmorParameters::styleName(value));
        break;
    case GravelmorParameters::Speaker:
        std::snprintf(text, 256, "%s", value >= 0.5f ? "on" : "off");
        break;
    case GravelmorParameters::Drive:
        platform::formatFixed(text, 256, value, 0, 0, "%");
        break;
    default:
        platform::formatFixed(text, 256, value, 1, 0, "dB");
        break;
    }
}

void GravelmorLayoutEditor::valueChanged(gui::DrawContext* context, gui::Control* control) {
    const layout::ControlRecord* r = control ? record(control->getTag()) : nullptr;
    if (r && r->parameter < 0 && isKickButton(r->kind)) {
        // The menu opens when the button is let go over itself, not while it is held: the
        // popup would take the release that the button's own tracking waits for. The button
        // goes off when it is let go, or while held when the pointer leaves it; only the first
        // has the pointer over it. Dragged off and let go, it opens nothing.
        const int tag = control->getTag();
        if (control->getValue() > 0.5f) {
            pressedKick_ = tag;
            return;
        }
        gui::Point where;
        if (context) {
            context->getMouseLocation(where);
        }
        const bool released =
            pressedKick_ == tag && context && control->getViewSize().pointInside(where);
        pressedKick_ = -1;
        if (released) {
            if (gui::OptionMenu* menu = styleMenu()) {
                menu->takeFocus(context);
            }
        }
        return;
    }
    LayoutEditor::valueChanged(context, control);
}

gui::OptionMenu* GravelmorLayoutEditor::styleMenu() const {
    for (int i = 0; i < controlsMade(); ++i) {
        const layout::ControlRecord* r = record(i);
        auto* menu = dynamic_cast<gui::OptionMenu*>(control(i));
        if (menu && r && r->parameter == GravelmorParameters::Style) {
            return menu;
        }
    }
    return nullptr;
}

// The key is only stored here; createEditor runs later, from initialise, once the parameter store
// exists.
GravelmorLayoutEffect::GravelmorLayoutEffect(host::HostCallback hostCallback,
                                             const layout::LayoutKey& key)
    : GravelmorEffect(hostCallback), key_(key) {}

GravelmorLayoutEffect::~GravelmorLayoutEffect() = default;

// The editor attaches itself to the effect, which owns it from then on.
void GravelmorLayoutEffect::createEditor() {
    // The editor's constructor already loads the layouts, so the key has to be set before it.
    layout::setLayoutKey(key_);
    new (std::nothrow) GravelmorLayoutEditor(this, parameterStore_.get());
}

} // namespace gravelmor
