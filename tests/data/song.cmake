# song.cmake -- tests of the song generator and of the module it writes
# (included by tests/data/CMakeLists.txt).
if(TARGET songgen AND TARGET compose_song)
  add_executable(song_tests song_module_test.cpp song_generator_test.cpp)
  target_link_libraries(song_tests PRIVATE songgen PkgConfig::XMP GTest::gtest_main)
  target_compile_definitions(song_tests PRIVATE COMPOSE_SONG_PATH="$<TARGET_FILE:compose_song>")
  add_dependencies(song_tests compose_song)
  gtest_discover_tests(song_tests DISCOVERY_TIMEOUT 30)
endif()

# The same song through the show's own player, when it is part of the build.
if(TARGET songgen AND TARGET player)
  add_executable(song_player_tests song_player_test.cpp)
  target_link_libraries(song_player_tests PRIVATE songgen player GTest::gtest_main)
  gtest_discover_tests(song_player_tests DISCOVERY_TIMEOUT 30)
endif()

# The song measures on signals whose figures are known.
if(TARGET songmeasure)
  add_executable(song_measures_tests song_measures_test.cpp)
  target_link_libraries(song_measures_tests PRIVATE songmeasure GTest::gtest_main)
  gtest_discover_tests(song_measures_tests DISCOVERY_TIMEOUT 30)
endif()

# The built song against its measures: through the show's player and, where
# installed, openmpt123.
if(TARGET songgen AND TARGET songmeasure AND TARGET player)
  add_executable(song_quality_tests song_quality_test.cpp)
  target_link_libraries(song_quality_tests PRIVATE songgen songmeasure player GTest::gtest_main)
  gtest_discover_tests(song_quality_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
endif()
