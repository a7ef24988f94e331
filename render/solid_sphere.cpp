// SPDX-License-Identifier: MIT
// solid_sphere.cpp -- gluSphere display lists keyed by radius
#include "render/solid_sphere.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <map>

namespace {

// Draws spheres through a map from radius to display list, which the drawing function fills on
// first use and the release function empties.
std::map<double, GLuint>& sphereLists()
{
    static std::map<double, GLuint> lists;
    return lists;
}

void sphere(double radius)
{
    GLUquadric* quadric = gluNewQuadric();
    if (!quadric)
        return;
    gluQuadricDrawStyle(quadric, GLU_FILL);
    gluQuadricNormals(quadric, GLU_SMOOTH);
    gluSphere(quadric, radius, 16, 16);
    gluDeleteQuadric(quadric);
}

}   // namespace

void drawSolidSphere(double radius)
{
    // NaN is equivalent to every key in the map's ordering, so the lookup could return another
    // radius's list.
    if (std::isnan(radius))
        return;
    std::map<double, GLuint>& lists = sphereLists();
    if (const auto found = lists.find(radius); found != lists.end()) {
        glCallList(found->second);
        return;
    }
    const GLuint list = glGenLists(1);
    if (list == 0) {
        sphere(radius);   // no list to keep: draw it directly
        return;
    }
    // glNewList cannot nest, so a new radius must not first be drawn while another list is being
    // compiled.
    glNewList(list, GL_COMPILE_AND_EXECUTE);
    sphere(radius);
    glEndList();
    lists.emplace(radius, list);
}

void releaseSolidSpheres()
{
    for (const auto& [radius, list] : sphereLists())
        glDeleteLists(list, 1);
    // Without this a later draw would call a deleted list; now it compiles a new one.
    sphereLists().clear();
}
