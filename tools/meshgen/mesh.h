// SPDX-License-Identifier: MIT
// mesh.h -- triangle mesh with named parts, written as a text mesh file
//
// Conventions: vertices and triangles are 0-based here and written 1-based.
// A triangle's corners run counter-clockwise seen from outside, so its normal
// (P1 - P0) x (P2 - P1) points out of the solid. Parts are runs of
// consecutive triangles, each opened by a "g" line; triangles added before
// the first beginPart belong to no part.
#pragma once

#include "tools/meshgen/vec3.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

class Mesh {
public:
    struct Part {
        std::string name;
        std::size_t firstTriangle;
    };

    int addVertex(Vec3 p);                   // returns the new vertex's index
    void addTriangle(int a, int b, int c);   // counter-clockwise seen from outside
    void beginPart(const std::string& name);
    // Appends another mesh's vertices and triangles (not its parts) to the
    // current part.
    void append(const Mesh& other);
    // Inserts a vertex so that it gets index `index` (0 <= index <= count);
    // later vertices move up by one and the triangles follow them.
    void insertVertex(int index, Vec3 p);

    int vertexCount() const { return static_cast<int>(vertices.size()); }
    int triangleCount() const { return static_cast<int>(triangles.size()); }

    // Writes the mesh as "v x y z", "g name" and "f a b c" lines, with fixed
    // four-decimal numbers so the bytes depend on nothing but the geometry.
    // Returns false (and prints why on stderr) when the file cannot be written.
    bool writeText(const std::string& path, const std::string& comment) const;

    std::vector<Vec3> vertices;
    std::vector<std::array<int, 3>> triangles;
    std::vector<Part> parts;
};
