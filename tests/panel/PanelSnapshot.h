#pragma once

#include "PanelHost.h"
#include "platform/raster/Image.h"

namespace gravelmor::panel::test {

// The panel as the window shows it after its first paint: opened at the program, painted,
// idled once.
inline platform::raster::Image snapshot(PanelHost& panel, int program) {
    panel.dispatch(host::OpSetProgram, 0, program);
    panel.open();
    panel.screen->postPaint(panel.window());
    panel.screen->pump();
    panel.idle();
    platform::raster::Image image = *panel.screen->image(panel.window());
    panel.close();
    return image;
}

} // namespace gravelmor::panel::test
