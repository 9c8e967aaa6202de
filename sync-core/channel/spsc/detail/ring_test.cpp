/*
 * The ring tests check that a push is all or nothing, that a pop takes what is there up to the
 * size asked for, and that order survives both the index wrap and a second thread. They rely on
 * the read and write counters growing without being reduced, with the mask applied just for
 * indexing. The last test is separate: it runs a table of notes through the admission check that
 * guards what may be queued.
 */
#include "sync-core/channel/spsc/ring.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "sync-core/channel/spsc/audition_note.hpp"

namespace tarvel::sync {
namespace {

using Ring = SpscRing<std::uint32_t, 32>;

// Consecutive values make a skipped, repeated or stale record show up as a mismatch.
std::vector<std::uint32_t> sequence(std::uint32_t first, std::size_t n) {
    std::vector<std::uint32_t> values(n);
    for (std::size_t k = 0; k < n; ++k) values[k] = first + static_cast<std::uint32_t>(k);
    return values;
}

TEST(SpscRing, PushesAllOrNothing) {
    Ring ring;
    EXPECT_EQ(ring.push(sequence(0, 32)), 32u);
    EXPECT_EQ(ring.push(sequence(100, 1)), 0u) << "a full ring takes nothing";
    std::vector<std::uint32_t> out(2);
    EXPECT_EQ(ring.pop(out), 2u);
    // After popping two, free is 2 + 32 - 32 = 2, so three records are refused whole and the write
    // counter stays at 32. The next push of two then fits exactly.
    EXPECT_EQ(ring.push(sequence(200, 3)), 0u) << "two free places cannot take three records";
    EXPECT_EQ(ring.push(sequence(200, 2)), 2u);
}

TEST(SpscRing, PopsInOrderUpToTheRequestedCountAcrossTheWrap) {
    Ring ring;
    std::vector<std::uint32_t> out(16);
    ring.push(sequence(0, 24));
    ring.pop(out);  // read counter now 16: the next records wrap past index 31
    // Free is 16 + 32 - 24 = 24, enough for 20. The records go to indices 24 to 31 and then 0 to
    // 11, leaving the write counter at 44.
    ring.push(sequence(24, 20));
    EXPECT_EQ(ring.pop(out), 16u);
    EXPECT_EQ(out, sequence(16, 16));
    // The counters stand at 44 and 32, so 12 records are left for a buffer of 16. The last four
    // elements keep old values, which is why just the first 12 are compared.
    EXPECT_EQ(ring.pop(out), 12u);
    EXPECT_EQ(std::vector<std::uint32_t>(out.begin(), out.begin() + 12), sequence(32, 12));
    EXPECT_EQ(ring.pop(out), 0u);
    EXPECT_FALSE(ring.maybe_has_records());
}

// One thread pushes a counting sequence, another pops: every record arrives once, in order,
// whatever the interleaving of the try-flag.
TEST(SpscRing, OneProducerOneConsumerKeepOrder) {
    Ring ring;
    constexpr std::uint32_t total = 200000;
    std::thread producer([&] {
        std::uint32_t next = 0;
        while (next < total) {
            const std::uint32_t record[] = {next};
            // A refused push returns 0 and leaves next as it was, so the same record is tried
            // again.
            next += static_cast<std::uint32_t>(ring.push(record));
        }
    });
    std::uint32_t expected = 0;
    std::vector<std::uint32_t> out(8);
    bool in_order = true;
    while (expected < total) {
        const std::size_t n = ring.pop(out);
        for (std::size_t k = 0; k < n; ++k) in_order = in_order && out[k] == expected++;
    }
    producer.join();
    EXPECT_TRUE(in_order);
}

TEST(AuditionNote, AdmissionByPart) {
    constexpr std::uint8_t keys = 0, bass = 1, drums = 2, guitar = 3;
    struct Case {
        const char* name;
        AuditionNote note;
        std::uint8_t part;
        bool admitted;
    };
    // Velocity is taken as an int so a case can name a raw byte: the cast turns 128 into -128 and
    // 255 into -1, and the check refuses both.
    auto note = [](std::uint16_t duration, std::uint8_t key, std::uint8_t string, int velocity) {
        return AuditionNote{duration, key, string, static_cast<std::int8_t>(velocity), 0};
    };
    // Each refused case breaks a single rule, so a failure names the limit that moved. Part 4 is
    // one past the four-entry range table and must be refused before it is used as an index.
    const Case cases[] = {
        {"keys lowest key", note(100, 21, 0, 90), keys, true},
        {"keys highest key", note(100, 108, 0, 90), keys, true},
        {"keys ignore the string", note(100, 60, 9, 90), keys, true},
        {"too short", note(24, 60, 0, 90), keys, false},
        {"too long", note(2501, 60, 0, 90), keys, false},
        {"shortest and longest", note(25, 40, 0, 1), drums, true},
        {"velocity zero", note(100, 40, 0, 0), drums, false},
        {"velocity byte 128 reads negative", note(100, 40, 0, 128), drums, false},
        {"velocity byte 255 reads negative", note(100, 40, 0, 255), drums, false},
        {"drum key below the kit", note(100, 34, 0, 90), drums, false},
        {"drum key above the kit", note(100, 60, 0, 90), drums, false},
        {"bass fourth string", note(100, 40, 3, 90), bass, true},
        {"bass has no fifth string", note(100, 40, 4, 90), bass, false},
        {"bass key above range", note(100, 68, 0, 90), bass, false},
        {"guitar sixth string", note(100, 64, 5, 90), guitar, true},
        {"guitar has no seventh string", note(100, 64, 6, 90), guitar, false},
        {"guitar key below range", note(100, 39, 0, 90), guitar, false},
        {"unknown part", note(100, 60, 0, 90), 4, false},
    };
    for (const Case& c : cases) EXPECT_EQ(check_audition_note(c.note, c.part), c.admitted) << c.name;
}

}  // namespace
}  // namespace tarvel::sync
