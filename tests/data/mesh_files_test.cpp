// SPDX-License-Identifier: MIT
// mesh_files_test.cpp -- the generated heli.obj and dino.obj: structure, closure, eyes, determinism
#include "data/show_contract.h"
#include "harness/demo_process.h"
#include "harness/read_file.h"
#include "harness/temp_folder.h"
#include "render/mesh_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>

#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace {

using Point = std::array<float, 3>;
using Triangle = std::array<int, 3>;

// A text mesh read as the loader reads it: v lines by "v %f %f %f", f lines
// by "%d %d %d" after their first two characters, g lines opening parts.
struct TextMesh {
    std::vector<Point> vertices;
    std::vector<Triangle> triangles;   // 0-based
    // Holds the triangle count at the moment a g line is read, so part k covers the triangles from
    // partStarts[k] up to partEnd(k). Triangles read before the first g line belong to no part.
    std::vector<std::size_t> partStarts;

    int partCount() const { return static_cast<int>(partStarts.size()); }
    // The last part has no following g line and therefore ends with the triangle list. Two g lines
    // in a row give a part whose start equals its end, which is how an empty part shows.
    std::size_t partEnd(int k) const { return k + 1 < partCount() ? partStarts[k + 1] : triangles.size(); }

    // Subtracts the mean vertex, in single precision like the loader.
    void center()
    {
        // The sum must be complete before a vertex is moved, hence two passes. With no vertices
        // neither loop body runs, so the division by the count never sees zero.
        float sum[3] = {0, 0, 0};
        for (const Point& v : vertices)
            for (int k = 0; k < 3; ++k)
                sum[k] += v[k];
        for (Point& v : vertices)
            for (int k = 0; k < 3; ++k)
                v[k] -= sum[k] / static_cast<float>(vertices.size());
    }
};

TextMesh readTextMesh(const std::string& path)
{
    TextMesh mesh;
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) {
        // ADD_FAILURE records the error without leaving the function, as an ASSERT cannot be used
        // where a value is returned. The caller goes on with an empty mesh.
        ADD_FAILURE() << "cannot open " << path;
        return mesh;
    }
    // Room for 99 characters and the terminator. A longer line would come back from fgets in
    // pieces, and the later pieces would be parsed as lines of their own; the check at the end of
    // the loop reports that.
    char line[100];
    while (std::fgets(line, sizeof line, f)) {
        // Just the first character decides, so a "vn" or "vt" line lands here too and fails the
        // count of three numbers.
        if (line[0] == 'v') {
            Point p;
            EXPECT_EQ(std::sscanf(line, "v %f %f %f", &p[0], &p[1], &p[2]), 3) << line;
            mesh.vertices.push_back(p);
        } else if (line[0] == 'f') {
            Triangle t;
            // Plain vertex numbers are required: in "f 1/1/1 2/2/2 3/3/3" the second %d stops at
            // the slash and the count is 1, not 3.
            EXPECT_EQ(std::sscanf(line + 2, "%d %d %d", &t[0], &t[1], &t[2]), 3) << line;
            mesh.triangles.push_back({t[0] - 1, t[1] - 1, t[2] - 1});
        } else if (line[0] == 'g') {
            mesh.partStarts.push_back(mesh.triangles.size());
        }
        // A final line without a newline is accepted, because fgets has then already met the end
        // of the file.
        EXPECT_TRUE(std::strchr(line, '\n') || std::feof(f)) << "line longer than 99 characters: " << line;
    }
    std::fclose(f);
    return mesh;
}

int run(const std::string& program, const std::string& out)
{
    return runDemo(program, {std::filesystem::current_path(), {out}}, std::chrono::minutes(1));
}

TextMesh generate(const char* program, const std::string& name)
{
    // The mesh is read into memory while the folder is still in scope, so the returned value does
    // not depend on the file.
    const TempFolder folder("meshgen_test_");
    const std::string path = (folder / name).string();
    EXPECT_EQ(run(program, path), 0);
    return readTextMesh(path);
}

