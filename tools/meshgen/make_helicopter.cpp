// SPDX-License-Identifier: MIT
// make_helicopter.cpp -- writes the helicopter mesh: a light bubble-canopy helicopter
//
// Usage: make_helicopter <out.obj>
//
// Model frame: z up, the nose towards -y, about 10.7 units from nose to
// tail; the main rotor turns about the z axis, so its hub sits on that axis
// above the origin. The show draws the parts by number, as
// data/show_contract.h numbers them (HelicopterPart); they are written in that
// order. Every piece is a closed solid wound counter-clockwise seen from outside.
// Deterministic: no randomness, no clock.
#include "data/show_contract.h"
#include "tools/meshgen/loft.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <numbers>

namespace {

// One station of the fuselage: distance along the body, height of its
// centre, half-width and half-height of its cross-section.
struct Station {
    double y, z, halfWidth, halfHeight;
};

void addFuselage(Mesh& mesh)
{
    const Station stations[] = {{-3.05, -0.45, 0.30, 0.25}, {-2.80, -0.40, 0.62, 0.45}, {-2.35, -0.30, 0.88, 0.64},
                                {-1.70, -0.18, 1.02, 0.82}, {-0.90, 0.00, 1.08, 1.02},  {0.00, 0.10, 1.05, 1.08},
                                {0.80, 0.15, 0.90, 0.98},   {1.40, 0.25, 0.66, 0.78},   {1.95, 0.38, 0.42, 0.52},
                                {2.35, 0.46, 0.28, 0.34}};
    std::vector<Ring> rings;
    for (const Station& s : stations)
        rings.push_back(ringAcross({0, s.y, s.z}, {0, 1, 0}, {0, 0, 1}, s.halfWidth, s.halfHeight));
    addLoft(mesh, rings, 32, {0, -3.2, -0.47}, {0, 2.5, 0.48}, 2.6);
}

void addCanopy(Mesh& mesh) { addEllipsoid(mesh, {0, -1.45, 0.22}, {0.98, 1.72, 1.05}, 32, 20); }

void addTailBoom(Mesh& mesh)
{
    addTube(mesh, {{0, 1.5, 0.42}, {0, 4.5, 0.62}, {0, 7.05, 0.78}}, {0.34, 0.22, 0.13}, {0.36, 0.23, 0.13}, {0, 0, 1},
            20, 2);
}

void addSkids(Mesh& mesh)
{
    for (const double x : {-1.2, 1.2}) {
        const std::vector<Vec3> path{
            {x, -2.95, -1.12}, {x, -2.72, -1.42}, {x, -2.35, -1.57}, {x, -1.8, -1.6}, {x, 2.1, -1.6}};
        const std::vector<double> r(path.size(), 0.085);
        addTube(mesh, path, r, r, {0, 0, 1}, 12, 2);
    }
    for (const double y : {-1.35, 1.0}) {
        const std::vector<Vec3> path{{-1.2, y, -1.6}, {-1.08, y, -1.25}, {-0.8, y, -0.95},
                                     {0.8, y, -0.95}, {1.08, y, -1.25},  {1.2, y, -1.6}};
        const std::vector<double> r(path.size(), 0.07);
        addTube(mesh, path, r, r, {0, 1, 0}, 10, 1);
    }
}

void addCowlingAndFins(Mesh& mesh)
{
    // Engine cowling on the roof, behind the mast.
    addTube(mesh, {{0, -0.2, 1.12}, {0, 0.7, 1.2}, {0, 1.55, 1.05}}, {0.5, 0.55, 0.38}, {0.3, 0.34, 0.26}, {0, 0, 1},
            20, 3, 3.0);
    // Vertical fin above and below the boom end, swept back.
    addTube(mesh, {{0, 6.55, 0.75}, {0, 6.95, 1.55}, {0, 7.25, 2.05}}, {0.06, 0.05, 0.04}, {0.42, 0.32, 0.22},
            {0, 1, 0}, 12, 1, 3.0);
    addTube(mesh, {{0, 6.75, 0.7}, {0, 7.0, 0.2}}, {0.05, 0.04}, {0.28, 0.18}, {0, 1, 0}, 12, 1, 3.0);
    // Horizontal stabiliser across the boom.
    addTube(mesh, {{-0.95, 5.9, 0.7}, {0, 5.9, 0.7}, {0.95, 5.9, 0.7}}, {0.04, 0.05, 0.04}, {0.2, 0.26, 0.2}, {0, 1, 0},
            12, 1, 3.0);
}

void addMastAndTailRotor(Mesh& mesh)
{
    addTube(mesh, {{0, 0, 1.0}, {0, 0, 2.02}}, {0.11, 0.11}, {0.11, 0.11}, {0, 1, 0}, 14, 0);
    addEllipsoid(mesh, {0, 0, 2.05}, {0.32, 0.32, 0.14}, 16, 8);
    // Tail rotor on the left side of the boom end: shaft, hub, two blades.
    const Vec3 hub{0.3, 7.05, 0.8};
    addTube(mesh, {{0.05, 7.05, 0.8}, hub}, {0.05, 0.05}, {0.05, 0.05}, {0, 0, 1}, 10, 0);
    addEllipsoid(mesh, hub, {0.08, 0.11, 0.11}, 12, 6);
    addTube(mesh, {hub + Vec3{0, 0, -0.85}, hub + Vec3{0, 0, 0.85}}, {0.025, 0.025}, {0.09, 0.09}, {0, 1, 0}, 10, 1,
            3.0);
    addTube(mesh, {hub + Vec3{0, -0.85, 0}, hub + Vec3{0, 0.85, 0}}, {0.025, 0.025}, {0.09, 0.09}, {0, 0, 1}, 10, 1,
            3.0);
}

void addMainRotor(Mesh& mesh)
{
    for (int blade = 0; blade < 4; ++blade) {
        const double a = std::numbers::pi / 4 + blade * std::numbers::pi / 2;
        const Vec3 d{std::cos(a), std::sin(a), 0};
        const Vec3 root = d * 0.22 + Vec3{0, 0, 2.08};
        const Vec3 tip = d * 5.0 + Vec3{0, 0, 2.08};
        // Chord across the blade, thickness up.
        addTube(mesh, {root, tip}, {0.19, 0.19}, {0.035, 0.035}, {0, 0, 1}, 12, 1, 4.0);
    }
}

// The parts in the show's numbering: entry k is part k of the file.
struct Piece {
    show::HelicopterPart part;
    const char* name;
    void (*add)(Mesh&);
};
constexpr Piece pieces[] = {
    {show::heliNothing, "hidden", nullptr},   {show::heliFuselage, "fuselage", addFuselage},
    {show::heliRotor, "rotor", addMainRotor}, {show::heliTailBoom, "tailboom", addTailBoom},
    {show::heliSkids, "skids", addSkids},     {show::heliCowling, "cowling_fins", addCowlingAndFins},
    {show::heliCanopy, "canopy", addCanopy},  {show::heliMast, "mast_tailrotor", addMastAndTailRotor},
};
static_assert(std::size(pieces) == show::helicopterParts);
static_assert(
    [] {
        for (int k = 0; k < show::helicopterParts; ++k)
            if (pieces[k].part != k)
                return false;
        return true;
    }(),
    "pieces are listed in part order");

}   // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_helicopter <out.obj>\n");
        return 2;
    }
    Mesh mesh;
    for (const Piece& piece : pieces) {
        mesh.beginPart(piece.name);
        if (piece.add)
            piece.add(mesh);
    }
    if (!mesh.writeText(argv[1], "helicopter, made by make_helicopter"))
        return 1;
    std::printf("%s: %d vertices, %d triangles\n", argv[1], mesh.vertexCount(), mesh.triangleCount());
    return 0;
}
