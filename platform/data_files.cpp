// data_files.cpp -- data file lookup: working directory, installed share folder, executable's folder
#include "platform/data_files.h"

#include <SDL.h>   // SDL_GetBasePath

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

namespace {

bool isRegularFile(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

}   // namespace

std::string executableFolder()
{
    // SDL reads /proc/self/exe on Linux (links resolved) and asks Windows for
    // the module's file name; the answer ends in a separator.
    char* base = SDL_GetBasePath();
    if (!base)
        return {};
    const fs::path folder = fs::path(base).parent_path();
    SDL_free(base);
    if (!folder.is_absolute())
        return {};
    return folder.string();
}

DataFileSearch findDataFile(const std::string& name, const std::string& shareFolder)
{
    DataFileSearch search;
    search.path = name;

    std::error_code error;
    const fs::path workingDirectory = fs::current_path(error);
    search.folders.push_back(error ? std::string(".") : workingDirectory.string());
    if (isRegularFile(name)) {
        search.found = true;
        return search;
    }

    const std::string exeFolder = executableFolder();
    if (exeFolder.empty())
        return search;
    std::vector<fs::path> candidates;
    if (!shareFolder.empty())
        candidates.push_back((fs::path(exeFolder) / ".." / "share" / shareFolder).lexically_normal());
    candidates.push_back(fs::path(exeFolder));
    for (const fs::path& folder : candidates) {
        // A folder already searched (the program started from its own folder) is not listed twice.
        if (std::find(search.folders.begin(), search.folders.end(), folder.string()) != search.folders.end())
            continue;
        search.folders.push_back(folder.string());
        const fs::path file = folder / name;
        if (isRegularFile(file)) {
            search.path = file.string();
            search.found = true;
            return search;
        }
    }
    return search;
}

std::string listFolders(const std::vector<std::string>& folders)
{
    std::string text;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (i > 0)
            text += i + 1 == folders.size() ? " or " : ", ";
        text += folders[i];
    }
    return text;
}

}   // namespace platform
