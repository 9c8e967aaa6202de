/*
 * Tests the loading of packed sound banks, from the container's digest checks through SF2 parsing
 * to the presence of the required recordings, and the once-per-kind cache above it. The loader
 * cases pair a container with a row stating its digests, size and recordings. Altered SF2s are
 * packed again with digests of their own, so that they get past the checksums and fail at a later
 * step. The cache cases share process-wide state, so none of them relies on being the first to
 * load a kind.
 */
#include "player-core/library/packed/recordings_bank.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "player-core/library/packing/pack_soundfont.hpp"
#include "synth-core/soundfont/file/soundfont_reader.hpp"
#include "test-support/soundfont/fixture_kit.hpp"

namespace tarvel::player {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A container of an SF2 written from records, with the row that accepts its digests and size.
struct Repacked {
    Bytes container;
    std::string container_sha256, soundfont_sha256;
    RecordingsBankRow row(SoundBankKind kind = SoundBankKind::Drums) const {
        return {kind, 128, 4, std::nullopt, total_size, container_sha256, soundfont_sha256, {}};
    }
    std::uint32_t total_size;
};

// The SF2 must hold its sample chunk directly after the "sdta" list type, since the two tags are
// searched for as one string.
Repacked repack(const Bytes& sf2) {
    const std::string_view text(reinterpret_cast<const char*>(sf2.data()), sf2.size());
    // Eight bytes of tags and a four-byte chunk size precede the points: with the tags found at
    // 100, the size lies at 108 to 111 and the points start at 112.
    const auto offset = static_cast<std::uint32_t>(text.find("sdtasmpl") + 12);
    const std::uint32_t sample_bytes =
        sf2[offset - 4] | (sf2[offset - 3] << 8) | (sf2[offset - 2] << 16) | (sf2[offset - 1] << 24);
    // Values follow the order of the fields. The container's digest stays empty here because it
    // can only be taken once the container exists.
    Repacked r{pack_soundfont(sf2, offset, sample_bytes), {}, sha256_hex(sf2), static_cast<std::uint32_t>(sf2.size())};
    r.container_sha256 = sha256_hex(r.container);
    return r;
}

// The embedded span stays empty because the loader reads the container passed to it, not the row's
// own.
RecordingsBankRow fixture_row(SoundBankKind kind = SoundBankKind::Drums) {
    return {kind,
            128,
            4,
            std::nullopt,
            generated::fixture_kit_total_size,
            generated::fixture_kit_container_sha256,
            generated::fixture_kit_soundfont_sha256,
            {}};
}

TEST(LoadRecordingsBank, TheFixtureKitHoldsItsFourRecordings) {
    auto bank = load_recordings_bank(fixture_row(), test_support::fixture_container());
    ASSERT_TRUE(bank.has_value()) << bank.error();
    EXPECT_EQ((*bank)->presets.size(), 4u);
}

TEST(LoadRecordingsBank, FailuresAreTheTextsOfTheirStep) {
    auto records = *synth::read_soundfont_records(test_support::fixture_soundfont());
    auto without_third = records;
    std::erase_if(without_third.presets, [](const synth::SoundFontPreset& p) { return p.preset == 3; });
    auto in_bank_zero = records;
    // The preset keeps its number and only leaves bank 128, so a lookup by preset number alone
    // would wrongly accept it.
    in_bank_zero.presets.back().bank = 0;
    Bytes unreadable = test_support::fixture_soundfont();
    const std::string_view text(reinterpret_cast<const char*>(unreadable.data()), unreadable.size());
    // Turns the tag into "phdX" at unchanged length, so the offsets and sizes around it still hold
    // and only the parsing fails.
    unreadable[text.find("phdr") + 3] = 'X';

    const Repacked missing = repack(synth::write_soundfont_records(without_third));
    const Repacked wrong_bank = repack(synth::write_soundfont_records(in_bank_zero));
    const Repacked broken = repack(unreadable);
    struct Case {
        const char* name;
        RecordingsBankRow row;
        Bytes container;
        std::string expected_start;
    };
    RecordingsBankRow guitar = fixture_row(SoundBankKind::Guitar);
    // Three bytes against an expected 12 must fail before the container is unpacked, or the
    // signature text would come back instead.
    guitar.expected_packed_size = 12;
    RecordingsBankRow six_recordings = fixture_row();
    // The kit has presets 0 to 3, so the search fails at 4.
    six_recordings.recordings = 6;
    RecordingsBankRow bass = missing.row(SoundBankKind::Bass);
    const Case cases[] = {
        {"preset 3 missing", missing.row(), missing.container, "A required recording is missing from the Drums bank"},
        {"named for the row's kind", bass, missing.container, "A required recording is missing from the Bass bank"},
        {"preset 3 in another bank", wrong_bank.row(), wrong_bank.container,
         "A required recording is missing from the Drums bank"},
        {"more recordings than the kit has", six_recordings, test_support::fixture_container(),
         "A required recording is missing from the Drums bank"},
        {"guitar packed size first", guitar, Bytes{1, 2, 3},
         "The offline guitar bank failed its packed size/integrity check."},
        {"unpacking error as is", fixture_row(), Bytes{1, 2, 3}, "Packed SoundFont signature or checksum differs."},
        {"SF2 reader error", broken.row(), broken.container, "decode failed: SoundFont: "},
    };
    for (const Case& c : cases) {
        auto bank = load_recordings_bank(c.row, c.container);
        ASSERT_FALSE(bank.has_value()) << c.name;
        // Only the start is compared, as the SF2 reader adds its own detail after the prefix.
        EXPECT_TRUE(bank.error().starts_with(c.expected_start)) << c.name << ": " << bank.error();
    }
}

TEST(SoundBank, KindsWithoutDataKeepTheirUnavailableText) {
    // The second round gets the error stored by the first, since a failed load is cached as a
    // successful one is.
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(sound_bank(SoundBankKind::Bass).error(), "Recordings unavailable for Bass");
        EXPECT_EQ(sound_bank(SoundBankKind::Guitar).error(), "Recordings unavailable for Guitar");
    }
}

