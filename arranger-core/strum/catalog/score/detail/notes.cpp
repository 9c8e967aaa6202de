/*
 * Turns physical strokes into notes and gestures with start, end and velocity. Millisecond
 * settings are first converted to ticks, then every string's end is worked out from the last
 * stroke back to the first, so that each string knows when it is next plucked. Only after all ends
 * have passed does a forward pass append the notes, taking velocity from a touch value shaped by
 * hand position and intensity. Both passes compute string onsets with the same sweep formula and
 * must stay in step. Strokes must come in onset order, each with at least one string.
 */
#include "arranger-core/strum/catalog/score/notes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "arranger-core/strum/catalog/phrasing/detail/figures.hpp"
#include "arranger-core/strum/common/detail/planner_draw.hpp"
#include "arranger-core/strum/common/planning_operations.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"

namespace tarvel::arranger {

namespace {

// Two salts give the two branches of the touch calculation different draw keys for the same
// string, onset and seed.
constexpr std::uint64_t fixed_touch_salt = 0x23ab1a2b000000ull;
constexpr std::uint64_t touch_salt = 0x23ab192b000000ull;
constexpr std::string_view gate_too_short =
    "per-string gate cannot retain the minimum after actual re-pluck/preparation";

using base::saturating_add;
using base::saturating_mul;
using base::saturating_sub;

// Sustain percentage of the room before the next stroke, by texture code 3..=25; others ring 85.
constexpr std::uint8_t let_ring_from_3[] = {55, 55, 85, 55, 85, 95, 85, 55, 55, 85, 95, 40,
                                            40, 40, 40, 85, 55, 85, 85, 85, 85, 85, 95};

std::uint64_t let_ring(std::uint8_t texture) {
    // The table starts at code 3, so code 14 reads entry 11 and gets 40. Codes below 3 or past the
    // end of the table use the default, which also keeps the index in range.
    if (texture >= 3 && texture < 3 + std::size(let_ring_from_3)) return let_ring_from_3[texture - 3];
    return 85;
}

// Fixed-figure gates in percent of a quarter note, by style, for a stroke's direction and accent.
struct FixedGate {
    BuiltinStyle style;
    // An empty percentage means that this direction has no cap, not a gate of zero.
    std::optional<std::uint8_t> down;
    std::optional<std::uint8_t> up;
    std::optional<std::uint8_t> accented;  // when set, accented strokes of either direction
};
constexpr FixedGate fixed_gates[] = {
    {BuiltinStyle::ModernPop, std::nullopt, 40, std::nullopt},
    {BuiltinStyle::Funk, 14, 14, 24},
    {BuiltinStyle::Motown, 31, 31, std::nullopt},
    {BuiltinStyle::Swing, 32, 32, 46},
    {BuiltinStyle::Bebop, 32, 32, 46},
    {BuiltinStyle::House, 34, 34, std::nullopt},
    {BuiltinStyle::Country, std::nullopt, 38, std::nullopt},
    {BuiltinStyle::Americana, std::nullopt, 38, std::nullopt},
    {BuiltinStyle::LatinJazz, 38, 38, std::nullopt},
    {BuiltinStyle::Samba, 38, 38, std::nullopt},
    {BuiltinStyle::Salsa, 38, 38, std::nullopt},
    {BuiltinStyle::Reggae, 14, 14, std::nullopt},
    {BuiltinStyle::Ska, 21, 21, std::nullopt},
};

std::optional<std::uint8_t> fixed_gate_percent(const GuitarSourceRecord& source, const PhysicalStroke& stroke) {
    const auto recipe = source.manifest.engine.catalogRecipe;
    if (!recipe) return std::nullopt;
    for (const FixedGate& row : fixed_gates) {
        if (row.style != *recipe) continue;
        // An accent uses its own percentage only where the row has one; otherwise the direction
        // decides. An accented Funk upstroke gets 24, an accented Motown upstroke gets 31.
        if (stroke.accent != 0 && row.accented) return row.accented;
        return stroke.upstroke != 0 ? row.up : row.down;
    }
    return std::nullopt;
}

// Ordering the operands keeps the result from going negative, so a sweep moves forward in time in
// either direction across the strings.
std::uint64_t distance(std::uint8_t a, std::uint8_t b) { return a > b ? a - b : b - a; }

// The three settings in ticks: the shortest allowed gate, the delay per string of sweep, and the
// pause before a string is plucked again.
struct Ticks {
    std::uint64_t gate = 0;
    std::uint64_t sweep = 0;
    std::uint64_t gap = 0;
};

// The gate end of every string of every stroke, computed from the last stroke to the first.
std::expected<std::vector<std::vector<std::uint64_t>>, GuitarError> compute_gates(
    const GuitarPerformance& p, std::span<const PhysicalStroke> strokes, const StrokeLists* lists,
    const GuitarSourceRecord& source, const Ticks& t) {
    const std::uint64_t q = p.ticks_per_quarter;
    const std::uint64_t ring = let_ring(source.texture);
    const std::uint8_t mode = source.setup.playing_mode;
    // True for modes 6 and 7, for instance, where both of these bits are set.
    const bool fixed_figure = (mode & 6) == 6;
    const bool chart_pulse = source.chart_pulse != no_chart_pulse;
    std::vector<std::vector<std::uint64_t>> gates(strokes.size());
    // For each of the six strings, the onset of its next pluck in time. The loop must run
    // backwards for this to be known when a stroke is handled.
    std::array<std::optional<std::uint64_t>, 6> later{};
    for (std::size_t k = strokes.size(); k-- > 0;) {
        const PhysicalStroke& stroke = strokes[k];
        const std::uint64_t o = stroke.onset;
        // The room runs to the next stroke, or for the last stroke to the end of its span.
        std::uint64_t w = k + 1 < strokes.size() ? strokes[k + 1].onset : p.spans[stroke.span].end;
        if (lists != nullptr) {
            const auto& list = (*lists)[stroke.span];
            // A listed stroke can come before the next physical one, and then it shortens the
            // room. The search needs the span's list sorted by tick and skips entries at the onset
            // itself.
            const auto next = std::ranges::upper_bound(list, o, {}, &StrokeEvent::tick);
            if (next != list.end()) w = std::min(w, next->tick);
        }
        // With the next stroke 960 ticks away and a ring of 55, the room is 55 * 960 / 100 = 528.
        // For an unaccented Funk stroke in a fixed figure at 960 ticks per quarter, the cap below
        // is 960 * 14 / 100 = 134, and that wins.
        std::uint64_t room = ring * saturating_sub(w, o) / 100;
        if (fixed_figure) {
            if (const auto percent = fixed_gate_percent(source, stroke)) {
                room = std::min(room, q * *percent / 100);
            }
        }
        const auto held = held_run_end(p.instructions, o);
        const auto* containing = find_span_at_tick(p.instructions, o);
        const bool controlled = containing != nullptr && instruction_kind(*containing) == 4;
        // A stroke inside a kind 4 control gets a share of one quarter instead, whatever the next
        // stroke or the figure cap said. With a chart pulse set, the room worked out above stays.
        if (controlled && !chart_pulse) room = ring * q / 100;
        const bool rings_to_limit = sustains_to_limit(source, stroke.role, stroke.role_arg);
        const std::uint8_t first = stroke.strings.front().string;
        gates[k].resize(stroke.strings.size());
        for (std::size_t i = 0; i < stroke.strings.size(); ++i) {
            const std::uint8_t s = stroke.strings[i].string;
            // Each string starts later by its distance from the first one struck, so minimum and
            // room count from its own onset and not from the stroke's.
            const std::uint64_t ok = saturating_add(o, saturating_mul(t.sweep, distance(s, first)));
            std::uint64_t end = stroke.limit;
            // A held run replaces the room and the hand position cut. Only the stroke's limit and
            // the next pluck of the same string can still end it earlier.
            if (held) {
                end = std::min(stroke.limit, *held);
            } else {
                // The room matters only for strokes that do not ring to their limit; a kind 4
                // control is always given it. Taking the larger of room and minimum keeps a tiny
                // room from causing an error on its own.
                if (controlled || !rings_to_limit) {
                    end = std::min(stroke.limit, saturating_add(ok, std::max(room, t.gate)));
                }
                if (source.setup.hand_position == 3 && !controlled) {
                    end = std::min(end, saturating_add(ok, std::max(q / 4, t.gate)));
                }
            }
            // Applied last because a string cannot ring into its own next pluck, whichever rule
            // chose the end. With that pluck at 500 and a pause of 20 ticks, the end is at most
            // 480.
            if (later[s]) end = std::min(end, saturating_sub(*later[s], t.gap));
            // The limit, a held run's end or the next pluck may leave less than the minimum. The
            // whole call then fails, and the error gives this string's swept onset.
            if (end < saturating_add(ok, t.gate)) {
                return std::unexpected(GuitarError{GuitarError::PhysicalWitness{std::string(gate_too_short), ok}});
            }
            // Stored after the check, for the strokes still to be visited, which are earlier in
            // time.
            later[s] = ok;
            gates[k][i] = end;
        }
    }
    return gates;
}

bool is_highest_pitch(const HarmonicSpan& span, std::uint8_t pitch) {
    // Equal pitches do not count as higher, so two strings sharing the top pitch both qualify.
    // Strings that are not present are ignored.
    return std::ranges::none_of(span.pitches,
                                [pitch](const StringPitch& sp) { return sp.present != 0 && sp.pitch > pitch; });
}

// The touch value H of string `i` of a stroke, before the hand position and intensity.
double touch_value(const GuitarSourceRecord& source, const HarmonicSpan& span, const PhysicalStroke& stroke,
                   std::size_t i) {
    const std::uint8_t mode = source.setup.playing_mode;
    const std::uint8_t k = stroke.strings[i].string;
    const std::uint8_t pitch = span.pitches[k].pitch;
    const bool up = stroke.upstroke != 0;
    // The unsigned product may wrap, which is well defined and harmless for a draw key.
    const std::uint64_t mixed = (std::uint64_t{k} ^ stroke.onset) * planner_golden_gamma;
    if ((mode & 6) == 6) {
        double b = 0.0;
        // The span's first onset takes precedence over an accent, and an accent over the
        // direction.
        if (stroke.onset == span.start) b = 102.0;
        else if (stroke.accent != 0) b = 91.0;
        else b = up ? 69.0 : 78.0;
        // Even modes fade along the sweep, faster for upstrokes. The third string of an upstroke
        // loses 2 * 3.0 = 6, and one pitched below 49 loses 4 more. Odd modes ignore sweep order
        // and go by pitch: the top note gains, low notes lose 9, and inner notes lose 4 unless
        // accented.
        if ((mode & 1) == 0) {
            b -= static_cast<double>(i) * (up ? 3.0 : 2.2);
            if (pitch < 49) b -= 4.0;
        } else if (pitch > 48) {
            if (is_highest_pitch(span, pitch)) b += 9.0;
            else if (stroke.accent == 0) b -= 4.0;
        } else {
            b -= 9.0;
        }
        const double u = planner_draw(mixed ^ (source.setup.seed ^ fixed_touch_salt));
        return b + (u - 0.5) * (stroke.closing != 0 ? 8.0 : 5.0);
    }
    const double u = planner_draw(mixed ^ (source.setup.seed ^ touch_salt));
    // Outside the fixed figures only the accent and the sweep order count. Before the random part,
    // the third string of an unaccented stroke has 76 - 3 = 73.
    return (stroke.accent != 0 ? 96.0 : 76.0) + (u - 0.5) * 6.0 - 1.5 * static_cast<double>(i);
}

double shape_by_hand_position(double h, std::uint8_t hand_position, const PhysicalStroke& stroke, std::size_t i) {
    const bool up = stroke.upstroke != 0;
    switch (hand_position) {
        case 0:
            return h;
        case 2:
            // The boost for accents and for the first string struck applies to downstrokes only;
            // upstrokes are scaled down regardless of accent.
            if (up) return h * 0.91;
            return h + ((stroke.accent != 0 || i == 0) ? 15.0 : 7.0);
        case 3:
            return h + (stroke.accent != 0 ? 7.0 : -6.0);
        default:
            return h * (up ? 0.73 : 0.81) - 1.7 * static_cast<double>(i);
    }
}

}  // namespace

bool sustains_to_limit(const GuitarSourceRecord& source, std::uint8_t role, std::uint8_t role_arg) {
    const std::uint8_t mode = source.setup.playing_mode;
    // The order of these tests matters: even modes never ring to the limit, modes 1 and 3 always
    // do, and only higher odd modes depend on the figure group.
    if ((mode & 1) == 0) return false;
    if (mode <= 3) return true;
    const std::uint8_t e = figure_group(source);
    if (e > 11 || e <= 2 || e == 8) return true;
    // In these two groups only role 4, and role 3 with argument 0, keep ringing; other strokes get
    // a measured gate.
    if (e == 6 || e == 7) return role == 4 || (role == 3 && role_arg == 0);
    return false;
}

std::uint8_t touch_velocity(double touch, float intensity) {
    // Intensity 0 still leaves 45 percent of the touch, and 1 leaves all of it. The lower clamp is
    // 1 because MIDI reads a note-on with velocity 0 as a note-off.
    const double scaled = touch * (0.45 + 0.55 * static_cast<double>(intensity));
    return static_cast<std::uint8_t>(std::clamp(base::round_saturating<int>(scaled), 1, 127));
}

std::expected<void, GuitarError> write_notes_and_touch(GuitarPerformance& p, std::span<const PhysicalStroke> strokes,
                                                       const StrokeLists* lane_stroke_lists) {
    if (p.sources.empty()) base::invariant_failure(base::invariant_text::input_is_validated);
    // The first source supplies the settings for every stroke, and having none breaks a
    // precondition of this function.
    const GuitarSourceRecord& source = p.sources.front();
    const float ceiling = source_planning_ceiling(source, 2);
    const auto ticks = [&](double ms) { return guitar_ms_to_ticks(ms, ceiling, p.ticks_per_quarter); };
    const Ticks t{ticks(source.setup.min_gate_ms), ticks(source.setup.sweep_ms_per_string), ticks(10.0)};
    // This runs before anything is appended, so a failed call leaves the notes and gestures as
    // they were.
    auto gates = compute_gates(p, strokes, lane_stroke_lists, source, t);
    if (!gates) return std::unexpected(gates.error());

    for (std::size_t k = 0; k < strokes.size(); ++k) {
        const PhysicalStroke& stroke = strokes[k];
        const HarmonicSpan& span = p.spans[stroke.span];
        GuitarGesture gesture;
        // Gesture and note numbers are their positions in the record, so notes and gestures can
        // refer to each other by index. Appending in any other order would break these links.
        gesture.index = p.gestures.size();
        gesture.span = stroke.span;
        gesture.attack = stroke.onset;
        gesture.upstroke = stroke.upstroke;
        gesture.flag = stroke.closing;
        const std::uint8_t first = stroke.strings.front().string;
        for (std::size_t i = 0; i < stroke.strings.size(); ++i) {
            const StringFret string = stroke.strings[i];
            const double h =
                shape_by_hand_position(touch_value(source, span, stroke, i), source.setup.hand_position, stroke, i);
            GuitarNote note;
            note.chord_id = span.chord_id;
            note.section = span.section;
            note.id = p.notes.size();
            note.origin = note.id;
            // Must match the string onset used for the gates, or the minimum length checked there
            // no longer holds for the note.
            note.onset = saturating_add(stroke.onset, saturating_mul(t.sweep, distance(string.string, first)));
            note.gate_end = (*gates)[k][i];
            note.gesture = gesture.index;
            note.span = stroke.span;
            note.upstroke = stroke.upstroke;
            note.string = string.string;
            note.fret = string.fret;
            note.pitch = span.pitches[string.string].pitch;
            note.velocity = touch_velocity(h, source.setup.intensity);
            gesture.notes.push_back(note.id);
            // Overwritten for every string, so it ends up as the onset of the last one.
            gesture.sweep_end = note.onset;
            p.notes.push_back(std::move(note));
        }
        p.gestures.push_back(std::move(gesture));
    }
    return {};
}

}  // namespace tarvel::arranger
