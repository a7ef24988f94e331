// SPDX-License-Identifier: MIT
// mesh_model.h -- a triangle mesh from the text mesh format, drawn from one display list per part
//
// Text mesh format, one line per record, classified by its first character:
//   v x y z      a vertex (the k-th v line is vertex k, 1-based)
//   f a b c      a triangle; the two leading characters are skipped, then
//                three vertex numbers (1 .. vertex count, may point forward);
//                a polygon's further corners are left out (with a "# " note)
//   g ...        a new part starts; triangles before the first g line belong
//                to no part; a file without g lines is one part
//   anything else is ignored. Lines are read in pieces of at most 99
//   characters (mesh_text_format.h); a UTF-8 byte-order mark opening the
//   file is passed over. Files larger than maxFileBytes are refused.
// Triangles wind counter-clockwise for front faces. Normals have length 0.01
// (enable GL_NORMALIZE when lighting). load prints its diagnostics, lines
// beginning with "# ", on standard output.
// Main thread; with useGl (the default) load, clear, draw and the destructor
// make GL calls and need the context current.
#pragma once

#include "render/drawable.h"

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class LinePieceReader;

class MeshModel : public Drawable {
public:
    MeshModel();             // empty; needs no GL context
    ~MeshModel() override;   // clear()
    MeshModel(const MeshModel&) = delete;
    MeshModel& operator=(const MeshModel&) = delete;

    // Calls the part lists listBase .. listBase + partCount - 1 in order (nothing when listBase is 0).
    void draw(int) override;
    // Returns false. Called by nothing: a free slot the model's design keeps in
    // its virtual operations (between draw and load) for an operation to come.
    virtual bool reserved(int);
    // Replaces the content with the mesh in the file; center moves the mean of
    // the vertices to the origin. False when the file cannot be opened or
    // read or a line does not parse, the model then keeps what was read so
    // far. Only a regular file is opened: a folder, a FIFO or a device is
    // refused unread.
    virtual bool load(const char* path, bool center);
    // Why the last load failed, as its "# " line says (without "error: "; a
    // file not opened adds the reason: the system's text, "it is a
    // directory", "it is not a regular file ..."); empty after a success.
    const std::string& loadError() const { return loadError_; }
    virtual void clear();            // back to empty, lists deleted
    virtual void computeNormals();   // per vertex: the sum of its faces' normals, length 0.01
    virtual void center();           // subtract the mean vertex

    int getVertexCount() const { return vertexCount; }
    int getTriangleCount() const { return triangleCount; }

    // After a successful load vertices and normals hold 3 floats per vertex and
    // triangles 3 corner indices (0-based) per triangle. After a failed load
    // the counts are those of the file's lines while the arrays hold only what
    // was parsed: check their sizes before indexing.
    std::vector<float> vertices;
    int partCount = 0;
    GLuint listBase = 0;   // first of partCount lists; 0 when there are none
    std::vector<float> normals;
    std::vector<int> triangles;
    int vertexCount = 0;
    int triangleCount = 0;

    // False: load, clear and draw make no GL calls (no context needed, no lists
    // are made; for tools, fuzzing and loading on another thread). Set it before the first load.
    bool useGl = true;
    // Makes the lists of a model loaded with useGl false, as a load with it
    // true would have made them (none after a failed load), and sets useGl.
    // Needs the context current; nothing when useGl is already true.
    void compile();
    // Not null: load appends its "# " lines here (each with its newline)
    // instead of printing them, for the caller to print later.
    std::string* log = nullptr;

    static constexpr int maxParts = 1 << 16;   // more g lines than this fail the load
    // A larger file fails the load before it is read (a mesh of that size
    // would hold millions of triangles; the show's have thousands).
    static constexpr std::uint64_t maxFileBytes = std::uint64_t{128} << 20;

private:
    struct LineCounts;
    // The steps of load, in order (mesh_model.cpp); each false has printed its line through fail.
    bool countingPass(LinePieceReader& reader, const std::string& quoted, LineCounts& counted);
    bool takeCounts(const LineCounts& counted, const std::string& quoted);
    bool vertexPass(LinePieceReader& reader, const std::string& quoted, LineCounts& read);
    bool trianglePass(LinePieceReader& reader, const std::string& quoted, LineCounts& read, std::vector<int>& starts);
    bool centerWithinRange(const std::string& quoted);
    void compileParts(const std::vector<int>& starts);
    bool rewound(LinePieceReader& reader, const std::string& quoted);
    bool passComplete(const LinePieceReader& reader, const std::string& quoted);

    static std::string tooLargeText(const std::string& quoted);
    // f lines with more than three corners (the triangle of the first three is
    // kept), by triangle number; the first few, each noted after the load.
    static constexpr std::size_t maxPolygonNotes = 16;
    std::vector<int> polygons;

    void note(const std::string& line);   // "# line" on standard output, or into log
    bool fail(const std::string& line);   // notes the line, keeps the reason; returns false
    std::string loadError_;
    std::vector<int> partStarts_;   // a successful load without GL: each part's first triangle, then the count
};
