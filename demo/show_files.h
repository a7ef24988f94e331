// SPDX-License-Identifier: MIT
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

class MeshModel;

// Where to open one of the show's files (show::moduleFile, helicopterFile, dinosaurFile).
platform::DataFileSearch findShowFile(const char* name);

// A file that did not load. Names the folders searched when the file was
// nowhere (and what stood in its place: a folder of that name), else its
// path and the loader's reason, with the system's reason when the file
// could not be opened.
void reportUnloaded(const char* piece, const platform::DataFileSearch& file, const std::string& reason);

// Finds and loads one of the show's meshes; a mesh that did not load, or
// that loaded without a single triangle (an empty file, one of vertices
// only), is reported as the missing piece.
void loadShowMesh(MeshModel& mesh, const char* name, bool center, const char* piece);

// Any other missing piece: "<program>: <text>" on standard error.
void reportMissing(const std::string& text);