// Every directed edge of the triangles [first, last) appears once and its
// reverse once: the pieces are closed and consistently wound. Returns the
// number of faulty edges.
int faultyEdges(const TextMesh& mesh, std::size_t first, std::size_t last)
{
    // Keys are vertex indices, not positions: two vertices at the same place but with different
    // numbers do not close a seam. Triangle 0 1 2 enters (0,1), (1,2) and (2,0), and its neighbour
    // across the first edge must enter (1,0).
    std::map<std::pair<int, int>, int> directed;
    for (std::size_t t = first; t < last; ++t)
        for (int c = 0; c < 3; ++c)
            ++directed[{mesh.triangles[t][c], mesh.triangles[t][(c + 1) % 3]}];
    int faults = 0;
    for (const auto& [edge, count] : directed) {
        const auto reverse = directed.find({edge.second, edge.first});
        // At a hole the rim edges lack their reverse. A single flipped triangle in a closed
        // surface runs along its three edges in the same direction as its neighbours, so those
        // edges have count 2 and no reverse: three faults.
        if (count != 1 || reverse == directed.end() || reverse->second != 1)
            ++faults;
    }
    return faults;
}

// Connected pieces of the triangles [first, last): lists of triangle indices.
std::vector<std::vector<std::size_t>> pieces(const TextMesh& mesh, std::size_t first, std::size_t last)
{
    // A union-find over the vertices of the whole mesh. Those that no triangle of the range uses
    // stay their own roots and never reach the result. Sharing one vertex index is enough to join
    // two triangles.
    std::vector<int> parent(mesh.vertices.size());
    std::iota(parent.begin(), parent.end(), 0);
    const auto root = [&](int v) {
        // Points the visited vertex at its grandparent on the way up, which keeps later searches
        // short.
        while (parent[v] != v)
            v = parent[v] = parent[parent[v]];
        return v;
    };
    for (std::size_t t = first; t < last; ++t)
        for (int c = 1; c < 3; ++c)
            parent[root(mesh.triangles[t][c])] = root(mesh.triangles[t][0]);
    // Roots are final only after all the joins, so grouping needs a second pass. Corner 0 can
    // stand for the triangle because its three corners now share a root. The pieces come out in
    // order of root index, not of size.
    std::map<int, std::vector<std::size_t>> byRoot;
    for (std::size_t t = first; t < last; ++t)
        byRoot[root(mesh.triangles[t][0])].push_back(t);
    std::vector<std::vector<std::size_t>> result;
    for (auto& [r, list] : byRoot)
        result.push_back(std::move(list));
    return result;
}

// Signed volume enclosed by a closed piece: positive when it is wound
// counter-clockwise seen from outside.
double signedVolume(const TextMesh& mesh, const std::vector<std::size_t>& piece)
{
    // Adds the signed volumes of the tetrahedra between the origin and the triangles; what lies
    // outside the piece cancels. The triangle (1,0,0), (0,1,0), (0,0,1) adds 1/6. The sum is
    // independent of the origin only if the piece is closed.
    double volume = 0;
    for (const std::size_t t : piece) {
        const Point& a = mesh.vertices[mesh.triangles[t][0]];
        const Point& b = mesh.vertices[mesh.triangles[t][1]];
        const Point& c = mesh.vertices[mesh.triangles[t][2]];
        volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                   a[2] * (b[0] * c[1] - b[1] * c[0])) /
                  6.0;
    }
    return volume;
}

