#pragma once

#include "platform/Input.h"
#include "platform/Window.h"
#include "platform/raster/Image.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Controls of the headless backend, for tests and for tools that render without a display.
namespace gravelmor::platform::headless {

// Message boxes ------------------------------------------------------------------------------

struct ShownMessageBox {
    std::string text;
    std::string caption;
};

// Every message box shown since the last clear, oldest first.
const std::vector<ShownMessageBox>& shownMessageBoxes();
void clearShownMessageBoxes();

// Input --------------------------------------------------------------------------------------

struct InputStep {
    InputState state;
    DevicePoint cursor; // screen coordinates
};

// Makes the step the current input at once and drops any scripted steps.
void setInput(const InputStep& step);
// Appends steps to the script. Every inputState() query first moves to the next scripted step,
// if there is one, so a tracking loop that reads the buttons once per pass sees one step per
// pass; the cursor follows the current step. When the script runs out the last step stays.
void scriptInput(const std::vector<InputStep>& steps);
std::size_t pendingInputSteps();

// Clock --------------------------------------------------------------------------------------

void setTickCount(std::uint32_t ticks);
// sleepMilliseconds() advances the clock instead of waiting; this is the total it slept.
std::uint64_t sleptMilliseconds();

// Windows and screen -------------------------------------------------------------------------

// A window whose pixels are an image, placed on the screen at (screenX, screenY).
class RasterWindow : public Window {
public:
    RasterWindow(int screenX, int screenY, int width, int height);
    ~RasterWindow() override;

    DeviceRect screenRect() override;
    Device* acquireDevice() override;
    void releaseDevice(Device* device) override;

    void moveTo(int screenX, int screenY);
    raster::Image& image() { return image_; }
    // Devices handed out and not yet released.
    int devicesInUse() const { return devicesInUse_; }

private:
    raster::Image image_;
    int x_;
    int y_;
    std::vector<std::unique_ptr<Device>> devices_;
    int devicesInUse_ = 0;
};

// The screen is an image too; this sets its size (1024 x 768 until set).
void setScreenSize(int width, int height);

// Bitmaps ------------------------------------------------------------------------------------

// Makes a bitmap resource of the image available under the id (0x00RRGGBB pixels).
void registerBitmap(int id, const raster::Image& image);
void unregisterBitmap(int id);

// PNG ----------------------------------------------------------------------------------------

// Writes the image as an 8-bit RGB PNG file; false when the file cannot be written.
bool writePng(const raster::Image& image, const std::string& path);

} // namespace gravelmor::platform::headless
