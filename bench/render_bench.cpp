// SPDX-License-Identifier: MIT
// render_bench.cpp -- outline font build and text mesh load, against FTGL and tinyobjloader
//
// Prints times from one run and their ratios (ours / theirs: below 1 is faster).
// Font: the 254 glyphs of codes 1-254 of the Impact face (or its stand-in),
// filled, extruded, deviation 0, display lists compiled; FTGL's FTExtrudeFont
// builds the same glyphs of the same file (its glyph construction tessellates
// and compiles), handed the same characters as wide characters (the bytes
// read as Windows-1252, as ours are: a byte string would be read as UTF-8 and
// give it fewer glyphs). Both sides' triangles are counted in GL feedback mode
// so that the figures compare like with like.
// Mesh: generated text meshes of 10k, 100k and 1M triangles; MeshModel::load
// without GL (parse, normals, centring) against tinyobj::LoadObj on the same
// file, then the 1M load with its display list compiled.
#include "harness/temp_folder.h"
#include "render/font_face.h"
#include "render/glyph_outline.h"
#include "render/mesh_model.h"
#include "render/outline_font.h"
#include "render/windows1252.h"

#include <FTGL/ftgl.h>
#include <SDL.h>
#include <tiny_obj_loader.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>   // close, dup2
#include <vector>

namespace {

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    glFinish();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of a few runs: the least disturbed figure.
double bestOf(int runs, const std::function<void()>& work)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, secondsOf(work));
    return best;
}

struct Context {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    Context()
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
                return;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        window = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window)
            context = SDL_GL_CreateContext(window);
    }
    ~Context()
    {
        if (context)
            SDL_GL_DeleteContext(context);
        if (window)
            SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

// The triangles a piece of immediate-mode drawing hands to GL, counted in feedback mode
// with culling off and a view that holds any glyph string.
long trianglesDrawnBy(const std::function<void()>& draw)
{
    static std::vector<GLfloat> buffer(1 << 24);
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-1e6, 1e6, -1e6, 1e6, -1e6, 1e6);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    if (used < 0)
        return -1;   // the buffer overflowed
    long triangles = 0;
    for (GLint i = 0; i < used;) {
        const auto token = static_cast<GLint>(buffer[static_cast<std::size_t>(i)]);
        if (token == GL_POLYGON_TOKEN) {
            const auto n = static_cast<GLint>(buffer[static_cast<std::size_t>(i) + 1]);
            triangles += n - 2;
            i += 2 + 3 * n;
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            i += 1 + 2 * 3;
        } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
                   token == GL_COPY_PIXEL_TOKEN) {
            i += 1 + 3;
        } else {
            i += 2;   // GL_PASS_THROUGH_TOKEN and its value
        }
    }
    return triangles;
}

// A (w+1) x (h+1) grid bent into a wave, two triangles per cell.
std::string writeMesh(const TempFolder& scratch, int triangles)
{
    const int w = static_cast<int>(std::sqrt(triangles / 2.0));
    const int h = triangles / (2 * w);
    const std::string path = (scratch / ("grid_" + std::to_string(triangles) + ".obj")).string();
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fprintf(f, "# generated grid %dx%d\n", w, h);
    for (int y = 0; y <= h; ++y)
        for (int x = 0; x <= w; ++x)
            std::fprintf(f, "v %f %f %f\n", x * 0.01, y * 0.01, 0.1 * std::sin(x * 0.05) * std::cos(y * 0.07));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int a = y * (w + 1) + x + 1, b = a + 1, c = a + w + 1, d = c + 1;
            std::fprintf(f, "f %d %d %d\nf %d %d %d\n", a, b, d, a, d, c);
        }
    if (std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    return path;
}

// MeshModel prints its diagnostics on standard output; keep them out of the figures.
template <typename F>
void quietly(F&& work)
{
    std::fflush(stdout);
    const int saved = dup(1);
    std::FILE* null = std::fopen("/dev/null", "w");
    dup2(fileno(null), 1);
    work();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::fclose(null);
}

}   // namespace

