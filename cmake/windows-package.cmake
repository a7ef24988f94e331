# SPDX-License-Identifier: MIT
# windows-package.cmake -- the Windows zip (cpack -G ZIP in build-windows/):
# tavi-rulk-demo-<version>-win64.zip with one folder of the same name that
# holds demo640.exe and demo1024.exe (static: no DLLs), the module and the
# meshes beside them (the programs look beside themselves), the DejaVu faces
# that stand in for Impact where Windows has none (fonts\), README.txt and
# the licence, the third-party notes and the changelog as .txt files with
# Windows line ends (Notepad opens them on a double-click). SHA256SUMS is
# written beside the zip.
install(TARGETS demo640 demo1024 RUNTIME DESTINATION .)
install(FILES ${DEMO_DATA_DIR}/mz-lu.it ${DEMO_DATA_DIR}/heli.obj ${DEMO_DATA_DIR}/dino.obj DESTINATION .)
install(FILES ${DEMO_FALLBACK_FONTS} DESTINATION fonts)
install(FILES /usr/share/doc/fonts-dejavu-core/copyright DESTINATION fonts RENAME DejaVu-LICENSE.txt)
configure_file(${CMAKE_SOURCE_DIR}/cmake/windows/README.txt.in ${CMAKE_BINARY_DIR}/windows/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/windows/README.txt DESTINATION .)
foreach(doc LICENSE THIRD-PARTY.md CHANGELOG.md)
  string(REGEX REPLACE "\\.md$" "" name ${doc})
  file(READ ${CMAKE_SOURCE_DIR}/${doc} text)
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${CMAKE_BINARY_DIR}/windows/${name}.txt "${text}")   # only when configured: hence the dependency
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${doc})
  install(FILES ${CMAKE_BINARY_DIR}/windows/${name}.txt DESTINATION .)
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ${DEMO_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${DEMO_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/windows-sums.cmake)
include(CPack)
