# Lays a MODULE target out as a Linux VST3 bundle: <root>/<name>.vst3/Contents/x86_64-linux/<name>.so.
#
#   tarvel_vst3_bundle(<target> <root>)
function(tarvel_vst3_bundle target root)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${root}/${target}.vst3/Contents/x86_64-linux)
endfunction()
