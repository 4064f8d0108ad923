#include "platform/raster/Raster.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace gravelmor::platform {

namespace {
std::atomic<int> liveSurfaces{0};

// Stock objects of a fresh device, as on the Windows device: black pen, white brush.
PenObject stockBlackPen{PenStyle::Solid, 1, 0};
PenObject stockNullPen{PenStyle::Null, 1, 0};
BrushObject stockWhiteBrush{0xFFFFFF};

bool isStock(Pen pen) {
    return pen == &stockBlackPen || pen == &stockNullPen;
}

// Dotted pens paint three pixels and skip three.
constexpr int DotLength = 3;

// The drawable block of (x, y, w, h) copied from (sx, sy): the offsets i in [i0, i1) that stay
// inside both the destination and the source.
struct Span {
    int begin;
    int end;
};
Span clipSpan(int dst, int src, int length, int dstLimit, int srcLimit) {
    int begin = std::max({0, -dst, -src});
    int end = std::min({length, dstLimit - dst, srcLimit - src});
    return {begin, std::max(begin, end)};
}
} // namespace

SurfaceObject::SurfaceObject() {
    ++liveSurfaces;
}
SurfaceObject::SurfaceObject(raster::Image img, bool mono)
    : image(std::move(img)), monochrome(mono) {
    ++liveSurfaces;
}
SurfaceObject::~SurfaceObject() {
    --liveSurfaces;
}

Pen createPen(PenStyle style, int width, ColorRef color) {
    return new PenObject{style, width, color & 0xFFFFFF};
}
void deletePen(Pen pen) {
    if (pen && !isStock(pen)) {
        delete pen;
    }
}
Pen nullPen() {
    return &stockNullPen;
}

Brush createSolidBrush(ColorRef color) {
    return new BrushObject{color & 0xFFFFFF};
}
void deleteBrush(Brush brush) {
    if (brush && brush != &stockWhiteBrush) {
        delete brush;
    }
}

std::unique_ptr<Device> createMemoryDevice(Device*) {
    return std::make_unique<raster::RasterDevice>();
}

Surface createSurface(Device*, int width, int height) {
    if (width < 0 || height < 0) {
        return nullptr;
    }
    return new SurfaceObject(raster::Image(width, height, 0));
}
void deleteSurface(Surface surface) {
    delete surface;
}
void surfaceSize(Surface surface, int& width, int& height) {
    width = surface ? surface->image.width : 0;
    height = surface ? surface->image.height : 0;
}

Surface createMask(Device*, Surface image, ColorRef transparent) {
    if (!image) {
        return nullptr;
    }
    const std::uint32_t key = raster::toPixel(transparent & 0xFFFFFF);
    raster::Image mask(image->image.width, image->image.height, 0);
    for (std::size_t i = 0; i < mask.pixels.size(); ++i) {
        mask.pixels[i] = (image->image.pixels[i] & 0xFFFFFF) == key ? 0xFFFFFF : 0;
    }
    return new SurfaceObject(std::move(mask), true);
}

void maskedCopy(Device& destination, int x, int y, int width, int height, Surface image,
                Surface mask, int sx, int sy) {
    auto& dst = static_cast<raster::RasterDevice&>(destination);
    raster::Image* out = dst.target();
    if (!out || !image) {
        return;
    }
    const raster::Image& src = image->image;
    const raster::Image* m = mask ? &mask->image : nullptr;
    Span cols = clipSpan(x, sx, width, out->width, src.width);
    Span rows = clipSpan(y, sy, height, out->height, src.height);
    for (int j = rows.begin; j < rows.end; ++j) {
        for (int i = cols.begin; i < cols.end; ++i) {
            if (m && m->contains(sx + i, sy + j) && m->at(sx + i, sy + j)) {
                continue;
            }
            out->at(x + i, y + j) = src.at(sx + i, sy + j);
        }
    }
}

