// SPDX-License-Identifier: MIT
// implicit_surface.cpp -- signed-distance shapes and their polygonisation
#include "tools/meshgen/implicit_surface.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <unordered_map>

double ellipsoidDistance(Vec3 p, Vec3 centre, Vec3 radii)
{
    const Vec3 q = p - centre;
    const Vec3 s{q.x / radii.x, q.y / radii.y, q.z / radii.z};
    // Scaled sphere distance: exact on the surface, a fair estimate near it.
    return (length(s) - 1.0) * std::min({radii.x, radii.y, radii.z});
}

double roundConeDistance(Vec3 p, Vec3 a, Vec3 b, double ra, double rb)
{
    const Vec3 ab = b - a;
    const double t = std::clamp(dot(p - a, ab) / dot(ab, ab), 0.0, 1.0);
    return length(p - (a + ab * t)) - (ra + (rb - ra) * t);
}

double smoothUnion(double d1, double d2, double k)
{
    if (k <= 0)
        return std::min(d1, d2);
    const double h = std::clamp(0.5 + 0.5 * (d2 - d1) / k, 0.0, 1.0);
    return d2 + (d1 - d2) * h - k * h * (1.0 - h);
}

namespace {

Vec3 fieldGradient(const Field& f, Vec3 p, double h)
{
    return Vec3{f(p + Vec3{h, 0, 0}) - f(p - Vec3{h, 0, 0}), f(p + Vec3{0, h, 0}) - f(p - Vec3{0, h, 0}),
                f(p + Vec3{0, 0, h}) - f(p - Vec3{0, 0, h})} /
           (2 * h);
}

// Newton steps along the gradient back onto f = 0.
Vec3 projectOnto(const Field& f, Vec3 p, double h)
{
    for (int i = 0; i < 3; ++i) {
        const Vec3 g = fieldGradient(f, p, h);
        const double gg = dot(g, g);
        if (gg < 1e-12)
            break;
        p = p - g * (f(p) / gg);
    }
    return p;
}

// The six tetrahedra of a cube around its diagonal from corner 0 to corner 7
// (corner bits: 1 = +x, 2 = +y, 4 = +z). Neighbouring cubes split their
// shared faces along the same diagonal, so the pieces fit together.
constexpr std::array<std::array<int, 4>, 6> cubeTetrahedra{
    {{0, 1, 3, 7}, {0, 2, 3, 7}, {0, 2, 6, 7}, {0, 4, 6, 7}, {0, 4, 5, 7}, {0, 1, 5, 7}}};

}   // namespace

Vec3 fieldNormal(const Field& f, Vec3 p, double h) { return normalize(fieldGradient(f, p, h)); }

