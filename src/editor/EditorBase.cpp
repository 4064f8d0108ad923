/*
 * Passes a control's tag through as a parameter index only within the effect's parameter count,
 * and leaves idle steps to the host interface.
 */
#include "editor/EditorBase.h"

#include "host/AudioEffectBase.h"

namespace gravelmor::editor {

EditorBase::EditorBase(host::AudioEffectBase* effect) : EditorInterface(effect) {}

EditorBase::~EditorBase() = default;

void EditorBase::idleStep() {
    EditorInterface::idleStep();
}

int EditorBase::parameterForTag(int tag) {
    if (!effect_ || tag < 0 || tag >= effect_->parameterCount()) {
        return -1;
    }
    return tag;
}

} // namespace gravelmor::editor
