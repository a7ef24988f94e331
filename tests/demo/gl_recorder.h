// SPDX-License-Identifier: MIT
// gl_recorder.h -- records the GL calls a piece of drawing code makes
//
// The test program is linked with -Wl,--wrap for the functions below, so every
// call to them from the demo and render libraries (and the test itself) goes
// through a recorder that notes it and then makes the real call. Recording is
// off until start(); the calls are then kept in order with their arguments as
// doubles (enums and bytes as their numeric values).
//
// Recorded: glColor3ub glColor4ub glBlendFunc glEnable glDisable glTranslatef
// glRotatef glScalef glNormal3f glVertex2f glVertex3f glPushMatrix
// glPopMatrix glLoadIdentity gluLookAt.
#pragma once

#include <string>
#include <vector>

struct GlCall {
    std::string name;
    std::vector<double> args;
    bool operator==(const GlCall&) const = default;
};

namespace glRecorder {
void start();                 // forget what was recorded, record from now on
std::vector<GlCall> stop();   // stop recording; the calls since start
}   // namespace glRecorder

// The calls named name, in order.
std::vector<GlCall> callsNamed(const std::vector<GlCall>& calls, const std::string& name);
