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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string fault = tarvel::test_support::check_frame_sequence({data, size}).fault;
    if (!fault.empty()) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
