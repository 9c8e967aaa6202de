#include "base-core/embedded.hpp"

#include <link.h>
#include <sys/auxv.h>
#include <sys/mman.h>

namespace tarvel::base {
namespace {

struct AddressRange {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    bool inside_read_only_segment = false;
};

// Dropped pages read back from their file only in a loaded object's never-writable segment; anywhere
// else (the heap, a stack, relocated data) they would read back as zeros.
int find_read_only_segment(dl_phdr_info* info, std::size_t, void* data) {
    auto& range = *static_cast<AddressRange*>(data);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0) continue;
        const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
        if (range.begin >= begin && range.end <= begin + segment.p_memsz) {
            range.inside_read_only_segment = true;
            return 1;
        }
    }
    return 0;
}

}  // namespace

void release_embedded_pages(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    AddressRange range{reinterpret_cast<std::uintptr_t>(bytes.data()),
                       reinterpret_cast<std::uintptr_t>(bytes.data()) + bytes.size()};
    ::dl_iterate_phdr(find_read_only_segment, &range);
    if (!range.inside_read_only_segment) return;
    // Only whole pages inside the bytes: the edges may share a page with other data still in use.
    const std::uintptr_t page = ::getauxval(AT_PAGESZ);
    const std::uintptr_t begin = (range.begin + page - 1) & ~(page - 1);
    const std::uintptr_t end = range.end & ~(page - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

}  // namespace tarvel::base
