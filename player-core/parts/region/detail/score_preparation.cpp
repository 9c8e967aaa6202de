/*
 * Turns settings into a playable score while composing as little as possible. prepare_score strips
 * the settings to what affects composition, then reuses the cached score, extends it by the newly
 * added regions, or rebuilds it from a base take with each region spliced over it in order. Whole
 * takes come from TakeFinder, which looks in the cache before composing. The cache holds unshaped
 * scores and is written once all splices have succeeded; balance and ring are applied afterwards
 * to a copy.
 */
#include "player-core/parts/region/score_preparation.hpp"

#include <algorithm>
#include <map>

#include "player-core/parts/expression/detail/shaping.hpp"
#include "player-core/parts/scoring/part_score.hpp"

namespace tarvel::player {
namespace {

std::unexpected<std::string> mismatched() { return std::unexpected(std::string("Mismatched performance region")); }

// True when the cached variations are a proper prefix of the new ones and all else is equal. With
// [A] cached, [A, B] can continue from the cached score, but [C, B] cannot, since A is already
// spliced in. Regions are applied in order, so adding at the end gives the same score as starting
// over.
bool extends(const Settings& key, const Settings& cached) {
    if (key.variations.size() <= cached.variations.size()) return false;
    Settings cut = key;
    cut.variations.resize(cached.variations.size());
    return cut == cached;
}

bool in_window(std::uint64_t tick, std::uint64_t first, std::uint64_t end) { return tick >= first && tick < end; }

// The voice a region's boundary is judged by: the note for drums and keys, the string for guitar,
// one shared voice for the bass line.
std::uint64_t splice_voice(const NoteEvent& event, PartRole part) {
    switch (part) {
        case PartRole::Guitar:
            return 128u + event.voice;
        case PartRole::Bass:
            return 0;
        default:
            return event.note;
    }
}

// Appends the parts of the grips that lie in [from, to). A grip that merely touches a border is
// left out, and one that reaches across is cut, so calls over adjoining spans give pieces that
// meet without overlapping.
void clip_grips_into(std::vector<GripEntry>& out, const std::vector<GripEntry>& grips, std::uint64_t from,
                     std::uint64_t to) {
    for (const GripEntry& grip : grips) {
        if (grip.end <= from || grip.start >= to) continue;
        GripEntry clipped = grip;
        clipped.start = std::max(grip.start, from);
        clipped.end = std::min(grip.end, to);
        out.push_back(clipped);
    }
}

// The key shared by all takes of one chart. The take number is cleared because ComposedTake stores
// it beside the key, and the variations because a whole take does not depend on them.
Settings chart_key_of(const Settings& key) {
    Settings chart = key;
    chart.take = 0;
    chart.variations.clear();
    return chart;
}

// The whole takes one preparation uses: those the cache holds are reused, the others composed. The
// cache learns them only once the preparation succeeded, so a failure leaves it as it was.
class TakeFinder {
public:
    // Profile, key, stored takes and composer are held by reference, so the finder must not
    // outlive the call that made it. The chart key is its own copy.
    TakeFinder(const PartProfile& profile, const Settings& key, const std::vector<ComposedTake>& stored,
               const ChartComposer& composer)
        : profile_(profile), key_(key), chart_key_(chart_key_of(key)), stored_(stored), composer_(composer) {}

    std::expected<std::shared_ptr<const PreparedScore>, std::string> find(std::uint32_t take) {
        // Takes already used in this preparation come first, so two regions with the same take
        // compose it once and list it once.
        if (const ComposedTake* known = lookup(used_, take)) return known->score;
        if (const ComposedTake* known = lookup(stored_, take)) {
            used_.push_back(*known);
            return known->score;
        }
        auto composed = compose_take(key_, profile_, take, composer_);
        if (!composed) return std::unexpected(composed.error());
        // A failed composition returns before this point and so leaves no entry behind.
        used_.push_back({chart_key_, take, std::make_shared<const PreparedScore>(std::move(*composed))});
        return used_.back().score;
    }

    // The takes used here first, then the others as they were, the oldest beyond capacity dropped.
    void remember_in(std::vector<ComposedTake>& stored) && {
        for (const ComposedTake& kept : stored) {
            if (used_.size() >= composed_take_capacity) break;
            if (!lookup_score(used_, kept.score.get())) used_.push_back(kept);
        }
        stored = std::move(used_);
    }

private:
    const ComposedTake* lookup(const std::vector<ComposedTake>& takes, std::uint32_t take) const {
        for (const ComposedTake& candidate : takes) {
            if (candidate.take == take && candidate.chart_key == chart_key_) return &candidate;
        }
        return nullptr;
    }

    // Comparing pointers is enough: a reused entry shares its score with the stored one it was
    // copied from.
    static bool lookup_score(const std::vector<ComposedTake>& takes, const PreparedScore* score) {
        return std::ranges::any_of(takes,
                                   [&](const ComposedTake& candidate) { return candidate.score.get() == score; });
    }

