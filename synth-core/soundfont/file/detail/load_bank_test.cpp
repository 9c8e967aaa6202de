/*
 * Checks the bank loader against a fixture file and damaged copies of it, and the two text forms
 * of SynthError. Most loader tests change a few bytes of the fixture and compare the resulting
 * error text, so they pin both the wording and the order of the checks. The writer serves to build
 * files with chosen contents and to show that reading loses nothing. The last loader test runs
 * both entry points on the same damage and expects equal outcomes.
 */
#include "synth-core/soundfont/file/load_bank.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <variant>

#include "synth-core/soundfont/file/soundfont_reader.hpp"
#include "test-support/soundfont/fixture_kit.hpp"

namespace tarvel::synth {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Makes the stated RIFF size agree with the actual length, so a cut file gets past admission and
// its damage reaches the reader. Needs at least 8 bytes, or the subtraction wraps.
void set_riff_size(Bytes& bytes) {
    const auto size = static_cast<std::uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
}

// The size field holds 4, which covers just the form id "sfbk": 4 + 8 is the whole length of 12.
Bytes riff_header_only() {
    Bytes bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 's', 'f', 'b', 'k'};
    return bytes;
}

// Reduces a load to one comparable string, "loaded" on success and the display text otherwise.
std::string error_text(const Bytes& bytes) {
    auto bank = load_soundfont_bank(bytes);
    return bank ? std::string("loaded") : display(bank.error());
}

TEST(LoadSoundFontBank, AdmissionChecksComeFirstAndInOrder) {
    // Eleven zero bytes also lack the signature, so getting the length error shows that the length
    // is checked first.
    Bytes too_short(11, 0);
    Bytes too_long((std::size_t{64} << 20) + 1, 0);
    // The header is copied from the fixture so the signature is right and the length alone
    // decides. The stated RIFF size is wrong as well, but that check comes later.
    std::memcpy(too_long.data(), test_support::fixture_soundfont().data(), 12);
    Bytes not_riff = test_support::fixture_soundfont();
    not_riff[0] = 'X';
    Bytes not_sfbk = test_support::fixture_soundfont();
    // Byte 11 is the last letter of the form id in bytes 8 to 11, so this also shows that all four
    // letters are compared.
    not_sfbk[11] = 'X';
    Bytes extra_byte = test_support::fixture_soundfont();
    // The size field is left alone, so the file is now one byte longer than it states.
    extra_byte.push_back(0);
    struct Case {
        const char* name;
        const Bytes* bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"eleven bytes", &too_short, "invalid input: SoundFont bank must contain 12 bytes to 64 MiB"},
        {"64 MiB and one byte", &too_long, "invalid input: SoundFont bank must contain 12 bytes to 64 MiB"},
        {"no RIFF", &not_riff, "invalid input: SoundFont bank must be an uncompressed SF2 RIFF bank"},
        {"no sfbk form", &not_sfbk, "invalid input: SoundFont bank must be an uncompressed SF2 RIFF bank"},
        {"one byte appended", &extra_byte, "invalid input: SoundFont RIFF size does not match the supplied asset"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_text(*c.bytes), c.expected) << c.name;
}

// Twelve bytes is the smallest length admitted. The reader then finds no lists at all, and its
// plain text must come back as a DecodeError with the loader's prefix.
TEST(LoadSoundFontBank, ABareRiffHeaderPassesAdmissionAndFailsInTheReader) {
    auto bank = load_soundfont_bank(riff_header_only());
    ASSERT_FALSE(bank.has_value());
    const auto* decode = std::get_if<synth_error::DecodeError>(&bank.error());
    ASSERT_NE(decode, nullptr) << debug_form(bank.error());
    EXPECT_TRUE(decode->message.starts_with("SoundFont: ")) << decode->message;
}

TEST(LoadSoundFontBank, AnEmptySampleChunkHasNothingToPlay) {
    auto records = read_soundfont_records(test_support::fixture_soundfont());
    ASSERT_TRUE(records.has_value()) << records.error();
    // Clearing the points makes the writer emit a "smpl" chunk of size 0, which the reader
    // accepts, so the refusal comes from the loader's own test for something to play.
    records->samples.clear();
    EXPECT_EQ(error_text(write_soundfont_records(*records)),
              "invalid input: SoundFont bank has no playable presets or samples");
    // Reads the fixture afresh so that only the presets are missing this time. The written file
    // still has the terminal preset record, which the reader requires and does not count as a
    // preset.
    records = read_soundfont_records(test_support::fixture_soundfont());
    records->presets.clear();
    EXPECT_EQ(error_text(write_soundfont_records(*records)),
              "invalid input: SoundFont bank has no playable presets or samples");
}

TEST(LoadSoundFontBank, ReadsTheFixtureKitAndWritesItBackByteForByte) {
    auto bank = load_soundfont_bank(test_support::fixture_soundfont());
    ASSERT_TRUE(bank.has_value()) << debug_form(bank.error());
    const SoundFontBank& kit = **bank;
    ASSERT_EQ(kit.presets.size(), 4u);
    // The kit's presets are numbered 0 to 3 in file order, all in bank 128.
    for (std::size_t n = 0; n < 4; ++n) {
        EXPECT_EQ(kit.presets[n].bank, 128);
        EXPECT_EQ(kit.presets[n].preset, n);
    }
    EXPECT_FALSE(kit.sample_headers.empty());
    // Equal bytes mean that the bank keeps everything the fixture holds, including the order of
    // its INFO texts and the terminal records.
    EXPECT_EQ(write_soundfont_records(kit), test_support::fixture_soundfont());
}

