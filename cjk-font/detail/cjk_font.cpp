/*
 * Turns a list of folders, an embedded Brotli buffer and a system path into one accepted set of
 * font bytes. load_cjk_font builds the paths and hands them to load_font_candidate, which maps or
 * expands the file and passes the bytes through is_font_data; the first acceptance ends the
 * search. Ownership travels with the result: a shared_ptr holds either a vector or a mapping that
 * unmaps itself, so the span stays valid while one copy lives. The state kept between calls is the
 * static result in cjk_font_bytes.
 */
#include "cjk-font/cjk_font.hpp"

#include <brotli/decode.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "base-core/embedded.hpp"

TARVEL_EMBEDDED(tarvel_cjk_font_br)

namespace tarvel::cjk {
namespace {

// The order is the priority inside one folder: both file names are tried in the first entry before
// the second is looked at. With four entries, two names and six levels, one base costs at most 48
// lookups.
constexpr std::array<std::string_view, 4> font_folders{"share/morvek-software/fonts", "Resources/fonts",
                                                       "resources/fonts", "fonts"};
// The compressed name stands first, so it wins when both files are usable; a rejected one falls
// through to the plain file.
constexpr std::array<std::string_view, 2> file_names{"NotoSansCJKsc-Regular.otf.br", "NotoSansCJKsc-Regular.otf"};

bool has_font_magic(std::span<const std::uint8_t> b) {
    // Guards the four-byte compares below; 12 bytes is also the length of the fixed header that
    // opens an sfnt font.
    if (b.size() < 12) return false;
    static constexpr std::array<std::array<std::uint8_t, 4>, 4> magics{
        {{0x00, 0x01, 0x00, 0x00}, {'O', 'T', 'T', 'O'}, {'t', 'r', 'u', 'e'}, {'t', 't', 'c', 'f'}}};
    for (const auto& m : magics) {
        if (std::memcmp(b.data(), m.data(), 4) == 0) return true;
    }
    return false;
}

// An open regular file and its size.
struct OpenFile {
    // 0 is a valid descriptor, so -1 marks "not open" and the destructor tests for >= 0.
    int fd = -1;
    std::size_t size = 0;
    OpenFile() = default;
    // A copy would close the same descriptor twice, perhaps after the number had been reused for
    // another file.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens a regular file of at most `limit` bytes; anything else (FIFO, device, folder) is refused
// before a byte is read.
bool open_regular_file(const std::filesystem::path& path, std::size_t limit, OpenFile& file) {
    // O_NONBLOCK makes opening a FIFO without a writer return at once, O_CLOEXEC keeps the
    // descriptor out of executed programs, and O_NOCTTY stops a terminal from becoming the
    // controlling one.
    file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file.fd < 0) return false;
    struct stat st {};
    // The check asks the descriptor, not the path, so it describes the very file that was opened.
    // On refusal the descriptor stays in `file`, whose destructor closes it. A size of 0 passes
    // here.
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > limit)
        return false;
    file.size = static_cast<std::size_t>(st.st_size);
    return true;
}

std::optional<std::vector<std::uint8_t>> read_regular_file(const std::filesystem::path& path, std::size_t limit) {
    OpenFile file;
    if (!open_regular_file(path, limit, file)) return std::nullopt;
    std::vector<std::uint8_t> bytes(file.size);
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A read may return fewer bytes than asked for, so the loop goes on from `done`; a signal
        // before any data only repeats the call.
        ssize_t n = ::read(file.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // 0 means the file shrank after its size was taken; failing avoids handing on a tail of
        // zeros.
        if (n <= 0) return std::nullopt;
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

FontBytes owned_bytes(std::vector<std::uint8_t> bytes) {
    auto storage = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    // The span points into the vector owned by `storage`, so passing the pointer on never moves
    // the bytes.
    return {*storage, storage};
}

}  // namespace

bool is_font_data(std::span<const std::uint8_t> bytes) {
    // The cheap test goes first, so plain garbage never costs a FreeType start-up.
    if (!has_font_magic(bytes)) return false;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    FT_Face face = nullptr;
    // FreeType reads from `bytes` without copying, which is fine because the face is closed before
    // returning. Index 0 is opened for collections too.
    bool ok = FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) == 0;
    if (ok) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

std::optional<std::vector<std::uint8_t>> expand_brotli(std::span<const std::uint8_t> compressed) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return std::nullopt;
    // Starts at 16 MiB, so a larger font needs one doubling, to the 32 MiB cap.
    std::vector<std::uint8_t> out(std::min<std::size_t>(16u << 20, max_expanded_bytes));
    std::size_t available_in = compressed.size();
    const std::uint8_t* next_in = compressed.data();
    std::size_t written = 0;
    std::optional<std::vector<std::uint8_t>> result;
    for (;;) {
        // Both output values are worked out anew each round, because the resize below can move the
        // buffer.
        std::size_t available_out = out.size() - written;
        std::uint8_t* next_out = out.data() + written;
        BrotliDecoderResult r =
            BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        written = out.size() - available_out;
        if (r == BROTLI_DECODER_RESULT_SUCCESS) {
            // Trailing bytes after the stream mean this is not one clean Brotli file.
            if (available_in == 0) {
                out.resize(written);
                out.shrink_to_fit();  // growth zero-filled the spare capacity, so it would stay resident
                result = std::move(out);
            }
            break;
        }
        if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            if (out.size() >= max_expanded_bytes) break;  // a bomb: more than the cap
            out.resize(std::min(out.size() * 2, max_expanded_bytes));
            continue;
        }
        // All input was given in the first call, so a request for more means the stream is cut
        // short.
        break;  // an error, or a stream that ends early
    }
    BrotliDecoderDestroyInstance(state);
    return result;
}

