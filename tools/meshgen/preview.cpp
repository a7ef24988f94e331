// preview.cpp -- renders a generated mesh as the show lights and places it, into PPM pictures
//
// Usage: preview heli|dino <mesh.obj> <out-prefix>
// Writes <out-prefix>-<view>.ppm for a handful of camera angles and scene
// set-ups. Headless: uses the test GL context (display or SDL offscreen).
// A development aid only; not installed.
#include "tests/support/gl_test_context.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Loads a text mesh into arrays, sets the OpenGL state once, then runs a list of view closures,
// each drawing one complete frame that is saved before the next begins. The closures share one
// context and one mesh, so a view that changes blending has to restore it for its successors.
// Light and backdrop are placed relative to the camera, and the models are drawn through nested
// transforms on top.
constexpr double pi = 3.14159265358979323846;

// The mesh as the text format defines it: parts are runs of triangles after
// each g line, smooth normals are the sums of the adjacent face normals.
struct PreviewMesh {
    std::vector<std::array<float, 3>> vertices, normals;
    std::vector<std::array<int, 3>> triangles;
    // Part k covers the triangles from partStarts[k] up to, but not including, partStarts[k + 1];
    // equal neighbours mean an empty part.
    std::vector<std::size_t> partStarts; // one past the last part: triangles.size()

