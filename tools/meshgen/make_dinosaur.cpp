// SPDX-License-Identifier: MIT
// make_dinosaur.cpp -- writes the dinosaur mesh: a smooth theropod, head towards -y
//
// Usage: make_dinosaur <out.obj>
//
// Model frame: z up, feet on z = 0, the head towards -y, symmetric about
// x = 0, about 140 units from snout to tail. The body is one implicit
// surface (tapered capsules and ellipsoids blended by smooth unions),
// polygonised and relaxed. Two vertices (data/show_contract.h) are the centres
// of the right and left eye, a little inside the head, each the corner of a tiny hidden
// tetrahedron so that every vertex belongs to a closed solid; the show puts
// its eyeballs there. Deterministic: no randomness, no clock.
#include "data/show_contract.h"
#include "tools/meshgen/implicit_surface.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr int rightEyeVertex = show::dinosaurRightEye;
constexpr int leftEyeVertex = show::dinosaurLeftEye;

// p turned by `degrees` about the x axis around `centre` (into the shape's
// own frame).
Vec3 turnedAboutX(Vec3 p, Vec3 centre, double degrees)
{
    const double a = degrees * std::numbers::pi / 180.0;
    const Vec3 q = p - centre;
    return {q.x, q.y * std::cos(a) - q.z * std::sin(a), q.y * std::sin(a) + q.z * std::cos(a)};
}

// The dinosaur's distance field, for x >= 0 (it is mirrored by |x|).
double dinosaurField(Vec3 p)
{
    p.x = std::fabs(p.x);
    // Trunk: a tilted ellipsoid, chest higher than hips.
    double d = ellipsoidDistance(turnedAboutX(p, {0, 2, 46}, 12.0), {0, 0, 0}, {15.5, 25, 18});
    // Neck and head.
    d = smoothUnion(d, roundConeDistance(p, {0, -14, 54}, {0, -27, 67}, 11.5, 7.5), 5);
    d = smoothUnion(d, ellipsoidDistance(p, {0, -32, 74}, {8.5, 10.5, 9}), 4);
    d = smoothUnion(d, roundConeDistance(p, {0, -37, 69}, {0, -51, 66}, 6.0, 4.8), 3);
    d = smoothUnion(d, roundConeDistance(p, {0, -31, 64}, {0, -47, 61.5}, 5.0, 3.8), 2);
    // Tail, tapering and sinking towards its tip.
    const Vec3 tail[] = {{0, 18, 44}, {0, 36, 39}, {0, 54, 31}, {0, 70, 22}, {0, 82, 16}};
    const double tailRadius[] = {14, 9.5, 6, 3.5, 1.5};
    for (int i = 0; i + 1 < 5; ++i)
        d = smoothUnion(d, roundConeDistance(p, tail[i], tail[i + 1], tailRadius[i], tailRadius[i + 1]), 4);
    // A row of blunt plates along the spine, from the neck down the tail.
    const Vec3 spine[] = {{0, -20, 66},  {0, -10, 64.5}, {0, 0, 63},  {0, 10, 60.5}, {0, 20, 57},
                          {0, 31, 51.5}, {0, 42, 46},    {0, 53, 39}, {0, 63, 32.5}};
    for (int i = 0; i < 9; ++i) {
        const double size = i < 4 ? 1.0 : 1.0 - 0.1 * (i - 3);
        const Vec3 tip = spine[i] + Vec3{0, 3.0 * size, 6.5 * size};
        d = smoothUnion(d, roundConeDistance(p, spine[i], tip, 3.2 * size, 1.0 * size), 1.5);
    }
    // Small arms with two claws.
    double arm = roundConeDistance(p, {10, -16, 42}, {14, -23, 35}, 4.2, 3.2);
    arm = smoothUnion(arm, roundConeDistance(p, {14, -23, 35}, {12, -30, 38}, 3.2, 2.4), 1.5);
    arm = smoothUnion(arm, roundConeDistance(p, {12, -30, 38}, {11, -34, 36}, 1.4, 0.7), 0.8);
    arm = smoothUnion(arm, roundConeDistance(p, {12.5, -30, 38}, {13.5, -33.5, 35}, 1.4, 0.7), 0.8);
    d = smoothUnion(d, arm, 3);
    // Legs: heavy thigh, shin, flat foot with three toes.
    double leg = roundConeDistance(p, {12, 10, 42}, {15, 0, 24}, 11.5, 7.0);
    leg = smoothUnion(leg, roundConeDistance(p, {15, 0, 24}, {15, 8, 7}, 6.5, 4.2), 2.5);
    leg = smoothUnion(leg, ellipsoidDistance(p, {15, 3, 4}, {6, 9, 4}), 2.5);
    leg = smoothUnion(leg, roundConeDistance(p, {15, 0, 3.5}, {10.5, -12, 2.5}, 3.2, 1.8), 1.5);
    leg = smoothUnion(leg, roundConeDistance(p, {15, 0, 3.5}, {15.5, -14, 2.5}, 3.4, 1.9), 1.5);
    leg = smoothUnion(leg, roundConeDistance(p, {15, 0, 3.5}, {20, -11, 2.5}, 3.2, 1.8), 1.5);
    d = smoothUnion(d, leg, 4);
    return d;
}