namespace {

// Merges the ends of edges shorter than minLength (the slivers marching
// tetrahedra leaves where the surface passes close to a grid point). An edge
// is merged only when its ends share exactly the two neighbours across it
// (the link condition, which keeps the surface a manifold) and no triangle
// around it turns over. Vertices on the plane x = 0 stay where they are:
// an edge from one of them is merged into it, an edge between two is kept,
// and no edge or triangle may come to lie in the plane off the half
// surface's rim, where it would meet its own mirror image.
void collapseShortEdges(Mesh& mesh, std::vector<bool>& onPlane, const Field& f, double minLength, double h)
{
    const int n = mesh.vertexCount();
    std::vector<std::vector<int>> trianglesOf(n);
    for (int t = 0; t < mesh.triangleCount(); ++t)
        for (const int c : mesh.triangles[t])
            trianglesOf[c].push_back(t);
    std::vector<bool> triangleAlive(mesh.triangles.size(), true), vertexAlive(n, true);
    const auto neighbours = [&](int v) {
        std::vector<int> list;
        for (const int t : trianglesOf[v])
            for (const int c : mesh.triangles[t])
                if (c != v)
                    list.push_back(c);
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        return list;
    };
    const auto normalOf = [&](const std::array<int, 3>& t) {
        const Vec3 a = mesh.vertices[t[0]], b = mesh.vertices[t[1]], c = mesh.vertices[t[2]];
        return cross(b - a, c - b);
    };
    const auto tryCollapse = [&](int a, int b) {
        if (onPlane[a] && onPlane[b])
            return false;
        const int keep = onPlane[a] ? a : onPlane[b] ? b : std::min(a, b);
        const int drop = keep == a ? b : a;
        const std::vector<int> na = neighbours(a), nb = neighbours(b);
        std::vector<int> common;
        std::set_intersection(na.begin(), na.end(), nb.begin(), nb.end(), std::back_inserter(common));
        if (common.size() != 2 || neighbours(common[0]).size() <= 3 || neighbours(common[1]).size() <= 3)
            return false;
        // Merged into a plane vertex, the dropped vertex's other plane
        // neighbours would gain edges across the half surface, off its rim.
        if (onPlane[keep])
            for (const int c : drop == a ? na : nb)
                if (c != keep && onPlane[c] && std::find(common.begin(), common.end(), c) == common.end())
                    return false;
        const Vec3 target =
            onPlane[keep] ? mesh.vertices[keep] : projectOnto(f, (mesh.vertices[a] + mesh.vertices[b]) * 0.5, h);
        // No surviving triangle may turn over or fold.
        for (const int v : {a, b})
            for (const int t : trianglesOf[v]) {
                const auto& tri = mesh.triangles[t];
                if (std::find(tri.begin(), tri.end(), a) != tri.end() &&
                    std::find(tri.begin(), tri.end(), b) != tri.end())
                    continue;
                if (v == drop) {
                    int planeCorners = 0;
                    for (const int c : tri)
                        planeCorners += (c == drop ? onPlane[keep] : onPlane[c]) ? 1 : 0;
                    if (planeCorners == 3)
                        return false;
                }
                const Vec3 before = normalOf(tri);
                const Vec3 saved = mesh.vertices[v];
                mesh.vertices[v] = target;
                const Vec3 after = normalOf(tri);
                mesh.vertices[v] = saved;
                if (dot(before, after) <= 0.3 * length(before) * length(after))
                    return false;
            }
        for (const int t : trianglesOf[drop]) {
            auto& tri = mesh.triangles[t];
            if (std::find(tri.begin(), tri.end(), keep) != tri.end()) {
                triangleAlive[t] = false;
                continue;
            }
            for (int& c : tri)
                if (c == drop)
                    c = keep;
            trianglesOf[keep].push_back(t);
        }
        auto& own = trianglesOf[keep];
        own.erase(std::remove_if(own.begin(), own.end(), [&](int t) { return !triangleAlive[t]; }), own.end());
        for (const int v : common) {
            auto& list = trianglesOf[v];
            list.erase(std::remove_if(list.begin(), list.end(), [&](int t) { return !triangleAlive[t]; }), list.end());
        }
        trianglesOf[drop].clear();
        vertexAlive[drop] = false;
        mesh.vertices[keep] = target;
        return true;
    };
    for (int pass = 0; pass < 4; ++pass) {
        bool changed = false;
        for (int t = 0; t < mesh.triangleCount(); ++t)
            for (int e = 0; e < 3 && triangleAlive[t]; ++e) {
                const int a = mesh.triangles[t][e], b = mesh.triangles[t][(e + 1) % 3];
                if (length(mesh.vertices[a] - mesh.vertices[b]) < minLength && tryCollapse(a, b))
                    changed = true;
            }
        if (!changed)
            break;
    }
    // Renumber what is left, keeping the order.
    std::vector<int> newIndex(n, -1);
    Mesh compact;
    std::vector<bool> compactPlane;
    for (int v = 0; v < n; ++v)
        if (vertexAlive[v]) {
            newIndex[v] = compact.addVertex(mesh.vertices[v]);
            compactPlane.push_back(onPlane[v]);
        }
    for (int t = 0; t < mesh.triangleCount(); ++t)
        if (triangleAlive[t]) {
            const auto& tri = mesh.triangles[t];
            compact.addTriangle(newIndex[tri[0]], newIndex[tri[1]], newIndex[tri[2]]);
        }
    mesh = std::move(compact);
    onPlane = std::move(compactPlane);
}

}   // namespace

