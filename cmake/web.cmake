# SPDX-License-Identifier: MIT
# The web build (emcc, Debian's Emscripten toolchain file; scripts/setup-web):
# the libraries come from DEMO_WEB_PREFIX, OpenGL 1.x is the program's own
# layer over WebGL (platform/gl_web), the show's data is made by the
# generators built natively and packed into one file both programs load.
set(DEMO_WEB_PREFIX "" CACHE PATH "The web libraries' prefix (scripts/setup-web)")
# Debian's emcc runs its JavaScript tools with the system node, which finds
# their acorn in /usr/share/nodejs; node's own fetch breaks the tools' loader.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs NODE_OPTIONS=--no-experimental-fetch)
# Exceptions as C++ ones, not numbers; no threads (a plain static server
# cannot give the headers SharedArrayBuffer needs).
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# libc++ 14 has no floating-point std::from_chars: the web build's own.
add_compile_options("SHELL:$<$<COMPILE_LANGUAGE:CXX>:-include ${CMAKE_SOURCE_DIR}/platform/from_chars_web.h>")

# OpenGL: the layer in platform/; GLU: libGLU's tessellator, quadrics and
# projection, whose GL calls go to that layer.
add_library(OpenGL::GL INTERFACE IMPORTED)
add_library(OpenGL::GLU INTERFACE IMPORTED)
target_include_directories(OpenGL::GLU INTERFACE ${DEMO_WEB_PREFIX}/include)
target_link_libraries(OpenGL::GLU INTERFACE ${DEMO_WEB_PREFIX}/lib/libGLU.a)

# No fontconfig: render/font_face_web.cpp finds the packed faces itself.
add_library(PkgConfig::FONTCONFIG INTERFACE IMPORTED)

# web_replace_sources(target native.cpp /abs/web.cpp ...): a target's native
# sources replaced by their web twins, which implement the same headers.
function(web_replace_sources target)
  get_target_property(sources ${target} SOURCES)
  while(ARGN)
    list(POP_FRONT ARGN native web)
    list(REMOVE_ITEM sources ${native})
    list(APPEND sources ${web})
  endwhile()
  set_property(TARGET ${target} PROPERTY SOURCES ${sources})
endfunction()

# The show's data, made by the generators built for this machine.
function(web_show_data)
  include(ExternalProject)
  ExternalProject_Add(host_tools
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/cmake/web/host-tools
    BINARY_DIR ${CMAKE_BINARY_DIR}/host-tools
    CMAKE_ARGS -DDEMO_SOURCE_DIR=${CMAKE_SOURCE_DIR} -DCMAKE_BUILD_TYPE=RelWithDebInfo
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/host-tools/songgen/compose_song
                     ${CMAKE_BINARY_DIR}/host-tools/meshgen/make_helicopter
                     ${CMAKE_BINARY_DIR}/host-tools/meshgen/make_dinosaur)
  set(files)
  foreach(file mz-lu.it:songgen/compose_song heli.obj:meshgen/make_helicopter dino.obj:meshgen/make_dinosaur)
    string(REPLACE ":" ";" pair ${file})
    list(GET pair 0 name)
    list(GET pair 1 generator)
    add_custom_command(OUTPUT ${DEMO_DATA_DIR}/${name}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${DEMO_DATA_DIR}
      COMMAND ${CMAKE_BINARY_DIR}/host-tools/${generator} ${DEMO_DATA_DIR}/${name}
      DEPENDS host_tools ${CMAKE_BINARY_DIR}/host-tools/${generator}
      COMMENT "Making ${name}")
    list(APPEND files ${DEMO_DATA_DIR}/${name})
  endforeach()
  # One package of the files for both programs: the module and meshes at
  # the root (the programs' working folder), the faces under /fonts.
  set(fonts /usr/share/fonts/truetype/dejavu)
  set(faces DejaVuSansCondensed-BoldOblique.ttf DejaVuSans.ttf)
  set(preload)
  foreach(f ${files})
    get_filename_component(n ${f} NAME)
    list(APPEND preload --preload ${f}@/${n})
  endforeach()
  foreach(f ${faces})
    list(APPEND preload --preload ${fonts}/${f}@/fonts/${f})
  endforeach()
  set(site ${CMAKE_BINARY_DIR}/site)
  add_custom_command(OUTPUT ${site}/show.data ${site}/show-data.js
    COMMAND ${CMAKE_COMMAND} -E make_directory ${site}
    COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs
            python3 /usr/share/emscripten/tools/file_packager.py ${site}/show.data ${preload}
            --js-output=${site}/show-data.js --no-node
    DEPENDS ${files}
    COMMENT "Packing the show's data")
  add_custom_target(show_data ALL DEPENDS ${site}/show.data ${site}/show-data.js)
endfunction()

# The two programs: .js and .wasm in site/, beside the page and the data.
function(web_programs)
  set(site ${CMAKE_BINARY_DIR}/site)
  foreach(w 640 1024)
    set_target_properties(demo${w} PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${site})
    # ASYNCIFY: the show's own loop runs as it is and yields to the browser
    # at each swap and each sleep. The page starts the program (callMain)
    # after the click that lets it play sound; its end (Esc, Q, the show's
    # last row) ends the runtime, which the page hears (onExit).
    target_link_options(demo${w} PRIVATE
      -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
      -sMAX_WEBGL_VERSION=1 -sMIN_WEBGL_VERSION=1 -sENVIRONMENT=web
      -sINVOKE_RUN=0 -sEXIT_RUNTIME=1 -sFORCE_FILESYSTEM=1
      -sEXPORTED_RUNTIME_METHODS=callMain,FS
      # SDL's audio needs these two JavaScript helpers (their names begin
      # with $, which a file keeps away from make and the shell).
      -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/cmake/web/library_functions.json)
    add_dependencies(demo${w} show_data)
  endforeach()
  add_custom_command(OUTPUT ${site}/index.html
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/page.js
            ${CMAKE_SOURCE_DIR}/web/page.css ${CMAKE_SOURCE_DIR}/web/poster.png ${site}/
    DEPENDS ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/page.js ${CMAKE_SOURCE_DIR}/web/page.css
            ${CMAKE_SOURCE_DIR}/web/poster.png
    COMMENT "Copying the page")
  add_custom_target(web_page ALL DEPENDS ${site}/index.html)

  # The zip (cpack -G ZIP in build-web/): one folder any static server can
  # serve as it is, no special headers needed.
  install(FILES ${site}/index.html ${site}/page.js ${site}/page.css ${CMAKE_SOURCE_DIR}/web/poster.png
                ${site}/show.data ${site}/show-data.js ${site}/demo640.js ${site}/demo640.wasm
                ${site}/demo1024.js ${site}/demo1024.wasm
                ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/THIRD-PARTY.md
          DESTINATION . COMPONENT web)
  # Only the page's component: the native packaging files (manual pages,
  # desktop entries, icons) stay out of the zip.
  set(CPACK_COMPONENTS_ALL web PARENT_SCOPE)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON PARENT_SCOPE)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON PARENT_SCOPE)
  set(CPACK_ARCHIVE_WEB_FILE_NAME ${DEMO_PACKAGE_NAME}-${PROJECT_VERSION}-web PARENT_SCOPE)
  set(CPACK_GENERATOR ZIP PARENT_SCOPE)
  set(CPACK_PACKAGE_FILE_NAME ${DEMO_PACKAGE_NAME}-${PROJECT_VERSION}-web PARENT_SCOPE)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON PARENT_SCOPE)
endfunction()
