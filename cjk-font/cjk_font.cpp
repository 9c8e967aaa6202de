/*
 * Finds the bytes of a CJK font and keeps them for the life of the process. The first call of
 * cjk_font_bytes builds the default search and runs it: folders at and above the module and the
 * executable, then the embedded Brotli copy, then a system font file. Data from each source is
 * expanded if it is compressed and must open in FreeType before it is accepted. A source that
 * fails just hands over to the next, and when none is left the result is a default CjkFont.
 */
#include "cjk-font/cjk_font.hpp"

#include <brotli/decode.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string_view>

#include "base-core/embedded.hpp"

TARVEL_EMBEDDED(tarvel_cjk_font_br)

namespace tarvel::cjk {
namespace {

constexpr std::array<std::string_view, 4> font_folders{"share/morvek-software/fonts", "Resources/fonts",
                                                       "resources/fonts", "fonts"};
constexpr std::array<std::string_view, 2> file_names{"NotoSansCJKsc-Regular.otf.br", "NotoSansCJKsc-Regular.otf"};

// A cheap look at the first four bytes, which spares starting FreeType for data that is plainly no
// font. The length test also keeps memcmp within the span.
bool has_font_magic(std::span<const std::uint8_t> b) {
  if (b.size() < 12) return false;
  static constexpr std::array<std::array<std::uint8_t, 4>, 4> magics{
      {{0x00, 0x01, 0x00, 0x00}, {'O', 'T', 'T', 'O'}, {'t', 'r', 'u', 'e'}, {'t', 't', 'c', 'f'}}};
  for (const auto& m : magics) {
    if (std::memcmp(b.data(), m.data(), 4) == 0) return true;
  }
  return false;
}

// Reads a regular file of at most `limit` bytes; anything else (FIFO, device, folder) is refused
// before a byte is read.
std::optional<std::vector<std::uint8_t>> read_regular_file(const std::filesystem::path& path, std::size_t limit) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer. The type and size are
  // then checked on the open descriptor, so they belong to the file that is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> result;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= limit) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    bool failed = false;
    while (done < bytes.size()) {
      ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // Zero here means the file shrank after fstat; a partial font is dropped. An empty file
      // skips the loop and returns an empty vector, which is_font_data rejects.
      if (n <= 0) {
        failed = true;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    if (!failed) result = std::move(bytes);
  }
  ::close(fd);
  return result;
}

}  // namespace

// The signature alone proves little, so FreeType must also open face 0. The face is released
// before the library that owns it.
bool is_font_data(std::span<const std::uint8_t> bytes) {
  if (!has_font_magic(bytes)) return false;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  FT_Face face = nullptr;
  bool ok = FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) == 0;
  if (ok) FT_Done_Face(face);
  FT_Done_FreeType(library);
  return ok;
}

std::optional<std::vector<std::uint8_t>> expand_brotli(std::span<const std::uint8_t> compressed) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  // Starts at 16 MiB, or at the cap if that is lower, and doubles when full: 16, 32, 64 and so on,
  // with the last step cut to the cap.
  std::vector<std::uint8_t> out(std::min<std::size_t>(16u << 20, max_expanded_bytes));
  std::size_t available_in = compressed.size();
  const std::uint8_t* next_in = compressed.data();
  std::size_t written = 0;
  std::optional<std::vector<std::uint8_t>> result;
  for (;;) {
    // Worked out afresh each turn, since a resize may move the buffer; written marks where
    // decoding goes on.
    std::size_t available_out = out.size() - written;
    std::uint8_t* next_out = out.data() + written;
    BrotliDecoderResult r = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    written = out.size() - available_out;
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
      // Trailing bytes after the stream mean this is not one clean Brotli file.
      if (available_in == 0) {
        out.resize(written);
        result = std::move(out);
      }
      break;
    }
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      if (out.size() >= max_expanded_bytes) break;  // a bomb: more than the cap
      out.resize(std::min(out.size() * 2, max_expanded_bytes));
      continue;
    }
    break;  // an error, or a stream that ends early
  }
  BrotliDecoderDestroyInstance(state);
  return result;
}

std::optional<std::vector<std::uint8_t>> load_font_candidate(const std::filesystem::path& path) {
  // This limit applies to the bytes on disk; a .br file's expanded size has its own cap in
  // expand_brotli.
  auto bytes = read_regular_file(path, max_font_file_bytes);
  if (!bytes) return std::nullopt;
  if (path.extension() == ".br") {
    bytes = expand_brotli(*bytes);
    if (!bytes) return std::nullopt;
  }
  if (!is_font_data(*bytes)) return std::nullopt;
  return bytes;
}

CjkFont load_cjk_font(const CjkSearch& search) {
  std::vector<std::filesystem::path> bases;
  for (const auto& base : search.bases) {
    // Paths compare component by component; the same folder is searched once.
    bool seen = false;
    // The comparison is by text, so /opt/x/../app equals /opt/app, but symbolic links are not
    // followed. The first of two equal bases keeps its place.
    for (const auto& b : bases) seen |= b.lexically_normal() == base.lexically_normal();
    if (!seen) bases.push_back(base);
  }
  for (const auto& base : bases) {
    std::filesystem::path folder = base;
    // Tries the base and up to five parents. From /usr/bin that is /usr/bin, /usr and /, where the
    // walk stops early.
    for (int level = 0; level < 6; ++level) {
      for (std::string_view relative : font_folders) {
        for (std::string_view name : file_names) {
          if (auto bytes = load_font_candidate(folder / relative / name)) return {std::move(*bytes), 0};
        }
      }
      if (!folder.has_relative_path()) break;  // the root
      folder = folder.parent_path();
    }
  }
  if (!search.embedded_brotli.empty()) {
    if (auto bytes = expand_brotli(search.embedded_brotli); bytes && is_font_data(*bytes)) return {std::move(*bytes), 0};
  }
  if (!search.system_file.empty()) {
    // The system file may be a collection, so its face index travels with the bytes; the other
    // sources use face 0.
    if (auto bytes = load_font_candidate(search.system_file)) return {std::move(*bytes), search.system_face_index};
  }
  return {};
}

std::optional<std::filesystem::path> module_folder() {
  Dl_info info{};
  // dladdr looks up this function's own address, so inside a plug-in it names the plug-in's file
  // and not the host program.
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
  // The module comes first, so fonts beside a plug-in win over those beside its host. If both
  // folders are the same, load_cjk_font drops the second.
  if (auto m = module_folder()) search.bases.push_back(*m);
  if (auto e = executable_folder()) search.bases.push_back(*e);
  search.embedded_brotli = base::embedded_bytes(tarvel_cjk_font_br, tarvel_cjk_font_br_size);
  search.system_file = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
  search.system_face_index = 2;
  return search;
}

const CjkFont& cjk_font_bytes() {
  // A static local is initialised once, even when threads race, so the first caller pays for the
  // search. A failed search is kept too and not tried again.
  static const CjkFont font = load_cjk_font(default_cjk_search());
  return font;
}

}  // namespace tarvel::cjk
