/*
 * Converts between the bytes of a SoundFont 2 file and a SoundFontBank, in both directions.
 * Reading splits the RIFF body into chunks, takes the INFO, sdta and pdta lists in that order, and
 * resolves the index tables of pdta into nested zones, stopping at the first error with a text.
 * Chunks and records are views into the input, which must stay alive until reading ends; the bank
 * owns copies. A variant of the reader skips the sample points, and a separate test tells whether
 * they lie where a caller says. Writing goes the other way, regenerating indices and terminal
 * records from the nested data.
 */
#include "synth-core/soundfont/file/soundfont_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string_view>

#include "synth-core/soundfont/file/large_pages.hpp"

namespace tarvel::synth {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Reads two little-endian bytes without a bounds check; callers must have checked the size. Bytes
// 0x34 0x12 give 0x1234.
std::uint16_t u16_at(Bytes bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}
std::uint32_t u32_at(Bytes bytes, std::size_t at) {
    return static_cast<std::uint32_t>(u16_at(bytes, at)) | (static_cast<std::uint32_t>(u16_at(bytes, at + 2)) << 16);
}
// The result points into the file's bytes and is not terminated; it is valid only as long as they
// are.
std::string_view id_at(Bytes bytes, std::size_t at) { return {reinterpret_cast<const char*>(bytes.data() + at), 4}; }
// Stops at the first zero byte, or takes the whole field if there is none, so a 20-byte name
// without a terminator is still read within bounds.
std::string text_field(Bytes bytes) {
    const auto* chars = reinterpret_cast<const char*>(bytes.data());
    return std::string(chars, std::find(chars, chars + bytes.size(), '\0'));
}

// Both members are views into the file, so copying a chunk is cheap and copies no sample data.
struct Chunk {
    std::string_view id;
    Bytes body;
};

// The chunks of a RIFF body, each padded to an even length; a chunk that runs past its parent
// is the file's fault.
std::expected<std::vector<Chunk>, std::string> split_chunks(Bytes body, std::string_view parent) {
    std::vector<Chunk> chunks;
    std::size_t at = 0;
    while (at < body.size()) {
        // Also ensures that the subtraction of 8 in the size check below cannot wrap.
        if (body.size() - at < 8) return std::unexpected(fmt::format("Truncated chunk header in the {} list", parent));
        const std::string_view id = id_at(body, at);
        const std::uint32_t size = u32_at(body, at + 4);
        // Compares with the bytes left instead of adding the size to the position, as such a sum
        // could overflow where size_t has 32 bits.
        if (size > body.size() - at - 8)
            return std::unexpected(fmt::format("Chunk '{}' runs past the end of the {} list", id, parent));
        chunks.push_back({id, body.subspan(at + 8, size)});
        // An odd size is followed by one pad byte that the size does not count: size 5 advances by
        // 14. If the last chunk lacks its pad, the position ends one past the body and the loop
        // stops, so that is accepted.
        at += 8 + std::size_t{size} + (size & 1u);
    }
    return chunks;
}

// A LIST body starts with a 4-byte type, and its chunks follow. The length test comes before
// `id_at`, which would otherwise read past a shorter body.
std::expected<Bytes, std::string> list_body(const Chunk& chunk, std::string_view type) {
    if (chunk.id != "LIST" || chunk.body.size() < 4 || id_at(chunk.body, 0) != type)
        return std::unexpected(fmt::format("Expected the {} list", type));
    return chunk.body.subspan(4);
}

// Takes the version out of the 'ifil' chunk and keeps every other chunk as text in file order,
// which lets the writer reproduce them. If 'ifil' occurs twice, the later one wins.
std::expected<void, std::string> read_info(Bytes body, SoundFontBank& bank) {
    auto chunks = split_chunks(body, "INFO");
    if (!chunks) return std::unexpected(chunks.error());
    bool has_version = false;
    for (const Chunk& chunk : *chunks) {
        if (chunk.id == "ifil") {
            if (chunk.body.size() != 4) return std::unexpected("Version chunk 'ifil' must be 4 bytes");
            bank.version_major = u16_at(chunk.body, 0);
            bank.version_minor = u16_at(chunk.body, 2);
            has_version = true;
            // Keeps the version out of the texts; the writer makes its chunk from the two numbers,
            // so it would otherwise appear twice.
            continue;
        }
        SoundFontInfoText text;
        std::memcpy(text.id.data(), chunk.id.data(), 4);
        text.text = text_field(chunk.body);
        bank.info.push_back(std::move(text));
    }
    if (!has_version) return std::unexpected("The INFO list lacks its version chunk 'ifil'");
    // Only the major number is tested, so every 2.x file passes here.
    if (bank.version_major != 2)
        return std::unexpected(fmt::format("Unsupported SoundFont version {}", bank.version_major));
    return {};
}

std::expected<void, std::string> read_samples(Bytes body, SoundFontBank& bank) {
    auto chunks = split_chunks(body, "sdta");
    if (!chunks) return std::unexpected(chunks.error());
    // The first 'smpl' chunk counts and other chunks of the list are ignored.
    // `soundfont_samples_lie_at` depends on the same choice.
    const auto smpl = std::ranges::find(*chunks, std::string_view("smpl"), &Chunk::id);
    if (smpl == chunks->end()) return std::unexpected("The sdta list lacks its 'smpl' chunk");
    if (smpl->body.size() % 2 != 0) return std::unexpected("The 'smpl' chunk has an odd size");
    const std::size_t points = smpl->body.size() / 2;
    // The order matters: reserve fixes the storage without creating elements, the page request
    // goes to that address, and resize then stays within the capacity and does not move it.
    bank.samples.reserve(points);
    ask_for_large_pages(bank.samples.data(), points * sizeof(std::int16_t));
    bank.samples.resize(points);
    // An empty chunk's view and vector may hold no pointer at all, and memcpy must never get a null one.
    if (points == 0) return {};
    // On a little-endian host the file's bytes already have the memory layout of the points, so
    // one copy does; other hosts build each point from its two bytes.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bank.samples.data(), smpl->body.data(), points * sizeof(std::int16_t));
    } else {
        for (std::size_t i = 0; i < points; ++i) bank.samples[i] = static_cast<std::int16_t>(u16_at(smpl->body, 2 * i));
    }
    return {};
}

