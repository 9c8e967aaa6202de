/*
 * Reads a JSON text into a tree of values in one pass, or refuses it as a whole. A
 * recursive-descent scanner moves a single cursor through the bytes; each reader returns false at
 * the first mistake, and that result travels straight up to the entry point, which drops the
 * partial tree. Besides the grammar it enforces well-formed UTF-8, unique keys within an object,
 * and limits on depth and on the number of values. Children of open containers wait on two shared
 * stacks until their container closes.
 */
#include "base-core/json_scanner.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <system_error>
#include <vector>

namespace tarvel::base::detail {
namespace {

// What a byte means inside a string: most bytes are copied as they are.
enum class StringByte : std::uint8_t { plain, quote, backslash, control, multibyte };

// Entries start as zero, which is plain, so only the exceptions are filled in. DEL (0x7F) stays
// plain.
constexpr std::array<StringByte, 256> string_bytes = [] {
    std::array<StringByte, 256> table{};
    for (std::size_t b = 0; b < 0x20; ++b) table[b] = StringByte::control;
    for (std::size_t b = 0x80; b < 0x100; ++b) table[b] = StringByte::multibyte;
    table['"'] = StringByte::quote;
    table['\\'] = StringByte::backslash;
    return table;
}();

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Expects a scalar value: escape() has already joined surrogate pairs and refused lone halves.
// U+00E9 takes the second branch and becomes C3 A9.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Good for one read: after a failure the cursor stands mid-text and the stacks may still hold
// children. It keeps pointers into the text, which must outlive it.
class Scanner {
public:
    explicit Scanner(std::string_view bytes) : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    bool read(JsonValue& root) {
        skip_space();
        if (!value(root, 0)) return false;
        skip_space();
        // Anything left after the root is an error, so "[1]x" and "[1][2]" are refused.
        return at_ == end_;
    }

private:
    bool more() const { return at_ != end_; }

    void skip_space() {
        while (more() && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
    }

    // Skips the expected character (after any white space); false when another one stands there.
    bool take(char expected) {
        skip_space();
        if (!more() || *at_ != expected) return false;
        ++at_;
        return true;
    }

    // `open` counts the containers around this value.
    bool value(JsonValue& out, std::size_t open) {
        // Counts nested values too, so the limit applies to the whole text and not to a single
        // container.
        if (++values_ > max_json_values || !more()) return false;
        switch (*at_) {
            case '{':
                return object(out, open);
            case '[':
                return array(out, open);
            case '"':
                ++at_;
                out.kind = JsonValue::Kind::String;
                return string(out.text);
            case 't':
                // Set before the word is checked, which does no harm: if the check fails, the
                // whole tree is dropped.
                out.boolean = true;
                return literal("true", JsonValue::Kind::Bool, out);
            case 'f':
                return literal("false", JsonValue::Kind::Bool, out);
            case 'n':
                return literal("null", JsonValue::Kind::Null, out);
            default:
                return number(out);
        }
    }

    bool literal(std::string_view word, JsonValue::Kind kind, JsonValue& out) {
        // The length is compared first, so the view never reaches past the end. What follows the
        // word is left to the caller, which refuses the "x" in "truex".
        if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word)
            return false;
        at_ += word.size();
        out.kind = kind;
        return true;
    }

    bool array(JsonValue& out, std::size_t open) {
        // The outermost container sees open as 0, so exactly max_json_depth levels may nest. This
        // also bounds the recursion.
        if (open >= max_json_depth) return false;
        ++at_;
        out.kind = JsonValue::Kind::Array;
        skip_space();
        if (more() && *at_ == ']') {
            ++at_;
            return true;
        }
        // Marks where this array's children start on the shared stack. Inner arrays push above the
        // mark and cut back before they return. In "[1,[2,3]]" the inner array starts at 1, grows
        // the stack to 3, moves two items out and cuts it back to 1; then it is pushed itself as
        // the outer array's second item.
        const std::size_t first = items_.size();
        for (;;) {
            skip_space();
            // Built outside the stack, because reading a nested array can grow items_ and would
            // invalidate a reference into it.
            JsonValue item;
            if (!value(item, open + 1)) return false;
            items_.push_back(std::move(item));
            // After a comma the loop demands another value, so "[1,]" fails when value() meets the
            // bracket.
            if (!take(',')) break;
        }
        if (!take(']')) return false;
        // The number of children is known only now, so the space can be reserved in one go.
        out.items.reserve(items_.size() - first);
        std::move(items_.begin() + static_cast<std::ptrdiff_t>(first), items_.end(), std::back_inserter(out.items));
        // Removes the moved-from items, leaving the enclosing array's own on top. The stack keeps
        // its capacity for later arrays.
        items_.resize(first);
        return true;
    }

