/*
 * Provides edit fields whose ending is scripted in advance. scriptEditField stores one script, the
 * next openEditField hands it to the new field and clears it, and endScriptedEditFields plays it
 * as a commit or a cancel. The caller owns the field; the display keeps a plain pointer, which the
 * field's destructor removes.
 */
#include "platform/headless/Headless.h"

namespace gravelmor::platform::headless {

class HeadlessDisplay::Field : public EditField {
public:
    Field(HeadlessDisplay& display, std::string text, EditFieldEvents& events)
        : display_(display), text_(std::move(text)), events_(events) {}
    ~Field() override { display_.fieldGone(this); }
    std::string text() const override { return text_; }

    // Applies the scripted ending; the field stays open (its owner closes it on the report).
    void end(const std::string& text, EditEnd how) {
        if (how == EditEnd::Escape) {
            events_.cancelled();
            return;
        }
        // Stored before the report, so text() already gives the committed text inside the
        // callback. Escape leaves it unchanged.
        text_ = text;
        events_.committed(text_);
    }

    std::optional<EditScript> script;

private:
    HeadlessDisplay& display_;
    std::string text_;
    EditFieldEvents& events_;
};

void HeadlessDisplay::scriptEditField(const std::string& text, EditEnd end) {
    editScript_ = EditScript{text, end};
}

std::unique_ptr<EditField> HeadlessDisplay::openEditField(ChildWindow& window,
                                                          const EditFieldSpec& spec,
                                                          EditFieldEvents& events) {
    editFields_.push_back({window.handle(), spec});
    auto field = std::make_unique<Field>(*this, spec.text, events);
    field->script = editScript_;
    editScript_.reset();
    openFields_.push_back(field.get());
    return field;
}

void HeadlessDisplay::fieldGone(Field* field) {
    std::erase(openFields_, field);
}

int HeadlessDisplay::openEditFieldCount() const {
    return static_cast<int>(openFields_.size());
}

void HeadlessDisplay::endScriptedEditFields() {
    // Loops over a copy because a report may delete its field, which erases from openFields_.
    for (Field* field : std::vector<Field*>(openFields_)) {
        if (field->script) {
            const EditScript script = *field->script;
            // Cleared before ending, so a nested pump cannot play the script twice.
            field->script.reset();
            field->end(script.text, script.end);
        }
    }
}

} // namespace gravelmor::platform::headless
