/*
 * Runs the loader against throwaway folder trees in the temp directory and against in-memory
 * Brotli data, comparing the bytes it returns with two installed DejaVu fonts. The fixture gives
 * each test a deep tree with one search base at the bottom and switches the embedded and system
 * sources off, so what is found comes from planted files. The remaining tests pass those two
 * sources directly, or use the real module, executable and process-wide search.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "cjk-font/cjk_font.hpp"

namespace tarvel::cjk {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector rather than an error.
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
    fs::create_directories(path.parent_path());
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the loader opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> brotli(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()));
    // In and out value: the room available before the call, the compressed length after it.
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, bytes.size(), bytes.data(), &size, out.data()));
    out.resize(size);
    return out;
}

// Small real fonts stand in for the CJK face: the loader only checks that the bytes are a font.
bool same(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) { return std::ranges::equal(a, b); }

const std::vector<std::uint8_t>& sans() {
    static const auto bytes = read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    return bytes;
}
const std::vector<std::uint8_t>& mono() {
    static const auto bytes = read_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    return bytes;
}

class CjkSearchTree : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / fmt_name();
        // Clears what an interrupted run with the same process id and test name may have left.
        fs::remove_all(root_);
        // Counting up from bin, g is one parent, d is four, c is five and b is six. The walk
        // therefore ends at a/b/c, and fonts lying beside or above the temp directory cannot
        // affect a result.
        base_ = root_ / "a/b/c/d/e/f/g/bin";
        fs::create_directories(base_);
    }
    void TearDown() override { fs::remove_all(root_); }
    static std::string fmt_name() {
        return "tarvel-cjk-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    // One base, no embedded bytes and no system file, so an empty result means that the folder
    // walk accepted nothing.
    CjkFont search() const { return load_cjk_font({{base_}, {}, {}, 0}); }
    fs::path root_, base_;
};

TEST_F(CjkSearchTree, CandidatesThatAreNotFontsAreSkipped) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& folder)> plant;
        const std::vector<std::uint8_t>* want;  // null: nothing found
    };
    std::vector<std::uint8_t> garbage(4096, 0x5A);
    // The first four bytes are a valid magic, so only the 12-byte minimum can reject this one.
    std::vector<std::uint8_t> eleven{'O', 'T', 'T', 'O', 0, 0, 0, 0, 0, 0, 0};
    // Long enough and with a good magic, so this passes the first check and has to be refused by
    // FreeType.
    std::vector<std::uint8_t> magic_only(64, 0);
    magic_only[0] = 't', magic_only[1] = 't', magic_only[2] = 'c', magic_only[3] = 'f';
    const Case cases[] = {
        {"garbage .br, then the plain file",
         [&](const fs::path& f) {
             write_file(f / "NotoSansCJKsc-Regular.otf.br", garbage);
             write_file(f / "NotoSansCJKsc-Regular.otf", sans());
         },
         &sans()},
        {"a valid .br wins over the plain file beside it",
         [&](const fs::path& f) {
             write_file(f / "NotoSansCJKsc-Regular.otf.br", brotli(mono()));
             write_file(f / "NotoSansCJKsc-Regular.otf", sans());
         },
         &mono()},
        {"an 11-byte file", [&](const fs::path& f) { write_file(f / "NotoSansCJKsc-Regular.otf", eleven); }, nullptr},
        {"a font magic that FreeType refuses",
         [&](const fs::path& f) { write_file(f / "NotoSansCJKsc-Regular.otf", magic_only); }, nullptr},
        {"a Brotli bomb",
         [&](const fs::path& f) {
             // 40 MiB of zeros compress to a small file, so the raw size limit lets it in and the
             // 32 MiB expansion cap has to stop it.
             std::vector<std::uint8_t> zeros(40u << 20, 0);
             write_file(f / "NotoSansCJKsc-Regular.otf.br", brotli(zeros));
         },
         nullptr},
        {"a FIFO does not hang the search",
         [&](const fs::path& f) {
             fs::create_directories(f);
             // No writer ever opens this FIFO, so a blocking open would wait forever. A failed
             // assertion leaves only this lambda, not the test.
             ASSERT_EQ(::mkfifo((f / "NotoSansCJKsc-Regular.otf.br").c_str(), 0600), 0);
         },
         nullptr},
        {"an empty file", [&](const fs::path& f) { write_file(f / "NotoSansCJKsc-Regular.otf", {}); }, nullptr},
        {"a folder in place of the file",
         [&](const fs::path& f) { fs::create_directories(f / "NotoSansCJKsc-Regular.otf"); }, nullptr},
    };
    for (const auto& c : cases) {
        // Removes the previous case's files, which could otherwise satisfy this search. The folder
        // sits four parents above the base, inside the range of the walk.
        fs::remove_all(root_ / "a/b/c/d/fonts");
        c.plant(root_ / "a/b/c/d/fonts");
        CjkFont found = search();
        if (c.want) EXPECT_TRUE(same(found.bytes, *c.want)) << c.name;
        else EXPECT_TRUE(found.bytes.empty()) << c.name;
    }
}

TEST_F(CjkSearchTree, FoldersInOrderAndAtMostFiveParents) {
    write_file(root_ / "a/b/c/d/e/f/g/bin/fonts/NotoSansCJKsc-Regular.otf", sans());
    write_file(root_ / "a/b/c/d/e/f/g/bin/resources/fonts/NotoSansCJKsc-Regular.otf", mono());
    EXPECT_TRUE(same(search().bytes, mono()));  // "resources/fonts" comes before "fonts"
    // Drops both nearer fonts, since either would be found before the distant ones planted next.
    fs::remove_all(root_ / "a");
    fs::create_directories(base_);
    write_file(root_ / "a/b/fonts/NotoSansCJKsc-Regular.otf", sans());  // six folders up: too far
    EXPECT_TRUE(search().bytes.empty());
    write_file(root_ / "a/b/c/share/morvek-software/fonts/NotoSansCJKsc-Regular.otf", mono());  // five up
    EXPECT_TRUE(same(search().bytes, mono()));
}

// A plain file is mapped, not copied: the bytes stay whole and readable for as long as any copy of
// the result lives, even once the file is replaced or removed.
TEST_F(CjkSearchTree, MappedFileOutlivesItsPath) {
    const fs::path file = root_ / "a/b/c/d/fonts/NotoSansCJKsc-Regular.otf";
    write_file(file, sans());
    CjkFont kept;
    {
        CjkFont found = search();
        ASSERT_TRUE(same(found.bytes, sans()));
        // The copy shares the mapping, which must survive when `found` goes out of scope.
        kept = found;
    }
    // Removing first makes the next write create a new file; the mapping keeps the old one's
    // contents alive. Writing over the path in place would have changed the mapped file itself.
    fs::remove(file);
    write_file(file, mono());
    EXPECT_TRUE(same(kept.bytes, sans()));
    EXPECT_TRUE(is_font_data(kept.bytes));
    // A fresh load goes by the path again and so sees the new contents, while `kept` still shows
    // the old.
    auto again = load_font_candidate(file);
    ASSERT_TRUE(again);
    EXPECT_TRUE(same(again->bytes, mono()));
}

// Dropping the resident pages after a bake keeps the bytes: a mapped file reads back from disk, and
// bytes held in memory (an expanded Brotli copy) are left as they are.
TEST_F(CjkSearchTree, DroppedPagesReadBackUnchanged) {
    struct Case {
        const char* file;
        std::vector<std::uint8_t> content;
        bool mapped;
    };
    const Case cases[] = {{"NotoSansCJKsc-Regular.otf", sans(), true},
                          {"NotoSansCJKsc-Regular.otf.br", brotli(sans()), false}};
    for (const Case& c : cases) {
        fs::remove_all(root_ / "a/b/c/d/fonts");
        write_file(root_ / "a/b/c/d/fonts" / c.file, c.content);
        CjkFont font = search();
        // The flag decides whether the drop does anything, so it is checked before the bytes are.
        EXPECT_EQ(font.mapped_file, c.mapped) << c.file;
        drop_resident_pages(font);
        EXPECT_TRUE(same(font.bytes, sans())) << c.file;
        // A second drop follows a full read, so pages that came back once are let go again.
        drop_resident_pages(font);
        EXPECT_TRUE(is_font_data(font.bytes)) << c.file;
    }
}

TEST(CjkSearch, EmbeddedCopyThenSystemFile) {
    std::vector<std::uint8_t> embedded = brotli(sans());
    // Both sources are usable and hold different fonts, so getting the sans bytes proves the
    // embedded copy goes first.
    CjkFont from_embedded = load_cjk_font({{}, embedded, "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 0});
    EXPECT_TRUE(same(from_embedded.bytes, sans()));
    std::vector<std::uint8_t> broken(100, 1);
    // The broken stream is passed over for the system file. Index 3 comes back as given, because
    // acceptance opens face 0 and does not look at the index.
    CjkFont from_system = load_cjk_font({{}, broken, "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 3});
    EXPECT_TRUE(same(from_system.bytes, mono()));
    EXPECT_EQ(from_system.face_index, 3);
    EXPECT_TRUE(load_cjk_font({{}, {}, "/no/such/file", 0}).bytes.empty());
}

TEST(CjkSearch, ModuleAndExecutableFolders) {
    auto exe = executable_folder();
    ASSERT_TRUE(exe);
    EXPECT_TRUE(fs::exists(*exe));
    auto module = module_folder();
    ASSERT_TRUE(module);
    EXPECT_EQ(*module, *exe);  // the loader is linked into this test program
}

// Concurrent first callers wait for the one search and all see the same bytes.
TEST(CjkFontBytes, ConcurrentFirstCallers) {
    std::vector<const CjkFont*> seen(8);
    {
        // Each thread writes its own slot, and the jthreads join at the end of this block, so the
        // reads below need no lock.
        std::vector<std::jthread> threads;
        for (auto& slot : seen) threads.emplace_back([&slot] { slot = &cjk_font_bytes(); });
    }
    for (const CjkFont* f : seen) EXPECT_EQ(f, seen.front());
    // This runs the real search, so at least one of its sources has to be usable where the test
    // runs.
    EXPECT_FALSE(seen.front()->bytes.empty());
    EXPECT_TRUE(is_font_data(seen.front()->bytes));
}

}  // namespace
}  // namespace tarvel::cjk