    bool object(JsonValue& out, std::size_t open) {
        if (open >= max_json_depth) return false;
        ++at_;
        out.kind = JsonValue::Kind::Object;
        skip_space();
        if (more() && *at_ == '}') {
            ++at_;
            return true;
        }
        // The same scheme as in array(), on the stack for members.
        const std::size_t first = members_.size();
        for (;;) {
            JsonMember member;
            // take() also skips the white space before the key and the colon, and leaves the
            // cursor just behind the opening quote, where string() expects it.
            if (!take('"') || !string(member.key) || !take(':')) return false;
            skip_space();
            if (!value(member.value, open + 1)) return false;
            members_.push_back(std::move(member));
            if (!take(',')) break;
        }
        if (!take('}')) return false;
        out.members.reserve(members_.size() - first);
        std::move(members_.begin() + static_cast<std::ptrdiff_t>(first), members_.end(),
                  std::back_inserter(out.members));
        members_.resize(first);
        // Keys are compared after unescaping and only within this object, so the same key in two
        // sibling objects is fine.
        return !has_duplicate_key(out.members);
    }

    // Reads up to the closing quote (the opening one is behind), copying runs of plain bytes whole.
    bool string(std::string& out) {
        // The first byte not yet appended. Multibyte sequences move the cursor but not this mark,
        // so they are copied along with the plain bytes around them.
        const char* run = at_;
        for (;;) {
            while (more() && string_bytes[static_cast<std::uint8_t>(*at_)] == StringByte::plain) ++at_;
            if (!more()) return false;
            switch (string_bytes[static_cast<std::uint8_t>(*at_)]) {
                case StringByte::quote:
                    out.append(run, at_);
                    ++at_;
                    return true;
                case StringByte::backslash:
                    out.append(run, at_);
                    if (!escape(out)) return false;
                    // The escape has appended its own character; the next run starts behind it.
                    run = at_;
                    break;
                case StringByte::multibyte:
                    if (!utf8_sequence()) return false;
                    break;
                default:
                    return false;  // a control character must be escaped
            }
        }
    }

    // One well-formed UTF-8 sequence of two to four bytes: no overlong form, no surrogate, nothing
    // past U+10FFFF.
    bool utf8_sequence() {
        const auto lead = static_cast<std::uint8_t>(*at_);
        // The default of two serves the E0 and ED branches, which only narrow the range of the
        // second byte. E0 9F 80 would encode U+07C0, which fits two bytes, so E0 demands at least
        // A0 there.
        std::ptrdiff_t continuation = 2;
        std::uint8_t low = 0x80, high = 0xBF;  // the range of the first continuation byte
        if (lead >= 0xC2 && lead <= 0xDF) continuation = 1;
        else if (lead == 0xE0) low = 0xA0;
        else if (lead == 0xED) high = 0x9F;
        else if (lead >= 0xE1 && lead <= 0xEF) continuation = 2;
        else if (lead == 0xF0) continuation = 3, low = 0x90;
        else if (lead >= 0xF1 && lead <= 0xF3) continuation = 3;
        else if (lead == 0xF4) continuation = 3, high = 0x8F;
        else return false;
        // Lead and continuation bytes must all be present: with exactly `continuation` bytes left,
        // the sequence is one short.
        if (end_ - at_ <= continuation) return false;
        const auto second = static_cast<std::uint8_t>(at_[1]);
        if (second < low || second > high) return false;
        for (std::ptrdiff_t i = 2; i <= continuation; ++i) {
            const auto next = static_cast<std::uint8_t>(at_[i]);
            if (next < 0x80 || next > 0xBF) return false;
        }
        at_ += continuation + 1;
        return true;
    }

    bool hex4(char32_t& cp) {
        if (end_ - at_ < 4) return false;
        cp = 0;
        for (int i = 0; i < 4; ++i) {
            // Moves past the character even when it is no hex digit; the failure ends the scan, so
            // the cursor is not used again.
            const int digit = hex_value(*at_++);
            if (digit < 0) return false;
            cp = cp << 4 | static_cast<char32_t>(digit);
        }
        return true;
    }

    // At the backslash: one escape, a surrogate pair counting as one.
    bool escape(std::string& out) {
        ++at_;
        if (!more()) return false;
        const char c = *at_++;
        switch (c) {
            case '"':
                out.push_back('"');
                return true;
            case '\\':
                out.push_back('\\');
                return true;
            case '/':
                out.push_back('/');
                return true;
            case 'b':
                out.push_back('\b');
                return true;
            case 'f':
                out.push_back('\f');
                return true;
            case 'n':
                out.push_back('\n');
                return true;
            case 'r':
                out.push_back('\r');
                return true;
            case 't':
                out.push_back('\t');
                return true;
            case 'u':
                break;
            default:
                return false;
        }
        char32_t cp = 0;
        // The low half of a pair cannot come first.
        if (!hex4(cp) || (cp >= 0xDC00 && cp <= 0xDFFF)) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            char32_t low = 0;
            if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') return false;
            at_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            // Each half carries ten bits: D834 and DD1E give 0x10000 + (0x34 << 10) + 0x11E =
            // 0x1D11E.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, cp);
        return true;
    }