// Winding number of a closed piece around point p: 1 inside, 0 outside.
double windingNumber(const TextMesh& mesh, const std::vector<std::size_t>& piece, std::array<double, 3> p)
{
    double total = 0;
    for (const std::size_t t : piece) {
        // The corners as seen from p, in double precision, so that p acts as the origin below.
        std::array<std::array<double, 3>, 3> r;
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                r[c][k] = mesh.vertices[mesh.triangles[t][c]][k] - p[k];
        const auto len = [](const std::array<double, 3>& v) {
            return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        };
        const auto dotp = [](const std::array<double, 3>& u, const std::array<double, 3>& v) {
            return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
        };
        const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                           r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                           r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
        const double la = len(r[0]), lb = len(r[1]), lc = len(r[2]);
        const double denominator = la * lb * lc + dotp(r[0], r[1]) * lc + dotp(r[1], r[2]) * la + dotp(r[2], r[0]) * lb;
        // The signed solid angle of the triangle seen from p, whose half has the tangent det /
        // denominator. atan2 is needed rather than atan because the denominator turns negative
        // once the angle exceeds pi, as for a large triangle close to p.
        total += 2.0 * std::atan2(det, denominator);
    }
    // A full sphere is 4 pi, so a closed outward piece around p sums to 1. The result is
    // meaningful only for a point off the surface.
    return total / (4.0 * std::numbers::pi);
}

void expectClosedOutwardPieces(const TextMesh& mesh, std::size_t first, std::size_t last, const std::string& what)
{
    // Both checks are needed: a piece turned wholly inside out still has matching edges, and the
    // volume means little unless the edges match. An empty range passes both, so callers must rule
    // that out themselves.
    EXPECT_EQ(faultyEdges(mesh, first, last), 0) << what;
    for (const auto& piece : pieces(mesh, first, last))
        EXPECT_GT(signedVolume(mesh, piece), 0.0) << what << ": a piece is wound inside out";
}

std::array<float, 3> extent(const TextMesh& mesh, std::size_t first, std::size_t last, bool maximum)
{
    // Starts beyond any expected coordinate on the wrong side, so the first corner replaces it; an
    // empty range returns these values unchanged. Vertices are reached through triangles, so
    // unused ones have no influence.
    std::array<float, 3> e{maximum ? -1e30f : 1e30f, maximum ? -1e30f : 1e30f, maximum ? -1e30f : 1e30f};
    for (std::size_t t = first; t < last; ++t)
        for (const int c : mesh.triangles[t])
            for (int k = 0; k < 3; ++k)
                e[k] = maximum ? std::max(e[k], mesh.vertices[c][k]) : std::min(e[k], mesh.vertices[c][k]);
    return e;
}

TEST(MeshGenerators, WriteTheSameBytesEveryRunAndReportUnwritablePaths)
{
    for (const char* program : {MAKE_HELICOPTER_PATH, MAKE_DINOSAUR_PATH}) {
        const TempFolder folder("meshgen_test_");
        const std::string a = (folder / "first.obj").string(), b = (folder / "second.obj").string();
        ASSERT_EQ(run(program, a), 0) << program;
        ASSERT_EQ(run(program, b), 0) << program;
        const std::string bytes = readFile(a);
        // Without a minimum size, two empty files would pass the comparison below.
        EXPECT_GT(bytes.size(), 1000u) << program;
        EXPECT_EQ(bytes, readFile(b)) << program;
        EXPECT_NE(run(program, "/nonexistent-dir/x.obj"), 0) << program;
    }
}

