/*
 * Assigns fingers 1 to 4 to the fretted strings of a six-string voicing. The fretted strings are
 * sorted first, then a barre is sought at the lowest fret if the caller allows one, and then each
 * note either shares finger 1 under the barre or takes the next free finger. The barre search
 * depends on that sort: it reads the lowest fret from the front and expects descending string
 * numbers within a fret.
 */
#include "fret-core/fretboard/fingering.hpp"

#include <algorithm>

namespace tarvel::fret {

namespace {

constexpr std::uint8_t finger_count = 4;

struct FrettedString {
    std::uint8_t string = 0;
    std::uint8_t fret = 0;
};

// By fret ascending, then string number descending: the order fingers are laid down in.
std::vector<FrettedString> fretted_strings(const SixStringVoicing& voicing) {
    std::vector<FrettedString> fretted;
    for (std::size_t position = 0; position < six_strings; ++position) {
        const StringState& state = voicing.strings[position];
        if (is_fretted(state)) fretted.push_back({string_number_at(position), state.fret});
    }
    std::ranges::sort(fretted, [](const FrettedString& a, const FrettedString& b) {
        if (a.fret != b.fret) return a.fret < b.fret;
        return a.string > b.string;
    });
    return fretted;
}

// Strings are stored from 6 down to 1, so string 6 is at index 0 and string 1 at index 5. The
// number must lie in 1 to 6.
StringState state_of_string(const SixStringVoicing& voicing, std::uint8_t string) {
    return voicing.strings[six_strings - string];
}

// The widest run of strings the index finger can hold at the lowest fret. Two strings at most three
// apart are fingered separately; an open string inside the run would be stopped by the barre.
std::optional<Barre> find_barre(const SixStringVoicing& voicing, const std::vector<FrettedString>& fretted) {
    // The list must not be empty; the caller returns before this when nothing is fretted.
    const std::uint8_t lowest_fret = fretted.front().fret;
    std::vector<std::uint8_t> at_lowest;  // string numbers, descending
    for (const FrettedString& note : fretted) {
        if (note.fret == lowest_fret) at_lowest.push_back(note.string);
    }

    std::optional<Barre> best;
    int best_span = -1;
    for (std::size_t i = 0; i < at_lowest.size(); ++i) {
        for (std::size_t j = i + 1; j < at_lowest.size(); ++j) {
            const std::uint8_t high = at_lowest[i];
            const std::uint8_t low = at_lowest[j];
            const int span = high - low;
            const auto held = static_cast<int>(j - i + 1);  // strings in low..=high at the lowest fret
            // Strings 3 and 2 give span 1 and held 2, so no barre; strings 4, 3 and 2 give held 3
            // and pass.
            if (held < 2 || (span <= 3 && held <= 2)) continue;
            bool crosses_open = false;
            for (std::uint8_t string = low; string <= high; ++string) {
                if (state_of_string(voicing, string).kind == StringKind::Open) crosses_open = true;
            }
            // A tie keeps the run found first, the one starting at the higher string number.
            if (crosses_open || span <= best_span) continue;
            best_span = span;
            best = Barre{lowest_fret, high, low};
        }
    }
    return best;
}

bool under_barre(const std::optional<Barre>& barre, const FrettedString& note) {
    return barre && note.fret == barre->fret && note.string >= barre->lowest_string &&
           note.string <= barre->highest_string;
}

}  // namespace

std::optional<FrettingHandFacts> analyze_voicing_fingering(const SixStringVoicing& voicing, BarreUse barre_use) {
    const std::vector<FrettedString> fretted = fretted_strings(voicing);
    FrettingHandFacts facts;
    if (fretted.empty()) return facts;

    if (barre_use == BarreUse::Allowed) facts.barre = find_barre(voicing, fretted);

    // Finger 1 belongs to the barre when there is one, so separate notes start at 2.
    std::uint8_t next_finger = facts.barre ? 2 : 1;
    for (const FrettedString& note : fretted) {
        std::uint8_t finger = 1;
        if (!under_barre(facts.barre, note)) {
            // A fifth separate finger rejects the whole voicing; no partial assignment is
            // returned.
            if (next_finger > finger_count) return std::nullopt;
            finger = next_finger++;
        }
        facts.assignments.push_back({note.string, note.fret, finger});
        facts.fingers_used = std::max<std::uint64_t>(facts.fingers_used, finger);
    }
    std::ranges::stable_sort(facts.assignments, std::ranges::greater{}, &FingerAssignment::string);
    return facts;
}

}  // namespace tarvel::fret
