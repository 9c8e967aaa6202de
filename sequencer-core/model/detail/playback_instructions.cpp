/*
 * Checks playback instruction lists against a tick timeline, brings them into one canonical form,
 * and cuts or rearranges them to follow a window or a series of performance ranges. Normalizing is
 * the hub: it validates spans, sorts by target, joins quiet neighbours and merges back into start
 * order. Clipping and remapping normalize their input first, pass the pieces through
 * `clip_instruction`, and normalize again, because cutting can change kinds, starts and
 * neighbours. Bad input comes back as an error value, while a target or error kind outside the
 * known set goes to the invariant handler.
 */
#include "sequencer-core/model/playback_instructions.hpp"

#include <algorithm>
#include <array>
#include <ranges>

#include <fmt/format.h>

#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"

namespace tarvel::sequencer {
namespace {

using Instructions = std::vector<PlaybackInstruction>;
using Error = PlaybackInstructionError;

struct TargetName {
    PlaybackTarget target;
    std::string_view name;
};

// Rows must stay in ascending enum order and cover every target: `sorted_by_target` lays out its
// runs in row order, and `target_runs` then bisects that list by comparing target values.
constexpr std::array<TargetName, 3> target_names{{
    {PlaybackTarget::Bass, "Bass"},
    {PlaybackTarget::Drums, "Drums"},
    {PlaybackTarget::Comping, "Comping"},
}};

// These views refer to string literals, so they stay valid in an error that outlives the call.
constexpr std::string_view invalid_source_range = "invalid source range";
constexpr std::string_view noncontiguous_ranges = "performance ranges must be nonempty, contiguous, and start at zero";
constexpr std::string_view unequal_range_lengths = "range lengths differ";

std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }

// Only runs that mean "nothing happens here" may join: two abutting Holds or Shots are two strikes.
bool joins_abutting_run(InstructionKind last, InstructionKind next) {
    return last == next && (last == InstructionKind::Silence || last == InstructionKind::SuppressAttacks);
}

// The canonical order: start tick, then target (Bass, Drums, Comping).
bool before_by_start(const PlaybackInstruction& a, const PlaybackInstruction& b) {
    if (a.start_tick != b.start_tick) return a.start_tick < b.start_tick;
    return a.target < b.target;
}

// Ignores the target, so entries with equal starts tie and the stable sort leaves them in list
// order.
bool starts_before(const PlaybackInstruction& a, const PlaybackInstruction& b) { return a.start_tick < b.start_tick; }

// A stable sort by (target, start), done as a stable split by target and a stable sort of each
// target's run by start. Lists usually arrive in canonical order, whose runs are already in start
// order, so the common case costs one linear pass instead of a full sort.
Instructions sorted_by_target(std::span<const PlaybackInstruction> instructions) {
    Instructions sorted;
    sorted.reserve(instructions.size());
    for (const TargetName& row : target_names) {
        const auto run_begin = static_cast<std::ptrdiff_t>(sorted.size());
        for (const PlaybackInstruction& instruction : instructions) {
            if (instruction.target == row.target) sorted.push_back(instruction);
        }
        const auto run = std::ranges::subrange(sorted.begin() + run_begin, sorted.end());
        if (!std::ranges::is_sorted(run, starts_before)) {
            std::ranges::stable_sort(run, starts_before);
        }
    }
    // An instruction whose target matches no row is copied by no pass, so a shorter result reveals
    // it.
    if (sorted.size() != instructions.size()) {
        base::invariant_failure("playback target byte out of range");
    }
    return sorted;
}

using TargetRuns = std::array<std::span<const PlaybackInstruction>, target_names.size()>;

// The Bass, Drums and Comping runs of a list sorted by target, each found by bisection.
TargetRuns target_runs(std::span<const PlaybackInstruction> by_target) {
    // The spans view the caller's storage, so that list must stay alive and unresized while they
    // are used. A target without entries gets an empty span.
    TargetRuns runs;
    for (std::size_t t = 0; t < target_names.size(); ++t) {
        const auto run = std::ranges::equal_range(by_target, target_names[t].target, {}, &PlaybackInstruction::target);
        runs[t] = std::span<const PlaybackInstruction>(run.begin(), run.end());
    }
    return runs;
}

// Canonical (start, target) order from per-target runs that are each in start order: a merge of
// the runs rather than a second sort. No two entries share a key, so the merge is exact.
Instructions merged_by_start(std::span<const PlaybackInstruction> by_target) {
    TargetRuns runs = target_runs(by_target);
    Instructions merged;
    merged.reserve(by_target.size());
    while (merged.size() < by_target.size()) {
        std::span<const PlaybackInstruction>* first = nullptr;
        for (std::span<const PlaybackInstruction>& run : runs) {
            // An empty run has no front to compare. While entries are left to merge, some run is
            // nonempty, so `first` is set before it is dereferenced. With single-entry runs at
            // Bass 960, Drums 0 and Comping 0, Drums goes first, then Comping, then Bass.
            if (!run.empty() && (first == nullptr || before_by_start(run.front(), first->front()))) {
                first = &run;
            }
        }
        merged.push_back(first->front());
        *first = first->subspan(1);
    }
    return merged;
}

// An instruction whose beginning is cut away loses its strike: what remains is only its tail.
InstructionKind without_beginning(InstructionKind kind) {
    switch (kind) {
        case InstructionKind::Shot:
            return InstructionKind::SuppressAttacks;
        case InstructionKind::HoldAttack:
            return InstructionKind::HoldContinuation;
        // The remaining kinds carry no strike to lose; since both results above land here too,
        // cutting a piece again leaves its kind alone.
        default:
            return kind;
    }
}

// Checks the ranges in order and returns the total performance length.
std::expected<std::uint64_t, Error> performance_length(std::span<const PerformanceRange> ranges,
                                                       std::uint64_t source_length) {
    std::uint64_t position = 0;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const PerformanceRange& range = ranges[i];
        const auto invalid = [i](std::string_view reason) {
            return fail({.kind = Error::Kind::InvalidRange, .index = i, .reason = reason});
        };
        if (range.source_start >= range.source_end || range.source_end > source_length) {
            return invalid(invalid_source_range);
        }
        if (range.performance_start != position || range.performance_start >= range.performance_end) {
            return invalid(noncontiguous_ranges);
        }
        // The checks above rule out reversed ranges, so neither subtraction wraps. Equal lengths
        // mean a remap only shifts ticks and never stretches them: 0..100 onto 0..120 is refused.
        if (range.source_end - range.source_start != range.performance_end - range.performance_start) {
            return invalid(unequal_range_lengths);
        }
        position = range.performance_end;
    }
    return position;
}

}  // namespace

