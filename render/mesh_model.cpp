// SPDX-License-Identifier: MIT
// mesh_model.cpp -- text mesh loading, vertex normals, centring and display lists
#include "render/mesh_model.h"

#include "platform/data_files.h"
#include "platform/printable.h"
#include "render/mesh_text_format.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace {

// Closes the file on every early return; close() reports fclose's result.
// Only a regular file is opened: a folder, a FIFO or a device is refused
// unread (platform/data_files.h), so no pass can block or run for ever.
class MeshFile {
public:
    explicit MeshFile(const char* path)
    {
        platform::FileHandle handle = platform::openDataFile(path, openError_, &size_);
        if (!handle)
            return;
        file_ = ::fdopen(handle.get(), "r");
        if (file_)
            handle.release();
        else
            openError_ = std::strerror(errno);
    }
    ~MeshFile()
    {
        if (file_)
            std::fclose(file_);
    }
    MeshFile(const MeshFile&) = delete;
    MeshFile& operator=(const MeshFile&) = delete;
    std::FILE* get() const { return file_; }
    std::uint64_t size() const { return size_; }                  // when it was opened
    const std::string& openError() const { return openError_; }   // why it was not opened, else empty
    bool close()
    {
        std::FILE* f = file_;
        file_ = nullptr;
        return std::fclose(f) == 0;
    }

private:
    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
    std::string openError_;
};

// The shortest lines that parse ("v0 0 0", "f 1 1 1") take 6 bytes or more,
// so a file of b bytes holds at most b / 6 records: reserve no more than that,
// whatever the counts say.
std::size_t reserveFor(int count, unsigned long long bytes)
{
    return static_cast<std::size_t>(
        std::min<unsigned long long>(static_cast<unsigned long long>(count), bytes / 6 + 1));
}

struct Vec3 {
    float x, y, z;
};

Vec3 vertexAt(const std::vector<float>& v, int i)
{
    const std::size_t k = static_cast<std::size_t>(i) * 3;
    return {v[k], v[k + 1], v[k + 2]};
}

