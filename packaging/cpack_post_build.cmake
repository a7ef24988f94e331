# SPDX-License-Identifier: MIT
# cpack_post_build.cmake -- run by cpack on the packages it made, before it
# copies them out. CPack writes the .deb's ar members with the modes its
# umask gave their files; every member is made 0644 here, so the package is
# the same under any umask. An ar member's header is 60 ASCII bytes: name 16,
# time 12, owner 6, group 6, mode 8 (octal), size 10, then "`\n"; its data
# follows, padded to an even length.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" total)
  set(offset 8)   # after "!<arch>\n"
  while(offset LESS total)
    file(READ "${package}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 size)
    string(STRIP "${size}" size)
    if(NOT size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "cpack_post_build: ${package}: no ar member header at byte ${offset}")
    endif()
    math(EXPR mode_at "${offset} + 40")
    execute_process(COMMAND sh -c "printf '100644  ' | dd of=\"$0\" bs=1 seek=\"$1\" conv=notrunc status=none"
                            "${package}" ${mode_at} COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR offset "${offset} + 60 + ${size} + ${size} % 2")
  endwhile()
endforeach()
