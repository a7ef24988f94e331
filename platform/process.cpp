// process.cpp -- module handle and process exit
#include "process.h"

#include <cstdlib>

namespace platform {

struct ModuleRecord {};

ModuleHandle getModuleHandle()
{
    static ModuleRecord self;
    return &self;
}

void exitProcess(int code) { std::exit(code); }

}   // namespace platform