// (P1 - P0) x (P2 - P1), in single precision; twice the area, not normalised.
Vec3 faceNormal(const Vec3& p0, const Vec3& p1, const Vec3& p2)
{
    const Vec3 u{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    const Vec3 w{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
    return {u.y * w.z - w.y * u.z, -(u.x * w.z - w.x * u.z), u.x * w.y - w.x * u.y};
}

// The triangles that repeat a corner (1-based corners, as read), one line each.
std::vector<std::string> strangeTriangles(const std::vector<int>& triangles, int count)
{
    std::vector<std::string> lines;
    for (int k = 0; k < count; ++k) {
        const int a = triangles[3 * k], b = triangles[3 * k + 1], c = triangles[3 * k + 2];
        if (a == b || b == c || a == c)
            lines.push_back("Strange Triangle #" + std::to_string(k) + " = " + std::to_string(a) + ", " +
                            std::to_string(b) + ", " + std::to_string(c));
    }
    return lines;
}

}   // namespace

MeshModel::MeshModel() = default;

MeshModel::~MeshModel() { MeshModel::clear(); }

bool MeshModel::reserved(int) { return false; }

void MeshModel::draw(int)
{
    if (listBase == 0 || !useGl)
        return;
    for (int k = 0; k < partCount; ++k)
        glCallList(listBase + static_cast<GLuint>(k));
}

void MeshModel::note(const std::string& line)
{
    if (log)
        *log += "# " + line + "\n";
    else
        std::printf("# %s\n", line.c_str());
}

bool MeshModel::fail(const std::string& line)
{
    note(line);
    constexpr std::string_view errorPrefix = "error: ";
    loadError_ = line.starts_with(errorPrefix) ? line.substr(errorPrefix.size()) : line;
    return false;
}

// The record lines one pass saw, by kind.
struct MeshModel::LineCounts {
    long long vLines = 0, fLines = 0, gLines = 0;
    unsigned long long bytes = 0;   // counting pass only
};

bool MeshModel::load(const char* path, bool centerMesh)
{
    clear();
    loadError_.clear();
    polygons.clear();
    if (useGl)
        glFrontFace(GL_CCW);
    if (!path)
        path = "";

    MeshFile file(path);
    const std::string quoted = "\"" + platform::printable(path) + "\"";
    if (!file.get()) {
        fail("The file " + quoted + " was not opened");
        loadError_ += ": " + file.openError();
        return false;
    }
    note("The file " + quoted + " was opened");
    if (file.size() > maxFileBytes)
        return fail(tooLargeText(quoted));
    LinePieceReader reader(file.get());
    LineCounts counted, read;
    std::vector<int> starts;
    if (!countingPass(reader, quoted, counted) || !takeCounts(counted, quoted))
        return false;
    if (!vertexPass(reader, quoted, read) || !trianglePass(reader, quoted, read, starts))
        return false;
    if (read.vLines != vertexCount || read.fLines != triangleCount || read.gLines != counted.gLines)
        return fail("error: the file " + quoted + " changed while it was read");
    starts[static_cast<std::size_t>(partCount)] = triangleCount;

    for (const std::string& line : strangeTriangles(triangles, triangleCount))
        note(line);
    for (const int t : polygons)
        note("Polygon #" + std::to_string(t) + " has more than three corners: only its first three are kept");
    for (int& corner : triangles)
        corner -= 1;

    computeNormals();
    if (centerMesh && !centerWithinRange(quoted))
        return false;
    if (useGl && listBase != 0)
        compileParts(starts);
    else if (!useGl)
        partStarts_ = std::move(starts);   // for compile

    if (!file.close())
        note("The file " + quoted + " was not closed");
    return true;
}

std::string MeshModel::tooLargeText(const std::string& quoted)
{
    return "error: the file " + quoted + " is larger than " + std::to_string(maxFileBytes >> 20) +
           " MiB, the most a mesh may take";
}

// A pass that ends on a read error has not seen the whole file: false, with its line.
bool MeshModel::passComplete(const LinePieceReader& reader, const std::string& quoted)
{
    return !reader.failed() || fail("error: the file " + quoted + " cannot be read");
}

// Back to the start for the next pass; false, with its line, when the file cannot seek.
bool MeshModel::rewound(LinePieceReader& reader, const std::string& quoted)
{
    return reader.rewind() || fail("error: the file " + quoted + " cannot be read again");
}

// Counting pass: the v, f and g lines and the bytes of the whole file.
bool MeshModel::countingPass(LinePieceReader& reader, const std::string& quoted, LineCounts& counted)
{
    std::string_view piece;
    while (reader.next(piece)) {
        counted.bytes += piece.size();
        if (counted.bytes > maxFileBytes)
            return fail(tooLargeText(quoted));   // it grew while it was read
        switch (piece[0]) {
        case 'v':
            ++counted.vLines;
            break;
        case 'f':
            ++counted.fLines;
            break;
        case 'g':
            ++counted.gLines;
            break;
        default:
            break;
        }
    }
    return passComplete(reader, quoted);
}

// The counts become the model's sizes: its lists made, the counts printed, the arrays reserved.
bool MeshModel::takeCounts(const LineCounts& counted, const std::string& quoted)
{
    if (counted.vLines > INT_MAX / 3 || counted.fLines > INT_MAX / 3)
        return fail("error: the file " + quoted + " has too many lines");
    vertexCount = static_cast<int>(counted.vLines);
    triangleCount = static_cast<int>(counted.fLines);
    partCount = static_cast<int>(std::min<long long>(counted.gLines, INT_MAX));
    if (partCount == 0 && triangleCount > 0)
        partCount = 1;
    const bool tooManyParts = partCount > maxParts;
    if (useGl && partCount > 0 && !tooManyParts)
        listBase = glGenLists(partCount);
    note("vertices = " + std::to_string(vertexCount));
    note("triangles = " + std::to_string(triangleCount));
    note("parts = " + std::to_string(partCount));
    if (tooManyParts)
        return fail("error: " + std::to_string(partCount) + " parts, at most " + std::to_string(maxParts));
    vertices.reserve(3 * reserveFor(vertexCount, counted.bytes));
    triangles.reserve(3 * reserveFor(triangleCount, counted.bytes));
    return true;
}

// Vertex pass: the coordinates of every v line, in order.
bool MeshModel::vertexPass(LinePieceReader& reader, const std::string& quoted, LineCounts& read)
{
    if (!rewound(reader, quoted))
        return false;
    std::string_view piece;
    int i = 0;
    while (reader.next(piece)) {
        if (piece[0] != 'v')
            continue;
        float xyz[3];
        if (!parseVertexPiece(piece, xyz))
            return fail("error parsing vertex #" + std::to_string(i));
        if (i < vertexCount)
            vertices.insert(vertices.end(), xyz, xyz + 3);
        ++i;
    }
    read.vLines = i;
    return passComplete(reader, quoted);
}

// Triangle pass: the corners of every f line (1-based, checked against the vertex count);
// part starts as triangle indices, the end mark left to the caller.
bool MeshModel::trianglePass(LinePieceReader& reader, const std::string& quoted, LineCounts& read,
                             std::vector<int>& starts)
{
    if (!rewound(reader, quoted))
        return false;
    starts.assign(static_cast<std::size_t>(partCount) + 1, 0);
    std::string_view piece;
    int p = 0, t = 0;
    while (reader.next(piece)) {
        if (piece[0] == 'g') {
            if (p < partCount)
                starts[static_cast<std::size_t>(p)] = t;
            ++p;
        } else if (piece[0] == 'f') {
            int abc[3];
            bool moreCorners = false;
            if (!parseTrianglePiece(piece, abc, &moreCorners))
                return fail("error parsing triangle #" + std::to_string(t));
            if (moreCorners && polygons.size() < maxPolygonNotes)
                polygons.push_back(t);
            for (const int corner : abc)
                if (corner < 1 || corner > vertexCount)
                    return fail("error: triangle #" + std::to_string(t) + " names vertex " + std::to_string(corner) +
                                ", outside 1.." + std::to_string(vertexCount));
            if (t < triangleCount)
                triangles.insert(triangles.end(), abc, abc + 3);
            ++t;
        }
    }
    read.fLines = t;
    read.gLines = p;
    return passComplete(reader, quoted);
}

// Coordinates near the single-precision limit can overflow the mean or the
// moved vertices: such a mesh fails rather than load at infinity.
bool MeshModel::centerWithinRange(const std::string& quoted)
{
    center();
    if (!std::all_of(vertices.begin(), vertices.end(), [](float x) { return std::isfinite(x); }))
        return fail("error: the file " + quoted + " has coordinates too large to centre");
    return true;
}

// One list per part: its triangles, each corner's normal before its vertex.
void MeshModel::compileParts(const std::vector<int>& starts)
{
    for (int k = 0; k < partCount; ++k) {
        glNewList(listBase + static_cast<GLuint>(k), GL_COMPILE);
        glBegin(GL_TRIANGLES);
        for (int j = starts[static_cast<std::size_t>(k)]; j < starts[static_cast<std::size_t>(k) + 1]; ++j)
            for (int corner = 0; corner < 3; ++corner) {
                const std::size_t v = static_cast<std::size_t>(triangles[3 * j + corner]) * 3;
                glNormal3fv(&normals[v]);
                glVertex3fv(&vertices[v]);
            }
        glEnd();
        glEndList();
    }
}

void MeshModel::compile()
{
    if (useGl)
        return;
    useGl = true;
    if (partStarts_.empty() || partCount <= 0 || partCount > maxParts)
        return;   // nothing loaded: no lists, as after a failed load
    listBase = glGenLists(partCount);
    if (listBase != 0)
        compileParts(partStarts_);
    partStarts_ = std::vector<int>();
}

void MeshModel::computeNormals()
{
    normals = std::vector<float>();
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(vertexCount, 0)), vertices.size() / 3);
    if (n == 0)
        return;
    normals.assign(n * 3, 0.0f);

    // Each triangle adds its face normal to each distinct corner, in triangle
    // order: per vertex the same sums, in the same order, as scanning every
    // triangle for every vertex.
    const int limit = static_cast<int>(n);
    for (std::size_t k = 0; k + 2 < triangles.size(); k += 3) {
        const int a = triangles[k], b = triangles[k + 1], c = triangles[k + 2];
        if (a < 0 || a >= limit || b < 0 || b >= limit || c < 0 || c >= limit)
            continue;   // only a partly loaded model can hold these
        const Vec3 f = faceNormal(vertexAt(vertices, a), vertexAt(vertices, b), vertexAt(vertices, c));
        auto add = [&](int corner) {
            float* s = &normals[static_cast<std::size_t>(corner) * 3];
            s[0] = s[0] + f.x;
            s[1] = s[1] + f.y;
            s[2] = s[2] + f.z;
        };
        add(a);
        if (b != a)
            add(b);
        if (c != a && c != b)
            add(c);
    }
    for (std::size_t i = 0; i < n; ++i) {
        float* s = &normals[i * 3];
        const float squares = s[0] * s[0] + s[1] * s[1] + s[2] * s[2];
        if (!(squares >= std::numeric_limits<float>::min()) || !std::isfinite(squares)) {
            // A sum so small (or so large) that its square leaves single precision's
            // normal range would come out far from length 0.01: measured in double.
            const double x = s[0], y = s[1], z = s[2];
            const double length = std::sqrt(x * x + y * y + z * z) * 100.0;
            const bool defined = length > 0.0 && std::isfinite(length);
            s[0] = defined ? static_cast<float>(x / length) : 0.0f;
            s[1] = defined ? static_cast<float>(y / length) : 0.0f;
            s[2] = defined ? static_cast<float>(z / length) : 0.0f;
            continue;
        }
        const float d = static_cast<float>(std::sqrt(static_cast<double>(squares)) * 100.0);
        if (d > 0.0f && std::isfinite(d)) {
            s[0] = s[0] / d;
            s[1] = s[1] / d;
            s[2] = s[2] / d;
        } else {
            // No defined direction (unused vertex, faces cancelling): a zero normal.
            s[0] = s[1] = s[2] = 0.0f;
        }
    }
}

void MeshModel::center()
{
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(vertexCount, 0)), vertices.size() / 3);
    if (n == 0)
        return;
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < n; ++i)
        for (int a = 0; a < 3; ++a)
            sum[a] = sum[a] + vertices[i * 3 + a];
    const float count = static_cast<float>(n);
    const float mean[3] = {sum[0] / count, sum[1] / count, sum[2] / count};
    for (std::size_t i = 0; i < n; ++i)
        for (int a = 0; a < 3; ++a)
            vertices[i * 3 + a] = vertices[i * 3 + a] - mean[a];
}

void MeshModel::clear()
{
    if (useGl && listBase != 0)
        glDeleteLists(listBase, partCount);
    vertices = std::vector<float>();
    normals = std::vector<float>();
    triangles = std::vector<int>();
    vertexCount = 0;
    triangleCount = 0;
    partCount = 0;
    listBase = 0;
    partStarts_ = std::vector<int>();
}
