# effects.cmake -- tests of the show's effects (included from tests/demo)
add_executable(effects_tests effects_fixture.cpp effects_geometry_test.cpp effects_meshes_test.cpp)
target_link_libraries(effects_tests PRIVATE demo test_support GTest::gtest_main)
gtest_discover_tests(effects_tests DISCOVERY_TIMEOUT 30)

# Not a test: renders every effect alone into PNGs for looking at.
add_executable(effects_gallery effects_gallery.cpp)
target_link_libraries(effects_gallery PRIVATE demo OpenGL::GLU)
