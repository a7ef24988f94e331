// music_link_test.cpp -- placeholder
