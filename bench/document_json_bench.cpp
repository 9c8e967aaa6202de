// Writing and reading the largest valid drum document (two 2048-byte charts, 16 variations each, a
// full sound), reading a document whose two charts differ and never repeat a chord, and opening an
// 8 MiB performance file of another part (an envelope whose insert state fills the file), each
// beside nlohmann-json's own parse of the same bytes.

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base-core/base64.hpp"
#include "player-core/document/document_json.hpp"
#include "player-core/document/json_records.hpp"
#include "player-core/document/performance_file.hpp"
#include "test-support/document/test_profiles.hpp"

namespace {

using namespace tarvel::player;

constexpr const PartProfile& keys_profile = tarvel::test_support::keys_test_profile;

// Starts from the profile's defaults and overwrites the fields that lengthen the text, so a
// setting not named here keeps its default value. The default chart has to be cleared first
// because the loop only appends.
Settings largest_settings(const PartProfile& profile) {
    Settings settings = new_default_settings(profile);
    settings.chart.clear();
    for (int bar = 0; bar < 32; ++bar) {
        // The first bar goes without the leading separator. It takes 21 characters and each of the
        // other 31 takes 24, so the chords fill 21 + 31 * 24 = 765 bytes.
        settings.chart += bar == 0 ? "Cmaj7 D/F# Em7b5 F#m7" : " | Cmaj7 D/F# Em7b5 F#m7";
    }
    // Trailing spaces bring the 765 bytes up to the full length without adding a chord. A chord
    // text that had grown past 2048 bytes would be cut off here instead.
    settings.chart.resize(2048, ' ');
    settings.style = tarvel::arranger::BuiltinStyle::ProgressiveMetal;
    // The largest 32-bit unsigned value, which also has the most decimal digits. The fractions
    // below likewise carry many digits where 0.5 would need one.
    settings.take = 4294967295u;
    settings.density = 0.123456789f;
    settings.effort = 0.987654321f;
    settings.shaping = Shaping{0.333333f, 0.777777f};
    settings.sound.bypass = true;
    // Only the drum profile gets its kit channels overwritten; the keys envelope further down goes
    // through here too and keeps its defaults.
    if (profile.part == PartRole::Drums) {
        for (auto& channel : settings.sound.kit.channels) channel = Channel{-60, -100, true, true};
    }
    for (std::uint16_t i = 0; i < 16; ++i) {
        // The pairs run 0 to 7, 8 to 15 and on to 120 to 127, so they touch but never overlap.
        // Counting down from the maximum keeps every second number different and still ten digits
        // long.
        settings.variations.push_back(
            {{static_cast<std::uint16_t>(i * 8), static_cast<std::uint16_t>(i * 8 + 7)}, 4294967295u - i});
    }
    return settings;
}

Document largest_document(const PartProfile& profile) {
    Document document = new_default_document(profile);
    // Both takes receive identical settings, chart text included. A benchmark that needs two
    // different charts has to replace them afterwards, as distinct_chords_json does.
    for (Settings& take : document.takes) take = largest_settings(profile);
    return document;
}

// 32 bars of four chords, no symbol twice: twelve roots under the given qualities.
std::string distinct_chord_chart(std::initializer_list<std::string_view> qualities) {
    // No root is spelled two ways, and no quality passed in starts with # or b, so a root and its
    // quality cannot run together into another pair's symbol.
    constexpr std::string_view roots[] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    std::string chart;
    std::size_t chords = 0;
    for (const std::string_view quality : qualities) {
        for (const std::string_view root : roots) {
            // Eleven qualities give 132 symbols, so the chart ends inside the eleventh, after its
            // eighth root, G. Ten qualities would run out at 120 chords, or 30 bars.
            if (chords == 128) return chart;
            // Chord 0 gets no separator, chords 4, 8, 12 and so on open a new bar, and the rest
            // are set apart by a space.
            chart += chords == 0 ? "" : chords % 4 == 0 ? " | " : " ";
            chart += root;
            chart += quality;
            ++chords;
        }
    }
    return chart;
}

// The largest document with two different charts of 128 distinct chords each.
std::string distinct_chords_json() {
    // Only the charts are replaced, so variations and sound stay at full size. The new charts are
    // not padded, and the two lists share no quality, so no symbol of one chart occurs in the
    // other.
    Document document = largest_document(drum_part_profile);
    document.takes[0].chart =
        distinct_chord_chart({"", "m", "7", "maj7", "m7", "m7b5", "dim7", "sus4", "6", "m6", "9"});
    document.takes[1].chart =
        distinct_chord_chart({"add9", "aug", "dim", "sus2", "7sus4", "m9", "maj9", "11", "13", "mmaj7", "+"});
    return *serialize_document(document, drum_part_profile);
}

std::string largest_json() { return *serialize_document(largest_document(drum_part_profile), drum_part_profile); }

// Reads the bytes as a document, or parses them with nlohmann-json, each iteration.
void read_document_text(benchmark::State& state, const std::string& json) {
    for (auto _ : state) {
        auto document = parse_document(json, drum_part_profile);
        if (!document) state.SkipWithError(document.error().c_str());
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}

// The baseline builds a generic JSON tree and knows nothing of documents or charts. Malformed text
// needs no check because this parse call throws on it.
void parse_with_nlohmann(benchmark::State& state, const std::string& json) {
    for (auto _ : state) {
        auto parsed = nlohmann::json::parse(json);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}

void BM_SerializeLargestDocument(benchmark::State& state) {
    const Document document = largest_document(drum_part_profile);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto json = serialize_document(document, drum_part_profile);
        // Every iteration writes the same document, so the size from the last one holds for all of
        // them when the rate is computed.
        bytes = json->size();
        benchmark::DoNotOptimize(json);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_SerializeLargestDocument)->Unit(benchmark::kMicrosecond);

// The text is built once as the argument and lives until the call returns, so building it stays
// outside the timed loop.
void BM_ParseLargestDocument(benchmark::State& state) { read_document_text(state, largest_json()); }
BENCHMARK(BM_ParseLargestDocument)->Unit(benchmark::kMicrosecond);

// The two halves of parse_document: reading the JSON into a document, and validating it (which
// parses both charts).
void BM_ReadLargestDocumentJson(benchmark::State& state) {
    const std::string json = largest_json();
    for (auto _ : state) {
        auto tree = tarvel::base::parse_json_tree(json);
        // The tree and the reader are made anew in each iteration, so the time covers building and
        // destroying them as well as the reading.
        tarvel::player::detail::RecordReader reader;
        auto document = tarvel::player::detail::read_document(reader, *tree);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}
BENCHMARK(BM_ReadLargestDocumentJson)->Unit(benchmark::kMicrosecond);

// Works on a document already in memory, so there is no text whose bytes could give a rate; only
// the time is reported.
void BM_ValidateLargestDocument(benchmark::State& state) {
    const Document document = largest_document(drum_part_profile);
    for (auto _ : state) {
        auto valid = validate_document(document, drum_part_profile);
        benchmark::DoNotOptimize(valid);
    }
}
BENCHMARK(BM_ValidateLargestDocument)->Unit(benchmark::kMicrosecond);

void BM_NlohmannParseLargestDocument(benchmark::State& state) { parse_with_nlohmann(state, largest_json()); }
BENCHMARK(BM_NlohmannParseLargestDocument)->Unit(benchmark::kMicrosecond);

void BM_ParseDistinctChordsDocument(benchmark::State& state) { read_document_text(state, distinct_chords_json()); }
BENCHMARK(BM_ParseDistinctChordsDocument)->Unit(benchmark::kMicrosecond);

void BM_NlohmannParseDistinctChordsDocument(benchmark::State& state) {
    parse_with_nlohmann(state, distinct_chords_json());
}
BENCHMARK(BM_NlohmannParseDistinctChordsDocument)->Unit(benchmark::kMicrosecond);

// Saves twice: the first save, with the insert's uid and name already set, measures what
// everything but the component state takes up, and the second fills the remaining room.
std::string eight_mebibyte_envelope() {
    LoadedFile file{largest_document(keys_profile), InsertState{}};
    file.insert->uid = "00112233445566778899aabbccddeeff";
    file.insert->name = "Insert";
    const std::string small = *save_performance_file(file, keys_profile);
    const std::size_t room = max_performance_file_bytes - small.size();
    // Base64 turns 3 bytes into 4 characters. Dividing first rounds down to whole groups: a room
    // of 1003 gives 750 bytes and 1000 characters, while 1003 * 3 / 4 = 752 bytes would need 1004
    // with padding and overshoot the limit.
    std::vector<std::uint8_t> state(room / 4 * 3);
    // Since 131 is odd, the low byte passes through all 256 values before repeating (7, 138, 13,
    // ...), so the encoded text is varied and the same on every run.
    for (std::size_t i = 0; i < state.size(); ++i) state[i] = static_cast<std::uint8_t>(i * 131 + 7);
    file.insert->component_base64 = tarvel::base::encode_base64(state);
    return *save_performance_file(file, keys_profile);
}

void BM_LoadEightMebibyteEnvelope(benchmark::State& state) {
    const std::string bytes = eight_mebibyte_envelope();
    for (auto _ : state) {
        auto file = load_performance_file(bytes, keys_profile);
        if (!file) state.SkipWithError("the envelope did not load");
        benchmark::DoNotOptimize(file);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LoadEightMebibyteEnvelope)->Unit(benchmark::kMicrosecond);

// Builds its envelope by the same deterministic steps as the load benchmark, so both rates refer
// to equal bytes.
void BM_NlohmannParseEightMebibyteEnvelope(benchmark::State& state) {
    parse_with_nlohmann(state, eight_mebibyte_envelope());
}
BENCHMARK(BM_NlohmannParseEightMebibyteEnvelope)->Unit(benchmark::kMicrosecond);

}  // namespace
