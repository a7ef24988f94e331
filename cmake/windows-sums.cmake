# SPDX-License-Identifier: MIT
# windows-sums.cmake -- run by cpack on the zip it made (CPACK_POST_BUILD_SCRIPTS):
# SHA256SUMS beside it in the output folder, in sha256sum's own format
# ("<hash>  <name>"), so `sha256sum -c SHA256SUMS` checks a download.
set(lines "")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(SHA256 "${package}" hash)
  get_filename_component(name "${package}" NAME)
  string(APPEND lines "${hash}  ${name}\n")
endforeach()
file(WRITE "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS" "${lines}")
