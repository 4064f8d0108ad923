#pragma once

#include "PanelHost.h"
#include "platform/raster/Image.h"

namespace gravelmor::panel::test {

// The panel as the window shows it after its first paint: opened at the program (at the scale
// the host tells first, unless it is 1), painted, idled once.
inline platform::raster::Image snapshot(PanelHost& panel, int program, float scale = 1.0f) {
    panel.dispatch(host::OpSetProgram, 0, program);
    if (scale != 1.0f) {
        panel.setScale(scale);
    }
    panel.open();
    panel.screen->postPaint(panel.window());
    panel.screen->pump();
    panel.idle();
    platform::raster::Image image = *panel.screen->image(panel.window());
    panel.close();
    return image;
}

} // namespace gravelmor::panel::test
