#include "arranger-core/playability/fretboard/bass_fretboard_solver.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "arranger-core/playability/fretboard/fingering_candidates.hpp"
#include "arranger-core/playability/fretboard/fretboard_transition.hpp"
#include "arranger-core/playability/playability_limits.hpp"
#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"
#include "fret-core/fretboard/tuning.hpp"
#include "sequencer-core/timing/tempo_time.hpp"

namespace tarvel::arranger {

namespace {

constexpr std::uint64_t register_penalty_per_semitone = 10000;
constexpr std::uint32_t no_predecessor = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint8_t standard_four_string = 0;

using CandidateLists = std::array<std::vector<FingeringCandidate>, 12>;

// One reachable fingering of a layer's note and the cheapest way into it.
struct State {
    std::uint64_t cost = 0;
    std::uint32_t predecessor = no_predecessor;  // index in the previous layer
    std::uint64_t shortage = 0;                  // ticks the previous note gives up for this move
    FingeringCandidate candidate;
};

struct Layer {
    std::size_t note = 0;
    std::vector<State> states;
};

std::unexpected<FretboardError> timeline_error(std::size_t index) {
    return std::unexpected(FretboardError{FretboardError::InvalidTimeline{
        fmt::format("event {} must be nonempty, in bounds, ordered and monophonic", index)}});
}

bool articulation_playable(BassArticulation articulation, PluckingMode mode) {
    if (articulation == BassArticulation::Slap || articulation == BassArticulation::Pop) return false;
    return articulation != BassArticulation::Pick || mode == PluckingMode::AlternatePick;
}

// Pitch, then timing, then articulation, note by note; the first fault wins.
std::expected<void, FretboardError> check_notes(const FretboardPolicy& policy, const sequencer::Song& song,
                                                const std::vector<BassEvent>& notes) {
    std::uint64_t previous_end = 0;
    for (std::size_t index = 0; index < notes.size(); ++index) {
        const BassEvent& note = notes[index];
        if (note.kind != bass_kind_pitched || note.pitch < lowest_fretboard_pitch ||
            note.pitch > highest_fretboard_pitch) {
            return std::unexpected(FretboardError{FretboardError::UnsupportedPitch{index}});
        }
        const auto end = base::checked_add(note.start_tick, note.duration_ticks);
        if (note.duration_ticks == 0 || !end || *end > song.length_ticks ||
            (index > 0 && note.start_tick < previous_end)) {
            return timeline_error(index);
        }
        previous_end = *end;
        if (!articulation_playable(note.articulation, policy.mode)) {
            return std::unexpected(
                FretboardError{FretboardError::UnsupportedArticulation{index, note.articulation, policy.mode}});
        }
    }
    return {};
}

std::expected<void, FretboardError> check_input(const FretboardPolicy& policy, const sequencer::Song& song,
                                                const std::vector<BassEvent>& notes, float tempo_ceiling) {
    if (auto valid = validate_fretboard_policy(policy); !valid) {
        return std::unexpected(valid.error());
    }
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(FretboardError{FretboardError::InvalidTimeline{sequencer::to_string(valid.error())}});
    }
    if (!check_playability_tempo_ceiling(song, tempo_ceiling)) {
        return std::unexpected(FretboardError{
            FretboardError::InvalidOptions{"tempo ceiling must cover the song tempo and be at most 320 BPM"}});
    }
    if (notes.size() > max_fretboard_events) {
        return std::unexpected(FretboardError{FretboardError::TooManyEvents{}});
    }
    return check_notes(policy, song, notes);
}

// Every move's times converted once per solve: string and hand distances are bytes.
class TickTable {
public:
    TickTable(const FretboardPolicy& policy, const FretboardContext& context) {
        for (std::uint32_t distance = 0; distance < 256; ++distance) {
            for (const bool same_stroke : {false, true}) {
                pluck_[distance][same_stroke] = ticks(detail::pluck_ms(policy, distance, same_stroke), context);
            }
            shift_[distance] = ticks(detail::shift_ms(policy, distance), context);
        }
    }