// One hydra chunk as a run of fixed-size records, the terminal record included.
struct Records {
    Bytes bytes;
    std::size_t size;
    // Exact, because `hydra_records` has refused sizes that are not a multiple of the record size.
    // It is also at least 1, since empty chunks are refused.
    std::size_t count() const { return bytes.size() / size; }
    Bytes at(std::size_t i) const { return bytes.subspan(i * size, size); }
};

struct HydraSpec {
    std::string_view id;
    std::size_t record_size;
};
// The order here is the order of the result of `hydra_records`, which `read_hydra` unpacks by
// position, so the two must change together. The sizes are those of the packed file records:
// 'shdr' is a 20-byte name, five 4-byte values, two single bytes and two 2-byte values, 46 in all.
constexpr HydraSpec hydra_specs[] = {
    {"phdr", 38}, {"pbag", 4},  {"pmod", 10}, {"pgen", 4},  {"inst", 22},
    {"ibag", 4},  {"imod", 10}, {"igen", 4},  {"shdr", 46},
};

std::expected<std::vector<Records>, std::string> hydra_records(Bytes body) {
    auto chunks = split_chunks(body, "pdta");
    if (!chunks) return std::unexpected(chunks.error());
    std::vector<Records> records;
    // Looks each chunk up by id, so the file may hold them in another order and may have further
    // chunks, which are ignored.
    for (const HydraSpec& spec : hydra_specs) {
        const auto chunk = std::ranges::find(*chunks, spec.id, &Chunk::id);
        if (chunk == chunks->end()) return std::unexpected(fmt::format("The pdta list lacks its '{}' chunk", spec.id));
        if (chunk->body.size() % spec.record_size != 0)
            return std::unexpected(fmt::format("The '{}' chunk size {} is not a whole number of {}-byte records",
                                               spec.id, chunk->body.size(), spec.record_size));
        // A size of 0 passes the remainder test above, so it needs its own check. Later code
        // computes `count() - 1` and relies on there being a record.
        if (chunk->body.empty())
            return std::unexpected(fmt::format("The '{}' chunk lacks its terminal record", spec.id));
        records.push_back({chunk->body, spec.record_size});
    }
    return records;
}

