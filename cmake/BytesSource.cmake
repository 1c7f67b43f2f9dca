# cmake -DINPUT=FILE -DOUTPUT=SOURCE -DNAME=NAME -P BytesSource.cmake
# writes a C++ source that defines the bytes of FILE as
# `const unsigned char NAME[]` and their number as `NAME_SIZE`, so that a
# file made at build time goes inside the program.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
if(digits EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
get_filename_component(from "${INPUT}" NAME)
file(WRITE "${OUTPUT}.new"
  "// The bytes of ${from}, made at build time.\n"
  "#include <cstddef>\n"
  "extern const unsigned char ${NAME}[];\n"
  "extern const std::size_t ${NAME}_SIZE;\n"
  "const unsigned char ${NAME}[] = {\n${bytes}\n};\n"
  "const std::size_t ${NAME}_SIZE = sizeof ${NAME};\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
