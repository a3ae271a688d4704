# SPDX-License-Identifier: MIT
# Makes the Windows zip, the same bytes for anyone: the files as the install
# lays them out, in a fixed order, with fixed permissions and dated to
# SOURCE_DATE (in UTC, as a zip's DOS times are local), without the extra
# fields that would carry the builder's uid and gid. Arguments: -DBUILD=<build
# dir> -DNAME=<folder in the zip> -DSOURCE_DATE=<seconds> -DZIP=<Info-ZIP zip>.
if(NOT ZIP)
  message(FATAL_ERROR "zip not found: install Debian's zip")
endif()
set(stage "${BUILD}/zip-stage")
file(REMOVE_RECURSE "${stage}" "${BUILD}/${NAME}.zip")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${stage}/${NAME}"
                OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install into ${stage} failed")
endif()
file(GLOB files RELATIVE "${stage}" "${stage}/${NAME}/*")
list(SORT files)
foreach(f ${files})
  file(CHMOD "${stage}/${f}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  execute_process(COMMAND touch -d "@${SOURCE_DATE}" "${stage}/${f}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot date ${f}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP} -X -D -q -9 "${BUILD}/${NAME}.zip" ${files}
                WORKING_DIRECTORY "${stage}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "zip failed")
endif()
message(STATUS "${BUILD}/${NAME}.zip")