    // Appends to the arrays without clearing them, so it expects a fresh object. Only plain "v x y
    // z" and "f a b c" lines are understood: a "vn" line fails the load, while comments and other
    // lines are skipped.
    bool load(const char* path)
    {
        struct Closer {
            void operator()(std::FILE* f) const { std::fclose(f); }
        };
        std::unique_ptr<std::FILE, Closer> file(std::fopen(path, "r"));
        if (!file) {
            std::fprintf(stderr, "cannot open %s\n", path);
            return false;
        }
        char line[100];
        while (std::fgets(line, sizeof line, file.get())) {
            if (line[0] == 'v') {
                std::array<float, 3> v;
                if (std::sscanf(line, "v %f %f %f", &v[0], &v[1], &v[2]) != 3)
                    return false;
                vertices.push_back(v);
            } else if (line[0] == 'f') {
                std::array<int, 3> t;
                if (std::sscanf(line + 2, "%d %d %d", &t[0], &t[1], &t[2]) != 3)
                    return false;
                // The file counts vertices from 1, so "f 1 2 3" is stored as 0, 1, 2.
                triangles.push_back({t[0] - 1, t[1] - 1, t[2] - 1});
            } else if (line[0] == 'g') {
                partStarts.push_back(triangles.size());
            }
        }
        // A file without g lines becomes a single part. If there are g lines, triangles ahead of
        // the first one belong to no part and are not drawn.
        if (partStarts.empty() && !triangles.empty())
            partStarts.push_back(0);
        partStarts.push_back(triangles.size());
        normals.assign(vertices.size(), {0, 0, 0});
        for (const auto& t : triangles) {
            const auto& p0 = vertices[t[0]];
            const auto& p1 = vertices[t[1]];
            const auto& p2 = vertices[t[2]];
            const float u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
            const float w[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
            // The cross product is left at its full length, twice the triangle's area, so large
            // faces pull a shared normal harder than small ones: legs of 2 and 3 at a right angle
            // contribute length 6.
            const float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
            for (const int c : t)
                for (int k = 0; k < 3; ++k)
                    normals[c][k] += n[k];
        }
        return true;
    }

    // Moves the average of the vertices, not the middle of the bounding box, to the origin, so
    // densely meshed regions weigh more. Normals do not change under a shift, which is why this
    // can run after load().
    void center()
    {
        double sum[3] = {0, 0, 0};
        for (const auto& v : vertices)
            for (int k = 0; k < 3; ++k)
                sum[k] += v[k];
        for (auto& v : vertices)
            for (int k = 0; k < 3; ++k)
                v[k] -= static_cast<float>(sum[k] / vertices.size());
    }

    // The closing entry of partStarts is not a part. Before load() this gives -1, and draw() then
    // does nothing.
    int partCount() const { return static_cast<int>(partStarts.size()) - 1; }

    void drawPart(int k) const
    {
        // Callers use fixed part numbers, so a mesh with fewer parts simply lacks those pieces.
        if (k < 0 || k >= partCount())
            return;
        glBegin(GL_TRIANGLES);
        for (std::size_t t = partStarts[k]; t < partStarts[k + 1]; ++t)
            for (const int c : triangles[t]) {
                glNormal3fv(normals[c].data());
                glVertex3fv(vertices[c].data());
            }
        glEnd();
    }

    void draw() const
    {
        for (int k = 0; k < partCount(); ++k)
            drawPart(k);
    }
};

void sphere(double radius)
{
    GLUquadric* q = gluNewQuadric();
    gluSphere(q, radius, 16, 16);
    gluDeleteQuadric(q);
}

void drawDinosaur(const PreviewMesh& dino, int level)
{
    glPushMatrix();
    // Transforms reach the vertices in reverse order: scale first, this turn last. It maps model z
    // to y and model -y to +z, so the head faces a camera on the positive z axis.
    glRotatef(-90, 1, 0, 0);
    glRotatef(10, 0, 1, 0);
    glRotatef(-5, 0, 0, 1);
    glScalef(0.02f, 0.02f, 0.02f);
    // These are 0-based vertex indices and depend on the mesh keeping its vertex order; an index
    // beyond the mesh is skipped.
    for (const int eye : {73, 534}) {
        if (eye >= static_cast<int>(dino.vertices.size()))
            continue;
        glPushMatrix();
        glTranslatef(dino.vertices[eye][0], dino.vertices[eye][1], dino.vertices[eye][2]);
        glColor4ub(255, 255, 255, 255);
        sphere(3);
        // The pupil's centre slides over the eyeball's surface, at radius 3: level 0 puts it at
        // (0, -3, 0), straight ahead, and level 255 at (0, 0, 3), straight up.
        glTranslatef(0, static_cast<float>(-3 * std::cos(pi * level / 510)), static_cast<float>(3 * std::sin(pi * level / 510)));
        glColor4ub(0, 0, 0, 255);
        sphere(1);
        glPopMatrix();
    }
    glColor4ub(64, 128, 32, 255);
    dino.draw();
    glPopMatrix();
}

void drawHelicopter(const PreviewMesh& heli, int clock)
{
    glFrontFace(GL_CCW);
    glPushMatrix();
    // Saves the blend switch and blend function, so the caller gets its own blending back.
    // Shininess, colour and front face are outside this group and stay as set here.
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glDisable(GL_BLEND);
    glMaterialf(GL_FRONT, GL_SHININESS, 5);
    glScalef(0.1f, 0.1f, 0.1f);
    glColor4ub(16, 16, 16, 255);
    for (const int k : {1, 5, 3, 4})
        heli.drawPart(k);
    glColor4ub(32, 32, 32, 255);
    heli.drawPart(7);
    glMaterialf(GL_FRONT, GL_SHININESS, 50);
    glColor4ub(0, 0, 0, 255);
    heli.drawPart(6);
    glMaterialf(GL_FRONT, GL_SHININESS, 20);
    // The rotor comes last because it is translucent and has to blend over the solid parts already
    // in the picture.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glColor4ub(32, 32, 32, 64);
    // Ten turns per 1000 clock units: clock 37 gives 133.2 degrees, and every multiple of 100
    // gives whole turns. The remainder is taken first, which keeps the product small.
    glRotatef(static_cast<float>(((clock % 1000) * 3600) / 1000.0), 0, 0, 1);
    heli.drawPart(2);
    // The turns add up, so the three copies stand at 0, 10 and 20 degrees with rising opacity,
    // like a blade with a fading trail.
    glRotatef(10, 0, 0, 1);
    glColor4ub(32, 32, 32, 128);
    heli.drawPart(2);
    glRotatef(10, 0, 0, 1);
    glColor4ub(32, 32, 32, 192);
    heli.drawPart(2);
    glPopAttrib();
    glPopMatrix();
}

void setUpState(int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // At 90 degrees the view is 2d units high at distance d, so a camera 3 units away sees 6 units
    // at the origin.
    gluPerspective(90, static_cast<double>(width) / height, 0.1, 1000);
    glMatrixMode(GL_MODELVIEW);
    // Lets glColor calls set the lit material colour, which the drawing functions rely on for
    // every part.
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    // Needed because the stored normals are unscaled sums and the models are drawn shrunk;
    // lighting expects unit length.
    glEnable(GL_NORMALIZE);
    glCullFace(GL_BACK);
    glClearColor(0, 0, 0, 0.5f);
    glFrontFace(GL_CCW);
    glEnable(GL_LIGHT0);
    glMateriali(GL_FRONT, GL_SHININESS, 10);
    const float diffuse[4] = {0.5f, 0.5f, 0.5f, 0}, specular[4] = {0.9f, 0.9f, 0.9f, 0};
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// The frame prologue: light, backdrop, camera orbit at angle phi (degrees).
void beginFrame(int clock, int position, double phiDegrees)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    const float c = static_cast<float>(2 * std::cos(clock / 2000.0));
    const float light[4] = {c, c, 10, 1};
    // OpenGL transforms the position by the matrix current at this call. With the identity loaded,
    // the light stays fixed to the camera instead of orbiting with phi.
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    // Also in camera space: at depth 150 the view reaches 150 units up and, at 1024 by 576, about
    // 267 sideways, so the quad fills the picture. Its corners run counter-clockwise, or culling
    // would drop it.
    glBegin(GL_QUADS);
    glColor3ub(32, 64, 128);
    glNormal3f(300, 200, -150);
    glVertex3f(300, 200, -150);
    glNormal3f(-300, 200, -150);
    glVertex3f(-300, 200, -150);
    // Position 6 gives 70, 61, 186 after truncation; from 0 to 80 the values stay within a byte.
    glColor3ub(static_cast<GLubyte>(position * 92 / 80.0 + 64.0), static_cast<GLubyte>(64.0 - position * 32 / 80.0),
               static_cast<GLubyte>(196.0 - position * 128 / 80.0));
    glNormal3f(-300, -200, -150);
    glVertex3f(-300, -200, -150);
    glNormal3f(300, -200, -150);
    glVertex3f(300, -200, -150);
    glEnd();
    const double phi = phiDegrees * pi / 180.0;
    // Comes last so that only what is drawn afterwards is seen from the orbit. Angle 0 puts the
    // camera at (0, 1, 2), angle 180 at (0, -1, 2).
    gluLookAt(std::sin(phi), std::cos(phi), 2.0, 0, 0, 0, 0, 1, 0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "heli") != 0 && std::strcmp(argv[1], "dino") != 0)) {
        std::fprintf(stderr, "usage: preview heli|dino <mesh.obj> <out-prefix>\n");
        return 2;
    }
    const bool dinosaur = std::strcmp(argv[1], "dino") == 0;
    // The context has to exist before any OpenGL call, including those in setUpState().
    GLTestContext context(1024, 576);
    if (!context.ok())
        return 1;
    PreviewMesh mesh;
    if (!mesh.load(argv[2])) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    // The helicopter keeps its own origin, because drawHelicopter() turns the rotor about the
    // model's z axis and a shift could move the hub off it.
    if (dinosaur)
        mesh.center();
    setUpState(context.width(), context.height());

    struct View {
        const char* name;
        std::function<void()> draw;
    };
    std::vector<View> views;
    for (const int phi : {0, 90, 180, 270, 30}) {
        // The angle is captured by value since the loop variable is gone when the closure runs;
        // the mesh outlives the list and is captured by reference.
        views.push_back({nullptr, [&, phi] {
                             beginFrame(0, 6, phi);
                             if (dinosaur) {
                                 glDisable(GL_BLEND);
                                 glScalef(0.5f, 0.5f, 0.5f);
                                 drawDinosaur(mesh, 0);
                                 glEnable(GL_BLEND);
                             } else {
                                 glRotatef(-75, 1, 0, 0);
                                 drawHelicopter(mesh, 37);
                             }
                         }});
    }
    const char* orbitNames[] = {"phi0", "phi90", "phi180", "phi270", "phi30"};
    // Fills in the names left null above, matched by position, so the names must keep the order of
    // the angles and these views must stay first in the list.
    for (int i = 0; i < 5; ++i)
        views[i].name = orbitNames[i];
    if (dinosaur) {
        views.push_back({"scene21", [&] {
                             beginFrame(0, 21, 0);
                             glDisable(GL_BLEND);
                             // Discards the orbit camera for a fixed one; the light and backdrop
                             // from beginFrame() are already placed and remain.
                             glLoadIdentity();
                             gluLookAt(0, 0, 3, 0, 0, 0, 0, 1, 0);
                             glRotatef(-15, 0, 1, 0);
                             drawDinosaur(mesh, 0);
                             glEnable(GL_BLEND);
                         }});
        views.push_back({"scene21-beat", [&] {
                             beginFrame(0, 21, 0);
                             glDisable(GL_BLEND);
                             glLoadIdentity();
                             gluLookAt(0, 0, 3, 0, 0, 0, 0, 1, 0);
                             glRotatef(15, 0, 1, 0);
                             // Level 255 turns the pupils fully upwards.
                             drawDinosaur(mesh, 255);
                             glEnable(GL_BLEND);
                         }});
        views.push_back({"scene23", [&] {
                             beginFrame(0, 23, 0);
                             glDisable(GL_BLEND);
                             glLoadIdentity();
                             gluLookAt(0, 1.5, -3, 0, 0, 0, 0, 1, 0);
                             drawDinosaur(mesh, 0);
                             glEnable(GL_BLEND);
                         }});
        views.push_back({"side", [&] {
                             beginFrame(0, 21, 0);
                             glDisable(GL_BLEND);
                             glLoadIdentity();
                             gluLookAt(3, 0.3, 0, 0, 0, 0, 0, 1, 0);
                             drawDinosaur(mesh, 0);
                             glEnable(GL_BLEND);
                         }});
        views.push_back({"head", [&] {
                             beginFrame(0, 21, 0);
                             glDisable(GL_BLEND);
                             glLoadIdentity();
                             gluLookAt(0.4, 1.1, 2.0, 0, 0.7, 0, 0, 1, 0);
                             drawDinosaur(mesh, 0);
                             glEnable(GL_BLEND);
                         }});
    } else {
        views.push_back({"formation", [&] {
                             beginFrame(0, 11, 30);
                             glRotatef(-75, 1, 0, 0);
                             drawHelicopter(mesh, 0);
                             glTranslatef(-3, 1.5, -1);
                             drawHelicopter(mesh, 100);
                             // Offsets accumulate, because drawHelicopter() restores the matrix:
                             // this one ends at (3, 1.5, -1), mirroring the second at (-3, 1.5,
                             // -1).
                             glTranslatef(6, 0, 0);
                             drawHelicopter(mesh, 200);
                         }});
        views.push_back({"turn", [&] {
                             beginFrame(0, 8, 0);
                             glRotatef(70, 0, 1, 0);
                             glRotatef(-75, 1, 0, 0);
                             drawHelicopter(mesh, 0);
                         }});
        views.push_back({"side", [&] {
                             beginFrame(0, 8, 0);
                             glLoadIdentity();
                             gluLookAt(1.5, 0.2, 0, 0, 0, 0, 0, 1, 0);
                             glRotatef(-90, 1, 0, 0);
                             drawHelicopter(mesh, 0);
                         }});
        views.push_back({"top", [&] {
                             beginFrame(0, 8, 0);
                             glLoadIdentity();
                             // Without a tilt the model's z axis points at the camera, which looks
                             // straight down on the rotor.
                             gluLookAt(0, 0, 1.5, 0, 0, 0, 0, 1, 0);
                             drawHelicopter(mesh, 0);
                         }});
        views.push_back({"scene22", [&] {
                             beginFrame(0, 22, 0);
                             glDisable(GL_BLEND);
                             glLoadIdentity();
                             gluLookAt(0, 0.5, 3, 0, 0, 0, 0, 1, 0);
                             glTranslatef(0, 1.0, -1);
                             glRotatef(-80, 1, 0, 0);
                             drawHelicopter(mesh, 0);
                             glEnable(GL_BLEND);
                         }});
    }
    for (const View& view : views) {
        view.draw();
        // Waits until drawing is complete before the picture is saved. The first failed save ends
        // the run, leaving earlier pictures in place.
        glFinish();
        const std::string path = std::string(argv[3]) + "-" + view.name + ".ppm";
        if (!context.savePpm(path)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