int main()
{
    Context gl;
    if (!gl.context) {
        std::fprintf(stderr, "render_bench: no GL context: %s\n", SDL_GetError());
        return 1;
    }

    // ---- font build ----
    const FontFace face("Impact", true, true);
    if (!face.ok()) {
        std::fprintf(stderr, "render_bench: no Impact face\n");
        return 1;
    }
    std::printf("font: %s (%s)\n", face.family().c_str(), face.file().c_str());
    std::string codes;
    std::wstring characters;
    for (unsigned c = 1; c < 255; ++c) {
        codes += static_cast<char>(c);
        characters += static_cast<wchar_t>(windows1252ToUnicode(c));
    }
    const double ours = bestOf(5, [&] {
        OutlineFont font(nullptr, "Impact", {.bold = true, .italic = true});
        font.prepare(codes.c_str());   // glyphs are built when first needed: all of them, now
    });
    const double ftgl = bestOf(5, [&] {
        FTExtrudeFont font(face.file().c_str());
        font.FaceSize(72);
        font.Depth(7.2f);
        font.UseDisplayList(true);
        font.Advance(characters.c_str());   // builds (vectorises, tessellates, compiles) every glyph
    });
    std::printf("font build, 254 glyphs: ours %.2f ms, FTGL FTExtrudeFont %.2f ms, ratio %.2f\n", ours * 1e3,
                ftgl * 1e3, ours / ftgl);
    const long ourTriangles = trianglesDrawnBy([&] {
        GlyphBuilder builder(face, 0.0f);
        for (unsigned c = 1; c < 255; ++c)
            drawGlyphShape(builder.build(c, true), true, 0.1f);
    });
    const long ftglTriangles = trianglesDrawnBy([&] {
        FTExtrudeFont font(face.file().c_str());
        font.FaceSize(72);
        font.Depth(7.2f);
        font.UseDisplayList(false);
        font.Render(characters.c_str());
    });
    std::printf("triangles of those glyphs: ours %ld, FTGL %ld (its curves are cut into fixed steps, ours to the "
                "finest deviation)\n",
                ourTriangles, ftglTriangles);

    // ---- mesh load ----
    double perTriangle10k = 0;
    const TempFolder scratch("render_bench.");
    for (const int n : {10000, 100000, 1000000}) {
        const std::string path = writeMesh(scratch, n);
        const int runs = n >= 1000000 ? 3 : 5;
        int loaded = 0;
        const double mine = bestOf(runs, [&] {
            MeshModel model;
            model.useGl = false;
            quietly([&] { model.load(path.c_str(), true); });
            loaded = model.triangleCount;
        });
        const double tiny = bestOf(runs, [&] {
            tinyobj::attrib_t attrib;
            std::vector<tinyobj::shape_t> shapes;
            std::vector<tinyobj::material_t> materials;
            std::string warn, err;
            tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str(), nullptr, true);
        });
        const double perTriangle = mine / loaded * 1e9;
        if (n == 10000)
            perTriangle10k = perTriangle;
        std::printf("mesh load, %d triangles: ours %.1f ms (%.0f ns/triangle), tinyobjloader %.1f ms, ratio %.2f",
                    loaded, mine * 1e3, perTriangle, tiny * 1e3, mine / tiny);
        if (n != 10000)
            std::printf(", ns/triangle vs 10k %.2f", perTriangle / perTriangle10k);
        std::printf("\n");
        if (n == 1000000) {
            const double withLists = bestOf(runs, [&] {
                MeshModel model;
                quietly([&] { model.load(path.c_str(), true); });
            });
            std::printf("mesh load, 1M triangles with the display list compiled: %.1f ms\n", withLists * 1e3);
        }
        std::remove(path.c_str());
    }
    return 0;
}