// Index runs [first, next) read from consecutive records; they must not go back nor leave `limit`.
std::expected<std::vector<std::size_t>, std::string> index_column(const Records& records, std::size_t offset,
                                                                  std::size_t limit, std::string_view what) {
    // The terminal record is included because its index ends the last run. Entries 0, 2, 5
    // describe two owners: the first has items 0 and 1, the second items 2 to 4. Two equal
    // neighbours describe an empty run.
    std::vector<std::size_t> column(records.count());
    for (std::size_t i = 0; i < records.count(); ++i) {
        column[i] = u16_at(records.at(i), offset);
        // An index equal to the limit is allowed: callers pass the position of the terminal
        // record, which is a valid end for a run.
        if (column[i] > limit) return std::unexpected(fmt::format("{} index {} is out of range", what, column[i]));
        if (i > 0 && column[i] < column[i - 1]) return std::unexpected(fmt::format("{} indices go backwards", what));
    }
    return column;
}

// The zones of one level (presets or instruments) with their generator and modulator runs.
struct ZoneTables {
    // References to records held by `read_hydra`, which must outlive the tables.
    const Records& modulators;
    const Records& generators;
    std::vector<std::size_t> generator_index;
    std::vector<std::size_t> modulator_index;
};

// Each bag record holds two indices, the first generator at byte 0 and the first modulator at byte
// 2. Both columns are checked in full here, so `read_zones` can follow them without further tests.
std::expected<ZoneTables, std::string> zone_tables(const Records& bags, const Records& modulators,
                                                   const Records& generators, std::string_view level) {
    auto gen_index = index_column(bags, 0, generators.count() - 1, fmt::format("{} generator", level));
    if (!gen_index) return std::unexpected(gen_index.error());
    auto mod_index = index_column(bags, 2, modulators.count() - 1, fmt::format("{} modulator", level));
    if (!mod_index) return std::unexpected(mod_index.error());
    return ZoneTables{modulators, generators, std::move(*gen_index), std::move(*mod_index)};
}

// Builds the zones for bags first_bag up to but not including next_bag. That end is at most the
// terminal bag's position, so the entry at `bag + 1` exists for each bag visited.
std::vector<SoundFontZone> read_zones(const ZoneTables& tables, std::size_t first_bag, std::size_t next_bag) {
    std::vector<SoundFontZone> zones;
    for (std::size_t bag = first_bag; bag < next_bag; ++bag) {
        SoundFontZone zone;
        for (std::size_t g = tables.generator_index[bag]; g < tables.generator_index[bag + 1]; ++g) {
            const Bytes record = tables.generators.at(g);
            zone.generators.push_back({u16_at(record, 0), u16_at(record, 2)});
        }
        for (std::size_t m = tables.modulator_index[bag]; m < tables.modulator_index[bag + 1]; ++m) {
            const Bytes record = tables.modulators.at(m);
            zone.modulators.push_back({u16_at(record, 0), u16_at(record, 2),
                                       static_cast<std::int16_t>(u16_at(record, 4)), u16_at(record, 6),
                                       u16_at(record, 8)});
        }
        zones.push_back(std::move(zone));
    }
    return zones;
}

// Zones name instruments and samples by zero-based number, so an amount equal to the count is
// already out of range: with 3 instruments, 2 passes and 3 fails. With a count of 0 every such
// reference fails.
std::expected<void, std::string> check_references(const std::vector<SoundFontZone>& zones, std::uint16_t oper,
                                                  std::size_t count, std::string_view what) {
    for (const SoundFontZone& zone : zones)
        for (const SoundFontGenerator& g : zone.generators)
            if (g.oper == oper && g.amount >= count)
                return std::unexpected(fmt::format("A zone names {} {} of {}", what, g.amount, count));
    return {};
}

