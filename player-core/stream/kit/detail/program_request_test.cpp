/*
 * Runs a table of patches and rates through the program request check and compares acceptance and
 * the error text. Rows sit on a limit and just past it, so a shifted bound fails under the name of
 * its row.
 */
#include "player-core/stream/kit/detail/program_request.hpp"

#include <gtest/gtest.h>

namespace tarvel::player {
namespace {

TEST(RequestLocalProgram, RatesAndNames) {
    struct Case {
        const char* name;
        SoundPatch patch;
        std::uint32_t rate;
        bool accepted;
    };
    // U+0085 and U+009F are control characters written as valid UTF-8 and must be refused, while
    // U+00A0, the first character past that range, must pass.
    const Case cases[] = {
        {"direct at the lowest rate", DirectPatch{}, 16000, true},
        {"direct at the highest rate", DirectPatch{}, 192000, true},
        {"a rate below", DirectPatch{}, 15999, false},
        {"a rate above", DirectPatch{}, 192001, false},
        {"user, any digest", UserPatch{{0xFF, 0x00, 0x7F}}, 48000, true},
        {"factory, 128 printable bytes", FactoryPatch{std::string(128, 'a')}, 48000, true},
        {"factory, empty", FactoryPatch{""}, 48000, false},
        {"factory, 129 bytes", FactoryPatch{std::string(129, 'a')}, 48000, false},
        {"factory with a tab", FactoryPatch{"Warm\tPad"}, 48000, false},
        {"factory with U+0085", FactoryPatch{"Warm\xC2\x85Pad"}, 48000, false},
        {"factory with DEL", FactoryPatch{"Warm\x7FPad"}, 48000, false},
        {"factory with U+009F", FactoryPatch{"Warm\xC2\x9FPad"}, 48000, false},
        {"factory with U+00A0", FactoryPatch{"Warm\xC2\xA0Pad"}, 48000, true},
        // The euro sign's UTF-8 carries the byte 0x82: characters are checked, not bytes.
        {"factory with a euro sign", FactoryPatch{"Pad \xE2\x82\xAC"}, 48000, true},
        {"factory, 128 bytes of two-byte letters", FactoryPatch{[] {
             std::string name;
             // Each pass adds the two bytes of one letter, so 64 passes give 128 bytes, the
             // greatest length accepted.
             for (int i = 0; i < 64; ++i) name += "\xC3\xA9";
             return name;
         }()},
         48000, true},
        {"factory, not UTF-8", FactoryPatch{"Pad\xFF"}, 48000, false},
        {"user at a rate above", UserPatch{{1}}, 192001, false},
    };
    for (const Case& c : cases) {
        const auto result = request_local_program(1, c.patch, c.rate);
        EXPECT_EQ(result.has_value(), c.accepted) << c.name;
        // The error may be read only when there is no value, so accepted rows skip this check.
        if (!result) {
            EXPECT_EQ(result.error(), "Invalid program") << c.name;
        }
    }
}

}  // namespace
}  // namespace tarvel::player
