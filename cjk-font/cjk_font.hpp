#pragma once
// The CJK fallback face, found once per process: "NotoSansCJKsc-Regular.otf.br" then
// "NotoSansCJKsc-Regular.otf" in the font folders beside the running module and the executable (and
// up to five parents of each), then the Brotli copy embedded in the program, then Debian's Noto Sans
// CJK collection (its Simplified Chinese face), else nothing.
//
// Files found on disk are outside input: only regular files are read (opened non-blocking, checked
// with fstat, so a FIFO cannot hang the search), raw size and expansion are capped at 32 MiB each,
// and only bytes that FreeType opens as a face are accepted. Anything else is skipped silently.
// A plain font file is mapped read-only rather than copied, so only the pages the glyphs use stay
// resident; Brotli copies are expanded into memory.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace tarvel::cjk {

inline constexpr std::size_t max_font_file_bytes = 32u << 20;
inline constexpr std::size_t max_expanded_bytes = 32u << 20;

// Font bytes, whatever holds them (an expanded buffer or a read-only file mapping), kept alive by
// `storage`; copies share the same bytes.
struct FontBytes {
    std::span<const std::uint8_t> bytes;
    std::shared_ptr<const void> storage;
    bool mapped_file = false;
};

// Font bytes and the face inside them (a collection holds several).
struct CjkFont {
    std::span<const std::uint8_t> bytes;
    int face_index = 0;
    std::shared_ptr<const void> storage;  // what keeps `bytes` valid
    bool mapped_file = false;
};

// Where the search looks; the real one comes from default_cjk_search().
struct CjkSearch {
    std::vector<std::filesystem::path> bases;
    std::span<const std::uint8_t> embedded_brotli;
    std::filesystem::path system_file;
    int system_face_index = 0;
};

// The process's CJK face, searched on the first call from any thread; later calls (and concurrent
// first callers, who wait) get the same bytes, never freed. Empty bytes when every source failed.
const CjkFont& cjk_font_bytes();

// Lets the process's resident copy of a mapped font's pages go once a bake has read them; they come
// back from the file on the next read. Nothing for bytes held in memory.
void drop_resident_pages(const CjkFont& font);

// The search with the folders of this module and of the executable, the embedded copy and the system file.
CjkSearch default_cjk_search();
// Runs a search; empty bytes when nothing is accepted.
CjkFont load_cjk_font(const CjkSearch& search);
// One candidate file: mapped (or read and expanded when its extension is "br") and checked as font data.
std::optional<FontBytes> load_font_candidate(const std::filesystem::path& path);
// A regular file of 1 to `limit` bytes mapped read-only; none for anything else or a failed mapping.
std::optional<FontBytes> map_regular_file(const std::filesystem::path& path, std::size_t limit);
// Expands a Brotli stream of at most max_expanded_bytes; none for a broken or oversized stream.
std::optional<std::vector<std::uint8_t>> expand_brotli(std::span<const std::uint8_t> compressed);
// At least 12 bytes with a font magic, and FreeType opens a face in them.
bool is_font_data(std::span<const std::uint8_t> bytes);

// The folder of the module holding this code (the program or the plug-in library).
std::optional<std::filesystem::path> module_folder();
// The folder of the running executable.
std::optional<std::filesystem::path> executable_folder();

}  // namespace tarvel::cjk
