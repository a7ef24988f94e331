# SPDX-License-Identifier: MIT
# version.cmake -- writes demo_version.h: the release and the commit it was
# built from. Run at every build (cmake -P), so a new commit reaches
# --version without a new configure; the header is rewritten only when its
# text changes, so nothing rebuilds otherwise. No build date: two builds of
# one commit must give the same bytes.
#
#   cmake -DSOURCE_DIR=... -DOUTPUT=.../demo_version.h -DVERSION=1.0.0
#         -DPACKAGE=tavi-rulk-demo [-DCOMMIT=...] -P version.cmake
#
# COMMIT, when given (a build from a source archive), wins over git.
if(NOT DEFINED COMMIT OR COMMIT STREQUAL "")
  set(COMMIT "")
  find_program(GIT git)
  if(GIT)
    # Only the source tree's own checkout counts, not one it sits inside.
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --show-toplevel
                    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed)
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${SOURCE_DIR}" source)
    endif()
    if(NOT failed AND top STREQUAL source)
      execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                      OUTPUT_VARIABLE COMMIT OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      # Tracked files changed since that commit: the build is not the commit's.
      execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
                      OUTPUT_VARIABLE changes ERROR_QUIET)
      if(COMMIT AND NOT changes STREQUAL "")
        string(APPEND COMMIT "-modified")
      endif()
    endif()
  endif()
endif()

if(COMMIT STREQUAL "")
  set(DEMO_VERSION_TEXT "${VERSION} (${PACKAGE})")
else()
  set(DEMO_VERSION_TEXT "${VERSION} (${PACKAGE}, git ${COMMIT})")
endif()
set(DEMO_VERSION ${VERSION})
set(DEMO_COMMIT ${COMMIT})
configure_file(${CMAKE_CURRENT_LIST_DIR}/demo_version.h.in ${OUTPUT} @ONLY)
