// main.cpp -- the programs demo640 and demo1024: the same show, two window sizes
#include "demo/demo.h"

#ifndef DEMO_WIDTH
#error "DEMO_WIDTH and DEMO_HEIGHT choose the deliverable"
#endif

std::unique_ptr<GLWindow> createApplication() { return std::make_unique<Demo>(DEMO_WIDTH, DEMO_HEIGHT); }

int main() { return WinMain(platform::getModuleHandle(), nullptr, nullptr, 0); }
