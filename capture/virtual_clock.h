// SPDX-License-Identifier: MIT
// virtual_clock.h -- the show's clocks driven by the capture instead of real time
//
// installVirtualClocks points platform::showTime and platform::tickCount at
// one value that only setVirtualTime changes, so every clock reading of the
// show (the Demo's construction, sampleClock, the frame-rate caption) follows
// the captured frame times. Main thread; install before the Demo is built.
#pragma once

#include <cstdint>

void installVirtualClocks();   // both clocks read the virtual time, 0 until set
void removeVirtualClocks();    // the real clocks again
void setVirtualTime(std::uint32_t milliseconds);
std::uint32_t virtualTime();
