# Every folder of the source tree is a layer, and a layer sees only the
# folders it depends on. There is no global include path: each layer's
# target publishes an include root of its own, a directory in the build tree
# that holds one link, named like the folder, to that folder. A source file
# therefore includes "base/mutex.h" or "interface/sdk_camera.h" exactly as it
# is spelt in the tree, and an include of a folder its target does not link
# fails to compile.
#
#   quorvex_layer_root(<target> <folder> [INTERFACE])
#
# adds the include root of <folder> (relative to the source tree) to
# <target>: PUBLIC, so that what links <target> sees <folder> too, or
# INTERFACE for header-only targets.
function(quorvex_layer_root target folder)
  string(REPLACE "/" "_" key "${folder}")
  set(root ${CMAKE_BINARY_DIR}/layers/${key})
  get_filename_component(link_dir ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${link_dir})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  if(ARGV2 STREQUAL "INTERFACE")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
