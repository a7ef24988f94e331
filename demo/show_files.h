// show_files.h -- the show's data files, found from wherever the program starts, and the lines naming what is missing
//
// The module and the meshes are looked for in the working directory, then in
// the installed data folder <program's folder>/../share/<package>/, then in
// the program's own folder (platform/data_files.h). Whatever the show will
// lack gets one line on standard error: "<program>: no <piece>: <why>".
// Main thread.
#pragma once

#include "platform/data_files.h"

#include <string>

// Where to open one of the show's files ("mz-lu.it", "heli.obj", "dino.obj").
platform::DataFileSearch findShowFile(const char* name);

// A file that did not load. Names the folders searched when the file was
// nowhere, else its path and the loader's reason.
void reportUnloaded(const char* piece, const platform::DataFileSearch& file, const std::string& reason);

// Any other missing piece: "<program>: <text>" on standard error.
void reportMissing(const std::string& text);