Mesh polygonizeMirrored(const Field& f, Vec3 lo, Vec3 hi, double step, double minEdge, std::vector<int>& mirrorOf)
{
    const int nx = static_cast<int>(std::ceil(hi.x / step)) + 1;
    const int ny = static_cast<int>(std::ceil((hi.y - lo.y) / step)) + 1;
    const int nz = static_cast<int>(std::ceil((hi.z - lo.z) / step)) + 1;
    const auto pointIndex = [&](int i, int j, int k) {
        return static_cast<std::int64_t>(i) +
               (nx + 1) * (static_cast<std::int64_t>(j) + (ny + 1) * static_cast<std::int64_t>(k));
    };
    const auto pointAt = [&](std::int64_t index) {
        const int i = static_cast<int>(index % (nx + 1));
        const int j = static_cast<int>((index / (nx + 1)) % (ny + 1));
        const int k = static_cast<int>(index / ((nx + 1) * static_cast<std::int64_t>(ny + 1)));
        return Vec3{i * step, lo.y + j * step, lo.z + k * step};
    };
    std::vector<double> values(static_cast<std::size_t>(pointIndex(nx, ny, nz)) + 1);
    for (int k = 0; k <= nz; ++k)
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) {
                const std::int64_t index = pointIndex(i, j, k);
                double v = f(pointAt(index));
                // A sample exactly on the surface counts as outside, so every
                // crossing lies strictly inside its grid edge.
                if (v == 0.0)
                    v = 1e-9;
                values[index] = v;
            }

    Mesh mesh;
    std::vector<bool> onPlane;
    const std::int64_t pointCount = static_cast<std::int64_t>(values.size());
    std::unordered_map<std::int64_t, int> edgeVertex;
    const auto crossing = [&](std::int64_t a, std::int64_t b) {
        if (a > b)
            std::swap(a, b);
        const std::int64_t key = a * pointCount + b;
        const auto found = edgeVertex.find(key);
        if (found != edgeVertex.end())
            return found->second;
        const double t = values[a] / (values[a] - values[b]);
        const int v = mesh.addVertex(lerp(pointAt(a), pointAt(b), t));
        onPlane.push_back(a % (nx + 1) == 0 && b % (nx + 1) == 0);
        edgeVertex.emplace(key, v);
        return v;
    };
    const auto middle = [&](std::int64_t a, std::int64_t b) { return (pointAt(a) + pointAt(b)) * 0.5; };

    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                std::array<std::int64_t, 8> corner;
                for (int c = 0; c < 8; ++c)
                    corner[c] = pointIndex(i + (c & 1), j + ((c >> 1) & 1), k + ((c >> 2) & 1));
                for (const auto& tet : cubeTetrahedra) {
                    std::array<std::int64_t, 4> inside, outside;
                    int in = 0, out = 0;
                    for (const int c : tet) {
                        if (values[corner[c]] < 0)
                            inside[in++] = corner[c];
                        else
                            outside[out++] = corner[c];
                    }
                    if (in == 0 || out == 0)
                        continue;
                    Vec3 inCentre{}, outCentre{};
                    for (int n = 0; n < in; ++n)
                        inCentre = inCentre + pointAt(inside[n]) / in;
                    for (int n = 0; n < out; ++n)
                        outCentre = outCentre + pointAt(outside[n]) / out;
                    const Vec3 outward = outCentre - inCentre;
                    // Emits the triangle over the crossings of three edges,
                    // wound so that it faces away from the inside corners; the
                    // winding is judged on the edge midpoints, which never
                    // degenerate.
                    const auto emit = [&](std::array<std::int64_t, 2> e0, std::array<std::int64_t, 2> e1,
                                          std::array<std::int64_t, 2> e2) {
                        const Vec3 m0 = middle(e0[0], e0[1]), m1 = middle(e1[0], e1[1]), m2 = middle(e2[0], e2[1]);
                        const int v0 = crossing(e0[0], e0[1]), v1 = crossing(e1[0], e1[1]), v2 = crossing(e2[0], e2[1]);
                        if (dot(cross(m1 - m0, m2 - m1), outward) > 0)
                            mesh.addTriangle(v0, v1, v2);
                        else
                            mesh.addTriangle(v0, v2, v1);
                    };
                    if (in == 1)
                        emit({inside[0], outside[0]}, {inside[0], outside[1]}, {inside[0], outside[2]});
                    else if (out == 1)
                        emit({outside[0], inside[0]}, {outside[0], inside[1]}, {outside[0], inside[2]});
                    else {
                        // Two and two: the crossings form a quad in the cycle
                        // a-c, a-d, b-d, b-c.
                        const std::array<std::int64_t, 2> ac{inside[0], outside[0]}, ad{inside[0], outside[1]},
                            bd{inside[1], outside[1]}, bc{inside[1], outside[0]};
                        emit(ac, ad, bd);
                        emit(ac, bd, bc);
                    }
                }
            }

    if (minEdge > 0)
        collapseShortEdges(mesh, onPlane, f, minEdge, 0.05);

    // Mirror the half across x = 0; vertices on the plane are shared.
    const int half = mesh.vertexCount();
    mirrorOf.assign(half, -1);
    for (int v = 0; v < half; ++v) {
        if (onPlane[v]) {
            mesh.vertices[v].x = 0;
            mirrorOf[v] = v;
        } else {
            const Vec3 p = mesh.vertices[v];
            mirrorOf[v] = mesh.addVertex({-p.x, p.y, p.z});
            mirrorOf.push_back(v);
        }
    }
    const std::size_t halfTriangles = mesh.triangles.size();
    for (std::size_t t = 0; t < halfTriangles; ++t) {
        const auto tri = mesh.triangles[t];
        mesh.addTriangle(mirrorOf[tri[0]], mirrorOf[tri[2]], mirrorOf[tri[1]]);
    }
    return mesh;
}

