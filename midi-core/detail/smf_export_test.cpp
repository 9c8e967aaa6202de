/*
 * Tests the encoder on its finished bytes: one small file in full, then rejected requests by their
 * error text, then event order and deltas read back by a small track parser. That parser knows
 * just the events the export writes. A last test lets midicsv read a file, as a check that does
 * not depend on the code here, and is skipped where the tool is not installed.
 */
#include "midi-core/smf_export.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarvel::midi {
namespace {

// A valid request that tests alter in one place. The default length is four quarters of 480 ticks,
// and channel 9 shows up as the low digit of status bytes such as 0x99.
SmfExport one_track(std::vector<SmfNote> notes, std::uint64_t length = 1920) {
    SmfExport request;
    request.length = length;
    request.tempo = 500000;
    request.ticks_per_quarter = 480;
    request.tracks = {SmfTrack{"Drums", std::move(notes), false, 0, 9}};
    return request;
}

TEST(EncodeSmf, GoldenBytesOfASmallFile) {
    SmfExport request = one_track({{0, 480, 36, 100}});
    request.tracks[0].has_program = true;
    request.tracks[0].program = 5;
    request.tracks[0].name = std::string("D");
    auto bytes = encode_smf(request);
    ASSERT_TRUE(bytes) << bytes.error().display();
    // Deltas hold seven bits per byte, with the high bit set on all but the last: 0x83 0x60 is 3 *
    // 128 + 96 = 480, and 0x8B 0x20 is 11 * 128 + 32 = 1440, the gap from 480 to 1920. The 21 and
    // 22 are the byte counts of the two tracks after their eight-byte heads, so they change with
    // any event added or removed.
    const std::vector<std::uint8_t> expected = {
        'M',  'T',  'h',  'd',  0,   0,    0,    6,    0,    1,    0,    2,    0x01, 0xE0, 'M',
        'T',  'r',  'k',  0,    0,   0,    21,   0x00, 0xFF, 0x03, 5,    'T',  'e',  'm',  'p',
        'o',  0x00, 0xFF, 0x51, 3,   0x07, 0xA1, 0x20, 0x8F, 0x00, 0xFF, 0x2F, 0,  // end of track at 1920
        'M',  'T',  'r',  'k',  0,   0,    0,    22,   0x00, 0xFF, 0x03, 1,    'D',  0x00, 0xC9,
        5,    0x00, 0x99, 36,   100, 0x83, 0x60, 0x89, 36,   0,  // note off at 480
        0x8B, 0x20, 0xFF, 0x2F, 0,                               // end of track at 1920
    };
    EXPECT_EQ(*bytes, expected);
}

// Most cases break one rule of a valid request. The one with zero PPQ and no tracks breaks two,
// and its text shows which check runs first.
TEST(ValidateSmfExport, ChecksInOrder) {
    struct Case {
        const char* name;
        SmfExport request;
        std::string text;
    };
    // Builds a fresh request for each case, so a change cannot leak into the next.
    auto with = [](auto change) {
        SmfExport request = one_track({{0, 480, 36, 100}});
        change(request);
        return request;
    };
    const std::string bounds = "SMF export exceeds its supported size bounds";
    // clang-format off
    const Case cases[] = {
        {"no tracks", with([](SmfExport& r) { r.tracks.clear(); }), bounds},
        {"129 tracks", with([](SmfExport& r) { r.tracks.resize(129); }), bounds},
        {"length 2^32", with([](SmfExport& r) { r.length = 1ull << 32; }), bounds},
        {"zero PPQ before the bounds", with([](SmfExport& r) { r.ticks_per_quarter = 0; r.tracks.clear(); }),
         "invalid SMF export: tempo or PPQ outside SMF bounds"},
        {"negative PPQ", with([](SmfExport& r) { r.ticks_per_quarter = -96; }),
         "invalid SMF export: tempo or PPQ outside SMF bounds"},
        {"tempo above 24 bits", with([](SmfExport& r) { r.tempo = 0x1000000; }),
         "invalid SMF export: tempo or PPQ outside SMF bounds"},
        {"velocity 0", with([](SmfExport& r) { r.tracks[0].notes[0].velocity = 0; }),
         "invalid SMF export: invalid note pitch, velocity or tick interval"},
        {"empty interval", with([](SmfExport& r) { r.tracks[0].notes[0].end = 0; }),
         "invalid SMF export: invalid note pitch, velocity or tick interval"},
        {"past the length", with([](SmfExport& r) { r.tracks[0].notes[0].end = 1921; }),
         "invalid SMF export: invalid note pitch, velocity or tick interval"},
        {"channel 16", with([](SmfExport& r) { r.tracks[0].channel = 16; }),
         "invalid SMF export: channel or program outside MIDI bounds"},
        {"long name", with([](SmfExport& r) { r.tracks[0].name = std::string(1025, 'x'); }), bounds},
        {"control on a missing track", with([](SmfExport& r) { r.controls = {{1, 0, 64, 127}}; }),
         "invalid SMF export: invalid control track, tick, controller or value"},
        {"tempo map out of order",
         with([](SmfExport& r) { r.tempo_map.changes = {{0, 500000}, {480, 400000}, {480, 300000}}; }),
         "invalid SMF export: a tempo map is not in tick order"},
        {"tempo map opening late", with([](SmfExport& r) { r.tempo_map.changes = {{10, 500000}}; }),
         "invalid SMF export: a tempo map opens at the first tick"},
        {"tempo change past the end", with([](SmfExport& r) { r.tempo_map.changes = {{0, 500000}, {5000, 1}}; }),
         "invalid SMF export: a tempo change lies past the end of the file"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Goes through encode_smf because validate_smf_export alone would accept the broken tempo
        // maps.
        auto bytes = encode_smf(c.request);
        ASSERT_FALSE(bytes) << c.name;
        EXPECT_EQ(bytes.error().display(), c.text) << c.name;
    }
}

// Reads the tracks back as (delta, first event byte) pairs: enough to see order and deltas.
std::vector<std::pair<std::uint64_t, std::uint8_t>> events_of_track(const std::vector<std::uint8_t>& file, int track) {
    // The file header takes 14 bytes: an eight-byte chunk head and six bytes of data.
    std::size_t at = 14;
    for (int t = 0; t < track; ++t) {
        // The chunk size is big-endian, sits after the four-byte tag and does not count the eight
        // bytes of the head, hence the 8 + size step.
        const std::uint32_t size = (file[at + 4] << 24) | (file[at + 5] << 16) | (file[at + 6] << 8) | file[at + 7];
        at += 8 + size;
    }
    const std::uint32_t size = (file[at + 4] << 24) | (file[at + 5] << 16) | (file[at + 6] << 8) | file[at + 7];
    std::size_t p = at + 8;
    const std::size_t end = p + size;
    std::vector<std::pair<std::uint64_t, std::uint8_t>> events;
    while (p < end) {
        // Collects seven bits per byte while the high bit is set; the byte after the loop is the
        // last one and has it clear.
        std::uint64_t delta = 0;
        while (file[p] & 0x80) delta = (delta << 7) | (file[p++] & 0x7F);
        delta = (delta << 7) | file[p++];
        // Each event is expected to carry its own status byte. Running status, where a repeated
        // status is left out, would throw this reader off.
        const std::uint8_t status = file[p];
        // Meta events all start with 0xFF, so their type byte is reported instead: 0x03 name, 0x51
        // tempo, 0x2F end.
        events.emplace_back(delta, status == 0xFF ? file[p + 1] : status);
        if (status == 0xFF) {
            // Past 0xFF and the type comes a length in the same seven-bit form, then that many
            // data bytes.
            p += 2;
            std::uint64_t length = 0;
            while (file[p] & 0x80) length = (length << 7) | (file[p++] & 0x7F);
            length = (length << 7) | file[p++];
            p += length;
        } else {
            // A program change has one data byte; the other channel events in these files have
            // two.
            p += (status & 0xF0) == 0xC0 ? 2 : 3;
        }
    }
    return events;
}

TEST(EncodeSmf, AtOneTickOffsThenControllersThenOns) {
    // The later note is listed first, so the expected order also depends on the sort.
    SmfExport request = one_track({{480, 960, 36, 100}, {0, 480, 36, 90}});
    request.controls = {{0, 480, 64, 127}};
    auto bytes = encode_smf(request);
    ASSERT_TRUE(bytes);
    const auto events = events_of_track(*bytes, 1);
    // name, on@0, off@480, controller@480, on@480, off@960, end
    ASSERT_EQ(events.size(), 7u);
    // The off comes 480 ticks after the first on. The controller and the second on share its tick,
    // so their deltas are 0 and only their order tells them apart.
    EXPECT_EQ(events[2], (std::pair<std::uint64_t, std::uint8_t>{480, 0x89}));
    EXPECT_EQ(events[3], (std::pair<std::uint64_t, std::uint8_t>{0, 0xB9}));
    EXPECT_EQ(events[4], (std::pair<std::uint64_t, std::uint8_t>{0, 0x99}));
}

TEST(EncodeSmf, LongDeltasAreBridgedByEmptyTexts) {
    auto bytes = encode_smf(one_track({{300'000'000, 300'000'001, 36, 100}}, 300'000'001));
    ASSERT_TRUE(bytes);
    const auto events = events_of_track(*bytes, 1);
    // A delta has at most four bytes of seven bits, so its limit is 2^28 - 1 = 268,435,455. The
    // note starts at 300,000,000, so an empty text event takes the first part and the note-on
    // keeps the remaining 31,564,545.
    EXPECT_EQ(events[1], (std::pair<std::uint64_t, std::uint8_t>{268'435'455, 0x01}));
    EXPECT_EQ(events[2], (std::pair<std::uint64_t, std::uint8_t>{31'564'545, 0x99}));
}

TEST(EncodeSmf, ConductorHoldsNameTempoAndEndOnly) {
    // A track without notes is valid. With no tempo map or meter set, request.tempo is written and
    // no time signature appears.
    auto bytes = encode_smf(one_track({}));
    ASSERT_TRUE(bytes);
    const auto conductor = events_of_track(*bytes, 0);
    ASSERT_EQ(conductor.size(), 3u);
    EXPECT_EQ(conductor[0].second, 0x03);
    EXPECT_EQ(conductor[1].second, 0x51);
    EXPECT_EQ(conductor[2], (std::pair<std::uint64_t, std::uint8_t>{1920, 0x2F}));
}

// The peer: midicsv reads what we write.
TEST(EncodeSmf, MidicsvReadsTheFile) {
    if (std::system("command -v midicsv >/dev/null 2>&1") != 0) GTEST_SKIP() << "midicsv is not installed";
    SmfExport request = one_track({{0, 480, 36, 100}, {480, 960, 38, 90}});
    request.controls = {{0, 960, 64, 127}};
    auto bytes = encode_smf(request);
    ASSERT_TRUE(bytes);
    // The process id keeps test runs at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("tarvel-smf-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto mid = dir / "take.mid";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // midicsv opens the file.
    std::ofstream(mid, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    const std::string command = "midicsv " + mid.string() + " " + (dir / "take.csv").string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream csv(dir / "take.csv");
    std::stringstream text;
    text << csv.rdbuf();
    // The CSV is already copied into text, so the directory can go before the checks.
    std::filesystem::remove_all(dir);
    const std::string lines = text.str();
    // midicsv counts tracks from 1, so 1 is the conductor and 2 the drum part. Lines are searched
    // for one by one, so this does not test their order.
    for (const char* line :
         {"0, 0, Header, 1, 2, 480", "1, 0, Title_t, \"Tempo\"", "1, 0, Tempo, 500000", "2, 0, Note_on_c, 9, 36, 100",
          "2, 480, Note_off_c, 9, 36, 0", "2, 960, Control_c, 9, 64, 127", "2, 1920, End_track"}) {
        EXPECT_NE(lines.find(line), std::string::npos) << line << "\n" << lines;
    }
}

}  // namespace
}  // namespace tarvel::midi
