// show_files.cpp -- lookup of the show's data files; stderr lines for the pieces the show will lack
#include "demo/show_files.h"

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
    if (file.found)
        reportMissing("no " + std::string(piece) + ": " + quoted + " did not load: " + reason);
    else
        reportMissing("no " + std::string(piece) + ": " + quoted + " was not found in " +
                      platform::listFolders(file.folders));
}
