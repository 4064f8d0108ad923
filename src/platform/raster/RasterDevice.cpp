#include "platform/raster/Raster.h"

#include <algorithm>
#include <atomic>
#include <cmath>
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

// For each device pixel of a block on a destination at one scale, the device pixel of its
// source at another: the block (dst, length) in panel pixels, copied from (src, length).
// Answers the first destination pixel and fills the source pixel of each one after it; pixels
// outside either image are left out at the start and the end.
int mapBlock(int dst, int src, int length, double dstScale, double srcScale, int dstLimit,
             int srcLimit, std::vector<int>& sources) {
    sources.clear();
    using raster::deviceCoordinate;
    const int begin = deviceCoordinate(dst, dstScale);
    const int end = deviceCoordinate(std::int64_t(dst) + length, dstScale);
    const int srcBegin = deviceCoordinate(src, srcScale);
    const int srcEnd = deviceCoordinate(std::int64_t(src) + length, srcScale);
    int first = std::max(begin, 0);
    const int last = std::min(end, dstLimit);
    for (int x = first; x < last; ++x) {
        long long s = 0;
        if (dstScale == srcScale) {
            // The same scale: pixel for pixel, held inside the source block (at fractional
            // scales two blocks of one panel size may differ by a device pixel).
            s = std::min<long long>(srcBegin + (long long)(x - begin), srcEnd - 1);
        } else {
            const double panel = (x + 0.5) / dstScale - dst + src;
            s = (long long)std::floor(panel * srcScale);
        }
        if (s < 0 || s >= srcLimit) {
            if (sources.empty()) {
                first = x + 1;
                continue;
            }
            break;
        }
        sources.push_back(int(s));
    }
    return first;
}
} // namespace

