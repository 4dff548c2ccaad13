# Turns one file into a C++ source whose function returns the file's bytes as they are, so a
# page holds its scripts and styles without reading anything at run time; any byte is safe.
# cmake -DINPUT=file -DOUTPUT=source.cpp -DFUNCTION=Name -P EmbedAsset.cmake
file(READ "${INPUT}" bytes HEX)
string(LENGTH "${bytes}" digits)
if(digits EQUAL 0)
  set(body "    return {};")
else()
  # Sixteen bytes a line, each a character literal.
  set(line "")
  foreach(digit RANGE 1 32)
    string(APPEND line "[0-9a-f]")
  endforeach()
  string(REGEX REPLACE "(${line})" "\\1\n        " bytes "${bytes}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
  string(STRIP "${bytes}" bytes)
  set(body "    static constexpr char kBytes[] = {\n        ${bytes}};\n    return {kBytes, sizeof kBytes};")
endif()
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.new"
  "// Built from report/assets/${name} by report/EmbedAsset.cmake: edit that file, not this one.\n"
  "#include \"report/PageAssets.h\"\n\n"
  "std::string_view ${FUNCTION}() {\n${body}\n}\n")
# Rewritten only when it changes, so an unchanged asset compiles nothing again.
configure_file("${OUTPUT}.new" "${OUTPUT}" COPYONLY)
file(REMOVE "${OUTPUT}.new")
