#include "effect/GravelmorLayoutEffect.h"

#include "effect/GravelmorParameters.h"
#include "engine/StyleTable.h"
#include "gui/controls/OptionMenu.h"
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
} // namespace

GravelmorLayoutEditor::GravelmorLayoutEditor(host::AudioEffectBase* effect, ParameterStore* store)
    : LayoutEditor(effect, store, LayoutIds) {
    loadLayouts();
}

GravelmorLayoutEditor::~GravelmorLayoutEditor() = default;

bool GravelmorLayoutEditor::createControl(int left, int top, int width, int height, int index,
                                          int parameter, gui::Bitmap* background,
                                          gui::Bitmap* handle) {
    if (!LayoutEditor::createControl(left, top, width, height, index, parameter, background,
                                     handle)) {
        return false;
    }
    auto* menu = dynamic_cast<gui::OptionMenu*>(control(index));
    if (menu && parameter == GravelmorParameters::Style) {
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

GravelmorLayoutEffect::GravelmorLayoutEffect(host::HostCallback hostCallback,
                                             const layout::LayoutKey& key)
    : GravelmorEffect(hostCallback), key_(key) {}

GravelmorLayoutEffect::~GravelmorLayoutEffect() = default;

// The editor attaches itself to the effect, which owns it from then on.
void GravelmorLayoutEffect::createEditor() {
    layout::setLayoutKey(key_);
    new (std::nothrow) GravelmorLayoutEditor(this, parameterStore_.get());
}

} // namespace gravelmor
