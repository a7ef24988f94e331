// SPDX-License-Identifier: MIT
// posix_web.cpp -- the POSIX calls the browser's C library lacks, failing as a system without them fails
//
// A page starts no processes: posix_spawnp says ENOSYS, so a capture asked
// for a video through ffmpeg ends with "cannot start ffmpeg: Function not
// implemented" (PNG frames and the WAV need no child). prctl has no
// parent-death signal to set. The GL calls no texture-free show makes but
// libGLU's quadrics name are no-ops.
#include <GL/gl.h>

#include <cerrno>
#include <spawn.h>

extern "C" {

int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*, char* const[],
                 char* const[])
{
    return ENOSYS;
}

int prctl(int, ...)
{
    errno = ENOSYS;
    return -1;
}

void glTexCoord2f(GLfloat, GLfloat) {}

}   // extern "C"