// Whatever the length or damage, the loader answers with a bank or an error, never a crash or a
// read past the bytes (the ASan preset runs this too).
TEST(LoadSoundFontBank, TruncatedAndCorruptedFilesGiveErrors) {
    const Bytes& whole = test_support::fixture_soundfont();
    // Steps of 7 cover the first 4096 bytes closely, at both even and odd lengths; beyond that,
    // steps of 1777 keep the run short.
    for (std::size_t length = 12; length < whole.size(); length += length < 4096 ? 7 : 1777) {
        Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        set_riff_size(cut);
        auto bank = load_soundfont_bank(cut);
        EXPECT_FALSE(bank.has_value()) << "cut at " << length;
    }
    // Starts after the 12-byte header, since damage there would be refused at admission and never
    // reach the reader.
    for (std::size_t at = 12; at < whole.size(); at += 331) {
        for (std::uint8_t flip : {std::uint8_t{0xFF}, std::uint8_t{0x80}}) {
            Bytes damaged = whole;
            // The result is not compared because a flipped bit in a sample or a name can still
            // give a loadable bank. The test is that the call returns.
            damaged[at] ^= flip;
            (void)load_soundfont_bank(damaged);
        }
    }
}

// A file whose points are held apart loads as the whole file does, bank for bank and text for
// text, without reading the points' own bytes (here overwritten); where those bytes are not the
// sample chunk, it declines.
TEST(LoadSoundFontBank, PointsHeldApartGiveTheWholeFilesBankOrText) {
    const Bytes& whole = test_support::fixture_soundfont();
    const std::string_view text(reinterpret_cast<const char*>(whole.data()), whole.size());
    const std::size_t chunk = text.find("smpl");
    ASSERT_NE(chunk, std::string_view::npos);
    // The body starts after the chunk's 4-byte id and 4-byte size.
    const std::size_t offset = chunk + 8;
    const std::size_t bytes =
        whole[chunk + 4] | (whole[chunk + 5] << 8) | (whole[chunk + 6] << 16) | (whole[chunk + 7] << 24);
    const auto outcome = [](const auto& loaded) { return loaded ? std::string("loaded") : display(loaded.error()); };
    std::size_t held_apart = 0;
    // The first pass, at 0, leaves the file whole. Before the points every third byte is tried,
    // since the headers that locate them lie there; after that every 997th.
    for (std::size_t at = 0; at < whole.size(); at += at < offset ? 3 : 997) {
        Bytes damaged = whole;
        // Positions inside the points are left undamaged, so those passes repeat the whole file.
        if (at > 0 && (at < offset || at >= offset + bytes)) damaged[at] ^= 0x5A;
        SamplePoints points(bytes / 2);
        std::memcpy(points.data(), damaged.data() + offset, bytes);
        Bytes around = damaged;
        // The points were copied out above, so overwriting them here would show up as a different
        // bank if the loader took samples from the file.
        std::fill_n(around.begin() + static_cast<std::ptrdiff_t>(offset), bytes, std::uint8_t{0xAA});
        auto apart = load_soundfont_bank_around_samples(around, offset, points);
        // Damage to a header on the way to the points makes the loader decline, and then there is
        // no outcome to compare.
        if (!apart) continue;
        ++held_apart;
        const auto expected = load_soundfont_bank(damaged);
        ASSERT_EQ(outcome(*apart), outcome(expected)) << "damage at " << at;
        if (expected) {
            // The three stars go through the optional, the expected and the shared pointer; the
            // ordinary load has no optional and needs two.
            EXPECT_TRUE(***apart == **expected) << "damage at " << at;
        } else {
            EXPECT_EQ(points.size(), bytes / 2) << "a failure leaves the points with the caller";
        }
    }
    // Without this the test would also pass if the loader declined every time.
    EXPECT_GT(held_apart, 0u);
    SamplePoints points(bytes / 2);
    EXPECT_FALSE(load_soundfont_bank_around_samples(whole, offset + 2, points)) << "not the sample chunk's body";
    // One point fewer makes the byte count 2 less than the chunk's stated size, which must be
    // declined even at the right offset.
    EXPECT_FALSE(load_soundfont_bank_around_samples(whole, offset, points = SamplePoints(bytes / 2 - 1)));
}

TEST(SynthError, DisplayAndDebugTexts) {
    using namespace synth_error;
    struct Case {
        SynthError error;
        const char* display;
        const char* debug;
    };
    // One row for each alternative of the variant. The message with a colon shows that display
    // adds its prefix without altering the text.
    const Case cases[] = {
        {IoError{"gone"}, "io error: gone", "IoError(\"gone\")"},
        {DecodeError{"SoundFont: bad"}, "decode failed: SoundFont: bad", "DecodeError(\"SoundFont: bad\")"},
        {EncodeError{"x"}, "encode failed: x", "EncodeError(\"x\")"},
        {UnsupportedSampleRate{7}, "unsupported sample rate: 7", "UnsupportedSampleRate(7)"},
        {InvalidInput{"no"}, "invalid input: no", "InvalidInput(\"no\")"},
        {AllocationFailed{"voices", 4096}, "audio allocation failed for voices (4096 bytes requested)",
         "AllocationFailed { context: \"voices\", requested_bytes: 4096 }"},
        {BackendUnavailable{"none"}, "backend unavailable: none", "BackendUnavailable(\"none\")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(display(c.error), c.display);
        EXPECT_EQ(debug_form(c.error), c.debug);
    }
}

}  // namespace
}  // namespace tarvel::synth
