# SPDX-License-Identifier: MIT
# The README that is installed is for users: what README.md marks as not
# installed (building from this tree, HACKING.md, which is not installed)
# is left out of it. Writes ${PROJECT_BINARY_DIR}/README.md at configure
# time, again whenever README.md changes.
set(readme_source ${PROJECT_SOURCE_DIR}/README.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readme_source})
file(READ ${readme_source} readme)
# Each block goes with the line end before it, so that no blank line is
# left doubled.
set(start "\n<!-- not installed -->\n")
set(end "<!-- end not installed -->\n")
string(LENGTH "${end}" end_length)
while(TRUE)
  string(FIND "${readme}" "${start}" at)
  if(at EQUAL -1)
    break()
  endif()
  string(SUBSTRING "${readme}" ${at} -1 rest)
  string(FIND "${rest}" "${end}" to)
  if(to EQUAL -1)
    message(FATAL_ERROR "README.md: a '<!-- not installed -->' without its end")
  endif()
  math(EXPR after "${to} + ${end_length}")
  string(SUBSTRING "${readme}" 0 ${at} head)
  string(SUBSTRING "${rest}" ${after} -1 tail)
  set(readme "${head}${tail}")
endwhile()
file(WRITE ${PROJECT_BINARY_DIR}/README.md "${readme}")