// Resolves the flat tables into nested presets and instruments, then checks the links between
// them. Bag indices are validated before any zone is built, and the links come last because the
// counts they are checked against are known only then.
std::expected<void, std::string> read_hydra(Bytes body, SoundFontBank& bank) {
    auto hydra = hydra_records(body);
    if (!hydra) return std::unexpected(hydra.error());
    // Names the nine tables in the order of `hydra_specs`. The names refer to elements of `hydra`,
    // which must stay alive and unchanged for the rest of the function.
    const auto& [phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr] =
        std::tie((*hydra)[0], (*hydra)[1], (*hydra)[2], (*hydra)[3], (*hydra)[4], (*hydra)[5], (*hydra)[6], (*hydra)[7],
                 (*hydra)[8]);

    auto preset_bags = index_column(phdr, 24, pbag.count() - 1, "Preset bag");
    if (!preset_bags) return std::unexpected(preset_bags.error());
    auto preset_tables = zone_tables(pbag, pmod, pgen, "Preset");
    if (!preset_tables) return std::unexpected(preset_tables.error());
    // Leaves out the terminal record, whose only use is to supply the end index for the last
    // preset. A table with nothing but that record gives no presets.
    for (std::size_t i = 0; i + 1 < phdr.count(); ++i) {
        const Bytes record = phdr.at(i);
        SoundFontPreset preset{text_field(record.first(20)),
                               u16_at(record, 20),
                               u16_at(record, 22),
                               u32_at(record, 26),
                               u32_at(record, 30),
                               u32_at(record, 34),
                               {}};
        preset.zones = read_zones(*preset_tables, (*preset_bags)[i], (*preset_bags)[i + 1]);
        bank.presets.push_back(std::move(preset));
    }

    // The same scheme as for presets, with the bag index at byte 20 straight after the name and
    // the instruments' own bag, modulator and generator tables.
    auto instrument_bags = index_column(inst, 20, ibag.count() - 1, "Instrument bag");
    if (!instrument_bags) return std::unexpected(instrument_bags.error());
    auto instrument_tables = zone_tables(ibag, imod, igen, "Instrument");
    if (!instrument_tables) return std::unexpected(instrument_tables.error());
    for (std::size_t i = 0; i + 1 < inst.count(); ++i) {
        bank.instruments.push_back({text_field(inst.at(i).first(20)),
                                    read_zones(*instrument_tables, (*instrument_bags)[i], (*instrument_bags)[i + 1])});
    }

    // Sample headers have no zones, so the terminal record has no index to give and is simply
    // dropped. The pitch correction at byte 41 is signed: 0xFF reads as -1.
    for (std::size_t i = 0; i + 1 < shdr.count(); ++i) {
        const Bytes r = shdr.at(i);
        bank.sample_headers.push_back({text_field(r.first(20)), u32_at(r, 20), u32_at(r, 24), u32_at(r, 28),
                                       u32_at(r, 32), u32_at(r, 36), r[40], static_cast<std::int8_t>(r[41]),
                                       u16_at(r, 42), u16_at(r, 44)});
    }

    // Presets may name only instruments, and instruments only samples, so each level is checked
    // for its own operator.
    for (const SoundFontPreset& preset : bank.presets)
        if (auto ok = check_references(preset.zones, generator::instrument, bank.instruments.size(), "instrument"); !ok)
            return ok;
    for (const SoundFontInstrument& instrument : bank.instruments)
        if (auto ok = check_references(instrument.zones, generator::sample_id, bank.sample_headers.size(), "sample");
            !ok)
            return ok;
    return {};
}

// What the reader does with the sample points: copies them from the file, or leaves them to the
// caller, checking the chunk as a copy would.
enum class Points { copied, left_to_caller };

// Makes the same checks with the same texts as `read_samples`, without touching the points. The
// two must stay alike, since a file must fail the same way on both paths.
std::expected<void, std::string> check_samples(Bytes body) {
    auto chunks = split_chunks(body, "sdta");
    if (!chunks) return std::unexpected(chunks.error());
    const auto smpl = std::ranges::find(*chunks, std::string_view("smpl"), &Chunk::id);
    if (smpl == chunks->end()) return std::unexpected("The sdta list lacks its 'smpl' chunk");
    if (smpl->body.size() % 2 != 0) return std::unexpected("The 'smpl' chunk has an odd size");
    return {};
}

