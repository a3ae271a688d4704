# SPDX-License-Identifier: MIT
# Installs the build into a DESTDIR and runs the installed vorlin on the
# sample, and vorlin-catalogue on its folder. Arguments: -DBUILD=<build dir> -DSOURCE=<source dir>, -DLIBC=<the
# C library linked>, and -DEMULATOR=<command list> to run a cross build's
# program.
set(dest "${BUILD}/install-test")
file(REMOVE_RECURSE "${dest}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${dest}
                        ${CMAKE_COMMAND} --install ${BUILD} --prefix /usr
                OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed: ${rc}")
endif()
set(installed usr/bin/vorlin usr/bin/vorlin-catalogue usr/share/man/man1/vorlin.1
    usr/share/man/man1/vorlin-catalogue.1 usr/share/doc/vorlin/README.md
    usr/share/doc/vorlin/LICENSE usr/share/doc/vorlin/examples/catalogue-parallel.sh)
# musl, linked in statically, comes with its notice.
if(LIBC STREQUAL "musl")
  list(APPEND installed usr/share/doc/vorlin/notices/musl.txt)
endif()
foreach(f ${installed})
  if(NOT EXISTS "${dest}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# The README installed is the users' part: no building from source, and no
# link to HACKING.md, which is not installed.
file(READ "${dest}/usr/share/doc/vorlin/README.md" readme)
foreach(text "## Usage" "## Catalogue a folder" "## Licence")
  string(FIND "${readme}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the installed README has no '${text}'")
  endif()
endforeach()
foreach(text "HACKING.md" "## Quick start" "tools/" "not installed")
  string(FIND "${readme}" "${text}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the installed README still has '${text}'")
  endif()
endforeach()
# Through a file: execute_process would fold the CR LF of a captured output.
execute_process(COMMAND ${EMULATOR} "${dest}/usr/bin/vorlin" rose.dst
                WORKING_DIRECTORY "${SOURCE}/samples"
                OUTPUT_FILE "${dest}/out" ERROR_VARIABLE err RESULT_VARIABLE rc)
file(READ "${dest}/out" out HEX)
string(HEX "rose;38 x 38mm;62;\r\n" expected)
if(NOT rc EQUAL 0 OR NOT out STREQUAL expected OR NOT err STREQUAL "")
  message(FATAL_ERROR "installed vorlin: exit ${rc}, output '${out}', errors '${err}'")
endif()
execute_process(COMMAND ${EMULATOR} "${dest}/usr/bin/vorlin-catalogue" samples
                WORKING_DIRECTORY "${SOURCE}"
                OUTPUT_FILE "${dest}/out" ERROR_VARIABLE err RESULT_VARIABLE rc)
file(READ "${dest}/out" out HEX)
if(NOT rc EQUAL 0 OR NOT out STREQUAL expected OR NOT err STREQUAL "")
  message(FATAL_ERROR "installed vorlin-catalogue: exit ${rc}, output '${out}', errors '${err}'")
endif()
# The README's uninstall, here under DESTDIR: the manifest's files, then
# the folders of ours, which leaves none.
file(STRINGS "${BUILD}/install_manifest.txt" manifest)
list(TRANSFORM manifest PREPEND "${dest}")
file(REMOVE ${manifest})
file(STRINGS "${SOURCE}/README.md" uninstall REGEX "install_manifest.txt && sudo rmdir ")
string(REGEX REPLACE ".*&& sudo " "" uninstall "${uninstall}")
string(REPLACE " /usr/local/" " ${dest}/usr/" uninstall "${uninstall}")
execute_process(COMMAND bash -c "${uninstall}" OUTPUT_QUIET ERROR_QUIET)
if(uninstall STREQUAL "" OR EXISTS "${dest}/usr/share/doc/vorlin")
  message(FATAL_ERROR "the README's uninstall (${uninstall}) leaves usr/share/doc/vorlin")
endif()
file(REMOVE_RECURSE "${dest}")
# Installed under another prefix, the man page and README name the recipes
# where that install put them.
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${dest}
                        ${CMAKE_COMMAND} --install ${BUILD} --prefix /usr/local
                OUTPUT_QUIET RESULT_VARIABLE rc)
foreach(doc share/man/man1/vorlin.1 share/doc/vorlin/README.md)
  file(READ "${dest}/usr/local/${doc}" text)
  string(FIND "${text}" "/usr/local/share/doc/vorlin/examples" at)
  string(FIND "${text}" "bash /usr/share/doc/vorlin/examples" wrong)
  if(NOT rc EQUAL 0 OR at EQUAL -1 OR NOT wrong EQUAL -1)
    message(FATAL_ERROR "installed in /usr/local, ${doc} names the recipes elsewhere")
  endif()
endforeach()
file(REMOVE_RECURSE "${dest}")
