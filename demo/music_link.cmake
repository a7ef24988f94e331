# music_link: the music state of the show and what moves it (no GL, no window),
# included from demo/CMakeLists.txt.
add_library(music_link ${CMAKE_CURRENT_LIST_DIR}/music_link.cpp)
target_include_directories(music_link PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(music_link PUBLIC player platform show_files)
