/*
 * Checks the base behaviour of views and controls: hit testing, dirty tracking, reference counts,
 * value clamping and the hold on a background bitmap. Two probe classes count their draws and
 * report their destruction through a flag owned by the test. The probes are created with new and
 * given up through forget(), which destroys them when the count reaches zero, so each test must
 * balance its references. Most tests need no window; the one about the editor and redrawing puts a
 * probe into frames with and without a window on the headless display.
 */
#include "TestWindow.h"
#include "gui/Bitmap.h"
#include "gui/Control.h"
#include "gui/Frame.h"
#include "platform/headless/Headless.h"
#include "platform/raster/Raster.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace gravelmor::gui {
namespace {

// A view that reports its draws and its destruction.
class ProbeView : public View {
public:
    // The flag may be null when a test does not care about destruction; otherwise it must outlive
    // the view, whose destructor writes to it.
    ProbeView(const Rect& size, bool* destroyed = nullptr) : View(size), destroyed_(destroyed) {}
    ~ProbeView() override {
        if (destroyed_) {
            *destroyed_ = true;
        }
    }
    // Leaves the dirty flag alone, so a test that sees update() draw only once proves that
    // update() clears the flag itself.
    void draw(DrawContext* context) override {
        ++draws;
        lastContext = context;
    }
    int draws = 0;
    DrawContext* lastContext = nullptr;

private:
    bool* destroyed_;
};

// Unlike the view probe, its draw clears the dirty flag itself. It has no listener, and its tag is
// 7.
class ProbeControl : public Control {
public:
    ProbeControl(Bitmap* background = nullptr, bool* destroyed = nullptr)
        : Control({0, 0, 10, 10}, nullptr, 7, background), destroyed_(destroyed) {}
    ~ProbeControl() override {
        if (destroyed_) {
            *destroyed_ = true;
        }
    }
    void draw(DrawContext*) override {
        ++draws;
        setDirty(false);
    }
    int draws = 0;

private:
    bool* destroyed_;
};

TEST(View, StartsWithTheStatedState) {
    View* v = new View({1, 2, 30, 40});
    Rect area;
    // The area is written into the argument, and the same object is returned by reference, hence
    // the comparison of addresses.
    EXPECT_EQ(&v->getMouseableArea(area), &area);
    EXPECT_EQ(area.right, 30);
    EXPECT_EQ(area.bottom, 40);
    EXPECT_EQ(v->getReferenceCount(), 1);
    EXPECT_TRUE(v->isDirty());
    EXPECT_TRUE(v->getMouseEnabled());
    EXPECT_FALSE(v->getTransparency());
    EXPECT_EQ(v->getFrame(), nullptr);
    EXPECT_EQ(v->getEditor(), nullptr);
    Point p;
    EXPECT_FALSE(v->onDrop(nullptr, 0, 0, p));
    EXPECT_FALSE(v->onWheel(nullptr, p, 1.0f));
    EXPECT_TRUE(v->attached(nullptr));
    EXPECT_TRUE(v->removed(nullptr));
    v->forget();
}

// Right and bottom belong to the view, unlike in the usual half-open rectangle: for {10, 20, 30,
// 40} the point (30, 40) is inside and (31, 30) is outside.
TEST(View, HitTestIncludesAllFourEdges) {
    View* v = new View({10, 20, 30, 40});
    struct Case {
        Point p;
        bool inside;
    };
    for (const Case c : {Case{{10, 20}, true}, Case{{30, 40}, true}, Case{{30, 20}, true},
                         Case{{10, 40}, true}, Case{{20, 30}, true}, Case{{9, 30}, false},
                         Case{{31, 30}, false}, Case{{20, 19}, false}, Case{{20, 41}, false}}) {
        EXPECT_EQ(v->hitTest(c.p), c.inside) << c.p.h << "," << c.p.v;
    }
    // The mouseable area is not consulted.
    v->setMouseableArea({0, 0, 1, 1});
    EXPECT_TRUE(v->hitTest({30, 40}));
    v->forget();
}

TEST(View, SetViewSizeMovesTheViewMarksItDirtyAndLeavesTheMouseableArea) {
    View* v = new View({0, 0, 10, 10});
    v->setDirty(false);
    // The mouseable area was copied from the size at construction, so its right edge stays at 10
    // while the view now reaches 50.
    v->setViewSize({5, 5, 50, 60});
    Rect area;
    v->getMouseableArea(area);
    EXPECT_EQ(area.right, 10);
    EXPECT_EQ(v->getViewSize().bottom, 60);
    EXPECT_TRUE(v->isDirty());
    EXPECT_TRUE(v->hitTest({50, 60}));
    v->forget();
}

TEST(View, UpdateDrawsOnlyWhenDirty) {
    ProbeView* v = new ProbeView({0, 0, 5, 5});
    // A new view starts dirty, so the first update draws and the second finds nothing to do.
    v->update(nullptr);
    v->update(nullptr);
    EXPECT_EQ(v->draws, 1);
    v->setDirty(true);
    v->update(nullptr);
    EXPECT_EQ(v->draws, 2);
    v->forget();
}

// The creator holds the first reference, and two calls to remember() make three. The view survives
// two calls to forget() and dies in the third, after which the pointer must not be used.
TEST(View, ReferenceCountDestroysAtZero) {
    bool destroyed = false;
    ProbeView* v = new ProbeView({0, 0, 5, 5}, &destroyed);
    v->remember();
    v->remember();
    EXPECT_EQ(v->getReferenceCount(), 3);
    v->forget();
    v->forget();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(v->getReferenceCount(), 1);
    v->forget();
    EXPECT_TRUE(destroyed);
}

// Counts idle steps, to show whether a control's doIdle() reached the editor through its frame.
struct Editor : FrameEditor {
    int idleSteps = 0;
    void idleStep() override { ++idleSteps; }
    int parameterForTag(int tag) override { return tag; }
    void beginEdit(int) override {}
    void endEdit(int) override {}
};

TEST(View, ReachesItsEditorAndRedrawsThroughItsFrame) {
    const auto display = platform::headless::acquireHeadlessDisplay();
    const platform::NativeWindow host = display->addHostWindow({0, 0, 20, 20});
    Editor editor;
    Frame* frame = new Frame({0, 0, 20, 20}, host, &editor);
    ProbeControl* control = new ProbeControl();
    control->doIdle(); // no frame yet
    EXPECT_EQ(editor.idleSteps, 0);
    EXPECT_EQ(control->getEditor(), nullptr);

    // Without this second reference, removeView(control, true) would destroy the control before it
    // could move to the other frame.
    control->remember(); // kept beyond the frame
    frame->addView(control);
    EXPECT_EQ(control->getEditor(), &editor);
    control->doIdle();
    EXPECT_EQ(editor.idleSteps, 1);
    control->redraw();
    EXPECT_EQ(control->draws, 1);
    EXPECT_EQ(display->devicesInUse(), 0); // the device went back
    frame->removeView(control, true);

    Frame* withoutEditor = new Frame({0, 0, 20, 20}, 0, nullptr);
    // This frame takes over the test's remaining reference, so its forget() below destroys the
    // control and no separate forget() is needed.
    withoutEditor->addView(control);
    control->doIdle();
    control->redraw(); // no window to draw into
    EXPECT_EQ(editor.idleSteps, 1);
    EXPECT_EQ(control->draws, 1);
    withoutEditor->forget();
    frame->forget();
}

// Each case is a sequence of operations on a new control and whether it reads dirty after it.
struct DirtyCase {
    const char* name;
    std::function<void(Control&)> steps;
    bool dirty;
    float oldValue;
};

// A control is dirty while its value differs from its old value. Cleaning copies the value into
// the old value; marking dirty sets the old value to -1, or to 0 if the value is already -1, so
// that the two differ. Changing 0.3 to 0.4 and back therefore reads clean after a cleaning, but
// stays dirty after an explicit mark.
TEST(Control, DirtyRules) {
    const std::vector<DirtyCase> cases = {
        {"new control", [](Control&) {}, true, 1.0f},
        {"clean", [](Control& c) { c.setDirty(false); }, false, 0.0f},
        {"value changed after clean",
         [](Control& c) {
             c.setValue(0.3f);
             c.setDirty(false);
             c.setValue(0.4f);
         },
         true, 0.3f},
        {"value changed back",
         [](Control& c) {
             c.setValue(0.3f);
             c.setDirty(false);
             c.setValue(0.4f);
             c.setValue(0.3f);
         },
         false, 0.3f},
        {"marked dirty",
         [](Control& c) {
             c.setValue(0.3f);
             c.setDirty(false);
             c.setDirty(true);
         },
         true, -1.0f},
        {"marked dirty, change undone",
         [](Control& c) {
             c.setValue(0.3f);
             c.setDirty(true);
             c.setValue(0.6f);
             c.setValue(0.3f);
         },
         true, -1.0f},
        {"marked dirty at -1",
         [](Control& c) {
             c.setValue(-1.0f);
             c.setDirty(true);
         },
         true, 0.0f},
        {"old value set to the value",
         [](Control& c) {
             c.setDirty(false);
             c.setValue(0.7f);
             c.setOldValue(0.7f);
         },
         false, 0.7f},
        {"setValueAt ignores the index",
         [](Control& c) {
             c.setDirty(false);
             c.setValueAt(99, 0.25f);
         },
         true, 0.0f},
    };
    for (const DirtyCase& c : cases) {
        ProbeControl* control = new ProbeControl();
        c.steps(*control);
        EXPECT_EQ(control->isDirty(), c.dirty) << c.name;
        EXPECT_EQ(control->getOldValue(), c.oldValue) << c.name;
        control->forget();
    }
}

TEST(Control, StartsWithTheStatedValues) {
    ProbeControl* c = new ProbeControl();
    EXPECT_EQ(c->getValue(), 0.0f);
    EXPECT_EQ(c->getDefaultValue(), 0.5f);
    EXPECT_EQ(c->getMin(), 0.0f);
    EXPECT_EQ(c->getMax(), 1.0f);
    EXPECT_EQ(c->getWheelInc(), 0.1f);
    EXPECT_EQ(c->getTag(), 7);
    EXPECT_EQ(c->getBackground(), nullptr);
    c->setTag(12);
    EXPECT_EQ(c->getTag(), 12);
    c->forget();
}

// Values outside the range move to the nearer bound, and a value on the bound stays. NaN passes
// through unchanged, so clamping cannot be relied on to remove it.
TEST(Control, ClampValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float min;
        float max;
        float value;
        float expected;
    };
    for (const Case c : {Case{0.0f, 1.0f, 1.5f, 1.0f}, Case{0.0f, 1.0f, -0.2f, 0.0f},
                         Case{0.0f, 1.0f, 0.4f, 0.4f}, Case{0.0f, 1.0f, 1.0f, 1.0f},
                         Case{-2.0f, 2.0f, -3.0f, -2.0f}, Case{0.0f, 1.0f, nan, nan}}) {
        ProbeControl* control = new ProbeControl();
        control->setMin(c.min);
        control->setMax(c.max);
        control->setValue(c.value);
        control->clampValue();
        // NaN compares unequal even to itself, so EXPECT_EQ could not succeed for that row.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(control->getValue()));
        } else {
            EXPECT_EQ(control->getValue(), c.expected) << c.value;
        }
        control->forget();
    }
}

