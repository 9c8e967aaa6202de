#include "player-core/library/packed/packed_soundfont.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "player-core/library/packed/detail/flac_in_parts.hpp"
#include "player-core/library/packing/pack_soundfont.hpp"
#include "test-support/soundfont/fixture_kit.hpp"

namespace tarvel::player {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test_support::fixture_soundfont;

// The fixture kit taken apart into what a container is made of, so a case can change one piece
// and put the container together again.
struct Pieces {
    PackedHeader header;
    Bytes metadata;  // the SF2 less its sample points
    std::vector<std::int16_t> points;
    std::optional<Bytes> stream;  // replaces the compressed metadata
    std::optional<Bytes> track;   // replaces the encoded points
    std::optional<std::string> container_digest;
    std::uint32_t expected_total_size;
};

Pieces fixture_pieces() {
    const Bytes& sf2 = fixture_soundfont();
    const std::uint32_t offset = generated::fixture_kit_sample_offset;
    const Bytes& packed = test_support::fixture_container();
    const std::uint32_t sample_bytes = packed[16] | (packed[17] << 8) | (packed[18] << 16) | (packed[19] << 24);
    Pieces p{{static_cast<std::uint32_t>(sf2.size()), offset, sample_bytes, 0},
             {},
             {},
             {},
             {},
             {},
             static_cast<std::uint32_t>(sf2.size())};
    p.metadata.resize(sf2.size() - sample_bytes);
    std::copy(sf2.begin(), sf2.begin() + offset, p.metadata.begin());
    std::copy(sf2.begin() + offset + sample_bytes, sf2.end(), p.metadata.begin() + offset);
    for (std::uint32_t i = 0; i < sample_bytes; i += 2)
        p.points.push_back(static_cast<std::int16_t>(sf2[offset + i] | (sf2[offset + i + 1] << 8)));
    return p;
}

// Where a track's seek points lie: the body of its seek table, one of the metadata blocks after
// "fLaC" (each a byte of last-block flag and type, then three bytes of length).
std::pair<std::size_t, std::size_t> seek_point_bytes(std::span<const std::uint8_t> track) {
    constexpr std::uint8_t seek_table_type = 3, last_block = 0x80;
    for (std::size_t at = 4; at + 4 <= track.size();) {
        const std::size_t body = at + 4;
        const std::size_t length =
            (std::size_t{track[at + 1]} << 16) | (std::size_t{track[at + 2]} << 8) | track[at + 3];
        if ((track[at] & ~last_block) == seek_table_type) return {body, body + length};
        if (track[at] & last_block) break;
        at = body + length;
    }
    ADD_FAILURE() << "the track has no seek table";
    return {0, 0};
}

Bytes assemble(Pieces& p) {
    const Bytes stream = p.stream ? *p.stream : compress_metadata(p.metadata);
    const Bytes track = p.track ? *p.track : encode_sample_track(p.points);
    if (p.header.metadata_length == 0) p.header.metadata_length = static_cast<std::uint32_t>(stream.size());
    return assemble_container(p.header, stream, track);
}

std::string unpack_error(Pieces p) {
    const Bytes container = assemble(p);
    const std::string digest = p.container_digest ? *p.container_digest : sha256_hex(container);
    auto sf2 = unpack_soundfont(container, digest, p.expected_total_size, generated::fixture_kit_soundfont_sha256);
    return sf2 ? "unpacked" : sf2.error();
}

TEST(UnpackSoundFont, TheFixtureContainerGivesBackItsSoundFont) {
    auto sf2 = unpack_soundfont(test_support::fixture_container(), generated::fixture_kit_container_sha256,
                                generated::fixture_kit_total_size, generated::fixture_kit_soundfont_sha256);
    ASSERT_TRUE(sf2.has_value()) << sf2.error();
    EXPECT_EQ(*sf2, fixture_soundfont());
}

TEST(UnpackSoundFont, EveryCheckGivesItsTextInOrder) {
    const std::string signature = "Packed SoundFont signature or checksum differs.";
    const std::string sizes = "Packed SoundFont sizes are invalid.";
    const std::string metadata_length = "Decoded SoundFont metadata length differs.";
    const std::string exceeds = "Packed SoundFont exceeds its declared mono sample length.";
    struct Case {
        const char* name;
        std::function<void(Pieces&)> change;
        std::string expected;
    };
    const Case cases[] = {
        {"well formed", [](Pieces&) {}, "unpacked"},
        {"digest differs", [](Pieces& p) { p.container_digest = std::string(64, '0'); }, signature},
        {"upper-case digest",
         [](Pieces& p) {
             Bytes c = assemble(p);
             std::string d = sha256_hex(c);
             for (char& ch : d) ch = static_cast<char>(std::toupper(ch));
             p.container_digest = d;
         },
         signature},
        {"odd sample bytes", [](Pieces& p) { p.header.sample_bytes += 1; }, sizes},
        {"no sample bytes", [](Pieces& p) { p.header.sample_bytes = 0; }, sizes},
        {"total size not the expected one", [](Pieces& p) { p.expected_total_size += 2; }, sizes},
        {"metadata longer than the container", [](Pieces& p) { p.header.metadata_length = 1u << 30; }, sizes},
        {"sample offset past the total", [](Pieces& p) { p.header.sample_offset = p.header.total_size + 1; }, sizes},
        {"samples past the total", [](Pieces& p) { p.header.sample_offset = p.header.total_size - 2; }, sizes},
        {"total above 64 MiB", [](Pieces& p) { p.header.total_size = p.expected_total_size = (64u << 20) + 2; }, sizes},
        {"metadata stream damaged",
         [](Pieces& p) {
             Bytes s = compress_metadata(p.metadata);
             s[2] ^= 0xFF;
             s[3] ^= 0xFF;
             p.stream = s;
         },
         "Could not decode SoundFont metadata: invalid distance too far back"},
        {"metadata stream cut short",
         [](Pieces& p) {
             Bytes s = compress_metadata(p.metadata);
             s.resize(s.size() / 2);
             p.stream = s;
         },
         "Could not decode SoundFont metadata: unexpected end of stream"},
        {"metadata one byte long", [](Pieces& p) { p.metadata.push_back(0); }, metadata_length},
        {"metadata far too long", [](Pieces& p) { p.metadata.resize(p.metadata.size() + 100000, 7); }, metadata_length},
        {"metadata one byte short", [](Pieces& p) { p.metadata.pop_back(); }, metadata_length},
        {"track one sample short", [](Pieces& p) { p.points.pop_back(); },
         "The decoded SoundFont has too few samples."},
        {"track one sample long", [](Pieces& p) { p.points.push_back(0); }, exceeds},
        {"stereo track",
         [](Pieces& p) {
             std::vector<std::int16_t> stereo;
             for (std::int16_t s : p.points) stereo.insert(stereo.end(), {s, s});
             p.track = encode_sample_track(stereo, 2);
         },
         exceeds},
        {"no track", [](Pieces& p) { p.track = Bytes{}; }, "Packed SoundFont is missing its sample track."},
        {"24-bit track",
         [](Pieces& p) {
             Bytes t = encode_sample_track(p.points);
             t[20] |= 0x01;  // STREAMINFO bits per sample: 16 becomes 24
             t[21] = static_cast<std::uint8_t>((t[21] & 0x0F) | 0x70);
             p.track = t;
         },
         "Packed SoundFont samples must be 16-bit."},
        {"a sample point changed", [](Pieces& p) { p.points[100] ^= 1; }, "Reconstructed SoundFont checksum differs."},
    };
    for (const Case& c : cases) {
        Pieces p = fixture_pieces();
        c.change(p);
        EXPECT_EQ(unpack_error(p), c.expected) << c.name;
    }
}

TEST(UnpackSoundFont, LengthAndMagicAreCheckedBeforeTheDigest) {
    const Bytes& fixture = test_support::fixture_container();
    Bytes short_one(fixture.begin(), fixture.begin() + 23);
    Bytes too_long((64u << 20) + 1, 0);
    std::copy(fixture.begin(), fixture.begin() + 24, too_long.begin());
    Bytes wrong_magic = fixture;
    wrong_magic[7] = '2';
    for (const Bytes* container : {&short_one, &too_long, &wrong_magic}) {
        auto sf2 = unpack_soundfont(*container, sha256_hex(*container), generated::fixture_kit_total_size,
                                    generated::fixture_kit_soundfont_sha256);
        ASSERT_FALSE(sf2.has_value());
        EXPECT_EQ(sf2.error(), "Packed SoundFont signature or checksum differs.");
    }
}

// Cut or damaged containers, with the digest recomputed so that the later checks are reached,
// give an error text and never a crash (the ASan preset runs this too). Only the track's seek
// points are read by no check: a decoder that finds one wrong searches on (see below), and the
// container's digest covers them.
TEST(UnpackSoundFont, TruncatedAndCorruptedContainersGiveErrors) {
    const Bytes& fixture = test_support::fixture_container();
    const std::size_t track_start = packed_header_size + (fixture[20] | (fixture[21] << 8) | (fixture[22] << 16) |
                                                          (std::size_t{fixture[23]} << 24));
    const auto [seek_points_begin, seek_points_end] = seek_point_bytes(std::span(fixture).subspan(track_start));
    for (std::size_t length = 0; length < fixture.size(); length += length < 512 ? 1 : 4099) {
        const Bytes cut(fixture.begin(), fixture.begin() + static_cast<std::ptrdiff_t>(length));
        auto sf2 = unpack_soundfont(cut, sha256_hex(cut), generated::fixture_kit_total_size,
                                    generated::fixture_kit_soundfont_sha256);
        ASSERT_FALSE(sf2.has_value()) << length;
        EXPECT_FALSE(sf2.error().empty());
    }
    for (std::size_t at = 8; at < fixture.size(); at += 1009) {
        if (at >= track_start + seek_points_begin && at < track_start + seek_points_end) continue;
        Bytes damaged = fixture;
        damaged[at] ^= 0x5A;
        auto sf2 = unpack_soundfont(damaged, sha256_hex(damaged), generated::fixture_kit_total_size,
                                    generated::fixture_kit_soundfont_sha256);
        EXPECT_FALSE(sf2.has_value()) << at;
    }
}

// A tone with a little noise over it, long enough to decode in parts on several threads.
std::vector<std::int16_t> long_track_points(std::size_t count) {
    std::vector<std::int16_t> points(count);
    for (std::size_t i = 0; i < count; ++i)
        points[i] = static_cast<std::int16_t>(8000.0 * std::sin(0.013 * static_cast<double>(i)) +
                                              static_cast<double>((i * 7919) % 601) - 300.0);
    return points;
}

// `from` decoded after `head` to `length` bytes in all. Reserved at its final size, as the unpacker
// does, the track decodes in parts; without room reserved it decodes once through.
std::expected<Bytes, std::string> decode_after(const Bytes& head, const Bytes& from, std::size_t length,
                                               bool reserved) {
    Bytes output = head;
    if (reserved) output.reserve(length);
    auto decoded = decode_flac_samples(from, output, length);
    return decoded ? std::expected<Bytes, std::string>(std::move(output)) : std::unexpected(decoded.error());
}

// A track long enough to decode in parts on several threads: the same bytes as decoding it once
// through (appended after what the buffer held), and a track that declares a sample more or less,
// or has a damaged frame, gives the text that decoding once through gives.
TEST(DecodeFlacSamples, ALongTrackDecodesInPartsAndItsFaultsKeepTheirTexts) {
    const std::vector<std::int16_t> points = long_track_points(1'500'000);
    const Bytes track = encode_sample_track(points);
    const Bytes head{'h', 'e', 'a', 'd'};
    Bytes expected = head;
    for (std::int16_t point : points) {
        expected.push_back(static_cast<std::uint8_t>(point));
        expected.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(point) >> 8));
    }
    const auto decode = [&](const Bytes& from, std::size_t length, bool reserved) {
        return decode_after(head, from, length, reserved);
    };
    Bytes in_parts(expected.size() - head.size());
    ASSERT_TRUE(decode_flac_in_parts(track, in_parts)) << "the track is long enough to share out";
    EXPECT_TRUE(std::equal(in_parts.begin(), in_parts.end(), expected.begin() + 4));
    std::vector<std::int16_t> native(points.size());
    ASSERT_TRUE(decode_flac_in_parts(track, std::span(native)));
    EXPECT_EQ(native, points) << "straight into a bank's points";
    // Seek points that send each part's decoder to the wrong frame: it finds its own by the
    // frames' sample numbers, or the decoding in parts gives up (and the track is decoded once
    // through); it never hands out points from the wrong place.
    Bytes misleading = track;
    const auto [points_begin, points_end] = seek_point_bytes(misleading);
    constexpr std::size_t seek_point_size = 18, sample_number_size = 8, stream_offset_size = 8;
    const std::size_t seek_points = (points_end - points_begin) / seek_point_size;
    ASSERT_GT(seek_points, 4u);
    for (std::size_t k = 0; k < seek_points / 2; ++k) {
        const auto offset_of = [&](std::size_t point) {
            return misleading.begin() +
                   static_cast<std::ptrdiff_t>(points_begin + point * seek_point_size + sample_number_size);
        };
        std::swap_ranges(offset_of(k), offset_of(k) + stream_offset_size, offset_of(seek_points - 1 - k));
    }
    std::vector<std::int16_t> misled(points.size());
    if (decode_flac_in_parts(misleading, std::span(misled))) {
        EXPECT_EQ(misled, points);
    }
    const auto misled_once_through = decode(misleading, expected.size(), false);
    ASSERT_TRUE(misled_once_through.has_value());
    EXPECT_EQ(*misled_once_through, expected);

    native.pop_back();
    EXPECT_FALSE(decode_flac_in_parts(track, std::span(native))) << "a sample more than the points";

    // A digest that follows the decoding reads the points as they are written: the verdict of the
    // whole bytes; one whose decoding gave up does not match.
    const Bytes before{'a', 'b'}, after{'c'};
    const auto point_bytes = [](const std::vector<std::int16_t>& p) {
        return std::span(reinterpret_cast<const std::uint8_t*>(p.data()), p.size() * 2);
    };
    std::vector<std::int16_t> followed(points.size());
    const std::array<std::span<const std::uint8_t>, 3> pieces{before, point_bytes(followed), after};
    Bytes whole = before;
    whole.insert(whole.end(), expected.begin() + 4, expected.end());
    whole.insert(whole.end(), after.begin(), after.end());
    const std::string whole_digest = sha256_hex(whole), other_digest(64, '0');
    for (const bool right : {true, false}) {
        DecodeProgress progress;
        DigestCheck digest(pieces, right ? whole_digest : other_digest, progress);
        ASSERT_TRUE(decode_flac_in_parts(track, std::span(followed), &progress));
        EXPECT_EQ(digest.matches(), right);
    }
    DecodeProgress given_up;
    DigestCheck unfinished(pieces, whole_digest, given_up);
    given_up.abandon();
    EXPECT_FALSE(unfinished.matches());
    for (const bool reserved : {true, false}) {
        const auto whole = decode(track, expected.size(), reserved);
        ASSERT_TRUE(whole.has_value()) << whole.error();
        EXPECT_EQ(*whole, expected) << reserved;
    }
    Bytes damaged = track;
    damaged[damaged.size() / 2] ^= 0x5A;
    struct Case {
        const char* name;
        const Bytes& from;
        std::size_t length;
    };
    const Case faults[] = {{"a sample more than wanted", track, expected.size() - 2},
                           {"a sample fewer than wanted", track, expected.size() + 2},
                           {"a damaged frame", damaged, expected.size()}};
    for (const Case& c : faults) {
        const auto in_parts_text = decode(c.from, c.length, true), once_through_text = decode(c.from, c.length, false);
        ASSERT_FALSE(in_parts_text.has_value()) << c.name;
        ASSERT_FALSE(once_through_text.has_value()) << c.name;
        EXPECT_EQ(in_parts_text.error(), once_through_text.error()) << c.name;
    }
    EXPECT_EQ(decode(track, expected.size() - 2, true).error(),
              "Packed SoundFont exceeds its declared mono sample length.");
    EXPECT_EQ(decode(track, expected.size() + 2, true).error(), "The decoded SoundFont has too few samples.");
}

