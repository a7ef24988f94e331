// SPDX-License-Identifier: MIT
// gl_recorder.cpp -- the --wrap stand-ins that record GL calls and pass them on
#include "gl_recorder.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <initializer_list>

namespace {

// Gates note() alone: the wrappers forward to the real GL either way, so drawing is the same
// whether or not a recording runs.
bool recording = false;
// Filled in call order by note(). Neither the list nor the flag is locked, so start(), the drawing
// and stop() belong on one thread.
std::vector<GlCall> calls;

// A double holds a GLubyte, GLenum or GLfloat exactly, so tests may compare recorded values with
// ==.
void note(const char* name, std::initializer_list<double> args)
{
    if (recording)
        calls.push_back({name, args});
}

}   // namespace

void glRecorder::start()
{
    // Clearing here also drops the calls of a recording that was started but never stopped.
    calls.clear();
    recording = true;
}

std::vector<GlCall> glRecorder::stop()
{
    recording = false;
    // calls is not a local, so a plain return would copy it; the move hands over the buffer. A
    // second stop() without a start() gives an empty list.
    return std::move(calls);
}

// Gives copies, matched on the whole name. No match gives an empty vector, so check the size
// before indexing.
std::vector<GlCall> callsNamed(const std::vector<GlCall>& all, const std::string& name)
{
    std::vector<GlCall> out;
    for (const GlCall& c : all)
        if (c.name == name)
            out.push_back(c);
    return out;
}

// The linker resolves the library's calls to __wrap_X and __real_X to the real X.
extern "C" {
// These must repeat the GL prototypes exactly: C linkage carries no parameter types, so the linker
// would accept a mismatch.
void __real_glColor3ub(GLubyte, GLubyte, GLubyte);
void __real_glColor4ub(GLubyte, GLubyte, GLubyte, GLubyte);
void __real_glBlendFunc(GLenum, GLenum);
void __real_glEnable(GLenum);
void __real_glDisable(GLenum);
void __real_glTranslatef(GLfloat, GLfloat, GLfloat);
void __real_glRotatef(GLfloat, GLfloat, GLfloat, GLfloat);
void __real_glScalef(GLfloat, GLfloat, GLfloat);
void __real_glNormal3f(GLfloat, GLfloat, GLfloat);
void __real_glVertex2f(GLfloat, GLfloat);
void __real_glVertex3f(GLfloat, GLfloat, GLfloat);
void __real_glPushMatrix();
void __real_glPopMatrix();
void __real_glLoadIdentity();
void __real_gluLookAt(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble);

void __wrap_glColor3ub(GLubyte r, GLubyte g, GLubyte b)
{
    // The casts are required, as integer to double counts as narrowing inside braces; GLfloat to
    // double does not.
    note("glColor3ub", {double(r), double(g), double(b)});
    __real_glColor3ub(r, g, b);
}
void __wrap_glColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a)
{
    note("glColor4ub", {double(r), double(g), double(b), double(a)});
    __real_glColor4ub(r, g, b, a);
}
void __wrap_glBlendFunc(GLenum s, GLenum d)
{
    note("glBlendFunc", {double(s), double(d)});
    __real_glBlendFunc(s, d);
}
void __wrap_glEnable(GLenum c)
{
    note("glEnable", {double(c)});
    __real_glEnable(c);
}
void __wrap_glDisable(GLenum c)
{
    note("glDisable", {double(c)});
    __real_glDisable(c);
}
void __wrap_glTranslatef(GLfloat x, GLfloat y, GLfloat z)
{
    note("glTranslatef", {x, y, z});
    __real_glTranslatef(x, y, z);
}
void __wrap_glRotatef(GLfloat a, GLfloat x, GLfloat y, GLfloat z)
{
    note("glRotatef", {a, x, y, z});
    __real_glRotatef(a, x, y, z);
}
void __wrap_glScalef(GLfloat x, GLfloat y, GLfloat z)
{
    note("glScalef", {x, y, z});
    __real_glScalef(x, y, z);
}
void __wrap_glNormal3f(GLfloat x, GLfloat y, GLfloat z)
{
    note("glNormal3f", {x, y, z});
    __real_glNormal3f(x, y, z);
}
void __wrap_glVertex2f(GLfloat x, GLfloat y)
{
    note("glVertex2f", {x, y});
    __real_glVertex2f(x, y);
}
void __wrap_glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    note("glVertex3f", {x, y, z});
    __real_glVertex3f(x, y, z);
}
void __wrap_glPushMatrix()
{
    note("glPushMatrix", {});
    __real_glPushMatrix();
}
void __wrap_glPopMatrix()
{
    note("glPopMatrix", {});
    __real_glPopMatrix();
}
void __wrap_glLoadIdentity()
{
    note("glLoadIdentity", {});
    __real_glLoadIdentity();
}
// Recorded as eye (0 to 2), centre (3 to 5) and up vector (6 to 8).
void __wrap_gluLookAt(GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz, GLdouble ux,
                      GLdouble uy, GLdouble uz)
{
    note("gluLookAt", {ex, ey, ez, cx, cy, cz, ux, uy, uz});
    __real_gluLookAt(ex, ey, ez, cx, cy, cz, ux, uy, uz);
}
}
