// SPDX-License-Identifier: MIT
// show_files.cpp -- lookup of the show's data files; stderr lines for the pieces the show will lack
#include "demo/show_files.h"

#include "render/mesh_model.h"

#include <cerrno>   // program_invocation_short_name (glibc)
#include <cstdio>

#ifndef DEMO_SHARE_FOLDER
#error "DEMO_SHARE_FOLDER names the installed data folder under share/"
#endif

platform::DataFileSearch findShowFile(const char* name) { return platform::findDataFile(name, DEMO_SHARE_FOLDER); }

void reportMissing(const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
}

void reportUnloaded(const char* piece, const platform::DataFileSearch& file, const std::string& reason)
{
    const std::string quoted = "\"" + file.path + "\"";
    if (file.found) {
        // A loader that could not open the file may not say why (the
        // player's "Can't open file"): the system's reason is added.
        std::string why = reason;
        const std::string problem = platform::dataFileProblem(file.path);
        if (!problem.empty() && why.find(problem) == std::string::npos)
            why += (why.empty() ? "" : ": ") + problem;
        reportMissing("no " + std::string(piece) + ": " + quoted + " did not load: " + why);
        return;
    }
    std::string line =
        "no " + std::string(piece) + ": " + quoted + " was not found in " + platform::listFolders(file.folders);
    for (const std::string& note : file.passedOver)
        line += "; " + note;
    reportMissing(line);
}

void loadShowMesh(MeshModel& mesh, const char* name, bool center, const char* piece)
{
    const platform::DataFileSearch file = findShowFile(name);
    if (!mesh.load(file.path.c_str(), center))
        reportUnloaded(piece, file, mesh.loadError());
    else if (mesh.getTriangleCount() == 0)
        reportMissing("no " + std::string(piece) + ": \"" + file.path + "\" holds no triangles (" +
                      std::to_string(mesh.getVertexCount()) + " vertices)");
}
