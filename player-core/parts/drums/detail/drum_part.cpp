/*
 * Turns the plan's drum hits into note events and lets choke hits shorten notes already written.
 * build_drum_events first classifies and sorts all hits, then goes through them once, remembering
 * the latest event of each note so that a choke can find it. For each sounding hit it moves the
 * take cursor and picks a variant from the cursor's memory and its second seed. The order of the
 * hits matters, since each choice depends on the ones before it.
 */
#include "player-core/parts/drums/detail/drum_part.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "arranger-core/generate/shared/unit_hash.hpp"
#include "arranger-core/style/assembly/style_registry.hpp"
#include "base-core/checked_math.hpp"
#include "sequencer-core/timing/drum_notes.hpp"

namespace tarvel::player {
namespace {

// Only the first count notes are used; the 0 in a one-note row is filler.
struct ChokeRow {
    std::array<std::uint8_t, 2> notes;
    std::uint8_t count;
};

// By drum kind: the notes a choke of that kind stops.
constexpr std::array<ChokeRow, 10> choke_rows{{
    {{36, 0}, 1},
    {{38, 37}, 2},
    {{42, 0}, 1},
    {{46, 0}, 1},
    {{44, 0}, 1},
    {{51, 53}, 2},
    {{49, 0}, 1},
    {{45, 0}, 1},
    {{47, 0}, 1},
    {{50, 0}, 1},
}};

// Articulations 3 and 4 are one side-stick class; the choke (6) has its own.
constexpr std::array<std::uint8_t, 7> articulation_classes{0, 1, 2, 3, 3, 4, 5};

// The slot number is added to this tag, so two drums hit on the same tick draw separately.
constexpr std::uint32_t take_tag = arranger::draw_tag("TAKE");

// An unknown articulation falls into class 0, which keeps the slot index inside the memory array.
std::uint8_t articulation_class(std::uint8_t articulation) {
    return articulation < articulation_classes.size() ? articulation_classes[articulation] : 0;
}

std::uint8_t gm_note(const arranger::DrumHit& hit) {
    return sequencer::drum_kind_to_gm_note(hit.kind, hit.articulation);
}

const arranger::SectionOccurrence* occurrence_holding(const arranger::AccompanimentPlan& plan, std::uint64_t tick) {
    for (const arranger::SectionOccurrence& occurrence : plan.occurrences) {
        if (tick >= occurrence.performance_start && tick < occurrence.performance_end) return &occurrence;
    }
    return nullptr;
}

bool plan_has_choke_law(const arranger::AccompanimentPlan& plan) {
    return plan.sampled_performance == 1 && plan.sampled_performance_revision == 3;
}

}  // namespace

// Velocity must stay within 0..=127, because velocity / 32 indexes the four snare bases. A snare
// (38) at velocity 100 is in band 3, so variant 2 gives 31 + 2 = 33. A crash (49) at velocity 60
// is in the middle of three bands and gets keys 4 to 7.
std::uint16_t drum_layer_key(std::uint8_t note, std::uint8_t velocity, std::uint8_t variant) {
    const unsigned band4 = velocity / 32u;  // 0..=3
    const unsigned band3 = velocity <= 42 ? 0u : velocity <= 85 ? 1u : 2u;
    constexpr std::array<unsigned, 4> snare_bases{4, 13, 22, 31};
    // These bands have three layers of their own, so variant 3 borrows the first layer of the band
    // above, or of the band below when already at the top. For note 46, variant 3 in band 1 and
    // variant 0 in band 2 both give key 6.
    const auto alternate = [&](unsigned band, unsigned top) {
        if (variant <= 2) return 3 * band + variant;
        return band < top ? 3 * (band + 1) : 3 * (band - 1);
    };
    switch (note) {
        case 38:
            return static_cast<std::uint16_t>(variant + snare_bases[band4]);
        case 44:
        case 49:
        case 51:
            return static_cast<std::uint16_t>(variant + 4 * band3);
        case 46:
            return static_cast<std::uint16_t>(alternate(band4, 3));
        case 53:
            return static_cast<std::uint16_t>(alternate(band3, 2));
        default:
            return static_cast<std::uint16_t>(variant + 4 * band4);
    }
}

// The most specific rule decides. A law recorded for the section wins over the plan's; without one
// the plan's law must hold, and then the section's style manifest has to agree if the section has
// an arrangement.
bool is_choke_hit(const arranger::AccompanimentPlan& plan, const arranger::DrumHit& hit) {
    if (hit.articulation != arranger::drum_articulation::choke) return false;
    const arranger::SectionOccurrence* occurrence = occurrence_holding(plan, hit.start);
    if (occurrence == nullptr) return plan_has_choke_law(plan);
    if (const auto law = plan.sampled_performance_laws.find(occurrence->source_key);
        law != plan.sampled_performance_laws.end()) {
        return law->second == 3;
    }
    if (!plan_has_choke_law(plan)) return false;
    const auto arrangement = plan.sections.find(occurrence->source_key);
    // With no arrangement to look at, the plan's law, already found to hold, stands.
    if (arrangement == plan.sections.end()) return true;
    const auto manifest = arranger::resolve_section_style_manifest(arrangement->second);
    return manifest && manifest->engine.catalogRecipe.has_value() && manifest->recipeRevision == 4;
}

std::uint8_t pick_drum_hit_variant(DrumVariantMemory& memory, const arranger::DrumHit& hit, std::uint64_t seed) {
    // The mask keeps the note within the 128 entries of each memory array.
    const std::uint8_t note = gm_note(hit) & 0x7F;
    const std::size_t slot = note * drum_articulation_classes + articulation_class(hit.articulation);
    std::array<std::uint8_t, 4> candidates{};
    std::size_t count = 0;
    for (std::uint8_t variant = 0; variant < 4; ++variant) {
        const std::uint16_t key = drum_layer_key(note, hit.velocity, variant);
        // Keys are compared as well as variants, since different variants can share a layer across
        // velocity bands. The four keys of one note and velocity all differ, so each test bars at
        // most one variant and at least one is left.
        if (key != memory.last_slot_key[slot] && key != memory.last_note_key[note] &&
            variant != memory.last_note_variant[note]) {
            candidates[count++] = variant;
        }
    }
    std::uint8_t chosen = 0;
    if (count > 0) {
        const double u = arranger::unit_hash(seed, hit.start, take_tag + static_cast<std::uint32_t>(slot));
        // With variants 0, 2 and 3 left, a draw of 0.5 gives 1.5, so index 1 and variant 2.
        chosen = candidates[std::min(count - 1, static_cast<std::size_t>(u * static_cast<double>(count)))];
    }
    const std::uint16_t key = drum_layer_key(note, hit.velocity, chosen);
    memory.last_slot_key[slot] = key;
    memory.last_note_key[note] = key;
    memory.last_note_variant[note] = chosen;
    return chosen;
}

void build_drum_events(const arranger::AccompanimentPlan& plan, std::vector<NoteEvent>& events) {
    TakeCursor cursor = new_take_cursor(plan, PartRole::Drums);
    // Holds indices into events, not pointers, because appending can move the vector's storage.
    std::array<std::optional<std::size_t>, 128> sounding{};

    struct OrderedHit {
        const arranger::DrumHit* hit;
        bool choke;
        std::uint8_t note;
    };
    std::vector<OrderedHit> hits;
    hits.reserve(plan.drums.size());
    for (const arranger::DrumHit& hit : plan.drums) hits.push_back({&hit, is_choke_hit(plan, hit), gm_note(hit)});
    // At the same tick a choke goes first, so it stops the older note and not one struck at that
    // moment. Equal hits keep the plan's order, which keeps the variant choices repeatable.
    std::stable_sort(hits.begin(), hits.end(), [](const OrderedHit& a, const OrderedHit& b) {
        if (a.hit->start != b.hit->start) return a.hit->start < b.hit->start;
        if (a.choke != b.choke) return a.choke;
        return a.note < b.note;
    });

    for (const OrderedHit& ordered : hits) {
        const arranger::DrumHit& hit = *ordered.hit;
        if (ordered.choke) {
            const auto kind = static_cast<std::size_t>(hit.kind);
            if (kind >= choke_rows.size()) continue;
            const ChokeRow& row = choke_rows[kind];
            for (std::uint8_t cut : std::span(row.notes).first(row.count)) {
                // The minimum means a choke can only shorten: a note that ended earlier keeps its
                // end.
                if (sounding[cut]) events[*sounding[cut]].end = std::min(events[*sounding[cut]].end, hit.start);
                sounding[cut].reset();
            }
            continue;
        }
        // A silent hit neither replaces the sounding note nor changes the variant memory.
        if (hit.velocity == 0) continue;
        const std::uint8_t note = ordered.note;
        // Taken before the append, so the size is the index this hit's event is about to get.
        if (note < sounding.size()) sounding[note] = events.size();
        // Must precede the variant choice, as a new section clears the drum memory and can change
        // seed_b.
        seek(cursor, hit.start);
        NoteEvent event;
        event.start = hit.start;
        event.end = base::saturating_add<std::uint64_t>(hit.start, hit.duration);
        event.note = note;
        event.velocity = hit.velocity;
        event.voice = note;
        event.variant = pick_drum_hit_variant(cursor.state.drums, hit, cursor.seed_b);
        events.push_back(event);
    }
}

}  // namespace tarvel::player
