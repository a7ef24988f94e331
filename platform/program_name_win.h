// SPDX-License-Identifier: MIT
// program_name_win.h -- glibc's program_invocation_short_name on Windows: the
// program's file name without folder and ".exe" ("demo640"), for messages.
// Defined in process_win.cpp; handed to the sources that print it by the
// Windows build (forced include, cmake/windows.cmake: windows_program_name).
#pragma once

extern "C" const char* program_invocation_short_name;