    [[nodiscard]] std::uint64_t pluck(std::size_t strings, bool same_stroke) const {
        return pluck_[strings][same_stroke];
    }
    [[nodiscard]] std::uint64_t shift(std::size_t hands) const { return shift_[hands]; }

private:
    static std::uint64_t ticks(std::uint32_t ms, const FretboardContext& context) {
        return sequencer::ms_to_ticks_ceil(ms, context.tempo_ceiling, context.ticks_per_quarter);
    }

    std::array<std::array<std::uint64_t, 2>, 256> pluck_{};
    std::array<std::uint64_t, 256> shift_{};
};

// The largest string number a candidate may name (four on the neck); hand positions and sounding
// notes have their bounds beside the candidates.
constexpr std::size_t largest_string = 15;

// A table over the signed difference later - earlier of two candidates' numbers in 0..=largest:
// a look-up is one subtraction, with no branch for the sign.
template <typename T, std::size_t largest>
class ByStep {
public:
    static constexpr std::size_t size = 2 * largest + 1;

    // The size of the difference the entry at `index` stands for.
    [[nodiscard]] static std::size_t distance(std::size_t index) {
        return index > largest ? index - largest : largest - index;
    }
    [[nodiscard]] const T& operator()(std::uint8_t earlier, std::uint8_t later) const {
        return into(later)[-std::ptrdiff_t{earlier}];
    }
    // The entries of the steps into `later`, indexed by minus the earlier number: a relaxation
    // into one fingering picks its rows once.
    [[nodiscard]] const T* into(std::uint8_t later) const { return entries_.data() + largest + later; }
    [[nodiscard]] T& operator[](std::size_t index) { return entries_[index]; }

private:
    std::array<T, size> entries_{};
};

// The cost of a part of a move that the rules refuse: far above any allowed part's, so the sum of
// a move's three parts tells at once whether any of them refuses it.
constexpr std::uint64_t refused = std::uint64_t{1} << 40;

// The fretting hand's part of a move, for the cost and for the note it shortens.
struct Shift {
    std::uint64_t cost = refused;
    std::uint64_t shortage = 0;
};

// Every move between two consecutive notes' fingerings, tabulated by the few numbers the rules
// read, as steps from the earlier fingering to the later: the sounding interval, the strings
// crossed with the stroke repeated or not, and the hand positions shifted from a fretted or an
// open string. A move's cost is the sum of its three parts. Built once per pair of layers.
class PairMoves {
public:
    PairMoves(const detail::NotePair& pair, const TickTable& ticks) {
        for (std::size_t index = 0; index < Sounding::size; ++index) {
            const bool allowed =
                detail::sounding_allowed(pair, highest_fretboard_pitch, static_cast<std::uint8_t>(index));
            sounding_[index] = allowed ? 0 : refused;
        }
        for (std::size_t index = 0; index < Plucks::size; ++index) {
            const std::size_t strings = Plucks::distance(index);
            for (const bool same_stroke : {false, true}) {
                const bool allowed = detail::pluck_allowed(pair, ticks.pluck(strings, same_stroke));
                const std::uint64_t cost = detail::pluck_cost(static_cast<std::uint32_t>(strings), same_stroke);
                plucks_[index][same_stroke] = allowed ? cost : refused;
            }
        }
        for (const bool fretted : {false, true}) {
            for (std::size_t index = 0; index < Shifts::size; ++index) {
                const std::size_t hands = Shifts::distance(index);
                const detail::ShiftOutcome outcome = detail::shift_outcome(pair, fretted, ticks.shift(hands));
                if (!outcome.allowed) continue;
                shifts_[fretted][index] = {
                    detail::hand_shift_cost(static_cast<std::uint32_t>(hands)) + outcome.extra_cost, outcome.shortage};
            }
        }
    }

    // The moves into one fingering, with the table rows of its numbers picked once.
    class Into {
    public:
        Into(const PairMoves& moves, const FingeringCandidate& to)
            : sounding_(moves.sounding_.into(to.midi)),
              plucks_(moves.plucks_.into(to.string)),
              shifts_{moves.shifts_[0].into(to.hand_position), moves.shifts_[1].into(to.hand_position)},
              stroke_(to.stroke) {}

