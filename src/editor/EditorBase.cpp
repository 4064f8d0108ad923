/*
 * Turns control tags into parameter indices and forwards edit notices to the effect, passing the
 * index on unchecked.
 */
#include "editor/EditorBase.h"

#include "host/AudioEffectBase.h"
#include "host/AudioEffectExt.h"

namespace gravelmor::editor {

EditorBase::EditorBase(host::AudioEffectBase* effect) : EditorInterface(effect) {}

EditorBase::~EditorBase() = default;

void EditorBase::idleStep() {
    EditorInterface::idleStep();
}

int EditorBase::parameterForTag(int tag) {
    // With 8 parameters, tag 7 passes and tag 8 gives -1.
    if (!effect_ || tag < 0 || tag >= effect_->parameterCount()) {
        return -1;
    }
    return tag;
}

void EditorBase::beginEdit(int index) {
    // The cast also yields null when effect_ is null, so no separate test is needed.
    if (auto* effect = dynamic_cast<host::AudioEffectExt*>(effect_)) {
        effect->beginEdit(index);
    }
}

void EditorBase::endEdit(int index) {
    if (auto* effect = dynamic_cast<host::AudioEffectExt*>(effect_)) {
        effect->endEdit(index);
    }
}

} // namespace gravelmor::editor