TEST(HelicopterMesh, HasEightClosedPartsWithTheRotorOnTheZAxis)
{
    const TextMesh heli = generate(MAKE_HELICOPTER_PATH, show::helicopterFile);
    // Fatal on a mismatch, because the code below indexes partStarts by part number.
    ASSERT_EQ(heli.partCount(), show::helicopterParts);
    EXPECT_EQ(heli.partStarts[0], 0u) << "no triangles may precede the first part";
    // Parts up to and including heliNothing are left out, so they may be empty.
    for (int k = show::heliNothing + 1; k < show::helicopterParts; ++k) {
        EXPECT_LT(heli.partStarts[k], heli.partEnd(k)) << "part " << k << " is empty";
        expectClosedOutwardPieces(heli, heli.partStarts[k], heli.partEnd(k), "part " + std::to_string(k));
    }
    // Every vertex belongs to some triangle.
    std::vector<bool> used(heli.vertices.size());
    for (const Triangle& t : heli.triangles)
        for (const int c : t)
            used[c] = true;
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);

    // About ten units long, nose towards -y, z up: the rotor is balanced
    // about the z axis and turns above the fuselage, the canopy at the front.
    const auto lo = extent(heli, 0, heli.triangles.size(), false);
    const auto hi = extent(heli, 0, heli.triangles.size(), true);
    EXPECT_GT(hi[1] - lo[1], 9.0f);
    EXPECT_LT(hi[1] - lo[1], 12.0f);
    const auto part = [&](int k, bool high) { return extent(heli, heli.partStarts[k], heli.partEnd(k), high); };
    const auto rotorLo = part(show::heliRotor, false);
    const auto rotorHi = part(show::heliRotor, true);
    // The two ends cancel when the rotor's box is centred on the axis: -4 and 4 add up to 0, while
    // a shift of 0.1 gives 0.2 and fails.
    for (int k = 0; k < 2; ++k)
        EXPECT_NEAR(rotorLo[k] + rotorHi[k], 0.0f, 0.01f) << "rotor off the z axis along " << k;
    // The lowest point of the rotor must clear the highest point of the fuselage.
    EXPECT_GT(rotorLo[2], part(show::heliFuselage, true)[2]);
    EXPECT_LT(part(show::heliCanopy, false)[1], lo[1] + 0.5f) << "canopy not at the nose";
    EXPECT_GT(part(show::heliTailBoom, true)[1], 5.0f) << "tail boom not towards +y";
}

TEST(DinosaurMesh, IsOneClosedSmoothSurfaceFacingMinusY)
{
    TextMesh dino = generate(MAKE_DINOSAUR_PATH, show::dinosaurFile);
    ASSERT_GE(dino.vertices.size(), 535u);
    EXPECT_GE(dino.triangles.size(), 2000u);
    EXPECT_LE(dino.triangles.size(), 20000u);
    expectClosedOutwardPieces(dino, 0, dino.triangles.size(), "dinosaur");
    // One body and the two tiny solids that carry the eye vertices.
    EXPECT_EQ(pieces(dino, 0, dino.triangles.size()).size(), 3u);
    // Centring leaves the lengths below unchanged, but the symmetry check needs it: it compares
    // the middle of the box in x with the mean vertex, which is now at 0.
    dino.center();

    // Longest along y, 100 to 150 units; head (eyes) towards -y and up.
    const auto lo = extent(dino, 0, dino.triangles.size(), false);
    const auto hi = extent(dino, 0, dino.triangles.size(), true);
    const float length = hi[1] - lo[1];
    EXPECT_GE(length, 100.0f);
    EXPECT_LE(length, 150.0f);
    EXPECT_GT(length, hi[0] - lo[0]);
    EXPECT_GT(length, hi[2] - lo[2]);
    EXPECT_NEAR(lo[0] + hi[0], 0.0f, 0.01f) << "not symmetric about x = 0";
}

