// SPDX-License-Identifier: MIT
// loft.h -- closed solids lofted through cross-section rings
//
// A ring is the closed curve centre + u·C(t) + v·S(t), t from 0 to 2π, where
// C and S are the cosine and sine shaped by a squareness exponent (2 gives an
// ellipse, larger values a rounded rectangle). Rings must be ordered so that
// u × v points along the direction of travel (towards the next ring); the
// loft then winds counter-clockwise seen from outside. The two ends are
// closed by fans to a tip point each, so every loft is a closed solid.
#pragma once

#include "tools/meshgen/mesh.h"

#include <vector>

struct Ring {
    Vec3 centre, u, v;
};

// The ring of half-width `halfWidth` and half-height `halfHeight` across the
// direction `along`; `up` picks which way the half-height points (it must not
// be parallel to `along`).
Ring ringAcross(Vec3 centre, Vec3 along, Vec3 up, double halfWidth, double halfHeight);

// Adds the loft through `rings` (at least one) with `segments` points a
// ring, closed by fans to `startTip` and `endTip`.
void addLoft(Mesh& mesh, const std::vector<Ring>& rings, int segments, Vec3 startTip, Vec3 endTip,
             double squareness = 2.0);

// A tube along a polyline with per-point half-width and half-height; each
// end is rounded by `capRings` extra rings (0 closes it flat).
void addTube(Mesh& mesh, const std::vector<Vec3>& path, const std::vector<double>& halfWidths,
             const std::vector<double>& halfHeights, Vec3 up, int segments, int capRings, double squareness = 2.0);

// An ellipsoid with the given semi-axes; its poles lie on the z axis.
void addEllipsoid(Mesh& mesh, Vec3 centre, Vec3 radii, int segments, int stacks);
