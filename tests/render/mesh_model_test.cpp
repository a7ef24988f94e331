// SPDX-License-Identifier: MIT
// mesh_model_test.cpp -- the text mesh format, normals, centring, reloading and the part lists
#include "render/mesh_model.h"

#include "harness/gl_test_context.h"
#include "harness/temp_folder.h"
#include "tests/render/feedback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <sys/stat.h>   // mkfifo
#include <vector>

namespace {

// The files this test process writes, removed when it ends.
const TempFolder written("mesh_");

// A file of this process (ctest runs the cases side by side, each in its own).
std::string writeFile(const std::string& name, const std::string& content)
{
    const std::string path = (written / (name + ".obj")).string();
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is handed to a loader. Binary mode keeps the bytes as given, which the cases on the
    // byte order mark and the missing final line break rely on. Writing the same name again
    // replaces the earlier file.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

struct LoadResult {
    bool ok;
    std::string output;
};

// Runs one load with stdout redirected and returns its result together with all it printed. The
// capture cannot be nested, so callers must not already be capturing stdout. With center left
// false the vertices stay where the file puts them.
LoadResult loadCapturing(MeshModel& model, const std::string& path, bool center = false)
{
    testing::internal::CaptureStdout();
    const bool ok = model.load(path.c_str(), center);
    // Pushes out what stdio still buffers while the capture is in place, so the load's last lines
    // are part of the captured text.
    std::fflush(stdout);
    return {ok, testing::internal::GetCapturedStdout()};
}

// A right triangle in the plane z = 0, anticlockwise seen from +z when its corners are taken as 1
// 2 3. It ends in a line break so further lines can be appended. The case table copies it while
// the program starts, so it has to be defined above that table.
const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

// The counts are checked for refused files too, so they tell what the loader had counted by then.
// In vn_fails that is 4 vertices: the three "v" lines and the "vn" line, which counts as a vertex
// line and then fails to parse.
struct FormatCase {
    const char* name;
    bool ok;
    int vertexCount, triangleCount, partCount;
    // Files number vertices from 1, the model from 0: "f 1 2 3" is expected as {0, 1, 2}. An empty
    // list skips the check.
    std::vector<int> firstTriangle;   // 0-based corners of triangle 0 when loaded
    std::string content;
    // These may be pieces of a line. The first case gives the text before and after the file's
    // path, because the path is not known until the test runs.
    std::vector<std::string> lines;   // expected in the output, in this order
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class MeshFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(MeshFormat, LoadsAsDescribed)
{
    const FormatCase& c = GetParam();
    const std::string path = writeFile(c.name, c.content);
    MeshModel model;
    // Has to be set before the load, because this test creates no GL context.
    model.useGl = false;
    const LoadResult r = loadCapturing(model, path);
    EXPECT_EQ(r.ok, c.ok) << r.output;
    // Each search starts where the previous match ended, which enforces the order and keeps one
    // piece of output from serving two expectations. A missing line leaves the position unchanged,
    // so the lines after it are still looked for.
    std::size_t at = 0;
    for (const std::string& line : c.lines) {
        const std::size_t found = r.output.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing \"" << line << "\" in\n" << r.output;
        if (found != std::string::npos)
            at = found + line.size();
    }
    EXPECT_EQ(model.vertexCount, c.vertexCount);
    EXPECT_EQ(model.triangleCount, c.triangleCount);
    EXPECT_EQ(model.partCount, c.partCount);
    if (!c.firstTriangle.empty()) {
        // A fatal check, because the next line reads three elements and would run past the end of
        // a shorter array.
        ASSERT_GE(model.triangles.size(), 3u);
        EXPECT_EQ(std::vector<int>(model.triangles.begin(), model.triangles.begin() + 3), c.firstTriangle);
    }
    // A failed load keeps the reason its last "# " line gives, less "error: ".
    if (c.ok) {
        EXPECT_EQ(model.loadError(), "");
    } else {
        EXPECT_FALSE(model.loadError().empty());
        // The suffix check below would also pass if the prefix had been kept, so its absence is
        // checked separately.
        EXPECT_FALSE(model.loadError().starts_with("error: ")) << model.loadError();
        EXPECT_TRUE(r.output.ends_with(model.loadError() + "\n")) << model.loadError() << "\n" << r.output;
    }
    if (c.ok) {
        // The arrays are flat: three floats a vertex for positions and again for normals, three
        // corner indices a triangle. Their sizes are checked after a successful load alone; for a
        // failed one just the counts are.
        EXPECT_EQ(model.vertices.size(), 3u * c.vertexCount);
        EXPECT_EQ(model.normals.size(), 3u * c.vertexCount);
        EXPECT_EQ(model.triangles.size(), 3u * c.triangleCount);
    }
}

// Builds a file of n groups with one triangle each, all on the same three vertices, so parts(150)
// must load as 150 triangles in 150 parts.
std::string parts(int n)
{
    std::string s = triangle;
    for (int i = 0; i < n; ++i)
        s += "g part\nf 1 2 3\n";
    return s;
}

// Group lines with neither a name nor a triangle. They still count as parts: 70000 of them exceed
// the limit of 65536 without a single triangle in the file.
std::string emptyGroups(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "g\n";
    return s;
}

// It has no line break, so the "v 1 2 3" that follows it in long_line_split is on the same line of
// the file, yet is read as a vertex. That vertex becomes number 1 and moves the triangle's corners
// to 2, 3 and 4, giving 4 vertices in all.
const std::string longComment = "#" + std::string(98, 'x');   // 99 characters: one full piece

// One case a row: the counts after loading (vertices, triangles, parts), the
// corners of triangle 0 (none: not checked), the file and what it prints.
// clang-format off
const FormatCase formatCases[] = {
//   name                            ok     v  t    p      first      content, then the lines the output holds in this order
    {"no_groups",                    true,  3, 1,   1,     {0, 1, 2}, triangle + "f 1 2 3\n", {"# The file \"", "\" was opened\n", "# vertices = 3\n# triangles = 1\n# parts = 1\n"}},
    {"vertices_only",                true,  3, 0,   0,     {},        triangle, {"# parts = 0\n"}},
    {"v_without_space",              true,  3, 1,   1,     {0, 1, 2}, "v0 0 0\nv1 0 0\nv0 1 0\nf 1 2 3\n", {}},
    {"vn_fails",                     false, 4, 1,   1,     {},        triangle + "vn 0 0 1\nf 1 2 3\n", {"# error parsing vertex #3\n"}},
    {"vt_fails_with_index",          false, 5, 0,   0,     {},        "v 0 0 0\nvt 0.5 0.5\n" + triangle, {"# error parsing vertex #1\n"}},
    {"four_numbers",                 true,  4, 2,   1,     {0, 1, 2}, triangle + "v 1 1 0\nf 1 2 3\nf 1 2 3 4\n", {"# Polygon #1 has more than three corners: only its first three are kept\n"}},
    {"byte_order_mark",              true,  3, 1,   1,     {0, 1, 2}, "\xEF\xBB\xBF" + triangle + "f 1 2 3\n", {"# vertices = 3\n"}},
    {"slash_form_fails",             false, 3, 1,   1,     {},        triangle + "f 1/1/1 2/2/2 3/3/3\n", {"# error parsing triangle #0\n"}},
    {"second_char_skipped",          true,  3, 2,   1,     {0, 1, 2}, triangle + "fx1 2 3\nf\t3 2 1\n", {}},
    {"forward_reference",            true,  3, 1,   1,     {0, 1, 2}, "f 1 2 3\n" + triangle, {}},
    {"strange_triangle",             true,  7, 1,   1,     {3, 3, 6}, triangle + "v 1 1 0\nv 2 0 0\nv 0 2 0\nv 2 2 0\nf 4 4 7\n", {"# Strange Triangle #0 = 4, 4, 7\n"}},
    {"no_final_line_break",          true,  3, 1,   1,     {0, 1, 2}, triangle + "f 1 2 3", {"# triangles = 1\n"}},
    {"final_vertex_without_break",   true,  3, 1,   1,     {0, 1, 2}, "f 1 2 3\nv 0 0 0\nv 1 0 0\nv 0 1 0", {}},
    {"ignored_lines",                true,  3, 1,   1,     {0, 1, 2}, "# comment\n\n v 9 9 9\nV 1 2 3\nusemtl x\no thing\n" + triangle + "f 1 2 3\n", {}},
    // A 99-character piece ends a read; the rest of the line is a piece of its own.
    {"long_line_split",              true,  4, 1,   1,     {0, 1, 3}, longComment + "v 1 2 3\n" + triangle + "f 1 2 4\n", {"# vertices = 4\n"}},
    {"triangles_before_first_group", true,  3, 3,   3,     {0, 1, 2}, triangle + "f 1 2 3\ng a\nf 3 2 1\ng b\ng c\nf 1 2 3\n", {"# triangles = 3\n# parts = 3\n"}},
    {"many_parts",                   true,  3, 150, 150,   {0, 1, 2}, parts(150), {"# parts = 150\n"}},
    {"too_many_parts",               false, 3, 0,   70000, {},        triangle + emptyGroups(70000), {"# parts = 70000\n", "# error: 70000 parts, at most 65536\n"}},
    {"vertex_number_too_big",        false, 3, 2,   1,     {},        triangle + "f 1 2 3\nf 1 2 9\n", {"# error: triangle #1 names vertex 9, outside 1..3\n"}},
    {"vertex_number_zero",           false, 3, 1,   1,     {},        triangle + "f 0 1 2\n", {"# error: triangle #0 names vertex 0, outside 1..3\n"}},
    {"vertex_number_negative",       false, 3, 1,   1,     {},        triangle + "f 1 -2 3\n", {"# error: triangle #0 names vertex -2, outside 1..3\n"}},
    {"vertex_number_overflow",       false, 3, 1,   1,     {},        triangle + "f 1 2 4294967297\n", {"names vertex 2147483647, outside 1..3\n"}},
    {"non_finite_vertex_fails",      false, 3, 0,   0,     {},        "v 0 0 0\nv 1e39 0 0\nv 0 1 0\n", {"# error parsing vertex #1\n"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, MeshFormat, testing::ValuesIn(formatCases),
                         [](const testing::TestParamInfo<FormatCase>& test) { return std::string(test.param.name); });

// Covers signs, a missing digit before or after the point, both cases of the exponent letter, and
// text after the third number, which is ignored. 1e-50 is too small for a float and is accepted as
// 0, whereas 1e39, too large for one, makes a load fail in the case table.
TEST(MeshModel, NumbersParseAsFormattedInputDoes)
{
    MeshModel model;
    model.useGl = false;
    const LoadResult r =
        loadCapturing(model, writeFile("numbers", "v 0.5 -1.25 3e2\nv+.5 5. -7E-2 trailing text\nv 1e-50 0 0\n"));
    ASSERT_TRUE(r.ok) << r.output;
    const std::vector<float> expected = {0.5f, -1.25f, 300.0f, 0.5f, 5.0f, -0.07f, 0.0f, 0.0f, 0.0f};
    EXPECT_EQ(model.vertices, expected);
}

TEST(MeshModel, AFileLargerThanTheLimitIsRefusedUnread)
{
    // Sparse: a file that would take minutes to read three times is refused at once.
    const std::string path = writeFile("huge", "");
    // One byte over the limit is the smallest size that must be refused.
    std::filesystem::resize_file(path, MeshModel::maxFileBytes + 1);
    MeshModel model;
    model.useGl = false;
    const LoadResult r = loadCapturing(model, path);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.output.find("is larger than 128 MiB, the most a mesh may take\n"), std::string::npos) << r.output;
    // The counts are printed once a file has been read through, so their absence shows that the
    // refusal came first.
    EXPECT_EQ(r.output.find("vertices ="), std::string::npos) << "read: " << r.output;
    std::filesystem::remove(path);
}

TEST(MeshModel, MissingFileLeavesTheModelEmpty)
{
    MeshModel model;
    model.useGl = false;
    const std::string path = testing::TempDir() + "no_such_mesh.obj";
    const LoadResult r = loadCapturing(model, path);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.output, "# The file \"" + path + "\" was not opened\n");
    // The printed line gives no reason, but the stored error adds the system's text for it, so the
    // two are compared separately.
    EXPECT_EQ(model.loadError(), "The file \"" + path + "\" was not opened: No such file or directory");
    EXPECT_EQ(model.vertexCount + model.triangleCount + model.partCount, 0);
    EXPECT_TRUE(model.vertices.empty());
}

// A folder, a FIFO (which would block the first read) or a device (which
// never ends) is not opened at all, and the reason says what it is.
TEST(MeshModel, WhatIsNoRegularFileIsNotOpened)
{
    const std::string notRegular = "it is not a regular file (a FIFO, a device or a socket)";
    struct Case {
        const char* what;
        // Creates the thing to be refused at the given path, where nothing may exist yet. An
        // ASSERT inside it leaves the lambda and not the test, so the load below still runs.
        std::function<void(const std::string&)> make;
        std::string reason;
    };
    const Case cases[] = {
        {"folder", [](const std::string& p) { std::filesystem::create_directories(p); }, "it is a directory"},
        {"FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, notRegular},
        {"link to /dev/zero", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
         notRegular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshModel model;
        model.useGl = false;
        const std::string path = (written / "not_a_file").string();
        // All cases use the same path, and making a FIFO or a link fails where something already
        // exists. For a link, remove_all deletes the link itself and leaves its target alone.
        std::filesystem::remove_all(path);
        c.make(path);
        const LoadResult r = loadCapturing(model, path);
        std::filesystem::remove_all(path);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.output, "# The file \"" + path + "\" was not opened\n");
        EXPECT_EQ(model.loadError(), "The file \"" + path + "\" was not opened: " + c.reason);
        EXPECT_EQ(model.vertexCount + model.triangleCount + model.partCount, 0);
        EXPECT_EQ(model.listBase, 0u);
    }
}

// The per-vertex scan over every triangle, written out as the loader's
// definition of the normals; the fast version must give the same floats.
std::vector<float> referenceNormals(const MeshModel& m)
{
    std::vector<float> out(m.vertices.size());
    // Coordinate a (0 to 2) of vertex i. The index is widened before it is multiplied, so the
    // product cannot overflow an int.
    auto at = [&](int i, int a) { return m.vertices[static_cast<std::size_t>(i) * 3 + a]; };
    for (int i = 0; i < m.vertexCount; ++i) {
        float s[3] = {0, 0, 0};
        for (int t = 0; t < m.triangleCount; ++t) {
            const int* c = &m.triangles[static_cast<std::size_t>(t) * 3];
            // A triangle that names the vertex twice still passes this test once, so it is added
            // once and not once per corner.
            if (c[0] != i && c[1] != i && c[2] != i)
                continue;
            float u[3], w[3];
            for (int a = 0; a < 3; ++a) {
                u[a] = at(c[1], a) - at(c[0], a);
                w[a] = at(c[2], a) - at(c[1], a);
            }
            // The cross product of the edges from corner 0 to 1 and from corner 1 to 2. For the
            // corners (0,0,0), (1,0,0), (0,1,0) the edges are (1,0,0) and (-1,1,0), which gives
            // (0,0,1). Its length is twice the triangle's area, so larger triangles weigh more in
            // the sum. The results are compared exactly, so regrouping these terms could change
            // the last bit and fail the test.
            const float f[3] = {u[1] * w[2] - w[1] * u[2], -(u[0] * w[2] - w[0] * u[2]), u[0] * w[1] - w[0] * u[1]};
            for (int a = 0; a < 3; ++a)
                s[a] = s[a] + f[a];
        }
        const float sq = s[0] * s[0] + s[1] * s[1] + s[2] * s[2];
        // Dividing by a hundred times the length leaves a normal of length 0.01: a sum of (0,0,1)
        // gives d = 100 and z = 0.01. The square root is taken in double and then rounded to
        // float, a step that matters for the exact comparison. A zero sum has no direction and
        // yields a zero normal instead of a division by zero.
        const float d = static_cast<float>(std::sqrt(static_cast<double>(sq)) * 100.0);
        for (int a = 0; a < 3; ++a)
            out[static_cast<std::size_t>(i) * 3 + a] = d > 0 ? s[a] / d : 0.0f;
    }
    return out;
}

TEST(MeshModel, NormalsMatchThePerVertexScanAndHaveLengthOneHundredth)
{
    // A fixed seed makes a failure repeatable. The checks depend on no particular values, so
    // another standard library may draw different ones.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coord(-10.0f, 10.0f);
    std::uniform_int_distribution<int> corner(1, 300);
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "v " + std::to_string(coord(random)) + " " + std::to_string(coord(random)) + " " +
                std::to_string(coord(random)) + "\n";
    for (int t = 0; t < 1200; ++t) {
        // With t a multiple of 17, which happens for 71 of the 1200 triangles, the first two
        // corners coincide. The first edge is then zero and the triangle must add nothing to its
        // vertices' normals.
        const int a = corner(random), b = t % 17 == 0 ? a : corner(random),
                  c = corner(random);   // some repeated corners
        text += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + "\n";
    }
    MeshModel model;
    model.useGl = false;
    ASSERT_TRUE(loadCapturing(model, writeFile("random", text)).ok);
    // Works from the vertices the model holds rather than the numbers drawn above, because
    // std::to_string keeps just six decimals.
    const std::vector<float> expected = referenceNormals(model);
    ASSERT_EQ(model.normals.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(model.normals[i], expected[i]) << "component " << i;   // bit for bit
    for (int i = 0; i < model.vertexCount; ++i) {
        const float* n = &model.normals[static_cast<std::size_t>(i) * 3];
        const double length = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
        // A length of zero is allowed: it belongs to a vertex that no triangle uses, or whose
        // triangles have no area.
        if (length != 0) {
            // Neighbouring floats near 0.01 are about 9.3e-10 apart, so the tolerance is roughly
            // ten rounding steps.
            EXPECT_NEAR(length, 0.01, 1e-8) << "vertex " << i;
        }
    }
}

TEST(MeshModel, CounterClockwiseTriangleNormalFacesTheViewer)
{
    MeshModel model;
    model.useGl = false;
    // Vertex 1 is also a corner of the second triangle, which has no area. Its normal must
    // therefore still be the one the first triangle gives.
    ASSERT_TRUE(loadCapturing(model, writeFile("ccw", triangle + "v 5 5 5\nf 1 2 3\nf 4 4 1\n")).ok);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(model.normals[i * 3 + 2], 0.01f);
        EXPECT_EQ(model.normals[i * 3 + 0], 0.0f);
    }
    // Vertex 4 is only in a triangle with a repeated corner: no direction.
    EXPECT_EQ(model.normals[9] + model.normals[10] + model.normals[11], 0.0f);
}

TEST(MeshModel, CenterMovesTheMeanToTheOrigin)
{
    MeshModel model;
    model.useGl = false;
    ASSERT_TRUE(
        loadCapturing(
            model, writeFile("center", "v 10 20 30\nv 12 20 31\nv 10 23 30.5\nv 11.5 21 33\nf 1 2 3\nf 1 3 4\n"), true)
            .ok);
    // Adds up the coordinates of all four vertices by axis; after centring, their means must be
    // zero up to rounding.
    float sum[3] = {0, 0, 0};
    for (int i = 0; i < 4; ++i)
        for (int a = 0; a < 3; ++a)
            sum[a] += model.vertices[i * 3 + a];
    for (float s : sum)
        EXPECT_NEAR(s / 4, 0.0f, 1e-5f);
    // The x values 10, 12, 10 and 11.5 add up to 43.5, a mean of 10.875, so the first becomes
    // -0.875. The middle of their range would be 11, so this also tells the mean from the centre
    // of the bounding box.
    EXPECT_FLOAT_EQ(model.vertices[0], 10.0f - 10.875f);
}

TEST(MeshModel, ReloadLeavesOnlyTheSecondFile)
{
    MeshModel model;
    model.useGl = false;
    ASSERT_TRUE(loadCapturing(model, writeFile("first", triangle + "v 1 1 1\ng a\nf 1 2 3\ng b\nf 2 3 4\n")).ok);
    // A failed load in between leaves its own counts and error text in the same model, and the
    // next load must clear those as well as the first file's data.
    ASSERT_FALSE(loadCapturing(model, writeFile("failing", triangle + "f 1 2 9\n")).ok);
    ASSERT_TRUE(loadCapturing(model, writeFile("second", "v 7 8 9\nv 8 8 9\nv 7 9 9\nf 1 2 3\n")).ok);
    EXPECT_EQ(model.loadError(), "");
    EXPECT_EQ(model.getVertexCount(), 3);
    EXPECT_EQ(model.getTriangleCount(), 1);
    EXPECT_EQ(model.partCount, 1);
    EXPECT_EQ(model.vertices.size(), 9u);
    EXPECT_EQ(model.vertices[0], 7.0f);
    model.clear();
    EXPECT_TRUE(model.vertices.empty() && model.normals.empty() && model.triangles.empty());
    EXPECT_EQ(model.vertexCount + model.triangleCount + model.partCount, 0);
}

// ---- with a GL context: the part lists ------------------------------------

TEST(MeshModelLists, EachPartListDrawsItsOwnTriangles)
{
    // Declared before the model, so the context is destroyed after it. useGl keeps its default
    // here, and the load compiles the lists itself.
    GLTestContext gl;
    ASSERT_TRUE(gl.ok());
    MeshModel model;
    std::string text = triangle + "f 1 2 3\n";   // before the first g: in no part
    // Every third group is empty, 40 of the 120, and the other 80 hold two triangles facing
    // opposite ways.
    for (int k = 0; k < 120; ++k)
        text += "g p\n" + std::string(k % 3 == 0 ? "" : "f 1 2 3\nf 3 2 1\n");
    ASSERT_TRUE(loadCapturing(model, writeFile("lists", text)).ok);
    ASSERT_NE(model.listBase, 0u);
    ASSERT_EQ(model.partCount, 120);
    // The lists are numbered consecutively from listBase, one a part. An empty part keeps its
    // number, or the parts after it would draw the wrong triangles.
    for (int k = 0; k < 120; ++k) {
        const auto prims = captureFeedback([&] { glCallList(model.listBase + k); });
        EXPECT_EQ(prims.size(), k % 3 == 0 ? 0u : 2u) << "part " << k;
    }
    const auto all = captureFeedback([&] { model.draw(0); });
    // 80 parts of two triangles make 160. The triangle before the first group is in no list, so it
    // must not appear.
    EXPECT_EQ(all.size(), 80u * 2);
    ASSERT_FALSE(all.empty());
    EXPECT_GT(signedArea2d(all[0]), 0.0);   // f 1 2 3 is anticlockwise seen from +z
}

TEST(MeshModelLists, VerticesOnlyMakesNoListsAndDrawsNothing)
{
    GLTestContext gl;
    ASSERT_TRUE(gl.ok());
    MeshModel model;
    ASSERT_TRUE(loadCapturing(model, writeFile("vonly_gl", triangle)).ok);
    // Zero is never a valid list name in GL, so it can stand for "no lists", and draw has to cope
    // with it.
    EXPECT_EQ(model.listBase, 0u);
    EXPECT_TRUE(captureFeedback([&] { model.draw(0); }).empty());
    // GL keeps an error until it is asked for, so this covers the load as well as the drawing.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(MeshModelLists, LoadSetsCounterClockwiseFrontFaces)
{
    GLTestContext gl;
    ASSERT_TRUE(gl.ok());
    // GL starts out with GL_CCW, so the opposite is set first; otherwise the check would pass even
    // if the load changed nothing.
    glFrontFace(GL_CW);
    MeshModel model;
    // The file does not exist and the result is ignored on purpose: the front face must be set
    // even by a load that fails.
    loadCapturing(model, testing::TempDir() + "absent.obj");
    GLint front = 0;
    glGetIntegerv(GL_FRONT_FACE, &front);
    EXPECT_EQ(front, GL_CCW);
}

}   // namespace

// Read without GL (on another thread, say) with its lines kept, then given its
// lists: the same lines and the same picture as a load with GL.
TEST(MeshModelLists, ReadWithoutGlThenCompiledMatchesALoadWithGl)
{
    GLTestContext gl;
    ASSERT_TRUE(gl.ok());
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"parts", triangle + "f 1 2 3\ng a\nf 1 2 3\nf 1 1 2\ng b\nf 3 2 1\n"},   // a strange triangle too
        {"broken", triangle + "g a\nf 1 2 3\nf 1 2 9\n"},
        {"vertices", triangle},
    };
    for (const auto& c : cases) {
        const std::string path = writeFile(c.name, c.content);
        MeshModel direct;
        // Both models load the same path, because the path is part of the printed lines that are
        // compared below.
        const LoadResult expected = loadCapturing(direct, path);
        const auto expectedPrims = captureFeedback([&] { direct.draw(0); });

        MeshModel read;
        read.useGl = false;
        std::string log;
        // With a log set, the lines go to this string and stdout stays empty, which the two output
        // checks below tell apart.
        read.log = &log;
        const LoadResult r = loadCapturing(read, path);
        EXPECT_EQ(r.ok, expected.ok) << c.name;
        EXPECT_EQ(r.output, "") << c.name;
        EXPECT_EQ(log, expected.output) << c.name;
        // Makes the lists from the data already read and turns useGl on. It is called after the
        // failed load of "broken" too, where the picture must still equal that of the direct load.
        read.compile();
        EXPECT_TRUE(read.useGl);
        const auto prims = captureFeedback([&] { read.draw(0); });
        // Fatal, like the vertex count check below, because the loops index both results by the
        // size of one.
        ASSERT_EQ(prims.size(), expectedPrims.size()) << c.name;
        for (std::size_t k = 0; k < prims.size(); ++k) {
            ASSERT_EQ(prims[k].vertices.size(), expectedPrims[k].vertices.size()) << c.name;
            for (std::size_t v = 0; v < prims[k].vertices.size(); ++v) {
                const FeedbackVertex &p = prims[k].vertices[v], &q = expectedPrims[k].vertices[v];
                // Exact equality is fair here: both models send the same floats through the same
                // transformation.
                EXPECT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z) << c.name << " primitive " << k;
            }
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.name;
    }
}