// Walks from `from` along `direction` to the point where the field is
// `depth` below zero (just inside the surface), by bisection.
Vec3 pointAtDepth(Vec3 from, Vec3 direction, double depth)
{
    double inner = 0, outer = 30;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (inner + outer);
        if (dinosaurField(from + direction * mid) < -depth)
            inner = mid;
        else
            outer = mid;
    }
    return from + direction * inner;
}

// A tiny tetrahedron with `corner` as its first vertex, wound outwards;
// `mirrored` builds the image under x -> -x.
void addTetrahedron(Mesh& mesh, int corner, bool mirrored)
{
    const Vec3 c = mesh.vertices[corner];
    const double s = mirrored ? -0.4 : 0.4;
    const int a = mesh.addVertex(c + Vec3{s, 0, 0});
    const int b = mesh.addVertex(c + Vec3{0, 0.4, 0});
    const int e = mesh.addVertex(c + Vec3{0, 0, 0.4});
    const auto face = [&](int p, int q, int r) {
        if (mirrored)
            mesh.addTriangle(p, r, q);
        else
            mesh.addTriangle(p, q, r);
    };
    face(corner, b, a);
    face(corner, a, e);
    face(corner, e, b);
    face(a, b, e);
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_dinosaur <out.obj>\n");
        return 2;
    }
    const Field field = dinosaurField;
    std::vector<int> mirrorOf;
    Mesh mesh = polygonizeMirrored(field, {0, -66, -6}, {32, 92, 96}, 2.0, 0.8, mirrorOf);
    relaxOnSurface(mesh, field, mirrorOf, 6);

    // Eyes high on the head, looking forward and a little outward.
    const Vec3 rightEye = pointAtDepth({4, -32, 76}, normalize({0.55, -0.65, 0.5}), 1.0);
    const Vec3 leftEye{-rightEye.x, rightEye.y, rightEye.z};
    mesh.insertVertex(rightEyeVertex, rightEye);
    mesh.insertVertex(leftEyeVertex, leftEye);

    Mesh out;
    out.vertices = mesh.vertices;
    out.beginPart("dinosaur");
    out.triangles = mesh.triangles;
    addTetrahedron(out, rightEyeVertex, false);
    addTetrahedron(out, leftEyeVertex, true);
    if (!out.writeText(argv[1], "dinosaur, made by make_dinosaur"))
        return 1;
    std::printf("%s: %d vertices, %d triangles\n", argv[1], out.vertexCount(), out.triangleCount());
    return 0;
}
