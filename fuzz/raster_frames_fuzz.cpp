// Serialised frame sequences through the software renderer at every processor level: each frame must
// draw the same bytes at every level, or stop with one of the renderer's own fatal texts.
// Seeds: TARVEL_FUZZ_CORPUS=<folder> test-support-raster-frames_tests --gtest_filter=FrameCheck.*
// writes the hostile frames of the unit test there; then
//   build/fuzz/fuzz/raster_frames_fuzz -rss_limit_mb=4096 <folder>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "test-support/raster_frames/frame_check.hpp"
#include "test-support/raster_frames/raster_frame.hpp"

namespace {

// An input's cost grows with its pixels: one 2048 × 2048 frame takes seconds at three levels under
// the sanitizers, a 256 × 256 one some milliseconds. What the fuzzer is after (clipping, winding,
// precision, tile edges, texture sampling) shows in small frames and textures, so a sequence over
// these budgets is not judged and the run's time goes to many inputs. Extreme frame shapes within
// the budget (2048 × 32) stay in; the unit tests draw the largest frames.
constexpr std::uint64_t most_frame_pixels = 256 * 256;
constexpr std::uint64_t most_texture_pixels = 1024 * 1024;

bool within_pixel_budget(const std::vector<tarvel::test_support::RasterFrame>& frames) {
    std::uint64_t frame_pixels = 0;
    std::uint64_t texture_pixels = 0;
    for (const auto& frame : frames) {
        frame_pixels += std::uint64_t{frame.width} * frame.height;
        for (const auto& set : frame.updates.set) texture_pixels += std::uint64_t{set.image.width} * set.image.height;
    }
    return frame_pixels <= most_frame_pixels && texture_pixels <= most_texture_pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto frames = tarvel::test_support::decode_frames({data, size});
    if (!frames || !within_pixel_budget(*frames)) return 0;
    const std::string fault = tarvel::test_support::check_frame_sequence({data, size}).fault;
    if (!fault.empty()) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
