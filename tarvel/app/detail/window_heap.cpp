#include "tarvel/app/window_heap.hpp"

#include <malloc.h>

namespace tarvel::shell {

// Setting the size also ends glibc's raising of it (and of the size from which the heap's free top
// is given back).
void keep_large_blocks_mapped() { mallopt(M_MMAP_THRESHOLD, large_block_bytes); }

}  // namespace tarvel::shell
