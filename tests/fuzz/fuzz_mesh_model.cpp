// SPDX-License-Identifier: MIT
// fuzz_mesh_model.cpp -- libFuzzer target: MeshModel::load on arbitrary bytes
//
// Built twice: without GL (useGl off: counts, parsing, normals and centring)
// and, with FUZZ_MESH_WITH_GL, into a hidden GL context so the display
// lists are compiled and called too. A successful load must leave arrays
// that match the counts and corners that index them; a failed one must
// leave arrays no larger than the counts. stdout carries the loader's
// diagnostics: run with -close_fd_mask=1 to keep them off the terminal.
#include "render/mesh_model.h"
#include "tests/fuzz/fuzz_input_file.h"

#ifdef FUZZ_MESH_WITH_GL
#include "harness/gl_test_context.h"
#include <SDL.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

void checkModel(const MeshModel& m, bool loaded)
{
    check(m.vertexCount >= 0 && m.triangleCount >= 0 && m.partCount >= 0, "negative count");
    const std::size_t v = static_cast<std::size_t>(m.vertexCount), t = static_cast<std::size_t>(m.triangleCount);
    if (!loaded) {
        check(m.vertices.size() <= 3 * v && m.triangles.size() <= 3 * t, "partial arrays past the counts");
        return;
    }
    check(m.vertices.size() == 3 * v, "vertex array size");
    check(m.triangles.size() == 3 * t, "triangle array size");
    check(m.normals.size() == 3 * v, "normal array size");
    check(m.partCount <= MeshModel::maxParts, "part count");
    check(t == 0 || m.partCount > 0, "triangles without parts");
    for (const int corner : m.triangles)
        check(corner >= 0 && static_cast<std::size_t>(corner) < v, "corner index");
    for (const float x : m.vertices)
        check(std::isfinite(x), "vertex not finite");
    for (std::size_t i = 0; i < v; ++i) {
        const float* n = &m.normals[3 * i];
        check(std::isfinite(n[0]) && std::isfinite(n[1]) && std::isfinite(n[2]), "normal not finite");
        const double length = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
        check(length == 0.0 || std::fabs(length - 0.01) < 1e-4, "normal length");
    }
}

#ifdef FUZZ_MESH_WITH_GL
bool chooseVideoDriver()
{
    if (!std::getenv("DISPLAY"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    return true;
}

// One context for the whole process, made on the first input.
GLTestContext& context()
{
    static const bool chosen = chooseVideoDriver();
    static GLTestContext gl(16, 16);
    (void)chosen;
    check(gl.ok(), "no GL context (run under xvfb-run or with SDL's offscreen driver)");
    return gl;
}
#endif

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FuzzInputFile file;
#ifdef FUZZ_MESH_WITH_GL
    context();
    const bool withGl = true;
#else
    const bool withGl = false;
#endif
    file.write(data, size);
    const bool centre = size > 0 && (data[size - 1] & 1);

    MeshModel model;
    model.useGl = withGl;
    const bool loaded = model.load(file.path(), centre);
    checkModel(model, loaded);
    if (withGl) {
        if (loaded)
            check(model.partCount == 0 || model.listBase != 0, "parts without lists");
        model.draw(0);
    }
    // The steps callable on their own must cope with a partly loaded model.
    model.computeNormals();
    model.center();
    model.draw(0);
    model.clear();
    check(model.vertices.empty() && model.triangles.empty() && model.normals.empty() && model.listBase == 0,
          "clear leaves content");
    return 0;
}
