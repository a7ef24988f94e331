// real_modules_test.cpp -- placeholder
