/*
 * Gives the root editor its default behaviour. The constructor and destructor tie it to a non-null
 * effect, and most operations just return a fixed answer. An update passes from requestUpdate
 * through an atomic flag to idle, which calls runUpdate.
 */
#include "host/EditorInterface.h"

#include "host/AudioEffectBase.h"

namespace gravelmor::host {

EditorInterface::EditorInterface(AudioEffectBase* effect) : effect_(effect) {
    if (effect_ != nullptr) {
        effect_->attachEditor(this);
    }
}

EditorInterface::~EditorInterface() {
    if (effect_ != nullptr) {
        effect_->detachEditor(this);
    }
}

int EditorInterface::getRect(Rect16** out) {
    if (out != nullptr) {
        *out = nullptr;
    }
    return 0;
}

int EditorInterface::open(void* parentWindow) {
    parentWindow_ = parentWindow;
    return 0;
}

void EditorInterface::close() {}

void EditorInterface::idle() {
    // The exchange clears the flag before runUpdate starts, so a request made during the update
    // stays set for the next idle. Several requests between two idles give one update.
    if (updateRequested_.exchange(0) != 0) {
        runUpdate();
    }
}

void EditorInterface::runUpdate() {}

void EditorInterface::requestUpdate() {
    updateRequested_.store(1);
}

int EditorInterface::keyDown(KeyRecord&) {
    return -1;
}

int EditorInterface::keyUp(KeyRecord&) {
    return -1;
}

int EditorInterface::setKnobMode(int) {
    return 0;
}

bool EditorInterface::wheel(float) {
    return false;
}

void EditorInterface::parameterChanged(int, float) {}

void EditorInterface::drawAll(Rect16*) {}

void EditorInterface::idleStep() {}

bool EditorInterface::setScale(float) {
    return false;
}

LayoutEditorNotifications* layoutNotificationsOf(EditorInterface* editor) {
    return dynamic_cast<LayoutEditorNotifications*>(editor);
}

} // namespace gravelmor::host
