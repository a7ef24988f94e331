// output_test.cpp -- placeholder