        // The cost of the move from `from`; `refused` or more when the rules refuse it.
        [[nodiscard]] std::uint64_t cost(const FingeringCandidate& from) const {
            return sounding_[-std::ptrdiff_t{from.midi}] +
                   plucks_[-std::ptrdiff_t{from.string}][from.stroke == stroke_] +
                   shifts_[from.fretted != 0][-std::ptrdiff_t{from.hand_position}].cost;
        }

    private:
        const std::uint64_t* sounding_;
        const std::array<std::uint64_t, 2>* plucks_;
        std::array<const Shift*, 2> shifts_;
        std::uint8_t stroke_;
    };

    // The ticks the move makes the earlier note give up.
    [[nodiscard]] std::uint64_t shortage(const FingeringCandidate& from, const FingeringCandidate& to) const {
        return shift(from, to).shortage;
    }

private:
    using Sounding = ByStep<std::uint64_t, highest_fretboard_pitch>;
    using Plucks = ByStep<std::array<std::uint64_t, 2>, largest_string>;
    using Shifts = ByStep<Shift, highest_hand_position>;

    [[nodiscard]] const Shift& shift(const FingeringCandidate& from, const FingeringCandidate& to) const {
        return shifts_[from.fretted != 0](from.hand_position, to.hand_position);
    }

    Sounding sounding_;
    Plucks plucks_;
    std::array<Shifts, 2> shifts_;  // from an open string, from a fretted one
};

// A state of the previous layer as the relaxation reads it.
struct RankedState {
    std::uint64_t cost = 0;
    std::uint32_t state = 0;  // index in its layer
    FingeringCandidate candidate;
};

// The states of a layer from the cheapest, ties in state order.
std::vector<RankedState> by_cost(const Layer& layer) {
    std::vector<RankedState> ranked;
    ranked.reserve(layer.states.size());
    for (std::uint32_t k = 0; k < layer.states.size(); ++k) {
        ranked.push_back({layer.states[k].cost, k, layer.states[k].candidate});
    }
    std::ranges::sort(ranked, {}, [](const RankedState& from) { return std::pair{from.cost, from.state}; });
    return ranked;
}

// Builds the layer of one note against the layer before it (or as the first layer).
class LayerBuilder {
public:
    LayerBuilder(const FretboardPolicy& policy, const std::vector<BassEvent>& notes, const FretboardContext& context)
        : policy_(policy), notes_(notes), context_(context), ticks_(policy, context) {
        const fret::Tuning tuning = fret::bass_tuning(standard_four_string);
        for (std::uint8_t pitch_class = 0; pitch_class < candidates_.size(); ++pitch_class) {
            candidates_[pitch_class] = bass_fingering_candidates(policy, tuning, pitch_class);
            for (const FingeringCandidate& candidate : candidates_[pitch_class]) {
                if (candidate.string > largest_string || candidate.hand_position < 1 ||
                    candidate.hand_position > highest_hand_position || candidate.midi < lowest_fretboard_pitch ||
                    candidate.midi > highest_fretboard_pitch) {
                    base::invariant_failure("fingering candidates lie on the four-string neck");
                }
            }
        }
    }

