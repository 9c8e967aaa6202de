/*
 * Checks the sample conversion and the buffer fill without a device. Conversion is driven by
 * tables of inputs and the stored values expected for them, down to single bits for the float
 * formats. The fill is driven by a fake renderer and a fake promoter that log their calls, so a
 * test can check the samples written as well as how often, and with what sizes, the callbacks ran.
 * Scratch state carries over between fills, so the order of calls within a test matters.
 */
#include "device-core/callback/buffer.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>

#include "device-core/callback/sample_format.hpp"

namespace tarvel::device {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
// This is 1 - 2^-24, so scaled by 2^31 it falls 128 short of full scale: 2147483648 - 128 =
// 2147483520, with no saturation.
constexpr float below_one = 0.99999994f;  // the largest float below 1
// Too small to reach 1 even when scaled by 2^63, so the integer formats truncate it to zero, while
// the float formats must keep it.
constexpr float denormal = 1e-40f;

// Expected values are held in the widest type of each signedness, so one row serves all eight
// formats.
struct IntegerRow {
    float x;
    std::int64_t s8, s16, s32, s64;
    std::uint64_t u8, u16, u32, u64;
};

constexpr std::int64_t i64_max = std::numeric_limits<std::int64_t>::max();
// Taken from the limits because the minimum can't be written as a plain literal: the minus sign
// would apply to a number too large for the type.
constexpr std::int64_t i64_min = std::numeric_limits<std::int64_t>::min();

// Each row: one input and what every integer format stores for it.
const IntegerRow integer_rows[] = {
    {1.0f, 127, 32767, 2147483647, i64_max, 255, 65535, 4294967295u, 18446744073709551615u},
    {0.5f, 64, 16384, 1073741824, 4611686018427387904, 192, 49152, 3221225472u, 13835058055282163712u},
    {0.0f, 0, 0, 0, 0, 128, 32768, 2147483648u, 9223372036854775808u},
    {-0.5f, -64, -16384, -1073741824, -4611686018427387904, 64, 16384, 1073741824u, 4611686018427387904u},
    {-1.0f, -128, -32768, -2147483648, i64_min, 0, 0, 0, 0},
    {3.0f, 127, 32767, 2147483647, i64_max, 255, 65535, 4294967295u, 18446744073709551615u},
    {-3.0f, -128, -32768, -2147483648, i64_min, 0, 0, 0, 0},
    {below_one, 127, 32767, 2147483520, 9223371487098961920, 255, 65535, 4294967168u, 18446743523953737728u},
    {denormal, 0, 0, 0, 0, 128, 32768, 2147483648u, 9223372036854775808u},
    {-0.0f, 0, 0, 0, 0, 128, 32768, 2147483648u, 9223372036854775808u},
    {nan, 0, 0, 0, 0, 128, 32768, 2147483648u, 9223372036854775808u},
    {inf, 0, 0, 0, 0, 128, 32768, 2147483648u, 9223372036854775808u},
    {-inf, 0, 0, 0, 0, 128, 32768, 2147483648u, 9223372036854775808u},
};

// For 0.5 in eight bits, 0.5 * 128 = 64 is stored signed, and 64 + 128 = 192 unsigned. For 1.0,
// 128 saturates to 127, which gives 255 unsigned. For -1.0, -128 plus the offset wraps to 0.
TEST(SampleConversion, IntegerFormatsScaleClampTruncateAndOffset) {
    for (const IntegerRow& row : integer_rows) {
        SCOPED_TRACE(row.x);
        EXPECT_EQ(convert_sample<std::int8_t>(row.x), row.s8);
        EXPECT_EQ(convert_sample<std::int16_t>(row.x), row.s16);
        EXPECT_EQ(convert_sample<std::int32_t>(row.x), row.s32);
        EXPECT_EQ(convert_sample<std::int64_t>(row.x), row.s64);
        EXPECT_EQ(convert_sample<std::uint8_t>(row.x), row.u8);
        EXPECT_EQ(convert_sample<std::uint16_t>(row.x), row.u16);
        EXPECT_EQ(convert_sample<std::uint32_t>(row.x), row.u32);
        EXPECT_EQ(convert_sample<std::uint64_t>(row.x), row.u64);
    }
}

TEST(SampleConversion, FloatFormatsStoreTheClampedValueExactly) {
    struct Case {
        float x;
        float stored;
    };
    const Case cases[] = {
        {1.0f, 1.0f},         {0.5f, 0.5f},   {-1.0f, -1.0f}, {3.0f, 1.0f}, {-3.0f, -1.0f}, {below_one, below_one},
        {denormal, denormal}, {-0.0f, -0.0f}, {nan, 0.0f},    {inf, 0.0f},  {-inf, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // Bits are compared because == takes -0.0 and 0.0 as equal and would miss a lost sign.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(convert_sample<float>(c.x)), std::bit_cast<std::uint32_t>(c.stored));
        // Widening a float to double is exact, so the float expectation serves for both formats.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(convert_sample<double>(c.x)),
                  std::bit_cast<std::uint64_t>(static_cast<double>(c.stored)));
    }
}

TEST(SampleConversion, SilenceOfEveryFormat) {
    EXPECT_EQ(silence_value<std::uint8_t>(), 128u);
    EXPECT_EQ(silence_value<std::uint16_t>(), 32768u);
    EXPECT_EQ(silence_value<std::uint32_t>(), 2147483648u);
    EXPECT_EQ(silence_value<std::uint64_t>(), 9223372036854775808u);
    EXPECT_EQ(silence_value<std::int16_t>(), 0);
    EXPECT_EQ(silence_value<float>(), 0.0f);
    for (SampleFormat format : all_sample_formats) {
        // Ties the run-time format list to the compile-time types: the byte size must match the
        // type, and a zero input must land on the silence value, midpoint included.
        visit_sample_format(format, [&]<SampleFormat F>() {
            using Sample = SampleType<F>;
            EXPECT_EQ(sizeof(Sample), sample_bytes(format)) << sample_format_name(format);
            EXPECT_EQ(convert_sample<Sample>(0.0f), silence_value<Sample>());
        });
    }
}

// A stand-in render: frame i of a chunk carries (call, i) so a test sees which chunk wrote where.
struct RecordingRender {
    // Frame count of each call, in order.
    std::vector<std::size_t> chunks;
    void operator()(float* left, float* right, std::size_t frames) {
        for (std::size_t i = 0; i < frames; ++i) {
            // The sides differ in size and sign, so swapped channels show, and both values are
            // exact in float.
            left[i] = 0.25f;
            right[i] = -0.5f;
        }
        chunks.push_back(frames);
    }
};

// Logs every request, so a test can check both the number of promotions and their arguments.
struct PromotionLog {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> calls;
    void operator()(std::uint32_t frames, std::uint32_t rate) { calls.emplace_back(frames, rate); }
};

TEST(FillDeviceBuffer, InterleavesByChannelLayout) {
    struct Case {
        const char* name;
        std::uint16_t channels;
        std::vector<float> first_frame;
    };
    // Mono is the mean of the sides: (0.25 - 0.5) * 0.5 = -0.125.
    const Case cases[] = {
        {"mono mixes both sides", 1, {(0.25f - 0.5f) * 0.5f}},
        {"stereo", 2, {0.25f, -0.5f}},
        {"six channels: the rest silent", 6, {0.25f, -0.5f, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        DeviceScratch scratch = make_device_scratch(256, c.channels, 48000);
        RecordingRender render;
        PromotionLog promote;
        // Filled with 9.0, which a conversion clamped to ±1 can't produce, so a sample left
        // unwritten fails the comparison. Ten frames fit in one chunk of 256.
        std::vector<float> buffer(static_cast<std::size_t>(c.channels) * 10, 9.0f);
        // The callbacks are passed as named objects and bound by reference, so what they log stays
        // readable here after the fill.
        fill_device_buffer<float>(buffer, scratch, render, promote);
        for (std::size_t frame = 0; frame < 10; ++frame) {
            for (std::size_t j = 0; j < c.channels; ++j) {
                EXPECT_EQ(buffer[frame * c.channels + j], c.first_frame[j]) << c.name;
            }
        }
    }
}

TEST(FillDeviceBuffer, LargeBuffersRenderInChunksAndPromoteOnce) {
    DeviceScratch scratch = make_device_scratch(256, 2, 44100);
    RecordingRender render;
    PromotionLog promote;
    // 1000 frames split into three chunks of 256 and a last one of 232.
    std::vector<std::int16_t> buffer(2 * 1000);
    fill_device_buffer<std::int16_t>(buffer, scratch, render, promote);
    // The second fill reuses the scratch, whose pending flag the first one cleared, so it renders
    // the same chunks again but asks for no promotion.
    fill_device_buffer<std::int16_t>(buffer, scratch, render, promote);
    EXPECT_EQ(render.chunks, (std::vector<std::size_t>{256, 256, 256, 232, 256, 256, 256, 232}));
    ASSERT_EQ(promote.calls.size(), 1u);
    // The promotion carries the frame count the scratch was made with, not the 1000 frames of this
    // buffer.
    EXPECT_EQ(promote.calls[0], (std::pair<std::uint32_t, std::uint32_t>{256, 44100}));
}

TEST(FillDeviceBuffer, PartialFramesAndEmptyScratchAreSilent) {
    DeviceScratch scratch = make_device_scratch(256, 2, 48000);
    RecordingRender render;
    PromotionLog promote;
    std::vector<std::uint16_t> odd(5);  // two frames and half of a third
    fill_device_buffer<std::uint16_t>(odd, scratch, render, promote);
    // Five samples over two channels make 5 / 2 = 2 whole frames; index 4 belongs to frame 2,
    // which was not rendered, so it takes the unsigned midpoint.
    EXPECT_EQ(odd[4], 32768u);
    EXPECT_EQ(odd[0], convert_sample<std::uint16_t>(0.25f));
    std::vector<std::uint16_t> shorter_than_a_frame(1);
    // One sample is less than the two channels of a frame, so the fill skips the render and writes
    // silence.
    fill_device_buffer<std::uint16_t>(shorter_than_a_frame, scratch, render, promote);
    EXPECT_EQ(shorter_than_a_frame[0], 32768u);
    EXPECT_EQ(render.chunks, std::vector<std::size_t>{2}) << "no render for less than a frame";

    // Zero frames give a chunk of zero, which the fill must catch before its loop: each pass would
    // otherwise advance by no samples and never end.
    DeviceScratch empty = make_device_scratch(0, 2, 48000);
    // Starts at 7 so that the 128s can only come from the fill.
    std::vector<std::uint8_t> buffer(8, 7);
    fill_device_buffer<std::uint8_t>(buffer, empty, render, promote);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(8, 128));
}

}  // namespace
}  // namespace tarvel::device
