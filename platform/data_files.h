// data_files.h -- finding a program's data files from wherever it was started
//
// A file name is looked for in three folders, in this order:
//   1. the working directory;
//   2. <executable's folder>/../share/<shareFolder>/, where an installation
//      puts the data (bin/ and share/ under one prefix);
//   3. the executable's own folder (a program copied together with its data).
// The executable's folder is the one the system reports (/proc/self/exe on
// Linux, symbolic links resolved; the module file name on Windows),
// so a link to the program elsewhere still finds the files installed with it.
// Any thread; reads the file system on every call.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct DataFileSearch {
    std::string path;                   // the file to open: the name itself when found in the
                                        // working directory or nowhere, else an absolute path
    bool found = false;                 // a regular file (or a link to one) was found
    std::vector<std::string> folders;   // the folders looked in, in order, absolute where known
};

// name: a plain file name ("song.it"). shareFolder: the folder under share/
// the installation uses; empty skips that step.
DataFileSearch findDataFile(const std::string& name, const std::string& shareFolder);

// The running executable's folder, absolute; empty when the system does not tell.
std::string executableFolder();

// The folders of a search joined for a message: "/a, /b or /c".
std::string listFolders(const std::vector<std::string>& folders);

}   // namespace platform