    // False when not even one digit stands here, which is how "1.", "1e+" and "-" are refused.
    bool digits() {
        const char* start = at_;
        while (more() && is_digit(*at_)) ++at_;
        return at_ != start;
    }

    // A whole number that fits 64 bits is kept as one (signed when negative); any other number keeps
    // its text, provided it does not overflow a double.
    bool number(JsonValue& out) {
        const char* start = at_;
        const bool negative = *at_ == '-';
        if (negative) ++at_;
        if (!more()) return false;
        // A leading zero stands alone: in "01" the number ends after the zero, and the caller then
        // refuses the 1.
        if (*at_ == '0') ++at_;
        else if (!digits()) return false;
        bool whole = true;
        if (more() && *at_ == '.') {
            ++at_;
            whole = false;
            if (!digits()) return false;
        }
        if (more() && (*at_ == 'e' || *at_ == 'E')) {
            ++at_;
            whole = false;
            if (more() && (*at_ == '+' || *at_ == '-')) ++at_;
            if (!digits()) return false;
        }
        // A whole number out of range falls through and is kept as text: 18446744073709551616 is
        // one too large for unsigned 64 bits and becomes a Float. "-0" has a minus sign and
        // becomes an Integer.
        if (whole && negative) {
            if (std::from_chars(start, at_, out.integer).ec == std::errc{}) {
                out.kind = JsonValue::Kind::Integer;
                return true;
            }
        } else if (whole) {
            if (std::from_chars(start, at_, out.unsigned_value).ec == std::errc{}) {
                out.kind = JsonValue::Kind::Unsigned;
                return true;
            }
        }
        const std::string_view text(start, static_cast<std::size_t>(at_ - start));
        double parsed = 0.0;
        const std::errc failure = std::from_chars(start, at_, parsed).ec;
        // from_chars reports the same error for too large and too small. 1e400 has a magnitude of
        // at least one, so it overflowed and is refused; 1e-400 merely underflowed and is kept.
        if (failure == std::errc::result_out_of_range ? magnitude_at_least_one(text) : failure != std::errc{})
            return false;
        out.kind = JsonValue::Kind::Float;
        out.text.assign(text);
        return true;
    }

    // The next byte to read; it never passes end_, and each read through it is preceded by a check
    // that a byte is left.
    const char* at_;
    const char* end_;
    std::size_t values_ = 0;
    // The children of the containers being read, innermost last.
    std::vector<JsonValue> items_;
    std::vector<JsonMember> members_;
};

}  // namespace

std::optional<JsonValue> scan_json_tree(std::string_view bytes) {
    Scanner scanner(bytes);
    JsonValue root;
    if (!scanner.read(root)) return std::nullopt;
    return root;
}

// Small objects (every record) compare their keys pairwise; only a large one pays for a sort.
bool has_duplicate_key(const std::vector<JsonMember>& members) {
    // At this size the pairwise check makes at most 16 * 15 / 2 = 120 comparisons and allocates
    // nothing.
    constexpr std::size_t pairwise_up_to = 16;
    if (members.size() <= pairwise_up_to) {
        for (std::size_t i = 1; i < members.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (members[i].key == members[j].key) return true;
        return false;
    }
    // Views into the members' keys, so no key is copied; sorting brings equal ones next to each
    // other.
    std::vector<std::string_view> keys;
    keys.reserve(members.size());
    for (const JsonMember& member : members) keys.push_back(member.key);
    std::ranges::sort(keys);
    return std::ranges::adjacent_find(keys) != keys.end();
}

// Expects text that number() has already matched, and works on the characters alone because the
// value does not fit a double. It finds the power of ten of the first nonzero digit; zero has none
// and gives false.
bool magnitude_at_least_one(std::string_view text) {
    if (text.starts_with('-')) text.remove_prefix(1);
    const std::size_t exponent_at = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, exponent_at);
    // Without a point, find() returns npos and the minimum puts the point behind the last digit.
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first_digit = mantissa.find_first_of("123456789");
    if (first_digit == std::string_view::npos) return false;
    // "250" has its first nonzero digit at 0 and the point at 3, so the order is 2; "0.05" has
    // them at 3 and 1, so it is -2.
    std::int64_t order = first_digit < point ? static_cast<std::int64_t>(point - first_digit - 1)
                                             : -static_cast<std::int64_t>(first_digit - point);
    if (exponent_at != std::string_view::npos) {
        std::string_view exponent = text.substr(exponent_at + 1);
        const bool negative = exponent.starts_with('-');
        if (negative || exponent.starts_with('+')) exponent.remove_prefix(1);
        std::int64_t value = 0;
        // The cap keeps an exponent of any length from overflowing: ten times the cap plus a digit
        // still fits 64 bits.
        for (const char digit : exponent) value = std::min<std::int64_t>(value * 10 + (digit - '0'), 1'000'000'000);
        order += negative ? -value : value;
    }
    // "0.001e3" gives -3 + 3 = 0, which is one exactly and counts.
    return order >= 0;
}

}  // namespace tarvel::base::detail
