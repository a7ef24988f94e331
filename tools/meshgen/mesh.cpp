// SPDX-License-Identifier: MIT
// mesh.cpp -- triangle mesh with named parts, written as a text mesh file
#include "tools/meshgen/mesh.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

// Builds a mesh from arrays linked by position and prints it as text. Triangles name vertices by
// index and parts name the triangle they start at, so adding at the end disturbs nothing, while a
// vertex inserted earlier forces the triangles to be renumbered.
int Mesh::addVertex(Vec3 p)
{
    vertices.push_back(p);
    return static_cast<int>(vertices.size()) - 1;
}

void Mesh::addTriangle(int a, int b, int c) { triangles.push_back({a, b, c}); }

void Mesh::beginPart(const std::string& name) { parts.push_back({name, triangles.size()}); }

void Mesh::append(const Mesh& other)
{
    // The offset has to be taken before the vertices are copied in, or it would count them too.
    const int base = vertexCount();
    vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
    for (const auto& t : other.triangles)
        addTriangle(t[0] + base, t[1] + base, t[2] + base);
}

void Mesh::insertVertex(int index, Vec3 p)
{
    // With index 5, a triangle 2, 5, 7 becomes 2, 6, 8. Vertices meant for fixed final indices
    // must be inserted in ascending order, because a later insert at a lower index would shift the
    // earlier one.
    vertices.insert(vertices.begin() + index, p);
    for (auto& t : triangles)
        for (int& corner : t)
            if (corner >= index)
                ++corner;
}

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Fixed notation with four decimals; -0.0000 is written as 0.0000 so that a
// mirrored vertex on the symmetry plane reads the same as its original.
void writeNumber(std::FILE* f, double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    // Comparing the rounded text also catches small negatives such as -0.00003.
    if (std::strcmp(text, "-0.0000") == 0)
        std::strcpy(text, "0.0000");
    std::fputs(text, f);
}

}   // namespace

bool Mesh::writeText(const std::string& path, const std::string& comment) const
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "w"));
    if (!file) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    std::FILE* f = file.get();
    std::fprintf(f, "# %s\n# %d vertices, %d triangles, %d parts\n", comment.c_str(), vertexCount(), triangleCount(),
                 static_cast<int>(parts.size()));
    for (const Vec3& v : vertices) {
        std::fputs("v ", f);
        writeNumber(f, v.x);
        std::fputc(' ', f);
        writeNumber(f, v.y);
        std::fputc(' ', f);
        writeNumber(f, v.z);
        std::fputc('\n', f);
    }
    std::size_t nextPart = 0;
    // Runs one step past the last triangle so that empty parts at the end still get their line;
    // the inner loop covers several parts starting at the same triangle.
    for (std::size_t t = 0; t <= triangles.size(); ++t) {
        while (nextPart < parts.size() && parts[nextPart].firstTriangle == t)
            std::fprintf(f, "g %s\n", parts[nextPart++].name.c_str());
        if (t < triangles.size())
            std::fprintf(f, "f %d %d %d\n", triangles[t][0] + 1, triangles[t][1] + 1, triangles[t][2] + 1);
    }
    const bool written = std::ferror(f) == 0;
    // Closing flushes buffered output, so a full disk may show up only here; release() keeps
    // FileCloser from closing the file a second time.
    if (std::fclose(file.release()) != 0 || !written) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}