std::string_view to_string(PlaybackTarget target) {
    for (const TargetName& row : target_names) {
        if (row.target == target) return row.name;
    }
    base::invariant_failure("playback target byte out of range");
}

std::string to_string(const PlaybackInstructionError& error) {
    using Kind = PlaybackInstructionError::Kind;
    switch (error.kind) {
        case Kind::EmptyTimeline:
            return "playback instruction timeline must be nonempty";
        case Kind::TooManyInstructions:
            return fmt::format("playback instruction count exceeds {}", max_playback_instructions);
        case Kind::InvalidSpan:
            return fmt::format("instruction {} has an empty, reversed, or out-of-bounds span", error.index);
        case Kind::Overlap:
            return fmt::format("playback instructions overlap for {} at tick {}", to_string(error.target), error.tick);
        case Kind::InvalidClipRange:
            return "clip range is empty, reversed, or outside the source timeline";
        case Kind::InvalidRangeCount:
            return fmt::format("instruction remapping needs 1..={} spans", max_performance_ranges);
        case Kind::InvalidRange:
            return fmt::format("instruction remapping span {}: {}", error.index, error.reason);
        case Kind::TickOverflow:
            return "playback instruction tick arithmetic overflowed";
    }
    base::invariant_failure("playback instruction error kind out of range");
}

// Errors come in a fixed order: empty timeline, too many entries, the first bad span in list
// order, then the first overlap found going through the targets. On success each target's spans
// are disjoint, though spans of different targets may overlap in time.
std::expected<std::vector<PlaybackInstruction>, PlaybackInstructionError> normalize_playback_instructions(
    std::span<const PlaybackInstruction> instructions, std::uint64_t timeline_length) {
    if (timeline_length == 0) return fail({.kind = Error::Kind::EmptyTimeline});
    if (instructions.size() > max_playback_instructions) {
        return fail({.kind = Error::Kind::TooManyInstructions});
    }
    for (std::size_t i = 0; i < instructions.size(); ++i) {
        const PlaybackInstruction& instruction = instructions[i];
        // Spans are half-open, so an end equal to the timeline length is allowed.
        if (instruction.start_tick >= instruction.end_tick || instruction.end_tick > timeline_length) {
            return fail({.kind = Error::Kind::InvalidSpan, .index = i});
        }
    }

    // Merged runs are compacted in place: `kept` entries of `sorted` form the output so far.
    Instructions sorted = sorted_by_target(instructions);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const PlaybackInstruction instruction = sorted[i];
        // Only the last kept entry matters: sorting puts a target's entries side by side, and the
        // kept ones are disjoint, so the last has the greatest end.
        if (kept > 0 && sorted[kept - 1].target == instruction.target) {
            PlaybackInstruction& last = sorted[kept - 1];
            if (instruction.start_tick < last.end_tick) {
                return fail(
                    {.kind = Error::Kind::Overlap, .target = instruction.target, .tick = instruction.start_tick});
            }
            if (instruction.start_tick == last.end_tick && joins_abutting_run(last.kind, instruction.kind)) {
                // The extended end is what the next entry is compared with, so 0..100, 100..200
                // and 200..300 collapse into 0..300.
                last.end_tick = instruction.end_tick;
                continue;
            }
        }
        sorted[kept++] = instruction;
    }
    sorted.resize(kept);
    // Joining moves ends but not starts, so each target's run is still in start order, as the
    // merge requires.
    return merged_by_start(sorted);
}