SurfaceObject::SurfaceObject() {
    ++liveSurfaces;
}
SurfaceObject::SurfaceObject(raster::Image img, bool mono)
    : image(std::move(img)), monochrome(mono), width(image.width), height(image.height) {
    ++liveSurfaces;
}
SurfaceObject::SurfaceObject(raster::Image img, bool mono, double s, int w, int h)
    : image(std::move(img)), monochrome(mono), scale(s), width(w), height(h) {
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

Surface createSurface(Device* compatibleWith, int width, int height) {
    if (width < 0 || height < 0) {
        return nullptr;
    }
    const double scale = compatibleWith ? compatibleWith->scale() : 1.0;
    if (scale == 1.0) {
        return new SurfaceObject(raster::Image(width, height, 0));
    }
    return new SurfaceObject(raster::Image(raster::deviceCoordinate(width, scale),
                                           raster::deviceCoordinate(height, scale), 0),
                             false, scale, width, height);
}
void deleteSurface(Surface surface) {
    delete surface;
}
void surfaceSize(Surface surface, int& width, int& height) {
    width = surface ? surface->width : 0;
    height = surface ? surface->height : 0;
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
    return new SurfaceObject(std::move(mask), true, image->scale, image->width, image->height);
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
    if (dst.scale() != 1.0 || image->scale != 1.0) {
        std::vector<int> columns;
        std::vector<int> rows;
        const int x0 =
            mapBlock(x, sx, width, dst.scale(), image->scale, out->width, src.width, columns);
        const int y0 =
            mapBlock(y, sy, height, dst.scale(), image->scale, out->height, src.height, rows);
        for (std::size_t j = 0; j < rows.size(); ++j) {
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const int u = columns[i];
                const int v = rows[j];
                if (m && m->contains(u, v) && m->at(u, v)) {
                    continue;
                }
                out->at(x0 + int(i), y0 + int(j)) = src.at(u, v);
            }
        }
        return;
    }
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

int deviceCoordinate(std::int64_t v, double scale) {
    // Far-away coordinates (a value gone wild) stay far away without overflowing.
    const double d = std::floor(double(v) * scale + 0.5);
    return int(std::clamp(d, -1073741824.0, 1073741824.0));
}

int RasterDevice::toDevice(std::int64_t v) const {
    return deviceCoordinate(v, scale_);
}

Font stockFont();

RasterDevice::RasterDevice(Image* target, double scale)
    : target_(target), scale_(scale), pen_(&stockBlackPen), brush_(&stockWhiteBrush),
      font_(stockFont()) {}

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
    scale_ = surface_->scale;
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
    if (scale_ != 1.0) {
        return scaledLine(x0, y0, x1, y1, phase);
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

int RasterDevice::scaledLine(int x0, int y0, int x1, int y1, int phase) {
    const std::int64_t dx = std::int64_t(x1) - x0;
    const std::int64_t dy = std::int64_t(y1) - y0;
    const int period = 2 * DotLength;
    const std::uint64_t major = std::uint64_t(std::max(std::llabs(dx), std::llabs(dy)));
    const int endPhase = int((std::uint64_t(phase) + major) % std::uint64_t(period));
    if (major == 0) {
        return endPhase;
    }
    if (dx == 0 || dy == 0) {
        // Whole cells, walked only where they can reach the surface.
        const bool horizontal = dy == 0;
        const int step = (horizontal ? dx : dy) < 0 ? -1 : 1;
        const std::int64_t start = horizontal ? x0 : y0;
        const std::int64_t limit =
            std::int64_t(std::ceil((horizontal ? target_->width : target_->height) / scale_));
        const std::int64_t length = std::int64_t(major);
        const std::int64_t first = step > 0 ? std::max<std::int64_t>(0, -start)
                                            : std::max<std::int64_t>(0, start - (limit - 1));
        const std::int64_t end =
            step > 0 ? std::min(length, limit - start) : std::min(length, start + 1);
        for (std::int64_t k = first; k < end; ++k) {
            const int m = int(start + step * k);
            const int p = int((std::uint64_t(phase) + std::uint64_t(k)) % std::uint64_t(period));
            fillCell(horizontal ? m : x0, horizontal ? y0 : m, p);
        }
        return endPhase;
    }
    // Slanted: device-resolution steps from the first cell's corner towards the last one's,
    // each a square pen of one panel pixel; the dots keep their length in panel pixels.
    const std::int64_t ddx = std::int64_t(toDevice(x1)) - toDevice(x0);
    const std::int64_t ddy = std::int64_t(toDevice(y1)) - toDevice(y0);
    const bool xMajor = std::llabs(ddx) >= std::llabs(ddy);
    const std::int64_t steps = std::max(std::llabs(ddx), std::llabs(ddy));
    const int pen = std::max(1, int(std::lround(scale_)));
    const std::int64_t majorStart = xMajor ? toDevice(x0) : toDevice(y0);
    const std::int64_t minorStart = xMajor ? toDevice(y0) : toDevice(x0);
    const int majorStep = (xMajor ? ddx : ddy) < 0 ? -1 : 1;
    const double slope = double(xMajor ? ddy : ddx) / double(steps);
    const std::int64_t limit = xMajor ? target_->width : target_->height;
    const std::int64_t first = majorStep > 0 ? std::max<std::int64_t>(0, -pen - majorStart)
                                             : std::max<std::int64_t>(0, majorStart - (limit - 1));
    const std::int64_t end =
        majorStep > 0 ? std::min(steps, limit - majorStart) : std::min(steps, majorStart + pen);
    const std::uint32_t ink = toPixel(pen_->color);
    const std::uint32_t back = toPixel(background_);
    for (std::int64_t k = first; k < end; ++k) {
        std::uint32_t color = ink;
        if (pen_->style == PenStyle::Dotted) {
            const int p = int((std::uint64_t(phase) + std::uint64_t(double(k) / scale_)) %
                              std::uint64_t(period));
            if (p / DotLength % 2 != 0) {
                if (mode_ != BackgroundMode::Opaque) {
                    continue;
                }
                color = back;
            }
        }
        const std::int64_t m = majorStart + majorStep * k;
        const std::int64_t n = minorStart + std::int64_t(std::floor(double(k) * slope + 0.5));
        const std::int64_t px = xMajor ? m : n;
        const std::int64_t py = xMajor ? n : m;
        for (std::int64_t y = std::max<std::int64_t>(py, 0);
             y < std::min<std::int64_t>(py + pen, target_->height); ++y) {
            for (std::int64_t x = std::max<std::int64_t>(px, 0);
                 x < std::min<std::int64_t>(px + pen, target_->width); ++x) {
                target_->at(int(x), int(y)) = color;
            }
        }
    }
    return endPhase;
}

void RasterDevice::fillCell(int x, int y, int phase) {
    std::uint32_t color = toPixel(pen_->color);
    if (pen_->style == PenStyle::Dotted && phase / DotLength % 2 != 0) {
        if (mode_ != BackgroundMode::Opaque) {
            return;
        }
        color = toPixel(background_);
    }
    const int left = std::max(toDevice(x), 0);
    const int right = std::min(toDevice(std::int64_t(x) + 1), target_->width);
    const int top = std::max(toDevice(y), 0);
    const int bottom = std::min(toDevice(std::int64_t(y) + 1), target_->height);
    for (int py = top; py < bottom; ++py) {
        for (int px = left; px < right; ++px) {
            target_->at(px, py) = color;
        }
    }
}

void RasterDevice::fillRect(const DeviceRect& rect, Brush brush) {
    if (!target_ || !brush) {
        return;
    }
    // A reversed span covers its two ends shifted by one: (9, 2) fills 3..9.
    auto span = [this](std::int64_t from, std::int64_t to, int limit) {
        if (to < from) {
            std::swap(from, to);
            ++from;
            ++to;
        }
        if (scale_ != 1.0) {
            from = toDevice(from);
            to = toDevice(to);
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
    if (scale_ == 1.0 && from.scale() == 1.0) {
        copyPixels(x, y, width, height, *src, sx, sy);
        return;
    }
    if (scale_ == from.scale()) {
        // One scale on both sides: the blocks in device pixels, copied as at scale 1. At
        // fractional scales the two may differ by a device pixel; one more on this side repeats
        // the source block's last column or row.
        const int dx = toDevice(x), dy = toDevice(y), dsx = toDevice(sx), dsy = toDevice(sy);
        const int dw = toDevice(std::int64_t(x) + width) - dx;
        const int dh = toDevice(std::int64_t(y) + height) - dy;
        const int sw = toDevice(std::int64_t(sx) + width) - dsx;
        const int sh = toDevice(std::int64_t(sy) + height) - dsy;
        if (dw == sw && dh == sh) {
            copyPixels(dx, dy, dw, dh, *src, dsx, dsy);
            return;
        }
        if (src != target_ && sw > 0 && sh > 0) {
            const int w = std::min(dw, sw);
            const int h = std::min(dh, sh);
            copyPixels(dx, dy, w, h, *src, dsx, dsy);
            if (dw > sw) {
                copyPixels(dx + sw, dy, dw - sw, h, *src, dsx + sw - 1, dsy);
            }
            if (dh > sh) {
                copyPixels(dx, dy + sh, w, dh - sh, *src, dsx, dsy + sh - 1);
                if (dw > sw) {
                    copyPixels(dx + sw, dy + sh, dw - sw, dh - sh, *src, dsx + sw - 1,
                               dsy + sh - 1);
                }
            }
            return;
        }
    }
    // Between scales, pixel by pixel through the panel coordinates.
    std::vector<int> columns;
    std::vector<int> rows;
    const int x0 =
        mapBlock(x, sx, width, scale_, from.scale(), target_->width, src->width, columns);
    const int y0 =
        mapBlock(y, sy, height, scale_, from.scale(), target_->height, src->height, rows);
    if (columns.empty() || rows.empty()) {
        return;
    }
    // Read everything first: the blocks may overlap in one image.
    std::vector<std::uint32_t> block(columns.size() * rows.size());
    for (std::size_t j = 0; j < rows.size(); ++j) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            block[j * columns.size() + i] = src->at(columns[i], rows[j]);
        }
    }
    for (std::size_t j = 0; j < rows.size(); ++j) {
        std::copy_n(&block[j * columns.size()], columns.size(), &target_->at(x0, y0 + int(j)));
    }
}

// Device pixels for device pixels.
void RasterDevice::copyPixels(int x, int y, int width, int height, const Image& from, int sx,
                              int sy) {
    const Image* src = &from;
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
    if (scale_ != 1.0) {
        x = toDevice(x);
        y = toDevice(y);
    }
    if (!target_ || !target_->contains(x, y)) {
        return 0xFFFFFFFF; // the device's invalid colour
    }
    return toColorRef(target_->at(x, y));
}

} // namespace raster
} // namespace gravelmor::platform
