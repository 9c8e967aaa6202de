#include "player-core/library/packed/embedded_drum_bank.hpp"

// The container's bytes go straight into read-only data; the build names the file.
asm(".section .rodata.tarvel_drum_bank,\"a\",@progbits\n"
    ".balign 16\n"
    ".global tarvel_drum_bank_container\n"
    "tarvel_drum_bank_container:\n"
    ".incbin \"" TARVEL_DRUM_BANK_CONTAINER
    "\"\n"
    ".previous\n");

extern "C" const std::uint8_t tarvel_drum_bank_container[];

namespace tarvel::player {

std::span<const std::uint8_t> embedded_drum_container() {
    return {tarvel_drum_bank_container, generated::drum_bank_container_size};
}

}  // namespace tarvel::player
