/*
 * Replays an encoded frame sequence on one renderer per supported processor level and compares
 * what they make of it. The renderers live across the whole sequence, so state left by one frame
 * is carried into the next. Each frame is drawn by render_one into a guarded buffer of its own,
 * and the first renderer's outcome is the reference for the others. The check ends at the first
 * fault, at a fatal stop that the levels share, or after the last frame.
 */
#include "test-support/raster_frames/frame_check.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "base-core/invariant.hpp"
#include "raster-kit/renderer/renderer.hpp"
#include "raster-kit/surface/fatal_text.hpp"
#include "test-support/raster_frames/raster_frame.hpp"

namespace tarvel::test_support {

namespace {

using raster::Pixel;

// Guard pixels kept on each side of the target: a 32 × 32 frame gets a buffer of 1024 + 2 * 64 =
// 1152 pixels.
constexpr std::size_t canary_pixels = 64;
constexpr Pixel canary = 0xA5C3E1F7u;
constexpr Pixel backdrop = 0xFF102030u;

// What one level made of one frame: its pixels, or the text of its fatal stop.
struct FrameOutcome {
    std::vector<Pixel> pixels;
    std::optional<std::string> fatal;
    bool canaries_intact = true;
};

FrameOutcome render_one(raster::RasterRenderer& renderer, const RasterFrame& frame) {
    FrameOutcome outcome;
    const std::size_t count = std::size_t{frame.width} * frame.height;
    std::vector<Pixel> buffer(count + 2 * canary_pixels, canary);
    std::fill_n(buffer.begin() + canary_pixels, count, backdrop);
    try {
        const raster::SurfaceView view =
            raster::make_surface_view(buffer.data() + canary_pixels, count, frame.width, frame.height);
        raster::render_primitives(renderer, view, frame.primitives, frame.updates, frame.pixels_per_point);
    } catch (const base::InvariantFailure& failure) {
        // A stop is kept as data rather than passed on, and the canaries are still checked after
        // it, because pixels may have been written before the throw.
        outcome.fatal = failure.what();
    }
    const auto intact = [](auto first, auto last) {
        return std::all_of(first, last, [](Pixel p) { return p == canary; });
    };
    outcome.canaries_intact =
        intact(buffer.begin(), buffer.begin() + canary_pixels) && intact(buffer.end() - canary_pixels, buffer.end());
    outcome.pixels.assign(buffer.begin() + canary_pixels, buffer.end() - canary_pixels);
    return outcome;
}

bool known_fatal_text(const std::string& text) {
    return std::find(raster::fatal_text::all.begin(), raster::fatal_text::all.end(), text) !=
           raster::fatal_text::all.end();
}

}  // namespace

FrameCheckReport check_frame_sequence(std::span<const std::uint8_t> bytes) {
    FrameCheckReport report;
    const auto frames = decode_frames(bytes);
    if (!frames) return report;
    report.decoded = true;
    // Stores the text in the shared report and returns a copy of it, so a caller can record a
    // fault and leave in one statement.
    const auto fault = [&](std::string text) {
        report.fault = std::move(text);
        return report;
    };
    // The scalar level is tried first, which is what makes the first outcome the scalar one in the
    // messages below.
    std::vector<raster::RasterRenderer> renderers;
    for (const auto level : {raster::SimdLevel::scalar, raster::SimdLevel::sse41, raster::SimdLevel::avx2}) {
        if (raster::simd_level_supported(level)) renderers.push_back(raster::create_raster_renderer(false, level));
    }
    for (std::size_t f = 0; f < frames->size(); ++f) {
        std::optional<FrameOutcome> first;
        for (raster::RasterRenderer& renderer : renderers) {
            FrameOutcome outcome = render_one(renderer, (*frames)[f]);
            const std::string where =
                "frame " + std::to_string(f) + " at level " + std::to_string(static_cast<int>(renderer.simd_level));
            if (!outcome.canaries_intact) return fault(where + ": wrote outside the target");
            if (outcome.fatal && !known_fatal_text(*outcome.fatal))
                return fault(where + ": unknown stop " + *outcome.fatal);
            if (!first) {
                first = std::move(outcome);
                continue;
            }
            // Comparing the optionals covers both a different text and a stop at one level only.
            // Pixels are compared only when neither stopped, since a stop may leave a half-drawn
            // target.
            if (outcome.fatal != first->fatal) return fault(where + ": stopped differently from the scalar level");
            if (!outcome.fatal && outcome.pixels != first->pixels)
                return fault(where + ": other bytes than the scalar level");
        }
        if (first && first->fatal) {  // a renderer that stopped is not used again
            report.stop = *first->fatal;
            return report;
        }
    }
    return report;
}

}  // namespace tarvel::test_support