namespace raster {

int liveSurfaceCount() {
    return liveSurfaces;
}

Font stockFont();

RasterDevice::RasterDevice(Image* target)
    : target_(target), pen_(&stockBlackPen), brush_(&stockWhiteBrush), font_(stockFont()) {}

RasterDevice::RasterDevice()
    : defaultSurface_(std::make_unique<SurfaceObject>(Image(1, 1, 0), true)),
      surface_(defaultSurface_.get()), pen_(&stockBlackPen), brush_(&stockWhiteBrush),
      font_(stockFont()) {
    target_ = &surface_->image;
}

RasterDevice::~RasterDevice() = default;

namespace {
// Selecting null changes nothing and answers the object in place.
template <typename Handle> Handle select(Handle& current, Handle object) {
    const Handle previous = current;
    if (object) {
        current = object;
    }
    return previous;
}
} // namespace

Pen RasterDevice::selectPen(Pen pen) {
    return select(pen_, pen);
}

Brush RasterDevice::selectBrush(Brush brush) {
    return select(brush_, brush);
}

Font RasterDevice::selectFont(Font font) {
    return select(font_, font);
}

Surface RasterDevice::selectSurface(Surface surface) {
    if (!defaultSurface_ || !surface) {
        return nullptr; // only memory devices hold surfaces
    }
    Surface previous = surface_;
    surface_ = surface;
    target_ = &surface_->image;
    return previous;
}

void RasterDevice::moveTo(int x, int y) {
    position_ = {x, y};
}

// Each line starts the dot pattern afresh, as on the Windows device; a polyline runs it on from
// one segment into the next.
void RasterDevice::lineTo(int x, int y) {
    line(position_.x, position_.y, x, y, 0);
    position_ = {x, y};
}

void RasterDevice::polyline(const DevicePoint* points, int count) {
    if (!points || count < 2) {
        return;
    }
    int phase = 0;
    for (int i = 1; i < count; ++i) {
        phase = line(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, phase);
    }
}

// Bresenham from (x0, y0) up to but not including (x1, y1), one pixel per step along the major
// axis. Where the ideal line passes exactly half-way between two pixels, the Windows device
// takes the one nearer the start in some octants and the farther one in the others; the bias
// reproduces its choice, so that slanted lines come out pixel for pixel the same.
//
// Only the steps whose major coordinate lies on the surface are walked: the state at the first
// of them is computed directly, so that a line to a far-away point (a value gone wild) costs no
// more than one across the surface. Differences are 64-bit, since two coordinates may lie the
// whole integer range apart.
int RasterDevice::line(int x0, int y0, int x1, int y1, int phase) {
    if (!target_ || pen_->style == PenStyle::Null) {
        return phase;
    }
    const std::int64_t dx = std::int64_t(x1) - x0;
    const std::int64_t dy = std::int64_t(y1) - y0;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    // Octants 3, 5, 6 and 8 in the Windows numbering (1 is x-major to the right and down).
    const bool biased =
        (dx < 0 && dy >= 0 && !xMajor) || (dx < 0 && dy < 0) || (dx >= 0 && dy < 0 && xMajor);
    const std::uint64_t major = std::uint64_t(std::llabs(xMajor ? dx : dy));
    const std::uint64_t minor = std::uint64_t(std::llabs(xMajor ? dy : dx));
    const int period = 2 * DotLength;
    const int endPhase = int((std::uint64_t(phase) + major) % std::uint64_t(period));
    if (major == 0) {
        return endPhase;
    }
    const int majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int minorStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const std::int64_t majorStart = xMajor ? x0 : y0;
    const std::int64_t minorStart = xMajor ? y0 : x0;
    const std::int64_t limit = xMajor ? target_->width : target_->height;
    const std::int64_t length = std::int64_t(major);
    const std::int64_t first = majorStep > 0 ? std::max<std::int64_t>(0, -majorStart)
                                             : std::max<std::int64_t>(0, majorStart - (limit - 1));
    const std::int64_t end =
        majorStep > 0 ? std::min(length, limit - majorStart) : std::min(length, majorStart + 1);
    if (first >= end) {
        return endPhase;
    }

    // Minor steps taken before step k: floor((2 minor (k - 1) + a) / (2 major)), split so that
    // no product leaves 64 bits.
    const std::int64_t a = std::int64_t(2 * minor + major) - 1 + (biased ? 1 : 0);
    std::uint64_t stepsTaken = 0;
    if (first > 0) {
        const std::uint64_t p = minor * std::uint64_t(first - 1);
        stepsTaken = p / major +
                     std::uint64_t((a + 2 * std::int64_t(p % major)) / (2 * std::int64_t(major)));
    }
    // The error term there; the two products wrap, their difference is small.
    std::int64_t error = std::int64_t(2 * minor) - length + (biased ? 1 : 0) +
                         2 * std::int64_t(minor * std::uint64_t(first) - major * stepsTaken);
    const std::int64_t towardsMajor = 2 * (std::int64_t(minor) - length);
    const std::int64_t alongMajor = 2 * std::int64_t(minor);
    std::int64_t minorAt = minorStart + minorStep * std::int64_t(stepsTaken);
    phase = int((std::uint64_t(phase) + std::uint64_t(first)) % std::uint64_t(period));
    for (std::int64_t k = first; k < end; ++k) {
        const int m = int(majorStart + majorStep * k);
        const int n = int(minorAt);
        plot(xMajor ? m : n, xMajor ? n : m, phase);
        phase = (phase + 1) % period;
        if (error > 0) {
            minorAt += minorStep;
            error += towardsMajor;
        } else {
            error += alongMajor;
        }
    }
    return endPhase;
}

void RasterDevice::plot(int x, int y, int phase) {
    std::uint32_t color = toPixel(pen_->color);
    if (pen_->style == PenStyle::Dotted) {
        const bool on = phase / DotLength % 2 == 0;
        if (!on) {
            if (mode_ != BackgroundMode::Opaque) {
                return;
            }
            color = toPixel(background_);
        }
    }
    if (target_->contains(x, y)) {
        target_->at(x, y) = color;
    }
}

void RasterDevice::fillRect(const DeviceRect& rect, Brush brush) {
    if (!target_ || !brush) {
        return;
    }
    // A reversed span covers its two ends shifted by one: (9, 2) fills 3..9.
    auto span = [](std::int64_t from, std::int64_t to, int limit) {
        if (to < from) {
            std::swap(from, to);
            ++from;
            ++to;
        }
        return Span{int(std::clamp<std::int64_t>(from, 0, limit)),
                    int(std::clamp<std::int64_t>(to, 0, limit))};
    };
    const Span columns = span(rect.left, rect.right, target_->width);
    const Span rows = span(rect.top, rect.bottom, target_->height);
    const std::uint32_t color = toPixel(brush->color);
    for (int y = rows.begin; y < rows.end; ++y) {
        std::fill_n(&target_->at(0, y) + columns.begin, std::max(0, columns.end - columns.begin),
                    color);
    }
}

void RasterDevice::copyFrom(int x, int y, int width, int height, Device& source, int sx, int sy) {
    auto& from = static_cast<RasterDevice&>(source);
    const Image* src = from.target();
    if (!target_ || !src) {
        return;
    }
    Span cols = clipSpan(x, sx, width, target_->width, src->width);
    Span rows = clipSpan(y, sy, height, target_->height, src->height);
    if (cols.begin >= cols.end || rows.begin >= rows.end) {
        return;
    }
    const int count = cols.end - cols.begin;
    if (src == target_) {
        // Overlapping blocks of one image: go through a copy.
        std::vector<std::uint32_t> block(std::size_t(count) * (rows.end - rows.begin));
        for (int j = rows.begin; j < rows.end; ++j) {
            std::copy_n(src->address(sx + cols.begin, sy + j), count,
                        &block[std::size_t(j - rows.begin) * count]);
        }
        for (int j = rows.begin; j < rows.end; ++j) {
            std::copy_n(&block[std::size_t(j - rows.begin) * count], count,
                        &target_->at(x + cols.begin, y + j));
        }
        return;
    }
    for (int j = rows.begin; j < rows.end; ++j) {
        std::copy_n(src->address(sx + cols.begin, sy + j), count,
                    &target_->at(x + cols.begin, y + j));
    }
}

ColorRef RasterDevice::pixel(int x, int y) {
    if (!target_ || !target_->contains(x, y)) {
        return 0xFFFFFFFF; // the device's invalid colour
    }
    return toColorRef(target_->at(x, y));
}

} // namespace raster
} // namespace gravelmor::platform