std::expected<void, PlaybackInstructionError> check_playback_instructions(
    std::span<const PlaybackInstruction> instructions, std::uint64_t timeline_length) {
    // Running the full normalization and dropping its list keeps the verdict and the error
    // identical to those of `normalize_playback_instructions`.
    auto normalized = normalize_playback_instructions(instructions, timeline_length);
    if (!normalized) return std::unexpected(normalized.error());
    return {};
}

std::expected<std::optional<PlaybackInstruction>, PlaybackInstructionError> clip_instruction(
    const PlaybackInstruction& instruction, std::uint64_t window_start, std::uint64_t window_end,
    std::uint64_t offset) {
    // Intersects the span with the window, then moves it so that `window_start` lands on `offset`.
    // A HoldAttack 0..1920 in window 960..2880 with offset 0 becomes a HoldContinuation 0..960.
    const std::uint64_t start = std::max(instruction.start_tick, window_start);
    const std::uint64_t end = std::min(instruction.end_tick, window_end);
    // A miss is a success holding no instruction, not an error. Spans that merely touch the window
    // and reversed windows also end here, which keeps the subtractions below from wrapping.
    if (start >= end) return std::optional<PlaybackInstruction>{};

    const auto moved_start = base::checked_add(start - window_start, offset);
    if (!moved_start) {
        return fail({.kind = Error::Kind::TickOverflow, .tick = start - window_start});
    }
    const auto moved_end = base::checked_add(end - window_start, offset);
    if (!moved_end) return fail({.kind = Error::Kind::TickOverflow, .tick = end - window_start});

    // The original start decides, so a strike exactly on the window start survives, and a cut at
    // the end alone changes no kind.
    const InstructionKind kind =
        instruction.start_tick < window_start ? without_beginning(instruction.kind) : instruction.kind;
    return PlaybackInstruction{
        .start_tick = *moved_start,
        .end_tick = *moved_end,
        .kind = kind,
        .target = instruction.target,
    };
}

std::expected<std::vector<PlaybackInstruction>, PlaybackInstructionError> clip_playback_instructions(
    std::span<const PlaybackInstruction> instructions, std::uint64_t timeline_length, std::uint64_t clip_start,
    std::uint64_t clip_end) {
    auto normalized = normalize_playback_instructions(instructions, timeline_length);
    if (!normalized) return std::unexpected(normalized.error());
    if (clip_start >= clip_end || clip_end > timeline_length) {
        return fail({.kind = Error::Kind::InvalidClipRange});
    }

    Instructions clipped;
    for (const PlaybackInstruction& instruction : *normalized) {
        auto piece = clip_instruction(instruction, clip_start, clip_end, 0);
        if (!piece) return std::unexpected(piece.error());
        if (*piece) clipped.push_back(**piece);
    }
    // Cutting can bring different starts together on tick 0, where target order must decide, and
    // can turn a Shot into a SuppressAttacks that now joins the next one.
    return normalize_playback_instructions(clipped, clip_end - clip_start);
}

std::expected<std::vector<PlaybackInstruction>, PlaybackInstructionError> remap_playback_instructions(
    std::span<const PlaybackInstruction> instructions, std::uint64_t source_length,
    std::span<const PerformanceRange> ranges) {
    auto normalized = normalize_playback_instructions(instructions, source_length);
    if (!normalized) return std::unexpected(normalized.error());
    if (ranges.empty() || ranges.size() > max_performance_ranges) {
        return fail({.kind = Error::Kind::InvalidRangeCount});
    }
    const auto total = performance_length(ranges, source_length);
    if (!total) return std::unexpected(total.error());

    // Within one target the spans are disjoint and ordered, so both starts and ends ascend and each
    // range finds its first overlapping instruction by bisection instead of a scan.
    const Instructions by_target = sorted_by_target(*normalized);
    const TargetRuns runs = target_runs(by_target);

    Instructions performed;
    for (const PerformanceRange& range : ranges) {
        for (const std::span<const PlaybackInstruction> run : runs) {
            auto it = std::ranges::partition_point(run, [&](const PlaybackInstruction& instruction) {
                return instruction.end_tick <= range.source_start;
            });
            for (; it != run.end() && it->start_tick < range.source_end; ++it) {
                // The limit counts pieces before any joining, so a long silence repeated over many
                // ranges uses one place per range. Checking before each append also bounds memory,
                // since instructions times ranges could be far larger.
                if (performed.size() == max_playback_instructions) {
                    return fail({.kind = Error::Kind::TooManyInstructions});
                }
                auto piece = clip_instruction(*it, range.source_start, range.source_end, range.performance_start);
                if (!piece) return std::unexpected(piece.error());
                if (*piece) performed.push_back(**piece);
            }
        }
    }
    // Pieces arrive grouped by range and then target, so they still need canonical order, and
    // quiet spans that meet at a range boundary still need joining.
    return normalize_playback_instructions(performed, *total);
}

bool playback_instructions_equal(std::span<const PlaybackInstruction> a, std::span<const PlaybackInstruction> b) {
    // Compares element by element, so lists that mean the same but differ in order or joining are
    // unequal unless normalized first.
    return std::ranges::equal(a, b);
}

}  // namespace tarvel::sequencer