// Reads the three lists by position: INFO, sdta, pdta. Further chunks after the third are split
// but not interpreted. The bank is local until the end, so an error never hands out a partly
// filled one.
std::expected<SoundFontBank, std::string> read_records(Bytes bytes, Points points) {
    if (bytes.size() < 12 || id_at(bytes, 0) != "RIFF" || id_at(bytes, 8) != "sfbk")
        return std::unexpected("Not a RIFF sfbk file");
    const std::size_t riff_end = std::min<std::size_t>(bytes.size(), std::size_t{u32_at(bytes, 4)} + 8);
    auto lists = split_chunks(bytes.subspan(12, riff_end - 12), "RIFF");
    if (!lists) return std::unexpected(lists.error());
    if (lists->size() < 3) return std::unexpected("The file lacks its INFO, sdta or pdta list");

    SoundFontBank bank;
    auto info = list_body((*lists)[0], "INFO");
    if (!info) return std::unexpected(info.error());
    if (auto ok = read_info(*info, bank); !ok) return std::unexpected(ok.error());
    auto sdta = list_body((*lists)[1], "sdta");
    if (!sdta) return std::unexpected(sdta.error());
    // When the points are left to the caller, `bank.samples` stays empty and the caller has to
    // fill it in.
    if (auto ok = points == Points::copied ? read_samples(*sdta, bank) : check_samples(*sdta); !ok)
        return std::unexpected(ok.error());
    auto pdta = list_body((*lists)[2], "pdta");
    if (!pdta) return std::unexpected(pdta.error());
    if (auto ok = read_hydra(*pdta, bank); !ok) return std::unexpected(ok.error());
    return bank;
}

}  // namespace

// The body of the first 'smpl' chunk of the second list, an 'sdta' list, reading nothing at or past
// sample_offset: the chunk headers on the way there all lie before it. The reader then reads the
// same bytes as in the whole file but for that body.
bool soundfont_samples_lie_at(Bytes bytes, std::size_t sample_offset, std::size_t sample_bytes) {
    if (sample_offset > bytes.size()) return false;
    // Every read below goes through this shortened view, which keeps the sample body out of reach.
    const Bytes before = bytes.first(sample_offset);
    // The first comparison guards the second, whose unsigned subtraction would wrap for a position
    // past the end.
    const auto header_fits = [&](std::size_t at) { return at <= before.size() && before.size() - at >= 8; };
    // Steps over header, body and pad byte just as `split_chunks` does. It reads the size field,
    // so `header_fits` must hold for the position first.
    const auto next_chunk = [&](std::size_t at) {
        return at + 8 + std::size_t{u32_at(before, at + 4)} + (u32_at(before, at + 4) & 1u);
    };
    // Room for a header at 12 means at least 20 bytes, so both ids can be read. The test has to
    // stay first in the condition.
    if (!header_fits(12) || id_at(before, 0) != "RIFF" || id_at(before, 8) != "sfbk") return false;
    // The chunk at 12 is skipped whatever it is; whether it is a proper INFO list is left to the
    // reader, which gives the error text.
    const std::size_t sdta = next_chunk(12);
    if (!header_fits(sdta) || sdta + 12 > before.size() || id_at(before, sdta) != "LIST" ||
        id_at(before, sdta + 8) != "sdta")
        return false;
    // The end of the list by its own stated size. It may lie far past `before`, since the points
    // are part of the list.
    const std::size_t sdta_end = sdta + 8 + std::size_t{u32_at(before, sdta + 4)};
    for (std::size_t at = sdta + 12; at < sdta_end && header_fits(at); at = next_chunk(at)) {
        if (id_at(before, at) != "smpl") continue;
        // The first 'smpl' chunk settles the answer, as it does in the reader. Its body must start
        // at the offset, have the exact byte count and end within the list. For a chunk header at
        // 100, only the offset 108 matches.
        return at + 8 == sample_offset && u32_at(before, at + 4) == sample_bytes &&
               sample_offset + sample_bytes <= sdta_end;
    }
    return false;
}

std::expected<SoundFontBank, std::string> read_soundfont_records(Bytes bytes) {
    return read_records(bytes, Points::copied);
}