TEST(SoundBank, TheEmbeddedDrumKitLoadsOnceAndIsShared) {
    std::vector<SharedSoundFontBank> seen(4);
    {
        std::vector<std::jthread> callers;
        // Each thread writes a slot of its own, and the closing brace joins them all before any
        // slot is read.
        for (auto& slot : seen) callers.emplace_back([&slot] { slot = *sound_bank(SoundBankKind::Drums); });
    }
    for (const auto& bank : seen) EXPECT_EQ(bank.get(), seen.front().get()) << "one bank for every caller";
    const synth::SoundFontBank& kit = *seen.front();
    ASSERT_EQ(kit.presets.size(), 4u);
    for (std::uint16_t n = 0; n < 4; ++n) {
        EXPECT_EQ(kit.presets[n].bank, 128);
        EXPECT_EQ(kit.presets[n].preset, n);
        EXPECT_EQ(kit.presets[n].name, "Natural Drums " + std::to_string(n + 1));
    }
    EXPECT_EQ(display(SoundBankKind::Drums), "Drums");
}

// The first load lets the container's resident pages go as it reads them; they must read back as
// the program file holds them, so that a second load (another rack's, a bench's) finds the same
// bank and not a checksum failure.
TEST(SoundBank, TheEmbeddedContainerLoadsAgainAfterTheFirstLoadLetItsPagesGo) {
    const SharedSoundFontBank first = *sound_bank(SoundBankKind::Drums);
    // Goes past the cache, so the container is unpacked, checked and parsed anew.
    auto again = load_recordings_bank(SoundBankKind::Drums, recordings_bank_row(SoundBankKind::Drums).embedded);
    ASSERT_TRUE(again.has_value()) << again.error();
    // A different address shows that this is a second bank, which makes the equality of contents
    // below meaningful.
    EXPECT_NE(again->get(), first.get());
    EXPECT_TRUE(**again == *first);
}

}  // namespace
}  // namespace tarvel::player