std::optional<FontBytes> map_regular_file(const std::filesystem::path& path, std::size_t limit) {
    OpenFile file;
    // mmap refuses a length of zero, so an empty file is turned away here. The descriptor closes
    // on return, while the mapping stays valid without it.
    if (!open_regular_file(path, limit, file) || file.size == 0) return std::nullopt;
    void* mapped = ::mmap(nullptr, file.size, PROT_READ, MAP_PRIVATE, file.fd, 0);
    if (mapped == MAP_FAILED) return std::nullopt;
    const std::size_t size = file.size;
    // munmap needs the length as well as the address, so the deleter carries it.
    std::shared_ptr<const void> storage(mapped, [size](const void* p) { ::munmap(const_cast<void*>(p), size); });
    return FontBytes{{static_cast<const std::uint8_t*>(mapped), size}, std::move(storage), true};
}

std::optional<FontBytes> load_font_candidate(const std::filesystem::path& path) {
    std::optional<FontBytes> font;
    // Only the last extension counts: "NotoSansCJKsc-Regular.otf.br" gives ".br" and is expanded,
    // while ".otf" is mapped.
    if (path.extension() == ".br") {
        auto compressed = read_regular_file(path, max_font_file_bytes);
        if (!compressed) return std::nullopt;
        auto expanded = expand_brotli(*compressed);
        if (!expanded) return std::nullopt;
        font = owned_bytes(std::move(*expanded));
    } else {
        font = map_regular_file(path, max_font_file_bytes);
        if (!font) return std::nullopt;
    }
    // Both routes meet here; on refusal `font` goes out of scope and releases its buffer or
    // mapping.
    if (!is_font_data(font->bytes)) return std::nullopt;
    return font;
}

void drop_resident_pages(const CjkFont& font) {
    // Only a private, never-written file mapping: there the dropped pages read back from the file
    // unchanged, where in anonymous memory they would read back as zeros.
    if (!font.mapped_file || font.bytes.empty()) return;
    ::madvise(const_cast<std::uint8_t*>(font.bytes.data()), font.bytes.size(), MADV_DONTNEED);
}

CjkFont load_cjk_font(const CjkSearch& search) {
    std::vector<std::filesystem::path> bases;
    for (const auto& base : search.bases) {
        // Paths compare component by component; the same folder is searched once.
        bool seen = false;
        // The comparison is on text alone: "/opt/a/../b" equals "/opt/b", but symbolic links are
        // not followed.
        for (const auto& b : bases) seen |= b.lexically_normal() == base.lexically_normal();
        if (!seen) bases.push_back(base);
    }
    for (const auto& base : bases) {
        std::filesystem::path folder = base;
        for (int level = 0; level < 6; ++level) {
            for (std::string_view relative : font_folders) {
                for (std::string_view name : file_names) {
                    if (auto font = load_font_candidate(folder / relative / name))
                        return {font->bytes, 0, std::move(font->storage), font->mapped_file};
                }
            }
            // The parent of "/" is "/" again, so without this stop a shallow base would search the
            // root repeatedly.
            if (!folder.has_relative_path()) break;  // the root
            folder = folder.parent_path();
        }
    }
    if (!search.embedded_brotli.empty()) {
        if (auto bytes = expand_brotli(search.embedded_brotli); bytes && is_font_data(*bytes)) {
            FontBytes font = owned_bytes(std::move(*bytes));
            // mapped_file keeps its default of false, which makes drop_resident_pages leave this
            // heap copy alone.
            return {font.bytes, 0, std::move(font.storage)};
        }
    }
    if (!search.system_file.empty()) {
        if (auto font = load_font_candidate(search.system_file))
            return {font->bytes, search.system_face_index, std::move(font->storage), font->mapped_file};
    }
    return {};
}

std::optional<std::filesystem::path> module_folder() {
    Dl_info info{};
    // The address of this very function tells dladdr which loaded object to report.
    if (::dladdr(reinterpret_cast<const void*>(&module_folder), &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return std::nullopt;
    std::filesystem::path file(info.dli_fname);
    // A main program may report a bare name; the executable's own link knows the full path.
    if (file.is_relative()) return executable_folder();
    return file.parent_path();
}

std::optional<std::filesystem::path> executable_folder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return std::nullopt;
    return exe.parent_path();
}

CjkSearch default_cjk_search() {
    CjkSearch search;
    if (auto m = module_folder()) search.bases.push_back(*m);
    if (auto e = executable_folder()) search.bases.push_back(*e);
    search.embedded_brotli = base::embedded_bytes(tarvel_cjk_font_br, tarvel_cjk_font_br_size);
    search.system_file = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    search.system_face_index = 2;
    return search;
}

const CjkFont& cjk_font_bytes() {
    // An empty result is kept like any other: a failed search is not repeated in this process.
    static const CjkFont font = load_cjk_font(default_cjk_search());
    return font;
}

}  // namespace tarvel::cjk
