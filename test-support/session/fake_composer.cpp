/*
 * Hands out a composer closure that shares one State with the fake, so a test can steer and
 * observe compositions running on other threads, and the closure stays usable after the fake is
 * gone. Each call is counted and announced, waits at the gate, then either returns the set failure
 * or builds a chart with fake_composition. One mutex guards the whole State, and it is held while
 * the chart is built, so compositions run one at a time.
 */
#include "test-support/session/fake_composer.hpp"

#include <chrono>

#include <fmt/format.h>

#include "arranger-core/generate/shared/unit_hash.hpp"

namespace tarvel::test_support {

struct FakeComposer::State {
    mutable std::mutex mutex;
    // Serves two kinds of waiter, a test waiting for a count and compositions waiting at the gate,
    // so both notifiers use notify_all: notify_one could wake the wrong kind.
    std::condition_variable changed;
    int calls = 0;
    bool gate_open = true;
    bool same_music = false;
    std::uint64_t bars = 4;
    std::optional<std::string> failure;
};

FakeComposer::FakeComposer() : state_(std::make_shared<State>()) {}

player::ChartComposer FakeComposer::composer() const {
    return [state = state_](const player::PartProfile&,
                            const player::Settings& settings) -> std::expected<player::ComposedChart, std::string> {
        std::unique_lock lock(state->mutex);
        // Counted before the gate, so wait_for_calls can return while this composition is still
        // held.
        ++state->calls;
        state->changed.notify_all();
        // The wait releases the mutex, so settings can change meanwhile. Failure, same_music and
        // bars are read afterwards, and a held composition uses their values as they stand once it
        // resumes.
        state->changed.wait(lock, [&] { return state->gate_open; });
        if (state->failure) return std::unexpected(*state->failure);
        const std::uint32_t take = state->same_music ? 0 : settings.take;
        player::ComposedChart chart = fake_composition(take, static_cast<float>(settings.bpm), state->bars);
        chart.plan.options.take_offsets.drums = settings.take;  // the variants still follow the take
        return chart;
    };
}

int FakeComposer::calls() const {
    std::lock_guard lock(state_->mutex);
    return state_->calls;
}

bool FakeComposer::wait_for_calls(int count) const {
    std::unique_lock lock(state_->mutex);
    // Returns at once if the count is already reached, and false if the two seconds run out first.
    return state_->changed.wait_for(lock, std::chrono::seconds(2), [&] { return state_->calls >= count; });
}

void FakeComposer::close_gate() const {
    std::lock_guard lock(state_->mutex);
    state_->gate_open = false;
}

void FakeComposer::open_gate() const {
    std::lock_guard lock(state_->mutex);
    state_->gate_open = true;
    state_->changed.notify_all();
}

void FakeComposer::fail_with(std::optional<std::string> text) const {
    std::lock_guard lock(state_->mutex);
    state_->failure = std::move(text);
}

void FakeComposer::same_music_for_every_take(bool same) const {
    std::lock_guard lock(state_->mutex);
    state_->same_music = same;
}

void FakeComposer::set_bars(std::uint64_t bars) const {
    std::lock_guard lock(state_->mutex);
    state_->bars = bars;
}

// Four bars give 4 * 4 * 960 = 15360 ticks, four chords and 16 hits; zero bars give an empty
// section and no notes.
player::ComposedChart fake_composition(std::uint32_t take, float tempo, std::uint64_t bars) {
    constexpr std::uint64_t quarter = 960;
    player::ComposedChart chart;
    sequencer::Song& song = chart.song;
    song.name = "fake chart";
    song.tempo = tempo;
    song.length_ticks = bars * 4 * quarter;
    song.sections.push_back({.id = "A", .label = "A", .start_tick = 0, .end_tick = song.length_ticks});
    for (std::uint64_t bar = 0; bar < bars; ++bar) {
        sequencer::ChordEvent chord;
        chord.id = fmt::format("chord-{}", bar + 1);
        chord.symbol = std::string(bar % 2 == 0 ? "G" : "D");
        chord.start_tick = bar * 4 * quarter;
        chord.length_ticks = 4 * quarter;
        song.chords.push_back(chord);
    }
    arranger::AccompanimentPlan& plan = chart.plan;
    plan.length_ticks = song.length_ticks;
    plan.tempo = tempo;
    for (std::uint64_t beat = 0; beat < bars * 4; ++beat) {
        arranger::DrumHit hit;
        hit.start = beat * quarter;
        hit.duration = 240;
        // Only the take, the beat and a fixed tag enter the draw, so tempo and bar count do not
        // affect the choice of drum.
        hit.kind = arranger::unit_hash(take, beat, arranger::draw_tag("FAKE")) < 0.5 ? arranger::DrumKind::Kick
                                                                                     : arranger::DrumKind::Snare;
        hit.velocity = 100;
        plan.drums.push_back(hit);
    }
    return chart;
}

}  // namespace tarvel::test_support
