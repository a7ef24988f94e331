// SPDX-License-Identifier: MIT
// loft.cpp -- closed solids lofted through cross-section rings
#include "tools/meshgen/loft.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Builds closed solids from stacked cross-section rings, each end closed by a fan of triangles to
// a tip vertex. addTube and addEllipsoid only work out rings and tips; addLoft turns them into
// vertices and triangles, indexed from the mesh's current vertex count so that several solids can
// share one mesh. Rings must follow one another in the direction of u × v, or the faces would
// point inwards.
Ring ringAcross(Vec3 centre, Vec3 along, Vec3 up, double halfWidth, double halfHeight)
{
    const Vec3 d = normalize(along);
    // up need not be perpendicular to along, but must not be parallel to it, or nothing is left to
    // normalise.
    const Vec3 v = normalize(up - d * dot(up, d));
    // u = v × d makes (u, v, d) right-handed, so u × v = d.
    return {centre, cross(v, d) * halfWidth, v * halfHeight};
}

namespace {

// Signed power that keeps the sign: the superellipse profile.
double shaped(double c, double exponent)
{
    // pow gives NaN for a negative base with a fractional exponent, hence fabs first. Exponent 2
    // keeps c as it is (an ellipse); 4 lifts 0.707 to about 0.84, a boxier outline.
    const double m = std::pow(std::fabs(c), 2.0 / exponent);
    return c < 0 ? -m : m;
}

}   // namespace

void addLoft(Mesh& mesh, const std::vector<Ring>& rings, int segments, Vec3 startTip, Vec3 endTip, double squareness)
{
    const int first = mesh.vertexCount();
    for (const Ring& r : rings)
        for (int j = 0; j < segments; ++j) {
            const double t = 2.0 * std::numbers::pi * j / segments;
            mesh.addVertex(r.centre + r.u * shaped(std::cos(t), squareness) + r.v * shaped(std::sin(t), squareness));
        }
    // The modulo leads column j + 1 = segments back to column 0, so the seam shares its vertices.
    const auto at = [&](int ring, int j) { return first + ring * segments + (j % segments); };
    for (int i = 0; i + 1 < static_cast<int>(rings.size()); ++i)
        for (int j = 0; j < segments; ++j) {
            mesh.addTriangle(at(i, j), at(i, j + 1), at(i + 1, j + 1));
            mesh.addTriangle(at(i, j), at(i + 1, j + 1), at(i + 1, j));
        }
    const int last = static_cast<int>(rings.size()) - 1;
    const int s = mesh.addVertex(startTip);
    const int e = mesh.addVertex(endTip);
    for (int j = 0; j < segments; ++j) {
        // Wound opposite to the end fan, so this cap faces back against the travel.
        mesh.addTriangle(s, at(0, j + 1), at(0, j));
        mesh.addTriangle(e, at(last, j), at(last, j + 1));
    }
}

void addTube(Mesh& mesh, const std::vector<Vec3>& path, const std::vector<double>& halfWidths,
             const std::vector<double>& halfHeights, Vec3 up, int segments, int capRings, double squareness)
{
    const int n = static_cast<int>(path.size());
    std::vector<Vec3> along(n);
    // Central difference, one-sided at the two ends.
    for (int i = 0; i < n; ++i)
        along[i] = normalize(path[std::min(i + 1, n - 1)] - path[std::max(i - 1, 0)]);
    std::vector<Ring> rings;
    // Rounded ends: quarter circles of rings shrinking towards the tips.
    const auto capRing = [&](int i, double angle, double sign) {
        const double r = std::min(halfWidths[i], halfHeights[i]);
        return ringAcross(path[i] + along[i] * (sign * r * std::sin(angle)), along[i], up,
                          halfWidths[i] * std::cos(angle), halfHeights[i] * std::cos(angle));
    };
    // Counts down to run from the tip inwards: capRings = 2 gives 60, then 30 degrees. The tip
    // vertex stands in for 90, where a ring would have no size.
    for (int k = capRings; k >= 1; --k)
        rings.push_back(capRing(0, (std::numbers::pi / 2) * k / (capRings + 1), -1.0));
    for (int i = 0; i < n; ++i)
        rings.push_back(ringAcross(path[i], along[i], up, halfWidths[i], halfHeights[i]));
    for (int k = 1; k <= capRings; ++k)
        rings.push_back(capRing(n - 1, (std::numbers::pi / 2) * k / (capRings + 1), 1.0));
    // Without cap rings the tip lies in the end ring's plane, which makes a flat cap.
    const Vec3 startTip = capRings > 0 ? path[0] - along[0] * std::min(halfWidths[0], halfHeights[0]) : path[0];
    const Vec3 endTip =
        capRings > 0 ? path[n - 1] + along[n - 1] * std::min(halfWidths[n - 1], halfHeights[n - 1]) : path[n - 1];
    addLoft(mesh, rings, segments, startTip, endTip, squareness);
}

void addEllipsoid(Mesh& mesh, Vec3 centre, Vec3 radii, int segments, int stacks)
{
    std::vector<Ring> rings;
    // The poles k = 0 and k = stacks are left to the tips; 4 stacks give rings at 45, 90 and 135
    // degrees.
    for (int k = 1; k < stacks; ++k) {
        const double a = std::numbers::pi * k / stacks;
        const double s = std::sin(a);
        // From the south pole upwards: x, y axes with x × y = +z, the travel.
        rings.push_back(
            {centre + Vec3{0, 0, -radii.z * std::cos(a)}, Vec3{radii.x * s, 0, 0}, Vec3{0, radii.y * s, 0}});
    }
    addLoft(mesh, rings, segments, centre - Vec3{0, 0, radii.z}, centre + Vec3{0, 0, radii.z});
}
