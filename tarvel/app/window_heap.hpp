#pragma once
// The window process's heap policy. glibc maps a large block on its own and unmaps it when it is
// freed, but each time it frees such a block it raises the size from which it maps to that block's
// size. After start-up has freed its buffers of megabytes (the font atlas being baked, the first
// frame's), blocks of that size come from the heap instead, and when they are freed they leave
// holes the heap keeps resident for as long as the window runs.

namespace tarvel::shell {

// The size from which a block is mapped on its own: glibc's starting value, kept fixed.
inline constexpr int large_block_bytes = 128 * 1024;

// From now on, a block of large_block_bytes or more that the heap's free space cannot hold is
// mapped on its own, and freeing it gives it back to the system. Call it before the window starts.
void keep_large_blocks_mapped();

}  // namespace tarvel::shell
