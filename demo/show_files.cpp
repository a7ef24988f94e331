// SPDX-License-Identifier: MIT
// show_files.cpp -- lookup of the show's data files; stderr lines for the pieces the show will lack
#include "demo/show_files.h"

#include "data/show_contract.h"   // show::moduleFile
#include "platform/printable.h"
#include "render/mesh_model.h"

#include <cerrno>   // program_invocation_short_name (glibc)
#include <cstdio>
#include <cstdlib>   // atexit

#ifndef DEMO_SHARE_FOLDER
#error "DEMO_SHARE_FOLDER names the installed data folder under share/"
#endif

platform::DataFileSearch findShowFile(const char* name) { return platform::findDataFile(name, DEMO_SHARE_FOLDER); }

void reportMissing(const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
}

std::string reportUnloaded(const char* piece, const platform::DataFileSearch& file, const std::string& reason)
{
    const std::string quoted = "\"" + platform::printable(file.path) + "\"";
    if (file.found) {
        // A loader that could not open the file may not say why (the
        // player's "Can't open file"): the system's reason is added.
        std::string why = reason;
        const std::string problem = platform::dataFileProblem(file.path);
        const bool added = !problem.empty() && why.find(problem) == std::string::npos;
        if (added)
            why += (why.empty() ? "" : ": ") + problem;
        reportMissing("no " + std::string(piece) + ": " + quoted + " did not load: " + why);
        // The box shows the loader's text already: the whole path, and the system's reason.
        const bool relative = !file.path.empty() && file.path[0] != '/' && file.path.find(':') == std::string::npos;
        const std::string whole = relative && !file.folders.empty() ? file.folders[0] + "/" + file.path : file.path;
        return "\"" + whole + "\"" + (added ? ": " + problem : "");
    }
    std::string line = quoted + " was not found in " + platform::printable(platform::listFolders(file.folders));
    // The box does not wrap its lines: one folder a line there.
    std::string box = quoted + " was not found in:";
    for (const std::string& folder : file.folders)
        box += "\n    " + platform::printable(folder);
    for (const std::string& note : file.passedOver) {
        line += "; " + note;
        box += "\n" + note;
    }
    reportMissing("no " + std::string(piece) + ": " + line);
    return box;
}

namespace {
void reportShowMesh(const MeshModel& mesh, const platform::DataFileSearch& file, bool loaded, const char* piece)
{
    if (!loaded)
        reportUnloaded(piece, file, mesh.loadError());
    else if (mesh.getTriangleCount() == 0)
        reportMissing("no " + std::string(piece) + ": \"" + file.path + "\" holds no triangles (" +
                      std::to_string(mesh.getVertexCount()) + " vertices)");
}

void readMesh(MeshModel& mesh, ShowPreload::MeshRead& read, const char* name, bool center)
{
    mesh.useGl = false;
    mesh.log = &read.log;
    read.file = findShowFile(name);
    read.loaded = mesh.load(read.file.path.c_str(), center);
    mesh.log = nullptr;
}
}   // namespace

void loadShowMesh(MeshModel& mesh, const char* name, bool center, const char* piece)
{
    const platform::DataFileSearch file = findShowFile(name);
    const bool loaded = mesh.load(file.path.c_str(), center);
    reportShowMesh(mesh, file, loaded, piece);
}

void finishMesh(MeshModel& mesh, ShowPreload::MeshRead& read, const char* piece)
{
    std::fputs(read.log.c_str(), stdout);
    reportShowMesh(mesh, read.file, read.loaded, piece);
}

namespace {
ShowPreload* running = nullptr;   // the preload whose worker may still run (main thread)
}   // namespace

ShowPreload::ShowPreload(bool start)
{
    if (!start)
        return;
    // An exit while the worker runs (a window that cannot be made ends the
    // program from the middle of the Demo's construction) waits for it first,
    // and only then releases what the fonts' lookups share.
    FontFace::releaseLookupsAtExit();
    static const bool registered = std::atexit(joinAtExit) == 0;
    (void)registered;
    running = this;
    modulePending = true;
    meshesPending = true;
    worker = std::thread([this] { load(); });
}

ShowPreload::~ShowPreload() { join(); }

void ShowPreload::join()
{
    if (worker.joinable())
        worker.join();
    if (running == this)
        running = nullptr;
}

void ShowPreload::joinAtExit()
{
    if (running)
        running->join();
}

// The same lookups, in the same order, as the show makes them on the main thread without a preload.
void ShowPreload::load()
{
    try {
        impactFace = std::make_unique<FontFace>("Impact", true, true);
        wingdingsFace = std::make_unique<FontFace>("Wingdings", false, false);
    } catch (...) {
        fontFailure = std::current_exception();
    }
    try {
        moduleFile = findShowFile(show::moduleFile);
        player.loadModule(moduleFile.path.c_str());
    } catch (...) {
        moduleFailure = std::current_exception();
    }
    try {
        readMesh(helicopter, helicopterRead, show::helicopterFile, false);
        readMesh(dinosaur, dinosaurRead, show::dinosaurFile, true);
    } catch (...) {
        meshFailure = std::current_exception();
    }
}
