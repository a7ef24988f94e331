// SPDX-License-Identifier: MIT
// implicit_surface.h -- signed-distance shapes and their polygonisation
//
// A shape is a field f over space, negative inside, positive outside and
// roughly the distance to the surface near it. polygonizeMirrored samples f
// on a grid and extracts the surface f = 0 by marching tetrahedra (each grid
// cube split into six tetrahedra around its main diagonal), which gives a
// closed, consistently wound surface with no ambiguous cases. Fields that
// are symmetric about the plane x = 0 are sampled on the half x >= 0 only;
// that half is mirrored and stitched along the plane, so the mesh is exactly
// symmetric.
#pragma once

#include "tools/meshgen/mesh.h"

#include <functional>
#include <vector>

using Field = std::function<double(Vec3)>;

// Primitive distances (approximate where noted) and their smooth union.
double ellipsoidDistance(Vec3 p, Vec3 centre, Vec3 radii);                // approximate
double roundConeDistance(Vec3 p, Vec3 a, Vec3 b, double ra, double rb);   // radius blends from ra at a to rb at b
double smoothUnion(double d1, double d2, double k);                       // k: blend width, 0 = plain union

// The outward gradient direction of f at p (central differences of width h).
Vec3 fieldNormal(const Field& f, Vec3 p, double h);

// The symmetric surface mesh of a field that is mirror-symmetric about x = 0
// (f(x, y, z) == f(-x, y, z)) and positive on the boundary of the box
// [-hi.x, hi.x] × [lo.y, hi.y] × [lo.z, hi.z]. `mirrorOf` receives, for every
// vertex, the index of its mirror image (itself on the plane). Edges shorter
// than `minEdge` are merged away where that keeps the surface closed and
// unfolded (0 keeps them all).
Mesh polygonizeMirrored(const Field& f, Vec3 lo, Vec3 hi, double step, double minEdge, std::vector<int>& mirrorOf);

// Evens out the triangles: moves every vertex towards the mean of its
// neighbours within the tangent plane, then back onto the surface; the
// result is made exactly symmetric again through `mirrorOf`.
void relaxOnSurface(Mesh& mesh, const Field& f, const std::vector<int>& mirrorOf, int iterations);
