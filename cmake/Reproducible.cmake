# Builds of the same sources in two folders give the same bytes: the
# compiler writes the source and build folders into the debug information
# (and so into the GNU build ID) and into __FILE__ as "." and "build", as
# Debian's packages do.
# The build folder is given last, since GCC tries the last mapping first
# and the build folder may lie inside the source folder.
if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
                      "-ffile-prefix-map=${CMAKE_BINARY_DIR}=build")
endif()
