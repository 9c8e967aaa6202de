#include "base-core/embedded.hpp"

#include <sys/auxv.h>
#include <sys/mman.h>

namespace tarvel::base {

void release_embedded_pages(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  // Only whole pages inside the bytes: the edges may share a page with other data still in use.
  const std::uintptr_t page = ::getauxval(AT_PAGESZ);
  const auto start = reinterpret_cast<std::uintptr_t>(bytes.data());
  const std::uintptr_t begin = (start + page - 1) & ~(page - 1);
  const std::uintptr_t end = (start + bytes.size()) & ~(page - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

}  // namespace tarvel::base
