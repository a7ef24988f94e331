# SPDX-License-Identifier: MIT
# cpack_pre_build.cmake -- run by cpack on the staged tree, before it is
# packed. The Debian package belongs to the section games, whose programs
# live in /usr/games (Debian policy 11.11), while `cmake --install` keeps
# bin/ (a prefix such as ~/.local has no games/ on PATH). The programs find
# their data from either: ../share/ beside their folder. The stripped
# programs also lose the compilers' .comment section, as dh_strip does, and
# every folder is 0755.
file(GLOB_RECURSE staged_programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(program IN LISTS staged_programs)
  get_filename_component(bin "${program}" DIRECTORY)
  get_filename_component(prefix "${bin}" DIRECTORY)
  get_filename_component(name "${program}" NAME)
  execute_process(COMMAND ${CPACK_DEMO_STRIP} --remove-section=.comment "${program}" COMMAND_ERROR_IS_FATAL ANY)
  file(MAKE_DIRECTORY "${prefix}/games")
  file(RENAME "${program}" "${prefix}/games/${name}")
endforeach()
file(GLOB left "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin")
if(left)
  file(REMOVE_RECURSE ${left})   # empty now
endif()
# Every folder 0755, whatever the umask of the cpack run (the files have
# the modes their install() rules give them).
file(GLOB_RECURSE folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY "${folder}")
    file(CHMOD "${folder}" DIRECTORY_PERMISSIONS
         OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
