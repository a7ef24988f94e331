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

# The manifest (UTF-8 code page, so every char path and argument is UTF-8;
# long paths), linked into each program.
enable_language(RC)
set(DEMO_MANIFEST ${CMAKE_SOURCE_DIR}/cmake/windows/demo.manifest)
configure_file(${CMAKE_SOURCE_DIR}/cmake/windows/demo.rc.in ${CMAKE_BINARY_DIR}/windows/demo.rc @ONLY)
set(DEMO_WINDOWS_RESOURCE ${CMAKE_BINARY_DIR}/windows/demo.rc)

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
