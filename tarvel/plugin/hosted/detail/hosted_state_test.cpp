// The built plug-in's state and Volume in our own host: the fresh blob, a changed document carried
// to a fresh instance, our host's restore, refused states that leave the document alone, and the
// Volume ramp between automation points.

#include <gtest/gtest.h>

#include <cmath>

#include "player-core/document/document_json.hpp"
#include "tarvel/player/player.hpp"
#include "test-support/vst_plugin/bundle_host.hpp"
#include "vst3-host-core/com/memory_stream.hpp"

namespace tarvel::plugin {
namespace {

using test_support::HostTimeline;
using test_support::ScriptedStream;

// The same framing the plug-in writes: a fresh instance's state is compared with this blob byte
// for byte.
std::vector<std::uint8_t> blob_of(std::string_view json) { return test_support::state_blob(json); }

// A failed load is recorded as a test failure and gives null, so the pointer has to be tested
// before use. EXPECT is used because ASSERT can't return from a function with a value.
std::unique_ptr<vst3host::Vst3Instance> make(const std::optional<std::vector<std::uint8_t>>& state = std::nullopt) {
    auto instance = test_support::host_bundle_instance(TARVEL_PLUGIN_BUNDLE, 48000.0, 512, false, state);
    EXPECT_TRUE(instance) << instance.error();
    return instance ? std::move(*instance) : nullptr;
}

std::vector<std::uint8_t> state_of(vst3::IComponent& component) {
    auto stream = ScriptedStream::over();
    EXPECT_EQ(component.getState(stream.get()), vst3::kResultOk);
    return stream->bytes;
}

// Another style, tempo and take, with take B selected.
player::Document changed_document() {
    // Only the second take is edited; the first keeps its defaults and serves as the reference for
    // the style chosen below.
    player::Document document = player::new_default_document(shell::starting_values);
    document.takes[1].bpm = 92;
    document.takes[1].take += 2;
    // Style 0 becomes 3 and everything else becomes 0, so the two takes differ in style whatever
    // the default is.
    document.takes[1].style =
        document.takes[0].style == arranger::BuiltinStyle{} ? arranger::BuiltinStyle{3} : arranger::BuiltinStyle{};
    document.alternate = true;
    return document;
}

TEST(HostedState, AFreshInstanceSavesTheDefaultDocument) {
    auto instance = make();
    ASSERT_TRUE(instance);
    const std::vector<std::uint8_t> state = state_of(*instance->component);
    ASSERT_GE(state.size(), 4u);
    // The first four bytes are the length of the JSON, low byte first: 0x71 + 0x01 * 256 = 113 +
    // 256 = 369, the size checked below.
    EXPECT_EQ(std::vector<std::uint8_t>(state.begin(), state.begin() + 4),
              (std::vector<std::uint8_t>{0x71, 0x01, 0, 0}));
    const std::string json =
        player::serialize_document(player::new_default_document(shell::starting_values), shell::starting_values)
            .value();
    // A field added to the default document, or a longer value in it, changes this number and the
    // length bytes above with it.
    EXPECT_EQ(json.size(), 369u);
    EXPECT_EQ(state, blob_of(json));
}

TEST(HostedState, AChangedDocumentTravelsToAFreshInstanceAndPlaysTheSame) {
    const std::string json = player::serialize_document(changed_document(), shell::starting_values).value();
    auto source = make();
    ASSERT_TRUE(source);
    auto stream = ScriptedStream::over(blob_of(json));
    ASSERT_EQ(source->component->setState(stream.get()), vst3::kResultOk);
    const std::vector<std::uint8_t> saved = state_of(*source->component);
    EXPECT_EQ(saved, blob_of(json));

    auto restored = make(saved);  // our host's restore path
    ASSERT_TRUE(restored);
    EXPECT_EQ(state_of(*restored->component), saved);
    HostTimeline a(*source->processor, 48000.0);
    HostTimeline b(*restored->processor, 48000.0);
    a.render(2 * 48000);
    b.render(2 * 48000);
    // Without this check two silent renders would also compare equal. The comparison after it is
    // exact, with no tolerance, because both instances hold the same state and render the same
    // number of frames.
    EXPECT_FALSE(a.out.note_ons().empty());
    EXPECT_TRUE(a.out.left == b.out.left && a.out.right == b.out.right);

    auto fresh = make();  // a different document plays other notes
    HostTimeline c(*fresh->processor, 48000.0);
    c.render(2 * 48000);
    EXPECT_NE(c.out.note_ons(), a.out.note_ons());
}

// Our host restores a single-object plug-in through both faces with the same bytes.
TEST(HostedState, OurHostsRestoreLoadsTheSameBytesTwice) {
    auto instance = make();
    ASSERT_TRUE(instance);
    const std::vector<std::uint8_t> state = state_of(*instance->component);
    // Each call reads from its own stream, since the first read leaves its stream at the end.
    auto first = vst3host::MemoryStream::over(state);
    auto second = vst3host::MemoryStream::over(state);
    EXPECT_EQ(instance->component->setState(first.get()), vst3::kResultOk);
    EXPECT_EQ(instance->controller->setComponentState(second.get()), vst3::kResultOk);
}

// The cases run in turn on one instance, and its state is compared with the starting state after
// each. The last two are accepted, but they load that very state, so the same comparison holds for
// them.
TEST(HostedState, RefusedStatesAnswerTheirCodeAndLeaveTheDocument) {
    auto instance = make();
    ASSERT_TRUE(instance);
    const std::vector<std::uint8_t> before = state_of(*instance->component);
    std::vector<std::uint8_t> short_stream = before;
    // The length bytes still announce 369, but only 100 - 4 = 96 bytes of text follow.
    short_stream.resize(100);
    std::string invalid =
        player::serialize_document(player::new_default_document(shell::starting_values), shell::starting_values)
            .value();
    // Both strings are 11 characters long, so the text stays well-formed and only the version
    // differs. If the default document no longer held this text, find would give npos and replace
    // would throw.
    invalid.replace(invalid.find("\"version\":1"), 11, "\"version\":9");
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        // The most bytes one read hands over; SIZE_MAX sets no limit.
        std::size_t piece;
        vst3::tresult read_result;
        vst3::tresult result;
    };
    // Text that arrives whole but is no usable document answers kResultFalse; a refused length or
    // missing bytes answer kInvalidArgument. Short reads, and a read that returns kResultFalse
    // although it delivered bytes, must not count as failures.
    const Case cases[] = {
        {"garbage", blob_of("\x01\x02 not a document"), SIZE_MAX, vst3::kResultOk, vst3::kResultFalse},
        {"another version", blob_of(invalid), SIZE_MAX, vst3::kResultOk, vst3::kResultFalse},
        {"a length of 32769",
         [] {
             auto b = blob_of(std::string(32769, ' '));
             return b;
         }(),
         SIZE_MAX, vst3::kResultOk, vst3::kInvalidArgument},
        {"a short stream", short_stream, SIZE_MAX, vst3::kResultOk, vst3::kInvalidArgument},
        {"empty payload", blob_of(""), SIZE_MAX, vst3::kResultOk, vst3::kResultFalse},
        {"two bytes per read", before, 2, vst3::kResultOk, vst3::kResultOk},
        {"kResultFalse with the bytes", before, SIZE_MAX, vst3::kResultFalse, vst3::kResultOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = ScriptedStream::over(c.bytes);
        stream->piece = c.piece;
        stream->read_result = c.read_result;
        EXPECT_EQ(instance->component->setState(stream.get()), c.result);
        EXPECT_EQ(state_of(*instance->component), before);
    }
}

// Two instances of one state render the same blocks; the one given Volume points at 64 (0.5) and 128
// (1.0) of 256 frames differs by the gain ramp that moves 200 / rate per frame.
TEST(HostedVolume, PointsRampTheGainAtFullScaleInFiveMilliseconds) {
    auto plain = make();
    auto automated = make();
    ASSERT_TRUE(plain && automated);
    HostTimeline a(*plain->processor, 48000.0);
    HostTimeline b(*automated->processor, 48000.0);
    // Sixteen equal blocks bring both instances to the same place in the music, and the check
    // below proves them identical before only one is automated.
    a.render(4096, 256);
    b.render(4096, 256);
    ASSERT_TRUE(a.out.left == b.out.left);
    auto changes = test_support::ScriptedChanges::of({test_support::QueuePoints{0, {{64, 0.5}, {128, 1.0}}}});
    b.changes = changes.get();
    a.render(256, 256);
    b.render(256, 256);

    // At 48000 Hz this is about 0.004167 per frame, so a change from 0 to 1 takes 240 frames, or 5
    // ms.
    const float step = 200.0f / 48000.0f;
    float gain = 0.85f;
    std::size_t compared = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        const float target = i < 64 ? 0.85f : i < 128 ? 0.5f : 1.0f;
        // The gain moves before the frame is compared, so frame 64 is already one step down. The
        // 64 frames to the next point lower it by 0.2667 to 0.5833, short of 0.5; from there 1.0
        // takes 100 steps and is reached at frame 227.
        gain = gain < target ? std::min(target, gain + step) : std::max(target, gain - step);
        const float dry = a.out.left[4096 + i] / 0.85f;
        // Near silence the quotient would magnify rounding errors. The count after the loop makes
        // sure that enough frames were still compared.
        if (std::fabs(dry) < 1e-4f) continue;
        EXPECT_NEAR(b.out.left[4096 + i] / dry, gain, 1e-4f) << "frame " << i;
        ++compared;
    }
    EXPECT_GT(compared, 200u);
    // The controller reports the value of the last point, not a stage of the ramp.
    EXPECT_FLOAT_EQ(static_cast<float>(automated->controller->getParamNormalized(0)), 1.0f);
}

}  // namespace
}  // namespace tarvel::plugin
