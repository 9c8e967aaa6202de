/*
 * Reads the product name out of a bundle's build.json. The file's bytes pass through a chain of
 * checks (regular file, UTF-8, JSON object, expected schema, string product), and the first one
 * that fails ends in nullopt, so a caller cannot tell the causes apart.
 */
#include "vst3-host-core/bundle/detail/build_info.hpp"
#include "base-core/text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base-core/json_tree.hpp"
#include "vst3-host-core/com/text_fields.hpp"

namespace tarvel::vst3host {
namespace {

// The whole file, or none. A FIFO or device placed where the file belongs is refused before a byte
// is read, so a foreign bundle cannot stall the reader.
std::optional<std::string> read_regular_file(const std::filesystem::path& path) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would block here, before fstat could
    // reject it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> text;
    struct stat info {};
    // Checking the open descriptor rather than the path means the file tested is the file read.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        text.emplace();
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                // A failed read discards what was gathered, so a truncated text never reaches the
                // parser.
                text.reset();
                break;
            }
            if (got == 0) break;
            text->append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    return text;
}

// Returns a pointer into the object's own members, valid only while the tree lives; the first
// entry with the key wins.
const base::JsonValue* member(const base::JsonValue& object, std::string_view key) {
    for (const base::JsonMember& entry : object.members) {
        if (entry.key == key) return &entry.value;
    }
    return nullptr;
}

}  // namespace

std::optional<std::string> read_bundle_build_info(const std::filesystem::path& bundle) {
    const auto text = read_regular_file(bundle / "Contents" / "Resources" / "build.json");
    if (!text || !base::is_valid_utf8(*text)) return std::nullopt;
    const auto tree = base::parse_json_tree(*text);
    if (!tree || tree->kind != base::JsonValue::Kind::Object) return std::nullopt;
    const base::JsonValue* schema = member(*tree, "schema");
    if (schema == nullptr || schema->kind != base::JsonValue::Kind::String || schema->text != bundle_build_schema) {
        return std::nullopt;
    }
    const base::JsonValue* product = member(*tree, "product");
    if (product == nullptr || product->kind != base::JsonValue::Kind::String) return std::nullopt;
    // An empty product is still a result: "" comes back, not nullopt.
    return product->text;
}

}  // namespace tarvel::vst3host
