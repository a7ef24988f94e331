// SPDX-License-Identifier: MIT
// show_files.h -- the show's data files, found from wherever the program starts, and the lines naming what is missing
//
// The module and the meshes are looked for in the working directory, then in
// the installed data folder <program's folder>/../share/<package>/, then in
// the program's own folder (platform/data_files.h). Whatever the show will
// lack gets one line on standard error: "<program>: no <piece>: <why>".
// Main thread, except ShowPreload's worker.
#pragma once

#include "platform/data_files.h"
#include "player/player.h"
#include "render/font_face.h"
#include "render/mesh_model.h"

#include <exception>
#include <memory>
#include <string>
#include <thread>

// What the show reads before its first frame that needs no GL context -- the
// fonts' faces (fontconfig and FreeType), the module and the meshes' files
// (the meshes' lists are made later, on the main thread) -- read on a worker
// thread while the main thread makes the window and its context. Nothing is
// printed there: whatever failed is reported by the main thread where the
// show reports it, in the same order and words, after join(). Started
// before the Demo (its constructor makes the window), then handed to it: the
// Demo keeps it for its life, and its player and meshes are the show's.
class ShowPreload {
public:
    // start false: nothing is read, nothing runs (the Demo's init reads
    // the files into the player and the meshes itself).
    explicit ShowPreload(bool start);
    ~ShowPreload();   // joins
    ShowPreload(const ShowPreload&) = delete;
    ShowPreload& operator=(const ShowPreload&) = delete;

    void join();   // waits for the worker, once started; any number of times

    // Filled by the worker; read after join().
    Player player;                             // the module loaded in it, unless moduleFailure
    platform::DataFileSearch moduleFile;       // where the module was looked for
    std::exception_ptr moduleFailure;          // what its load threw; null when it loaded
    std::unique_ptr<FontFace> impactFace;      // bold italic, for every text of the show
    std::unique_ptr<FontFace> wingdingsFace;   // regular, never drawn
    std::exception_ptr fontFailure;            // what a face's lookup threw (out of memory)
    bool modulePending = false;                // the module's load is to be taken over (demo.cpp)

    // A mesh read without GL, its "# " lines kept for the main thread to print.
    struct MeshRead {
        platform::DataFileSearch file;
        bool loaded = false;   // what load returned
        std::string log;
    };
    MeshModel helicopter;   // "heli.obj", as modelled
    MeshModel dinosaur;     // "dino.obj", centred
    MeshRead helicopterRead, dinosaurRead;
    std::exception_ptr meshFailure;   // what a mesh's load threw (out of memory)
    bool meshesPending = false;       // the meshes are to be reported (finishMesh) and compiled

private:
    void load();
    static void joinAtExit();   // the program ended (exit) while the worker ran

    std::thread worker;
};

// Where to open one of the show's files (show::moduleFile, helicopterFile, dinosaurFile).
platform::DataFileSearch findShowFile(const char* name);

// A file that did not load. Names the folders searched when the file was
// nowhere (and what stood in its place: a folder of that name), else its
// path and the loader's reason, with the system's reason when the file
// could not be opened. Returns, for a message box below the loader's text,
// the file's whole path (with the system's reason), or the folders searched.
std::string reportUnloaded(const char* piece, const platform::DataFileSearch& file, const std::string& reason);

// Finds and loads one of the show's meshes; a mesh that did not load, or
// that loaded without a single triangle (an empty file, one of vertices
// only), is reported as the missing piece.
void loadShowMesh(MeshModel& mesh, const char* name, bool center, const char* piece);

// The show's lines for a mesh read by the preload, as loadShowMesh prints
// them: the loader's "# " lines, then what the show will lack. Its lists
// are still to be made (MeshModel::compile).
void finishMesh(MeshModel& mesh, ShowPreload::MeshRead& read, const char* piece);

// Any other missing piece: "<program>: <text>" on standard error.
void reportMissing(const std::string& text);