// The sample chunk must still be present with its true size, but its contents do not matter. The
// returned bank has no samples.
std::expected<SoundFontBank, std::string> read_soundfont_records_around_samples(Bytes bytes) {
    return read_records(bytes, Points::left_to_caller);
}

namespace {

// Appends little-endian values to a growing buffer. Chunks nest: each `open` needs a matching
// `close`, inner before outer, because a size counts everything appended since its chunk was
// opened.
class Writer {
public:
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    // The view must hold at least 4 characters; any further ones are not written.
    void id(std::string_view four) { bytes_.insert(bytes_.end(), four.begin(), four.begin() + 4); }
    // Fills exactly 20 bytes and keeps the last one zero, so at most 19 characters of a name
    // survive.
    void name(std::string_view text) {
        for (std::size_t i = 0; i < 20; ++i) u8(i < text.size() && i < 19 ? static_cast<std::uint8_t>(text[i]) : 0);
    }
    // Opens a chunk and returns where its size goes; `close` writes the size and the pad byte.
    std::size_t open(std::string_view chunk_id) {
        id(chunk_id);
        // A position and not a pointer, because the buffer may move as it grows.
        const std::size_t at = bytes_.size();
        u32(0);
        return at;
    }
    void close(std::size_t size_at) {
        // The 4 bytes of the size field are not part of the size. With the field at 4 and a length
        // of 11, the size is 11 - 4 - 4 = 3.
        const auto size = static_cast<std::uint32_t>(bytes_.size() - size_at - 4);
        for (int i = 0; i < 4; ++i) bytes_[size_at + i] = static_cast<std::uint8_t>(size >> (8 * i));
        // Added after the size is taken, so the pad counts for the enclosing chunk but not for
        // this one.
        if (size & 1u) u8(0);
    }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

void write_info(Writer& w, const SoundFontBank& bank) {
    const auto list = w.open("LIST");
    w.id("INFO");
    const auto ifil = w.open("ifil");
    w.u16(bank.version_major);
    w.u16(bank.version_minor);
    w.close(ifil);
    // A text of 3 bytes takes 4 with its terminator; a text of 2 bytes gets a second zero and
    // takes 4 as well.
    for (const SoundFontInfoText& text : bank.info) {
        const auto chunk = w.open(std::string_view(text.id.data(), 4));
        for (char c : text.text) w.u8(static_cast<std::uint8_t>(c));
        w.u8(0);
        if (text.text.size() % 2 == 0) w.u8(0);  // INFO texts keep an even length, terminator included
        w.close(chunk);
    }
    w.close(list);
}

// Writes the bag, modulator and generator tables of one level. All three passes walk the zones in
// the same order, which is what makes the indices in the bags match the records written after
// them.
void write_zone_lists(Writer& w, std::span<const std::vector<SoundFontZone>* const> zone_lists, std::string_view bag_id,
                      std::string_view mod_id, std::string_view gen_id) {
    std::size_t generators = 0, modulators = 0;
    const auto bag = w.open(bag_id);
    for (const auto* zones : zone_lists)
        for (const SoundFontZone& zone : *zones) {
            // Written before the zone's own counts are added, so each bag holds where its runs
            // start. Zones with 3 and 2 generators give 0 and 3, and the terminal bag gives 5.
            w.u16(static_cast<std::uint16_t>(generators));
            w.u16(static_cast<std::uint16_t>(modulators));
            generators += zone.generators.size();
            modulators += zone.modulators.size();
        }
    w.u16(static_cast<std::uint16_t>(generators));
    w.u16(static_cast<std::uint16_t>(modulators));
    w.close(bag);
    const auto mod = w.open(mod_id);
    for (const auto* zones : zone_lists)
        for (const SoundFontZone& zone : *zones)
            for (const SoundFontModulator& m : zone.modulators) {
                w.u16(m.source);
                w.u16(m.destination);
                w.u16(static_cast<std::uint16_t>(m.amount));
                w.u16(m.amount_source);
                w.u16(m.transform);
            }
    // Five zero words make the 10-byte terminal modulator record. The reader demands it even when
    // there are no modulators.
    for (int i = 0; i < 5; ++i) w.u16(0);
    w.close(mod);
    const auto gen = w.open(gen_id);
    for (const auto* zones : zone_lists)
        for (const SoundFontZone& zone : *zones)
            for (const SoundFontGenerator& g : zone.generators) {
                w.u16(g.oper);
                w.u16(g.amount);
            }
    // Four zero bytes form the terminal generator record: operator 0 and amount 0.
    w.u32(0);
    w.close(gen);
}

// Writes the nine tables in the order of `hydra_specs`. Each owner table comes first and collects
// its zone lists, then `write_zone_lists` writes them in that same order.
void write_hydra(Writer& w, const SoundFontBank& bank) {
    const auto list = w.open("LIST");
    w.id("pdta");
    // Pointers into the bank, so no zones are copied; the bank must not change while they are in
    // use.
    std::vector<const std::vector<SoundFontZone>*> preset_zones, instrument_zones;
    const auto phdr = w.open("phdr");
    std::size_t bags = 0;
    for (const SoundFontPreset& p : bank.presets) {
        w.name(p.name);
        w.u16(p.preset);
        w.u16(p.bank);
        // The number of bags written by earlier presets, which is this preset's first bag. Presets
        // with 2 and 3 zones get 0 and 2, and the terminal record gets 5.
        w.u16(static_cast<std::uint16_t>(bags));
        w.u32(p.library);
        w.u32(p.genre);
        w.u32(p.morphology);
        bags += p.zones.size();
        preset_zones.push_back(&p.zones);
    }
    // The terminal preset. The reader uses its bag index and ignores its name and other fields.
    w.name("EOP");
    w.u16(0);
    w.u16(0);
    w.u16(static_cast<std::uint16_t>(bags));
    for (int i = 0; i < 3; ++i) w.u32(0);
    w.close(phdr);
    write_zone_lists(w, preset_zones, "pbag", "pmod", "pgen");

    const auto inst = w.open("inst");
    // Instruments index their own bag table, so the count starts again at zero.
    bags = 0;
    for (const SoundFontInstrument& instrument : bank.instruments) {
        w.name(instrument.name);
        w.u16(static_cast<std::uint16_t>(bags));
        bags += instrument.zones.size();
        instrument_zones.push_back(&instrument.zones);
    }
    w.name("EOI");
    w.u16(static_cast<std::uint16_t>(bags));
    w.close(inst);
    write_zone_lists(w, instrument_zones, "ibag", "imod", "igen");

    const auto shdr = w.open("shdr");
    for (const SoundFontSampleHeader& s : bank.sample_headers) {
        w.name(s.name);
        for (std::uint32_t v : {s.start, s.end, s.loop_start, s.loop_end, s.sample_rate}) w.u32(v);
        w.u8(s.original_pitch);
        w.u8(static_cast<std::uint8_t>(s.pitch_correction));
        w.u16(s.sample_link);
        w.u16(s.sample_type);
    }
    // The terminal sample header, filled with zeros to the same 46 bytes as a real one, or the
    // reader would refuse the chunk's size.
    w.name("EOS");
    for (int i = 0; i < 5; ++i) w.u32(0);
    w.u8(0);
    w.u8(0);
    w.u16(0);
    w.u16(0);
    w.close(shdr);
    w.close(list);
}

}  // namespace

// Emits the lists in the order the reader expects. The RIFF chunk is closed last, so its size
// covers all of them.
std::vector<std::uint8_t> write_soundfont_records(const SoundFontBank& bank) {
    Writer w;
    const auto riff = w.open("RIFF");
    w.id("sfbk");
    write_info(w, bank);
    const auto sdta = w.open("LIST");
    w.id("sdta");
    const auto smpl = w.open("smpl");
    // Goes through `u16`, so the bytes come out little-endian on any host. With no samples the
    // chunk is still written, with size 0, since the reader requires it.
    for (std::int16_t s : bank.samples) w.u16(static_cast<std::uint16_t>(s));
    w.close(smpl);
    w.close(sdta);
    write_hydra(w, bank);
    w.close(riff);
    return w.take();
}

}  // namespace tarvel::synth