TEST(DinosaurMesh, EyeVerticesSitJustInsideTheHeadWithRoomForThePupils)
{
    TextMesh dino = generate(MAKE_DINOSAUR_PATH, show::dinosaurFile);
    ASSERT_GT(dino.vertices.size(), static_cast<std::size_t>(show::dinosaurLeftEye));
    dino.center();
    const Point right = dino.vertices[show::dinosaurRightEye], left = dino.vertices[show::dinosaurLeftEye];
    EXPECT_GT(right[0], 2.0f);
    EXPECT_NEAR(left[0], -right[0], 0.01f);
    EXPECT_NEAR(left[1], right[1], 0.01f);
    EXPECT_NEAR(left[2], right[2], 0.01f);

    // Near the front top of the head.
    const auto lo = extent(dino, 0, dino.triangles.size(), false);
    const auto hi = extent(dino, 0, dino.triangles.size(), true);
    // The front fifth of the length: with y from -60 to 60 the limit is -36. The next line asks
    // for the top fifth in the same way.
    EXPECT_LT(right[1], lo[1] + 0.2f * (hi[1] - lo[1]));
    EXPECT_GT(right[2], lo[2] + 0.8f * (hi[2] - lo[2]));

    // The body is the largest piece; the eye centre lies inside it, less than
    // the eyeball's radius 3 from its surface, and the pupil's places at
    // rest (3 towards -y) and on a beat (3 towards +z) lie outside it.
    auto all = pieces(dino, 0, dino.triangles.size());
    // Largest by number of triangles. The winding tests use this piece alone, since the small
    // solids hold the eye vertices themselves and would disturb the result there.
    const auto body =
        *std::max_element(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    for (const Point eye : {right, left}) {
        const std::array<double, 3> e{eye[0], eye[1], eye[2]};
        EXPECT_NEAR(windingNumber(dino, body, e), 1.0, 0.01) << "eye centre outside the head";
        EXPECT_NEAR(windingNumber(dino, body, {e[0], e[1] - 3, e[2]}), 0.0, 0.01) << "pupil at rest inside the head";
        EXPECT_NEAR(windingNumber(dino, body, {e[0], e[1], e[2] + 3}), 0.0, 0.01) << "raised pupil inside the head";
        // The distance to the nearest body vertex can only overestimate the distance to the
        // surface, so a value below 3 proves that the eyeball reaches it.
        float nearest = 1e30f;
        for (const std::size_t t : body)
            for (const int c : dino.triangles[t]) {
                const Point& v = dino.vertices[c];
                nearest = std::min(nearest, std::hypot(v[0] - eye[0], v[1] - eye[1], v[2] - eye[2]));
            }
        EXPECT_LT(nearest, 3.0f) << "eyeball would not reach the surface";
    }
}

TEST(MeshFiles, LoadThroughMeshModelWithCleanDiagnosticsAndUnitNormals)
{
    struct Case {
        const char* program;
        const char* name;
        bool center;
        int parts;
    };
    for (const Case& c : {Case{MAKE_HELICOPTER_PATH, show::helicopterFile, false, 8},
                          Case{MAKE_DINOSAUR_PATH, show::dinosaurFile, true, 1}}) {
        const TempFolder folder("meshgen_test_");
        const std::string path = (folder / c.name).string();
        ASSERT_EQ(run(c.program, path), 0);
        MeshModel model;
        model.useGl = false;
        testing::internal::CaptureStdout();
        const bool loaded = model.load(path.c_str(), c.center);
        // Fetched before the first ASSERT after the capture began, as a failing ASSERT leaves the
        // test at once and stdout would stay captured.
        const std::string diagnostics = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(loaded) << diagnostics;
        EXPECT_EQ(diagnostics.find("Strange"), std::string::npos) << diagnostics;
        EXPECT_EQ(model.partCount, c.parts) << c.name;
        // The loop below reads three floats per vertex, so a wrong size must stop the test here.
        ASSERT_EQ(model.normals.size(), static_cast<std::size_t>(model.vertexCount) * 3);
        int badNormals = 0;
        for (int v = 0; v < model.vertexCount; ++v) {
            const float l = std::hypot(model.normals[3 * v], model.normals[3 * v + 1], model.normals[3 * v + 2]);
            // The expected length is 0.01, give or take one percent, not 1. Written as a negated
            // comparison so that a NaN length also counts as bad.
            if (!(std::fabs(l - 0.01f) < 1e-4f))
                ++badNormals;
        }
        EXPECT_EQ(badNormals, 0) << c.name;
    }
}

}   // namespace