    [[nodiscard]] Layer build(std::size_t note, const Layer* previous) const {
        const BassEvent& event = notes_[note];
        Layer layer{note, {}};
        std::optional<PairMoves> moves;
        std::vector<RankedState> order;
        std::uint32_t hint = no_predecessor;  // the last entry's predecessor: neighbours share one
        if (previous != nullptr) {
            moves.emplace(detail::note_pair(policy_, notes_[previous->note], event, context_), ticks_);
            order = by_cost(*previous);
        }
        const std::vector<FingeringCandidate>& candidates = candidates_[event.pitch % 12];
        layer.states.reserve(candidates.size());
        for (const FingeringCandidate& candidate : candidates) {
            if (policy_.free_register == 0 && candidate.midi != event.pitch) continue;
            const std::uint64_t penalty = register_penalty_per_semitone *
                                          static_cast<std::uint64_t>(std::abs(int{candidate.midi} - int{event.pitch}));
            if (previous == nullptr) {
                layer.states.push_back({penalty + candidate.hand_position, no_predecessor, 0, candidate});
                continue;
            }
            if (auto state = cheapest_entry(*previous, order, *moves, candidate, penalty, hint)) {
                hint = state->predecessor;
                layer.states.push_back(*state);
            }
        }
        return layer;
    }

private:
    // The earliest of the cheapest allowed moves from `previous` into `candidate`. The states are
    // visited from the cheapest: no move costs less than nothing, so once a state alone costs
    // more than the best entry found, no later one can match it. The hinted state (the previous
    // candidate's predecessor) is tried first, so that bound is tight from the start.
    [[nodiscard]] static std::optional<State> cheapest_entry(const Layer& previous,
                                                             const std::vector<RankedState>& order,
                                                             const PairMoves& moves,
                                                             const FingeringCandidate& candidate, std::uint64_t penalty,
                                                             std::uint32_t hint) {
        std::uint64_t best_cost = std::numeric_limits<std::uint64_t>::max();
        std::uint32_t best = no_predecessor;
        const PairMoves::Into into(moves, candidate);
        const auto consider = [&](std::uint64_t from_cost, std::uint32_t k, const FingeringCandidate& from) {
            const std::uint64_t move = into.cost(from);
            if (move >= refused) return;
            const std::uint64_t cost = base::saturating_add(base::saturating_add(from_cost, move), penalty);
            if (cost < best_cost || (cost == best_cost && k < best)) {
                best_cost = cost;
                best = k;
            }
        };
        if (hint < previous.states.size()) {
            consider(previous.states[hint].cost, hint, previous.states[hint].candidate);
        }
        for (const RankedState& from : order) {
            if (base::saturating_add(from.cost, penalty) > best_cost) break;
            consider(from.cost, from.state, from.candidate);
        }
        if (best == no_predecessor) return std::nullopt;
        return State{best_cost, best, moves.shortage(previous.states[best].candidate, candidate), candidate};
    }

