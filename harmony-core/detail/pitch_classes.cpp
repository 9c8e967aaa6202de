// Pitch-class sets of chords: what a voicing plays. Comping voicings of the seventh and extended
// kinds drop the fifth, which adds little colour and crowds the hand.

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "harmony-core/chord_symbol.hpp"
#include "harmony-core/detail/tone_list.hpp"

namespace tarvel::harmony {
namespace {

using detail::ToneList;

struct KindVoicing {
    QualityKind kind;
    ToneList tones;
};

// Kinds not listed voice their own intervals.
constexpr auto kind_voicings = std::to_array<KindVoicing>({
    {QualityKind::Dominant7, {0, 4, 10}},
    {QualityKind::Major7, {0, 4, 11}},
    {QualityKind::Minor7, {0, 3, 10}},
    {QualityKind::MinorMajor7, {0, 3, 11}},
    {QualityKind::SeventhSus4, {0, 5, 10}},
    {QualityKind::Ninth, {0, 4, 10, 14}},
    {QualityKind::Major9, {0, 4, 11, 14}},
    {QualityKind::Minor9, {0, 3, 10, 14}},
    {QualityKind::Eleventh, {0, 4, 10, 17}},
    {QualityKind::Thirteenth, {0, 4, 10, 21}},
});

std::span<const std::uint8_t> kind_voicing(const Chord& chord) {
    const auto voicing = std::ranges::find(kind_voicings, chord.kind, &KindVoicing::kind);
    if (voicing == kind_voicings.end()) return chord.intervals;
    return voicing->tones.span();
}

}  // namespace

std::vector<PitchClass> chord_pitch_classes(const Chord& chord) {
    // A chord whose intervals are not its kind's row came from the table path (7b9, 6/9): its
    // table row knows the voicing better than the kind does.
    if (!std::ranges::equal(chord.intervals, canonical_intervals(chord.kind))) {
        if (const auto parsed = parse_chord_quality(chord.name)) {
            return pitch_classes_from_intervals(chord.root, parsed->quality->voicing);
        }
    }
    return pitch_classes_from_intervals(chord.root, kind_voicing(chord));
}

std::vector<PitchClass> chord_tones_to_pitch_classes(const Chord& chord) {
    return pitch_classes_from_intervals(chord.root, chord.intervals);
}

std::vector<PitchClass> pitch_classes_from_intervals(PitchClass root, std::span<const std::uint8_t> intervals) {
    std::vector<PitchClass> pitch_classes;
    for (const std::uint8_t interval : intervals) {
        const auto pitch_class = static_cast<PitchClass>((unsigned{root} + interval) % 12);
        if (std::ranges::find(pitch_classes, pitch_class) == pitch_classes.end()) {
            pitch_classes.push_back(pitch_class);
        }
    }
    return pitch_classes;
}

}  // namespace tarvel::harmony
