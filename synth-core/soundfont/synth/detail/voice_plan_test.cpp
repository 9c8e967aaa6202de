#include "synth-core/soundfont/synth/detail/voice_plan.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace tarvel::synth::detail {
namespace {

// Where the first point of the loop's largest magnitude lies, from the loop's start, by a plain walk.
std::uint32_t first_loudest(const std::vector<std::int16_t>& loop) {
    int peak = 0;
    for (const std::int16_t point : loop) peak = std::max(peak, std::abs(int{point}));
    std::uint32_t at = 0;
    while (std::abs(int{loop[at]}) != peak) ++at;
    return at;
}

struct LoopCase {
    std::string name;
    std::vector<std::int16_t> loop;
};

// Loops whose peak lies where a scan in blocks could miss it or find the wrong one: at either end,
// on a block's edge, just after one, as -32768 (whose magnitude no 16-bit value holds), as a
// negative point before an equal positive one, and in loops shorter than a block.
std::vector<LoopCase> loop_cases() {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> quiet(-1000, 1000);
    const auto noise = [&](std::size_t n) {
        std::vector<std::int16_t> points(n);
        for (auto& point : points) point = static_cast<std::int16_t>(quiet(random));
        return points;
    };
    std::vector<LoopCase> cases;
    const auto with_peaks = [&](std::string name, std::size_t n, std::vector<std::pair<std::size_t, int>> peaks) {
        auto points = noise(n);
        for (const auto [at, value] : peaks) points[at] = static_cast<std::int16_t>(value);
        cases.push_back({std::move(name), std::move(points)});
    };
    with_peaks("first point", 1000, {{0, 20000}});
    with_peaks("last point", 1000, {{999, -20000}});
    with_peaks("last point of a block", 1000, {{255, 20000}});
    with_peaks("first point after a block", 1000, {{256, 20000}});
    with_peaks("in the tail after the whole blocks", 1000, {{900, 20000}, {100, 19999}});
    with_peaks("-32768 after 32767", 3000, {{500, 32767}, {2500, -32768}});
    with_peaks("negative before an equal positive", 3000, {{700, -12345}, {701, 12345}, {2900, 12345}});
    with_peaks("positive before an equal negative", 3000, {{1300, 12345}, {1200, 100}, {1800, -12345}});
    with_peaks("a single point", 1, {{0, -5}});
    with_peaks("shorter than a block", 40, {{17, 3000}});
    cases.push_back({"silence", std::vector<std::int16_t>(600, 0)});
    return cases;
}

TEST(LoudestLoopPoints, FindTheFirstPointOfEachLoopsLargestMagnitude) {
    const std::vector<LoopCase> cases = loop_cases();
    SoundFontBank bank;
    for (const LoopCase& c : cases) {
        // Each header: two lead-in points louder than its loop (they must not count), then the loop,
        // then the four points a sample needs past its end.
        const auto start = static_cast<std::uint32_t>(bank.samples.size());
        bank.samples.insert(bank.samples.end(), {32767, -32768});
        bank.samples.insert(bank.samples.end(), c.loop.begin(), c.loop.end());
        bank.samples.insert(bank.samples.end(), 4, 0);
        const auto loop_start = start + 2;
        const auto loop_end = loop_start + static_cast<std::uint32_t>(c.loop.size());
        bank.sample_headers.push_back({c.name, start, loop_end + 4, loop_start, loop_end, 44100});
    }
    const std::vector<std::uint32_t> loudest = loudest_loop_points(bank);
    ASSERT_EQ(loudest.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(loudest[i], 2 + first_loudest(cases[i].loop)) << cases[i].name;
}

}  // namespace
}  // namespace tarvel::synth::detail
