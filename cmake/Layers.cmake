# The program's rooms, each a library that links only the rooms below it. A room's headers are
# reached through a folder of its own under the build tree that links to its source folder, and
# a room sees only its own folder and those of the rooms it links: a header of a room above is
# not found, so an upward include fails to compile instead of creeping in.
set(VOLUMETRA_LAYER_INCLUDES ${CMAKE_BINARY_DIR}/layers)

# volumetra_layer(<folder> [BELOW <folder>...] [LINK <target>...] SOURCES <file>...)
# Makes the static library volumetra_<folder> of <folder>'s sources (given relative to it),
# linking the rooms named BELOW and any other targets named LINK.
function(volumetra_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "BELOW;LINK;SOURCES")
  set(target volumetra_${folder})
  list(TRANSFORM layer_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/${folder}/)
  add_library(${target} STATIC ${layer_SOURCES})
  set(includes ${VOLUMETRA_LAYER_INCLUDES}/${folder})
  file(MAKE_DIRECTORY ${includes})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${includes}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${includes})
  list(TRANSFORM layer_BELOW PREPEND volumetra_)
  target_link_libraries(${target} PUBLIC ${layer_BELOW} ${layer_LINK})
  target_link_libraries(${target} PRIVATE volumetra_warnings)
endfunction()
