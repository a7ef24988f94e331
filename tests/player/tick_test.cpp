// tick_test.cpp -- placeholder