// Damage anywhere in a long track, on several threads at once: decoding in parts either gives up and
// the track decodes once through, with that decoding's own text, or it gives exactly the points a
// decoding once through gives. Never a crash, a hang or points from the wrong place.
TEST(DecodeFlacSamples, DamageAnywhereInALongTrackGivesWhatDecodingOnceThroughGives) {
    const std::vector<std::int16_t> points = long_track_points(1'200'000);
    const Bytes track = encode_sample_track(points);
    const std::size_t length = 2 * points.size();
    const auto decode = [&](const Bytes& from, bool reserved) { return decode_after({}, from, length, reserved); };
    std::mt19937 random(20261228);
    const auto [points_begin, points_end] = seek_point_bytes(track);
    for (int damage = 0; damage < 32; ++damage) {
        Bytes damaged = track;
        // Every other one in the stream's opening (its header and seek points), where a decoder
        // that starts part of the way in looks first; the rest in the frames.
        const std::size_t at = std::uniform_int_distribution<std::size_t>(
            damage % 2 == 0 ? 0 : points_end, damage % 2 == 0 ? points_end - 1 : damaged.size() - 1)(random);
        damaged[at] ^= static_cast<std::uint8_t>(std::uniform_int_distribution<int>(1, 255)(random));
        const auto in_parts = decode(damaged, true), once_through = decode(damaged, false);
        ASSERT_EQ(in_parts.has_value(), once_through.has_value()) << "byte " << at;
        if (in_parts) {
            EXPECT_EQ(*in_parts, *once_through) << "byte " << at;
        } else {
            EXPECT_EQ(in_parts.error(), once_through.error()) << "byte " << at;
        }
    }
}

// The digests published with the SHA-256 standard, whether the bytes come whole or in pieces that
// cut across the 64-byte blocks.
TEST(Sha256, GivesThePublishedDigestsWhateverThePieces) {
    struct Vector {
        std::string message;
        const char* digest;
    };
    const Vector vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}};
    for (const Vector& v : vectors) {
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(v.message.data()), v.message.size());
        EXPECT_EQ(sha256_hex(bytes), v.digest) << v.message.size();
        for (const std::size_t cut : {1, 63, 64, 65, 4099}) {
            Sha256 digest;
            for (std::size_t at = 0; at < bytes.size(); at += cut)
                digest.add(bytes.subspan(at, std::min(cut, bytes.size() - at)));
            EXPECT_EQ(digest.hex(), v.digest) << v.message.size() << " in pieces of " << cut;
            EXPECT_EQ(digest.hex(), "") << "a digest is given once";
        }
    }
}

}  // namespace
}  // namespace tarvel::player
