# SPDX-License-Identifier: MIT
# windows.cmake -- the Windows build's settings (cross-built with MinGW-w64,
# see cmake/mingw-w64-x86_64.cmake); included by the top CMakeLists.txt right
# after project() when building for Windows.

# Static libraries only: the programs ship as single .exe files. (Set after
# project(): the toolchain file is read too early for it to hold.) pkg-config
# then lists every library a static one needs.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(PKG_CONFIG_ARGN --static)

# The test programs run under Wine at build time too (the tests' discovery):
# in the build folder's own Wine prefix, the one the scripts use, unless
# WINEPREFIX names another, so that a plain `cmake --build` leaves ~/.wine alone.
if(DEFINED ENV{WINEPREFIX})
  set(DEMO_WINEPREFIX $ENV{WINEPREFIX})
else()
  set(DEMO_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${DEMO_WINEPREFIX} WINEARCH=win64 WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml= wine)

# The programs have a main() of their own; SDL's main wrapper is not linked.
add_compile_definitions(SDL_MAIN_HANDLED)
# GL/gl.h includes <windows.h> unless WINGDIAPI and APIENTRY are defined
# (GL/glu.h then needs CALLBACK). With them the
# show's sources never see <windows.h> and its macros (min, max, the VK_*
# key codes, WinMain's declaration), which clash with the platform layer's
# names. The Windows sources that include <windows.h> themselves drop them
# again (windows_source below). opengl32's functions link through its import
# library either way.
add_compile_definitions(WINGDIAPI= APIENTRY=__stdcall CALLBACK=__stdcall)

# Marks Windows-only sources that include <windows.h>.
function(windows_source)
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES COMPILE_OPTIONS "-UWINGDIAPI;-UAPIENTRY;-UCALLBACK")
endfunction()

# The resources every program carries: the manifest (UTF-8 code page, so
# every char path and argument is UTF-8; long paths; per-monitor DPI
# awareness). demo640 and demo1024 also carry the icon and version
# information (windows_program_resources).
enable_language(RC)
set(DEMO_WINDOWS_GENERATED ${CMAKE_BINARY_DIR}/windows)
string(REPLACE "." "," DEMO_VERSION_COMMAS "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
string(REPLACE "," "." DEMO_VERSION_QUAD "${DEMO_VERSION_COMMAS}")
set(DEMO_MANIFEST ${DEMO_WINDOWS_GENERATED}/demo.manifest)
configure_file(${CMAKE_SOURCE_DIR}/cmake/windows/demo.manifest.in ${DEMO_MANIFEST} @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/windows/manifest.rc.in ${DEMO_WINDOWS_GENERATED}/manifest.rc @ONLY)
set(DEMO_MANIFEST_RESOURCE ${DEMO_WINDOWS_GENERATED}/manifest.rc)

# The icon: the Linux package's PNGs in one .ico (icotool, icoutils), the
# 256-pixel one stored as PNG, as Windows Vista and later read it.
find_program(ICOTOOL icotool REQUIRED)
set(DEMO_ICON ${DEMO_WINDOWS_GENERATED}/demo.ico)
set(icons ${CMAKE_SOURCE_DIR}/packaging/icons)
add_custom_command(OUTPUT ${DEMO_ICON}
  COMMAND ${ICOTOOL} -c -o ${DEMO_ICON} ${icons}/48.png ${icons}/128.png -r ${icons}/256.png
  DEPENDS ${icons}/48.png ${icons}/128.png ${icons}/256.png VERBATIM)
add_custom_target(windows_icon DEPENDS ${DEMO_ICON})

# The copyright line of LICENSE, the version information's LegalCopyright;
# its holder names the company.
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE DEMO_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\([cC]\\) [0-9-]+ " "" DEMO_AUTHORS "${DEMO_COPYRIGHT}")
set(DEMO_PRODUCT "quandrel : tavi rulk")

# windows_program_resources(target WxH): the manifest, the icon and the
# version information (ProductVersion from project(VERSION)) of one program.
function(windows_program_resources target size)
  set(DEMO_PROGRAM ${target})
  set(DEMO_PROGRAM_SIZE ${size})
  set(rc ${DEMO_WINDOWS_GENERATED}/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/windows/demo.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES OBJECT_DEPENDS "${DEMO_ICON};${DEMO_MANIFEST}")
  target_sources(${target} PRIVATE ${rc})
  add_dependencies(${target} windows_icon)
endfunction()

# windows_replace_sources(target posix.cpp posix_win.cpp ...): in a target of
# the calling folder, each POSIX source is replaced by its Windows one, which
# implements the same header.
function(windows_replace_sources target)
  get_target_property(sources ${target} SOURCES)
  set(windows_files)
  while(ARGN)
    list(POP_FRONT ARGN posix windows)
    list(REMOVE_ITEM sources ${posix})
    list(APPEND sources ${windows})
    list(APPEND windows_files ${windows})
  endwhile()
  set_property(TARGET ${target} PROPERTY SOURCES ${sources})
  windows_source(${windows_files})
endfunction()

# Files open in binary mode by default, as on POSIX (no \n -> \r\n in a mesh
# or a WAV): every program links cmake/windows/binary_mode.c.
add_library(windows_binary_mode OBJECT ${CMAKE_SOURCE_DIR}/cmake/windows/binary_mode.c)
link_libraries(windows_binary_mode)
# The runtime's char <-> wchar_t conversions are UTF-8 ones, as every char
# string of the programs is (std::filesystem paths): cmake/windows/utf8_conversions.c.
add_library(windows_utf8_conversions OBJECT ${CMAKE_SOURCE_DIR}/cmake/windows/utf8_conversions.c)
link_libraries(windows_utf8_conversions)
# A 64-bit off_t: captures past 2 GiB.
add_compile_definitions(_FILE_OFFSET_BITS=64)

# GCC 12 reports std::string concatenations as overlapping copies (a known
# false positive of -Wrestrict that its Linux build does not hit).
add_compile_options(-Wno-restrict)

# windows_program_name(source ...): sources that print glibc's
# program_invocation_short_name get its Windows definition (platform/process_win.cpp).
function(windows_program_name)
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES COMPILE_OPTIONS "-include;${CMAKE_SOURCE_DIR}/platform/program_name_win.h")
endfunction()

# The faces the Linux build resolves "Impact" (always bold; the titles ask
# for bold italic) and "Wingdings" to (fonts-dejavu-extra, fonts-dejavu-core):
# the zip's fonts\ folder.
set(DEMO_FALLBACK_FONTS /usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf
                        /usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-BoldOblique.ttf
                        /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
