/*
 * Checks device opening and configuration choice against a scripted host, so no sound hardware is
 * needed. Each test fills in scripts for the devices and the host, builds the fake host from them
 * and compares the result or the exact error text. The last test covers the error texts on their
 * own, without a host.
 */
#include "device-core/choice/device_choice.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "test-support/fake_audio/fake_audio_host.hpp"

namespace tarvel::device {
namespace {

using test_support::FakeAudioHost;
using test_support::FakeDeviceScript;
using test_support::FakeHostScript;

// Passing nullopt scripts a device whose name cannot be read.
FakeDeviceScript named(std::optional<std::string> name) {
    FakeDeviceScript script;
    script.name = std::move(name);
    return script;
}

// Folds success and failure into one string, so a single comparison checks either the opened
// device's name or the full error text.
std::string opened_name(AudioHost& host, std::optional<std::string_view> name) {
    auto device = open_default_output_device(host, name);
    return device ? (*device)->name().value() : device.error().display();
}

TEST(OpenOutputDevice, DefaultOrByExactName) {
    FakeHostScript script;
    // The unreadable device stands before "HDMI", so finding "HDMI" also shows that the search
    // goes on past it.
    script.devices = {named("default"), named("USB Audio"), named(std::nullopt), named("HDMI")};
    FakeAudioHost host(script);
    EXPECT_EQ(opened_name(host, std::nullopt), "default");
    EXPECT_EQ(opened_name(host, "HDMI"), "HDMI");
    EXPECT_EQ(opened_name(host, "usb audio"),
              "audio device error: output device not found: usb audio; available output devices: "
              "default, USB Audio, HDMI")
        << "names match case-sensitively; an unreadable name is not listed";

    // The devices stay in the script; only the default is taken away, which leads to the null
    // device branch.
    script.default_device.reset();
    FakeAudioHost no_default(script);
    EXPECT_EQ(opened_name(no_default, std::nullopt), "audio device error: no default output device available");
}

TEST(OpenOutputDevice, MissListsAtMostEightNamesAndListingFailuresAreReported) {
    FakeHostScript script;
    // Twelve names exceed the limit of eight, so out9 to out12 must be missing from the message.
    for (int i = 1; i <= 12; ++i) script.devices.push_back(named(fmt::format("out{}", i)));
    FakeAudioHost host(script);
    EXPECT_EQ(opened_name(host, "studio"),
              "audio device error: output device not found: studio; available output devices: "
              "out1, out2, out3, out4, out5, out6, out7, out8");

    FakeHostScript unreadable;
    // One device exists but has no readable name, so the message carries no list at all, not even
    // for the name "default".
    unreadable.devices = {named(std::nullopt)};
    FakeAudioHost nameless(unreadable);
    EXPECT_EQ(opened_name(nameless, "default"), "audio device error: output device not found: default");

    FakeHostScript failing;
    // A failed listing must surface the host's own text after the prefix instead of looking like a
    // missing name.
    failing.listing_error = "bus error";
    FakeAudioHost broken(failing);
    EXPECT_EQ(opened_name(broken, "x"), "audio device error: could not enumerate output devices: bus error");
}

TEST(ChooseOutputConfig, PreferredRateFollowsTheRanges) {
    const BufferSizeRange buffers{64, 2048};
    const OutputConfig default_config{48000, 2, SampleFormat::f32, buffers};
    struct Case {
        const char* name;
        std::optional<std::uint32_t> preferred;
        std::vector<SupportedConfigRange> ranges;
        OutputConfig chosen;
    };
    // In the second row the only range ends at 44100, so 48000 comes from the early return and not
    // from a range. In the third, the six-channel range is remembered first, but the stereo f32
    // range after it matches the default and wins, bringing its buffer sizes along. In the fourth,
    // 8000 to 22050 does not hold 44100, so the six-channel s16 range is taken ahead of the later
    // s32 one, and its absent buffer range replaces the default's. In the last, 192000 lies above
    // 96000.
    const Case cases[] = {
        {"no preference keeps the default", std::nullopt, {}, default_config},
        {"the default rate already", 48000, {{8000, 44100, 6, SampleFormat::s16, {}}}, default_config},
        {"a range like the default wins over an earlier other one",
         44100,
         {{44100, 48000, 6, SampleFormat::f32, {}}, {44100, 48000, 2, SampleFormat::f32, buffers}},
         {44100, 2, SampleFormat::f32, buffers}},
        {"else the first range holding the rate",
         44100,
         {{8000, 22050, 2, SampleFormat::f32, {}},
          {44100, 48000, 6, SampleFormat::s16, {}},
          {44100, 96000, 4, SampleFormat::s32, {}}},
         {44100, 6, SampleFormat::s16, std::nullopt}},
        {"no range holds the rate", 192000, {{8000, 96000, 2, SampleFormat::f32, {}}}, default_config},
    };
    for (const Case& c : cases) {
        // Each case gets its own host with a single device, so nothing carries over between rows.
        FakeDeviceScript script;
        script.default_config = default_config;
        script.ranges = c.ranges;
        FakeHostScript host_script;
        host_script.devices = {script};
        FakeAudioHost host(host_script);
        auto device = open_default_output_device(host, std::nullopt);
        ASSERT_TRUE(device);
        auto config = choose_output_config(**device, c.preferred);
        // Stops the whole test, since reading a config that is not there would be invalid; the
        // mismatch check below it lets later rows run.
        ASSERT_TRUE(config) << c.name;
        EXPECT_EQ(*config, c.chosen) << c.name;
    }
}

TEST(ChooseOutputConfig, FailuresOfTheDefaultAndOfTheListing) {
    FakeDeviceScript no_format;
    no_format.default_config = std::unexpected(std::string("busy"));
    FakeDeviceScript no_ranges;
    no_ranges.ranges = std::unexpected(std::string("unsupported"));
    FakeHostScript script;
    script.devices = {no_format, no_ranges};
    FakeAudioHost host(script);
    // Goes through the list instead of opening by name because the test needs both devices; the
    // list must outlive the references taken from it.
    auto devices = host.output_devices();
    ASSERT_TRUE(devices);
    EXPECT_EQ(choose_output_config(*(*devices)[0], std::nullopt).error().display(),
              "audio device error: could not read the default output format: busy");
    // 44100 has to differ from the default 48000; with an equal rate the function would return
    // before asking for the ranges.
    EXPECT_EQ(choose_output_config(*(*devices)[1], 44100)->sample_rate, 48000u)
        << "a failed range listing keeps the default";
}

TEST(AudioError, Texts) {
    EXPECT_EQ(AudioError::stream("no such format").display(), "audio stream error: no such format");
    EXPECT_EQ(AudioError::start_timeout(5000).display(), "audio stream start timed out after 5000 ms");
    // No failure gives no text at all, not an empty string.
    EXPECT_EQ(stream_error_text(StreamErrorKind::none), std::nullopt);
    EXPECT_EQ(stream_error_text(StreamErrorKind::device_unavailable), "audio output device is no longer available");
    EXPECT_EQ(stream_error_text(StreamErrorKind::backend), "audio output backend reported a stream error");
}

}  // namespace
}  // namespace tarvel::device
