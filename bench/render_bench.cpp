// render_bench.cpp -- outline font build and text mesh load, against FTGL and tinyobjloader
//
// Prints times from one run and their ratios (ours / theirs: below 1 is faster).
// Font: 255 glyphs of the Impact face (or its stand-in), filled, extruded,
// deviation 0, display lists compiled; FTGL's FTExtrudeFont builds the same
// glyphs of the same file (its glyph construction tessellates and compiles).
// Mesh: generated text meshes of 10k, 100k and 1M triangles; MeshModel::load
// without GL (parse, normals, centring) against tinyobj::LoadObj on the same
// file, then the 1M load with its display list compiled.
#include "bench/scratch_folder.h"
#include "render/font_face.h"
#include "render/mesh_model.h"
#include "render/outline_font.h"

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

// A (w+1) x (h+1) grid bent into a wave, two triangles per cell.
std::string writeMesh(const ScratchFolder& scratch, int triangles)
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
    const double ours = bestOf(5, [] { OutlineFont font(nullptr, "Impact", true, true, true, 0.0f, 0.1f, 255, 0); });
    std::string codes;
    for (int c = 1; c < 255; ++c)
        codes += static_cast<char>(c);
    const double ftgl = bestOf(5, [&] {
        FTExtrudeFont font(face.file().c_str());
        font.FaceSize(72);
        font.Depth(7.2f);
        font.UseDisplayList(true);
        font.Advance(codes.c_str());   // builds (vectorises, tessellates, compiles) every glyph
    });
    std::printf("font build, 255 glyphs: ours %.2f ms, FTGL FTExtrudeFont %.2f ms, ratio %.2f\n", ours * 1e3,
                ftgl * 1e3, ours / ftgl);

    // ---- mesh load ----
    double perTriangle10k = 0;
    const ScratchFolder scratch("render_bench");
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
