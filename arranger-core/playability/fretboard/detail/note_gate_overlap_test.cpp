/*
 * Tests whether a sounding note gate reaches into a span, one string at a time and then across
 * strings. Gates and spans are half-open, so touching ends do not count as overlap. The string
 * lists only borrow the vectors, which must stay alive while the cases run.
 */
#include "arranger-core/playability/fretboard/detail/note_gate_overlap.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace tarvel::arranger {
namespace {

TEST(NoteGateOverlap, FindsGatesThatReachIntoTheSpan) {
    const std::vector<NoteGate> two_gates = {{0, 480}, {960, 1440}};
    const std::vector<NoteGate> long_gate = {{100, 5000}};
    const std::vector<NoteGate> many = {{0, 10}, {20, 30}, {40, 50}, {60, 70}, {80, 90}};

    struct Case {
        const char* name;
        std::size_t string;
        std::span<const NoteGate> gates;
        GateSpan span;
        bool overlaps;
    };
    // In the case {71, 80} the gate starting at 80 is excluded and the one before it ended at 70.
    // For {45, 46} the last gate to start before 46 is {40, 50}, which still sounds at 45.
    const Case cases[] = {
        {"the gap between two gates", 0, two_gates, {480, 960}, false},
        {"across a gate's end", 0, two_gates, {400, 500}, true},
        {"ends exactly at the span start", 2, two_gates, {1440, 2000}, false},
        {"starts exactly at the span end", 3, two_gates, {500, 960}, false},
        {"a one-tick span inside a gate", 5, two_gates, {1439, 1440}, true},
        {"a one-tick span on a gate's first tick", 4, two_gates, {960, 961}, true},
        {"a gate covering the whole span", 1, long_gate, {200, 300}, true},
        {"before every gate", 5, long_gate, {0, 100}, false},
        {"inside the last gap of many", 0, many, {71, 80}, false},
        {"inside the middle of many", 0, many, {45, 46}, true},
    };
    for (const Case& c : cases) {
        // The other five strings stay empty, so the answer can come only from the string under
        // test.
        StringGateLists strings{};
        strings[c.string] = c.gates;
        EXPECT_EQ(any_note_gate_overlaps(strings, c.span), c.overlaps) << c.name;
    }
    // Strings without gates must answer false without reading a gate.
    EXPECT_FALSE(any_note_gate_overlaps(StringGateLists{}, GateSpan{0, 1000}));
}

TEST(NoteGateOverlap, AnyStringCanAnswer) {
    const std::vector<NoteGate> early = {{0, 100}};
    const std::vector<NoteGate> late = {{500, 600}};
    // Only the last string holds the late gate, so the search must go on past five strings whose
    // gates ended at 100.
    const StringGateLists strings{early, early, early, early, early, late};
    EXPECT_TRUE(any_note_gate_overlaps(strings, GateSpan{550, 560}));
    EXPECT_FALSE(any_note_gate_overlaps(strings, GateSpan{200, 300}));
}

}  // namespace
}  // namespace tarvel::arranger