    const FretboardPolicy& policy_;
    const std::vector<BassEvent>& notes_;
    const FretboardContext& context_;
    TickTable ticks_;
    CandidateLists candidates_;
};

struct LayeredPath {
    std::vector<Layer> layers;
    std::vector<std::uint64_t> omitted;
};

// Walks the notes, dropping optional notes no fingering reaches. A required note that the last
// layer cannot reach falls back to the last required note's layer, giving up the optional notes
// since; only if that fails too is the line unplayable.
std::expected<LayeredPath, FretboardError> build_layers(const LayerBuilder& builder,
                                                        const std::vector<BassEvent>& notes) {
    LayeredPath path;
    std::size_t checkpoint = 0;  // layers up to and including the last required note's
    for (std::size_t index = 0; index < notes.size(); ++index) {
        const bool required = is_required_bass_note(notes[index]);
        Layer layer = builder.build(index, path.layers.empty() ? nullptr : &path.layers.back());
        if (layer.states.empty() && !required) {
            path.omitted.push_back(index);
            continue;
        }
        if (layer.states.empty() && checkpoint < path.layers.size()) {
            for (std::size_t l = checkpoint; l < path.layers.size(); ++l) {
                path.omitted.push_back(path.layers[l].note);
            }
            path.layers.resize(checkpoint);
            layer = builder.build(index, path.layers.empty() ? nullptr : &path.layers.back());
        }
        if (layer.states.empty()) {
            return std::unexpected(
                FretboardError{FretboardError::RequiredNoteUnreachable{index, notes[index].start_tick}});
        }
        path.layers.push_back(std::move(layer));
        if (required) checkpoint = path.layers.size();
    }
    return path;
}

std::size_t cheapest_state(const Layer& layer) {
    std::size_t best = 0;
    for (std::size_t k = 1; k < layer.states.size(); ++k) {
        if (layer.states[k].cost < layer.states[best].cost) best = k;
    }
    return best;
}

// The chosen state of every layer, following predecessors back from the cheapest final state.
std::vector<std::size_t> backtrack(const std::vector<Layer>& layers) {
    if (layers.empty() || layers.back().states.empty()) {
        base::invariant_failure("retained layers are nonempty");
    }
    std::vector<std::size_t> chosen(layers.size());
    chosen.back() = cheapest_state(layers.back());
    for (std::size_t l = layers.size() - 1; l > 0; --l) {
        const std::uint32_t predecessor = layers[l].states[chosen[l]].predecessor;
        if (predecessor >= layers[l - 1].states.size()) base::invariant_failure("input is validated");
        chosen[l - 1] = predecessor;
    }
    return chosen;
}

FretboardSolution assemble(const std::vector<Layer>& layers, const std::vector<std::size_t>& chosen,
                           std::vector<BassEvent>& notes, std::vector<std::uint64_t> omitted) {
    FretboardSolution solution;
    std::vector<BassEvent> kept;
    kept.reserve(layers.size());
    for (std::size_t l = 0; l < layers.size(); ++l) {
        const std::size_t index = layers[l].note;
        const FingeringCandidate& fingering = layers[l].states[chosen[l]].candidate;
        BassEvent event = notes[index];
        const std::uint64_t shortage = l + 1 < layers.size() ? layers[l + 1].states[chosen[l + 1]].shortage : 0;
        if (shortage > 0) {
            event.duration_ticks -= shortage;
            solution.shortened.push_back({index, shortage});
        }
        if (!is_pitched(event) || fingering.midi != event.pitch) {
            solution.repitched.push_back(index);
            event.kind = bass_kind_pitched;
            event.pitch = fingering.midi;
        }
        if (l > 0 && fingering.hand_position != solution.positions.back().hand_position) {
            ++solution.hand_shifts;
        }
        solution.positions.push_back({
            .event = index,
            .kept = l,
            .start_tick = event.start_tick,
            .fretted = fingering.fretted,
            .finger = fingering.finger,
            .stroke = fingering.stroke,
            .midi = fingering.midi,
            .string = fingering.string,
            .fret = fingering.fret,
            .hand_position = fingering.hand_position,
        });
        kept.push_back(std::move(event));
    }
    std::ranges::sort(omitted);
    solution.omitted = std::move(omitted);
    notes = std::move(kept);
    return solution;
}

}  // namespace

bool is_required_bass_note(const BassEvent& event) {
    if (event.accent != 0) return true;
    return event.role != BassNoteRole::PassingTone && event.role != BassNoteRole::Approach &&
           event.role != BassNoteRole::GhostNote;
}

std::expected<FretboardSolution, FretboardError> solve_bass_fretboard(const FretboardPolicy& policy,
                                                                      const sequencer::Song& song,
                                                                      std::vector<BassEvent>& notes,
                                                                      float tempo_ceiling, std::uint32_t release) {
    if (auto valid = check_input(policy, song, notes, tempo_ceiling); !valid) {
        return std::unexpected(valid.error());
    }
    if (notes.empty()) return FretboardSolution{};

    const FretboardRelease unpacked = unpack_fretboard_release(release);
    const FretboardContext context{
        .release_ticks = sequencer::ms_to_ticks_floor(unpacked.release_ms, tempo_ceiling, song.ticks_per_quarter),
        .ticks_per_quarter = song.ticks_per_quarter,
        .tempo_ceiling = tempo_ceiling,
        .gate_percent = unpacked.gate_percent,
        .phrase_rules = unpacked.phrase_rules,
    };
    const LayerBuilder builder(policy, notes, context);
    auto path = build_layers(builder, notes);
    if (!path) return std::unexpected(path.error());
    const std::vector<std::size_t> chosen = backtrack(path->layers);
    return assemble(path->layers, chosen, notes, std::move(path->omitted));
}

}  // namespace tarvel::arranger
