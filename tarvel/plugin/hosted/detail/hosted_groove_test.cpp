// The built plug-in in our own host, on the host's clock: the groove the session composes lands on
// the host's grid at the host's tempo, through tempo changes, jumps, stops and any block size.

#include <gtest/gtest.h>

#include <chrono>

#include "player-core/session/player_session.hpp"
#include "player-core/session/product_services.hpp"
#include "tarvel/player/player.hpp"
#include "test-support/player/preview_onsets.hpp"
#include "test-support/vst_plugin/bundle_host.hpp"

namespace tarvel::plugin {
namespace {

using test_support::host_bundle_instance;
using test_support::HostTimeline;
using test_support::TimedEvent;

// The score the plug-in's session composes for the default document, from the session library.
std::shared_ptr<const player::PreparedScore> default_score() {
    static std::shared_ptr<const player::PreparedScore> score = [] {
        auto session = player::start_session(shell::starting_values, sync::RepaintNotifier{});
        EXPECT_TRUE(session);
        for (int i = 0; i < 200 && !session->score; ++i) {
            player::wait_for_session_outcome(*session, std::chrono::milliseconds(100));
            (void)player::poll_session_result(*session);
        }
        return session->score;
    }();
    return score;
}

// The note-ons the score gives from frame `from` to `to` of a playback that started at tick 0 at a
// constant tempo, looping.
std::vector<std::pair<std::uint64_t, std::int16_t>> score_note_ons(const player::PreparedScore& score, double tempo,
                                                                   double rate, std::uint64_t from, std::uint64_t to,
                                                                   std::int64_t shift = 0) {
    std::vector<std::pair<std::uint64_t, std::int16_t>> out;
    const double loop_frames = static_cast<double>(score.length_ticks) * rate * 60.0 / (tempo * score.ticks_per_beat);
    for (std::uint64_t pass = 0; static_cast<double>(pass) * loop_frames < static_cast<double>(to); ++pass) {
        for (const player::NoteEvent& note : score.events) {
            const std::uint64_t frame =
                test_support::tick_frame_at(note.start, score.ticks_per_beat, tempo, rate) +
                static_cast<std::uint64_t>(std::llround(static_cast<double>(pass) * loop_frames));
            const std::int64_t at = static_cast<std::int64_t>(frame) + shift;
            if (at >= static_cast<std::int64_t>(from) && at < static_cast<std::int64_t>(to)) {
                out.emplace_back(static_cast<std::uint64_t>(at), note.note);
            }
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Equal note for note, each within one frame.
::testing::AssertionResult same_notes(std::vector<std::pair<std::uint64_t, std::int16_t>> got,
                                      std::vector<std::pair<std::uint64_t, std::int16_t>> want) {
    std::sort(got.begin(), got.end());
    if (got.size() != want.size()) {
        return ::testing::AssertionFailure() << got.size() << " note-ons, expected " << want.size();
    }
    for (std::size_t i = 0; i < got.size(); ++i) {
        const auto distance =
            got[i].first > want[i].first ? got[i].first - want[i].first : want[i].first - got[i].first;
        if (distance > 1 || got[i].second != want[i].second) {
            return ::testing::AssertionFailure()
                   << "note " << i << " at frame " << got[i].first << " key " << got[i].second << ", expected frame "
                   << want[i].first << " key " << want[i].second;
        }
    }
    return ::testing::AssertionSuccess();
}

std::vector<std::pair<std::uint64_t, std::int16_t>> between(
    const std::vector<std::pair<std::uint64_t, std::int16_t>>& notes, std::uint64_t from, std::uint64_t to) {
    std::vector<std::pair<std::uint64_t, std::int16_t>> out;
    for (const auto& n : notes) {
        if (n.first >= from && n.first < to) out.push_back(n);
    }
    return out;
}

struct HostedGroove : ::testing::Test {
    std::unique_ptr<vst3host::Vst3Instance> make(double rate = 48000.0, std::uint64_t block = 4096,
                                                 bool offline = false) {
        auto instance = host_bundle_instance(TARVEL_PLUGIN_BUNDLE, rate, block, offline);
        EXPECT_TRUE(instance) << instance.error();
        return instance ? std::move(*instance) : nullptr;
    }
};

TEST_F(HostedGroove, NotesAndOnsetsFollowTheHostsTempoChange) {
    const auto score = default_score();
    ASSERT_TRUE(score);
    auto instance = make();
    ASSERT_TRUE(instance);
    HostTimeline host(*instance->processor, 48000.0);
    const std::uint64_t first = 8 * 24000;  // eight beats at 120 BPM
    host.render(first);
    EXPECT_TRUE(same_notes(host.out.note_ons(), score_note_ons(*score, 120.0, 48000.0, 0, first)));
    const double change_beats = host.quarter_notes;
    host.tempo = 90.0;
    host.render(6 * 32000);  // six beats at 90 BPM
    // After the change, the notes sit on the 90 BPM grid from the beat where it happened.
    const std::uint64_t change_frame = first;
    const auto shift = static_cast<std::int64_t>(change_frame) -
                       static_cast<std::int64_t>(std::llround(change_beats * 48000.0 * 60.0 / 90.0));
    EXPECT_TRUE(same_notes(between(host.out.note_ons(), change_frame, host.out.left.size()),
                           score_note_ons(*score, 90.0, 48000.0, change_frame, host.out.left.size(), shift)));
    for (vst3::tresult r : host.out.results) ASSERT_EQ(r, vst3::kResultOk);
}

// The audio starts where the notes do: every onset lies at a note, and no loud note lacks an onset
// within 5 ms. At the score's own tempo, as the standalone's acceptance run checks it.
TEST_F(HostedGroove, AudioOnsetsSitAtTheNotes) {
    const auto score = default_score();
    ASSERT_TRUE(score);
    auto instance = make();
    ASSERT_TRUE(instance);
    HostTimeline host(*instance->processor, 48000.0);
    host.tempo = score->tempo_bpm;
    host.render(8 * 48000);
    std::vector<test_support::NoteStart> starts;
    for (const TimedEvent& e : host.out.events) {
        if (e.event.type != vst3::kNoteOnEvent) continue;
        starts.push_back({static_cast<std::size_t>(e.frame), static_cast<std::uint8_t>(e.event.noteOn.pitch),
                          static_cast<std::uint8_t>(std::lround(e.event.noteOn.velocity * 127.0f))});
    }
    ASSERT_FALSE(starts.empty());
    const auto onsets = test_support::find_onsets(host.out.interleaved(), 48000);
    const std::size_t five_ms = 240;
    EXPECT_EQ(test_support::onsets_away_from_notes(onsets, starts, five_ms), std::vector<std::size_t>{});
    // Kicks and snares are loud; ghost notes and hats under a ringing drum need not rise above it.
    for (const test_support::NoteStart& note :
         test_support::loud_notes_without_onset(onsets, starts, 80, five_ms, 48000)) {
        ADD_FAILURE() << "no onset for key " << int(note.key) << " velocity " << int(note.velocity) << " at frame "
                      << note.frame;
    }
}

// A host that jumps back to the start hears the first pass again; one that stops hears no new note
// and the tail ring out; a processing switch ends the sounding notes at once.
TEST_F(HostedGroove, JumpsStopsAndSwitchesAreHeard) {
    auto instance = make();
    ASSERT_TRUE(instance);
    HostTimeline host(*instance->processor, 48000.0);
    const std::uint64_t eight_beats = 8 * 24000;
    host.render(eight_beats);
    const auto first_pass = host.out.note_ons();
    host.quarter_notes = 0.0;  // the loop jump from beat 8 to 0
    host.render(eight_beats);
    auto again = between(host.out.note_ons(), eight_beats, 2 * eight_beats);
    for (auto& note : again) note.first -= eight_beats;
    EXPECT_TRUE(same_notes(again, first_pass));

    host.playing = false;
    const std::uint64_t stopped_at = host.out.left.size();
    host.render(2 * 48000);
    EXPECT_TRUE(between(host.out.note_ons(), stopped_at, host.out.left.size()).empty());
    const auto block_energy = [&](std::uint64_t from) {
        double sum = 0.0;
        for (std::uint64_t f = from; f < from + 4800; ++f) sum += host.out.left[f] * host.out.left[f];
        return sum;
    };
    EXPECT_GT(block_energy(stopped_at), 0.0);
    EXPECT_LT(block_energy(host.out.left.size() - 4800), 0.01 * block_energy(stopped_at));

    host.playing = true;
    host.quarter_notes = 0.0;
    host.render(256);  // the notes of the first beat sound
    const std::size_t before_switch = host.out.events.size();
    ASSERT_EQ(instance->processor->setProcessing(0), vst3::kResultOk);
    ASSERT_EQ(instance->processor->setProcessing(1), vst3::kResultOk);
    const std::uint64_t switched_at = host.out.left.size();
    host.render(512);
    ASSERT_GT(host.out.events.size(), before_switch);
    const TimedEvent& first = host.out.events[before_switch];
    EXPECT_EQ(first.event.type, vst3::kNoteOffEvent);
    EXPECT_EQ(first.frame, switched_at);  // offset 0
}

// Any split of the host's blocks plays the same notes.
TEST_F(HostedGroove, EveryBlockSizePlaysTheSameNotes) {
    const std::uint64_t frames = 2 * 24000 + 700;
    auto reference = make();
    ASSERT_TRUE(reference);
    HostTimeline expected(*reference->processor, 48000.0);
    expected.render(frames, 512);
    ASSERT_FALSE(expected.out.note_ons().empty());
    struct Case {
        const char* name;
        std::vector<std::int32_t> sizes;
    };
    const Case cases[] = {
        {"1", {1}},
        {"17", {17}},
        {"4096", {4096}},
        {"a mix", {1, 333, 4096, 17, 2048, 5, 512, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto instance = make();
        ASSERT_TRUE(instance);
        HostTimeline host(*instance->processor, 48000.0);
        host.render(frames, c.sizes);
        EXPECT_TRUE(same_notes(host.out.note_ons(), expected.out.note_ons()));
    }
}

TEST_F(HostedGroove, EveryRatePlaysOnTheGridWithTwoSecondsOfTail) {
    const auto score = default_score();
    ASSERT_TRUE(score);
    for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
        SCOPED_TRACE(rate);
        auto instance = make(rate);
        ASSERT_TRUE(instance);
        EXPECT_EQ(instance->processor->getTailSamples(), static_cast<std::uint32_t>(2 * rate));
        HostTimeline host(*instance->processor, rate);
        const auto frames = static_cast<std::uint64_t>(4 * rate / 2);  // four beats at 120 BPM
        host.render(frames, 4096);
        EXPECT_TRUE(same_notes(host.out.note_ons(), score_note_ons(*score, 120.0, rate, 0, frames)));
        float peak = 0.0f;
        for (float s : host.out.left) peak = std::max(peak, std::fabs(s));
        EXPECT_GT(peak, 0.01f);
    }
}

TEST_F(HostedGroove, OfflineRendersTheRealTimeSamplesBitForBit) {
    auto live = make(48000.0, 4096, false);
    auto offline = make(48000.0, 4096, true);
    ASSERT_TRUE(live && offline);
    HostTimeline a(*live->processor, 48000.0);
    HostTimeline b(*offline->processor, 48000.0);
    b.mode = vst3::kOffline;
    a.render(3 * 48000, 1024);
    b.render(3 * 48000, 1024);
    EXPECT_TRUE(a.out.left == b.out.left && a.out.right == b.out.right);
    EXPECT_EQ(a.out.note_ons(), b.out.note_ons());
}

}  // namespace
}  // namespace tarvel::plugin
