#include "sync-core/channel/spsc/audition_note.hpp"

#include <array>

namespace tarvel::sync {
namespace {

struct PartRange {
    std::uint8_t lowest_key;
    std::uint8_t highest_key;
    std::uint8_t highest_string;  // 255: the part has no strings to check
};

constexpr std::uint8_t no_string_check = 255;

// Indexed by the part byte: keys, bass, drums, guitar.
constexpr std::array<PartRange, 4> part_ranges{{
    {21, 108, no_string_check},
    {28, 67, 3},
    {35, 59, no_string_check},
    {40, 88, 5},
}};

}  // namespace

bool check_audition_note(const AuditionNote& note, std::uint8_t part) {
    if (note.duration_ms < 25 || note.duration_ms > 2500 || note.velocity <= 0) return false;
    if (part >= part_ranges.size()) return false;
    const PartRange& range = part_ranges[part];
    if (note.key < range.lowest_key || note.key > range.highest_key) return false;
    return range.highest_string == no_string_check || note.string <= range.highest_string;
}

}  // namespace tarvel::sync
