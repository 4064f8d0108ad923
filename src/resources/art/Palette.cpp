/*
 * Reduces a true-colour image to at most 256 palette entries and can expand it again. Distinct
 * colours are counted first; if they fit, they form the palette unchanged. Otherwise reserved
 * colours are set aside, median cut picks starting centres for the rest, and refinement moves
 * these to the average of the colours nearest to them. The rounded centres complete the palette,
 * and a colour-to-index map then translates the pixels.
 */
#include "Palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

namespace gravelmor::art {

// Each index must be below the palette size; there is no check. An image that had at most 256
// colours comes back exactly.
Image IndexedImage::expanded() const {
    Image out(width, height);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        out.pixels[i] = palette[indices[i]];
    }
    return out;
}

namespace {

using Vec = std::array<double, 3>;

// Green weighs most, blue least, roughly as the eye sees differences.
constexpr Vec Weights{3.0, 4.0, 2.0};

Vec toVec(std::uint32_t p) {
    return {double(p >> 16 & 0xFF), double(p >> 8 & 0xFF), double(p & 0xFF)};
}

std::uint32_t toColour(const Vec& v) {
    auto c = [](double x) { return std::uint32_t(std::clamp(std::lround(x), 0L, 255L)); };
    return c(v[0]) << 16 | c(v[1]) << 8 | c(v[2]);
}

// Stays squared because it only serves comparisons. A difference of 10 counts 400 in green but 200
// in blue.
double distance(const Vec& a, const Vec& b) {
    double d = 0;
    for (int c = 0; c < 3; ++c) {
        d += Weights[c] * (a[c] - b[c]) * (a[c] - b[c]);
    }
    return d;
}

// One distinct colour and the number of pixels that have it, so that large areas weigh more than
// single pixels.
struct Entry {
    Vec colour;
    double count;
};

struct BoxStats {
    double weight = 0;
    Vec mean{};
    double error = 0; // weighted squared distance to the mean
    int axis = 0;     // channel of largest weighted variance
};

// Covers the half-open range from begin to end, which must not be empty, as the mean is divided by
// its total count.
BoxStats stats(const std::vector<Entry>& entries, std::size_t begin, std::size_t end) {
    BoxStats s;
    for (std::size_t i = begin; i < end; ++i) {
        s.weight += entries[i].count;
        for (int c = 0; c < 3; ++c) {
            s.mean[c] += entries[i].colour[c] * entries[i].count;
        }
    }
    for (int c = 0; c < 3; ++c) {
        s.mean[c] /= s.weight;
    }
    Vec variance{};
    for (std::size_t i = begin; i < end; ++i) {
        for (int c = 0; c < 3; ++c) {
            const double d = entries[i].colour[c] - s.mean[c];
            variance[c] += Weights[c] * d * d * entries[i].count;
        }
    }
    s.error = variance[0] + variance[1] + variance[2];
    s.axis = int(std::max_element(variance.begin(), variance.end()) - variance.begin());
    return s;
}

// Boxes are adjacent ranges of entries, which is sorted in place within a box on each split. The
// result can hold fewer centres than asked for.
std::vector<Vec> medianCut(std::vector<Entry>& entries, std::size_t boxes) {
    struct Range {
        std::size_t begin, end;
        BoxStats s;
    };
    std::vector<Range> ranges{{0, entries.size(), stats(entries, 0, entries.size())}};
    while (ranges.size() < boxes) {
        // Split the box that holds the most error.
        auto worst = std::max_element(ranges.begin(), ranges.end(),
                                      [](auto& a, auto& b) { return a.s.error < b.s.error; });
        // The worst box having no error means that no box has any, so further splits would gain
        // nothing.
        if (worst->end - worst->begin < 2 || worst->s.error <= 0) {
            break;
        }
        // A copy, because the box is overwritten with its lower half while its old end is still
        // needed.
        const Range r = *worst;
        const int axis = r.s.axis;
        std::sort(
            entries.begin() + long(r.begin), entries.begin() + long(r.end),
            [axis](const Entry& a, const Entry& b) { return a.colour[axis] < b.colour[axis]; });
        double half = 0;
        std::size_t split = r.begin;
        // Walks to the weighted median. Counts of 5, 1, 1, 1 have a half weight of 4, so the first
        // entry already exceeds it and split stays at the start; the clamp below then moves it on
        // by one.
        while (split < r.end - 1 && half + entries[split].count <= r.s.weight / 2) {
            half += entries[split].count;
            ++split;
        }
        // Keeps at least one entry on each side, which stats() relies on.
        split = std::clamp(split, r.begin + 1, r.end - 1);
        *worst = {r.begin, split, stats(entries, r.begin, split)};
        // Comes after the assignment through worst, since growing the vector can invalidate that
        // iterator.
        ranges.push_back({split, r.end, stats(entries, split, r.end)});
    }
    std::vector<Vec> centres;
    for (const auto& r : ranges) {
        centres.push_back(r.s.mean);
    }
    return centres;
}

// On equal distances the lower index wins, which keeps the result repeatable.
std::size_t nearest(const std::vector<Vec>& centres, const Vec& v) {
    std::size_t best = 0;
    double bestDistance = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < centres.size(); ++i) {
        const double d = distance(centres[i], v);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Runs a fixed number of k-means passes: each colour joins its nearest centre, then each centre
// moves to the weighted mean of its colours.
void refine(const std::vector<Entry>& entries, std::vector<Vec>& centres) {
    for (int pass = 0; pass < 12; ++pass) {
        std::vector<Vec> sums(centres.size(), Vec{});
        std::vector<double> weights(centres.size(), 0);
        for (const auto& e : entries) {
            const std::size_t k = nearest(centres, e.colour);
            for (int c = 0; c < 3; ++c) {
                sums[k][c] += e.colour[c] * e.count;
            }
            weights[k] += e.count;
        }
        for (std::size_t k = 0; k < centres.size(); ++k) {
            // A centre that attracted no colours stays where it is, which also avoids a division
            // by zero.
            if (weights[k] > 0) {
                for (int c = 0; c < 3; ++c) {
                    centres[k][c] = sums[k][c] / weights[k];
                }
            }
        }
    }
}

} // namespace

// Reserved colours present in the image keep their exact value and an entry of their own; those
// absent take no palette slot.
IndexedImage quantise(const Image& image, const std::vector<std::uint32_t>& reserved) {
    std::map<std::uint32_t, double> histogram;
    for (const std::uint32_t p : image.pixels) {
        histogram[p] += 1;
    }
    IndexedImage out;
    out.width = image.width;
    out.height = image.height;
    std::map<std::uint32_t, std::uint8_t> exact;
    auto add = [&](std::uint32_t colour) {
        exact[colour] = std::uint8_t(out.palette.size());
        out.palette.push_back(colour);
    };
    // Lossless case: the palette follows the map's order, ascending by colour value.
    if (histogram.size() <= 256) {
        for (const auto& [colour, count] : histogram) {
            add(colour);
        }
    } else {
        std::vector<Entry> entries;
        for (const auto& [colour, count] : histogram) {
            if (std::find(reserved.begin(), reserved.end(), colour) != reserved.end()) {
                add(colour);
            } else {
                entries.push_back({toVec(colour), count});
            }
        }
        // Reserved entries reduce the room: with two found, 254 boxes remain, so indices still fit
        // in a byte.
        std::vector<Vec> centres = medianCut(entries, 256 - out.palette.size());
        refine(entries, centres);
        std::vector<std::uint32_t> colours;
        for (const auto& c : centres) {
            std::uint32_t colour = toColour(c);
            // A refined colour must not land on a reserved one.
            while (std::find(reserved.begin(), reserved.end(), colour) != reserved.end()) {
                colour ^= 0x010101;
            }
            colours.push_back(colour);
        }
        std::sort(colours.begin(), colours.end());
        // Different centres can round to the same colour. Sorting puts duplicates side by side for
        // removal, so the palette may end up shorter than 256.
        colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
        // Only entries from here on are candidates for ordinary colours, so none of them is mapped
        // to a reserved entry. With first = 2, candidate 5 is palette index 7.
        const std::size_t first = out.palette.size();
        out.palette.insert(out.palette.end(), colours.begin(), colours.end());
        std::vector<Vec> candidates;
        for (std::size_t i = first; i < out.palette.size(); ++i) {
            candidates.push_back(toVec(out.palette[i]));
        }
        for (const auto& [colour, count] : histogram) {
            // Reserved colours already have their index and must keep it.
            if (!exact.count(colour)) {
                exact[colour] = std::uint8_t(first + nearest(candidates, toVec(colour)));
            }
        }
    }
    out.indices.reserve(image.pixels.size());
    for (const std::uint32_t p : image.pixels) {
        // The lookup succeeds for each pixel because the histogram was built from these same
        // pixels.
        out.indices.push_back(exact.at(p));
    }
    return out;
}

} // namespace gravelmor::art