class ControlBackground : public ::testing::Test {
protected:
    // Registers the images before each test, so that Bitmap can be built from the ids 4001 and
    // 4002. Their different sizes, 4 by 4 and 2 by 2, tell them apart.
    void SetUp() override {
        platform::headless::registerBitmap(4001, platform::raster::Image(4, 4, 0x123456));
        platform::headless::registerBitmap(4002, platform::raster::Image(2, 2, 0x654321));
    }
};

TEST_F(ControlBackground, ControlHoldsAReferenceToItsBackground) {
    Bitmap* first = new Bitmap(4001);
    Bitmap* second = new Bitmap(4002);
    bool destroyed = false;
    ProbeControl* control = new ProbeControl(first, &destroyed);
    // One reference belongs to the test and one to the control.
    EXPECT_EQ(first->getReferenceCount(), 2);

    control->setBackground(second);
    EXPECT_EQ(first->getReferenceCount(), 1);
    EXPECT_EQ(second->getReferenceCount(), 2);
    EXPECT_EQ(control->getBackground(), second);

    control->setBackground(nullptr);
    EXPECT_EQ(second->getReferenceCount(), 1);
    EXPECT_EQ(control->getBackground(), nullptr);

    // Gives the control a background again, so that its destruction has a reference to release;
    // the count of 1 below is the test's own.
    control->setBackground(first);
    control->forget();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(first->getReferenceCount(), 1);
    first->forget();
    second->forget();
}

// The control may hold the only reference to its background; setting the same bitmap again
// must keep it alive.
TEST_F(ControlBackground, SettingTheSameBitmapAgainKeepsIt) {
    // Taken before the bitmap exists, so an equal count at the end shows that its surface was
    // freed.
    const int before = platform::raster::liveSurfaceCount();
    Bitmap* bitmap = new Bitmap(4001);
    ProbeControl* control = new ProbeControl(bitmap);
    bitmap->forget(); // the control's reference is the only one now
    // Dropping the old reference before taking the new one would bring the count from 1 to 0 and
    // destroy the bitmap being set.
    control->setBackground(bitmap);
    ASSERT_EQ(control->getBackground(), bitmap);
    // Still one: the repeated call must not leave an extra reference either, or the bitmap would
    // outlive the control.
    EXPECT_EQ(bitmap->getReferenceCount(), 1);
    EXPECT_EQ(bitmap->getWidth(), 4);
    control->forget();
    EXPECT_EQ(platform::raster::liveSurfaceCount(), before);
}

} // namespace
} // namespace gravelmor::gui