void relaxOnSurface(Mesh& mesh, const Field& f, const std::vector<int>& mirrorOf, int iterations)
{
    const int n = mesh.vertexCount();
    std::vector<std::vector<int>> neighbours(n);
    for (const auto& t : mesh.triangles)
        for (int c = 0; c < 3; ++c) {
            neighbours[t[c]].push_back(t[(c + 1) % 3]);
            neighbours[t[c]].push_back(t[(c + 2) % 3]);
        }
    for (auto& list : neighbours) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    // A gradient step a little finer than the smallest feature.
    const double h = 0.05;
    std::vector<Vec3> next(n);
    for (int iteration = 0; iteration < iterations; ++iteration) {
        for (int v = 0; v < n; ++v) {
            const Vec3 p = mesh.vertices[v];
            if (neighbours[v].empty() || mirrorOf[v] < v) {
                next[v] = p;
                continue;
            }
            Vec3 mean{};
            for (const int w : neighbours[v])
                mean = mean + mesh.vertices[w];
            mean = mean / static_cast<double>(neighbours[v].size());
            const Vec3 normal = fieldNormal(f, p, h);
            Vec3 move = mean - p;
            move = move - normal * dot(move, normal);
            next[v] = projectOnto(f, p + move * 0.5, h);
            if (mirrorOf[v] == v)
                next[v].x = 0;
        }
        // Only one of each mirrored pair was moved; its image follows.
        for (int v = 0; v < n; ++v)
            if (mirrorOf[v] < v) {
                const Vec3 q = next[mirrorOf[v]];
                next[v] = {-q.x, q.y, q.z};
            }
        mesh.vertices.swap(next);
    }
}
