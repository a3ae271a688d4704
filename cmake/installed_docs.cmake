# SPDX-License-Identifier: MIT
# At install time, the man page and the README that name the recipes'
# folder, with it under the prefix of the install: build/installed/vorlin.1
# and build/installed/README.md. The README's commands say
# /usr/share/doc/vorlin, the Debian package's.
if(IS_ABSOLUTE "${CMAKE_INSTALL_DOCDIR}")
  set(docdir "${CMAKE_INSTALL_DOCDIR}")
else()
  set(docdir "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}")
endif()
install(CODE "
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  set(VORLIN_EXAMPLES \"${docdir}/examples\")
  configure_file(\"${PROJECT_SOURCE_DIR}/man/vorlin.1.in\"
                 \"${PROJECT_BINARY_DIR}/installed/vorlin.1\" @ONLY)
  file(READ \"${PROJECT_BINARY_DIR}/README.md\" readme)
  string(REPLACE \"bash /usr/share/doc/vorlin/examples\" \"bash \${VORLIN_EXAMPLES}\" readme
         \"\${readme}\")
  file(WRITE \"${PROJECT_BINARY_DIR}/installed/README.md\" \"\${readme}\")
")
