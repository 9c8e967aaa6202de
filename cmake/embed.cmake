# Embeds files into a target as read-only data through the assembler's .incbin, so large assets
# (fonts, images) cost no compile time. Each file becomes two C symbols:
#   extern "C" const unsigned char <symbol>[];  extern "C" const unsigned long long <symbol>_size;
#
#   tarvel_embed(<target> <symbol> <file> [<symbol> <file>]...)
function(tarvel_embed target)
  set(args ${ARGN})
  list(LENGTH args count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET args ${i} symbol)
    list(GET args ${j} file)
    set(asm ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.S)
    file(WRITE ${asm}.in
      ".section .rodata\n.global ${symbol}\n.type ${symbol}, @object\n.balign 16\n${symbol}:\n"
      ".incbin \"${file}\"\n${symbol}_end:\n.byte 0\n.balign 8\n.global ${symbol}_size\n"
      ".type ${symbol}_size, @object\n${symbol}_size:\n.quad ${symbol}_end - ${symbol}\n"
      ".section .note.GNU-stack,\"\",@progbits\n")
    configure_file(${asm}.in ${asm} COPYONLY)
    set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS ${file})
    target_sources(${target} PRIVATE ${asm})
  endforeach()
endfunction()