    const PartProfile& profile_;
    const Settings& key_;
    Settings chart_key_;
    const std::vector<ComposedTake>& stored_;
    const ChartComposer& composer_;
    std::vector<ComposedTake> used_;
};

}  // namespace

// Sound and shaping are reset to their defaults, so changing them still matches the cached key and
// composes nothing.
Settings composition_key(const Settings& settings) {
    Settings key = settings;
    key.sound = Sound{};
    key.shaping = Shaping{};
    return key;
}

// Composes one whole take: the variations are cleared, so the composer sees a plain chart with
// this take number and regions are left to the splice.
std::expected<PreparedScore, std::string> compose_take(const Settings& key, const PartProfile& profile,
                                                       std::uint32_t take, const ChartComposer& composer) {
    Settings single = key;
    single.take = take;
    single.variations.clear();
    auto composed = composer(profile, single);
    if (!composed) return std::unexpected(composed.error());
    return build_part_score(&composed->song, composed->plan, static_cast<std::uint8_t>(profile.part), true);
}

std::expected<PreparedScore, std::string> splice_region_take(const PreparedScore& base, std::uint16_t first,
                                                             std::uint16_t end, const PreparedScore& take) {
    // Widening comes before the multiplication so that large beat numbers cannot overflow int.
    // Beats 1 to 4 at 960 ticks give the window 960 to 3840.
    const std::uint64_t window_start = std::uint64_t{first} * base.ticks_per_beat;
    const std::uint64_t window_end = std::uint64_t{end} * base.ticks_per_beat;
    // Ticks of the two scores can be exchanged only if both have the same length, tempo,
    // resolution, part and chords. An empty window or one past the end is refused as well.
    if (window_start >= window_end || base.length_ticks < window_end || base.length_ticks != take.length_ticks ||
        base.ticks_per_beat != take.ticks_per_beat || base.part != take.part || base.tempo_bpm != take.tempo_bpm ||
        !segments_equal(base.segments, take.segments)) {
        return mismatched();
    }
    const auto part = static_cast<PartRole>(base.part);
    PreparedScore spliced = base;
    // Base notes go by their start. One that began before the window is kept whole, even if it
    // rings into it.
    std::erase_if(spliced.events,
                  [&](const NoteEvent& event) { return in_window(event.start, window_start, window_end); });
    if (part == PartRole::Guitar) {
        spliced.grips.clear();
        // Base, take, base: appending the three spans in this order keeps the grips sorted by
        // start.
        clip_grips_into(spliced.grips, base.grips, 0, window_start);
        clip_grips_into(spliced.grips, take.grips, window_start, window_end);
        clip_grips_into(spliced.grips, base.grips, window_end, base.length_ticks);
    }
    // A take note must not restrike a voice that a base note still holds across the window start.
    std::map<std::uint64_t, std::uint64_t> sounding_until;
    for (const NoteEvent& event : spliced.events) {
        // Base notes after the window are skipped, since they cannot be sounding when it opens.
        if (event.start >= window_start) continue;
        std::uint64_t& until = sounding_until[splice_voice(event, part)];
        until = std::max(until, event.end);
    }
    for (const NoteEvent& event : take.events) {
        if (!in_window(event.start, window_start, window_end)) continue;
        const auto held = sounding_until.find(splice_voice(event, part));
        // The take note is dropped rather than the base note cut. With a base crash held to 4000,
        // a take crash at 1920 is left out, while one at 4000 or later would pass this check.
        if (held != sounding_until.end() && event.start < held->second) continue;
        NoteEvent copied = event;
        // Cutting at the window end keeps a take note from ringing into the base notes that
        // follow.
        copied.end = std::min(copied.end, window_end);
        if (copied.end <= copied.start) continue;
        spliced.events.push_back(copied);
    }
    // The old note entries no longer match the events. Pedal entries remain, so the pedalling is
    // the base's even inside the window.
    std::erase_if(spliced.timeline, [](const TimelineEntry& entry) {
        return entry.kind == TimelineKind::note_start || entry.kind == TimelineKind::note_end;
    });
    if (auto finished = finalize_score(spliced); !finished) return std::unexpected(finished.error());
    return spliced;
}

// Returns a shared score that callers must treat as read-only, as it may be the cached one itself.
// An error from composing or splicing leaves the cache as it was.
std::expected<std::shared_ptr<const PreparedScore>, std::string> prepare_score(const PartProfile& profile,
                                                                               const Settings& settings,
                                                                               ScoreCache& cache,
                                                                               const ChartComposer& composer) {
    const Settings key = composition_key(settings);
    std::shared_ptr<const PreparedScore> unshaped;
    if (cache.key && cache.score && *cache.key == key) {
        unshaped = cache.score;
    } else {
        TakeFinder takes(profile, key, cache.takes, composer);
        std::shared_ptr<const PreparedScore> current;
        std::size_t first_variation = 0;
        if (cache.key && cache.score && extends(key, *cache.key)) {
            current = cache.score;
            // The cached score already contains this many regions, so the splicing below starts
            // after them.
            first_variation = cache.key->variations.size();
        } else {
            auto base = takes.find(key.take);
            if (!base) return std::unexpected(base.error());
            current = std::move(*base);
        }
        for (std::size_t i = first_variation; i < key.variations.size(); ++i) {
            const Variation& variation = key.variations[i];
            auto take = takes.find(variation.take);
            if (!take) return std::unexpected(take.error());
            // Each region is spliced onto the result so far, so where two overlap, the later one
            // replaces notes of the earlier.
            auto spliced = splice_region_take(*current, variation.beats.first, variation.beats.end, **take);
            if (!spliced) return std::unexpected(spliced.error());
            current = std::make_shared<const PreparedScore>(std::move(*spliced));
        }
        unshaped = current;
        // All fallible composing and splicing is done, so key, score and takes change together.
        cache.key = key;
        cache.score = std::move(current);
        std::move(takes).remember_in(cache.takes);
    }
    if (shaping_is_neutral(settings.shaping.balance, settings.shaping.ring)) return unshaped;
    // A bad gesture fails here, after the unshaped score has been cached, so a retry with valid
    // values composes nothing again.
    auto shaped = apply_shaping(*unshaped, settings.shaping.balance, settings.shaping.ring);
    if (!shaped) return std::unexpected(shaped.error());
    return std::make_shared<const PreparedScore>(std::move(*shaped));
}

}  // namespace tarvel::player
