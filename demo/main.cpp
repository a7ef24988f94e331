// main.cpp -- the programs demo640 and demo1024: the same source, two window sizes
#include "frame/gl_window.h"

#ifndef DEMO_WIDTH
#error "DEMO_WIDTH and DEMO_HEIGHT choose the deliverable"
#endif

std::unique_ptr<GLWindow> createApplication()
{
    return std::make_unique<GLWindow>(DEMO_WIDTH, DEMO_HEIGHT, "VANT Window", 0, 0, true, true);
}

int main() { return WinMain(platform::getModuleHandle(), nullptr, nullptr, 0); }
