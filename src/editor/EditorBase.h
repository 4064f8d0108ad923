#pragma once

#include "gui/Frame.h"
#include "host/EditorInterface.h"

namespace gravelmor::editor {

// The root of every editor object the effect owns: attached to the effect at construction, it
// answers every host request harmlessly (the slots of host::EditorInterface), and it is the
// editor a frame knows. A control's tag stands for the parameter with the same index here; a
// panel whose tags are not parameter indices overrides parameterForTag.
class EditorBase : public host::EditorInterface, public gui::FrameEditor {
public:
    explicit EditorBase(host::AudioEffectBase* effect);
    ~EditorBase() override;

    void idleStep() override;

    // gui::FrameEditor: the tag itself when the effect has a parameter of that index, else -1,
    // so that the host never hears of an edit on a parameter that does not exist.
    int parameterForTag(int tag) override;
    // The effect's host hears them when the effect speaks the extended protocol; a base effect
    // has no way to tell it.
    void beginEdit(int index) override;
    void endEdit(int index) override;
};

} // namespace gravelmor::editor
