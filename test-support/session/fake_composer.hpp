#pragma once
// A composer for the session's tests: hand-built four-bar drum plans whose notes follow the take,
// with counters, a gate that holds a composition until the test opens it, a delay and a failure.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "player-core/parts/region/score_preparation.hpp"

namespace tarvel::test_support {

class FakeComposer {
public:
    FakeComposer();

    // The composer function; every copy shares this fake's state.
    [[nodiscard]] player::ChartComposer composer() const;

    // Compositions begun so far.
    [[nodiscard]] int calls() const;
    // Waits (at most two seconds) until at least `count` compositions have begun.
    bool wait_for_calls(int count) const;

    // While closed, a composition waits at its start until the gate opens.
    void close_gate() const;
    void open_gate() const;
    // Every later composition fails with this text (none: they succeed again).
    void fail_with(std::optional<std::string> text) const;
    // Every take composes the same notes, so no new take ever differs.
    void same_music_for_every_take(bool same) const;
    // Every plan is of this many bars (4 at first).
    void set_bars(std::uint64_t bars) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// The four-bar plan a take of the fake composes (its chart's tempo, 960 ticks per quarter).
[[nodiscard]] player::ComposedChart fake_composition(std::uint32_t take, float tempo, std::uint64_t bars = 4);

}  // namespace tarvel::test_support
