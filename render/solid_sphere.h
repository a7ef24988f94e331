// SPDX-License-Identifier: MIT
// solid_sphere.h -- a cached solid sphere: one display list per distinct radius
//
// A sphere of the given radius centred at the origin, 16 slices and 16
// stacks, filled, smooth normals. The first call with a radius compiles (and
// draws) its list; later calls call it. Main thread, GL context current.
#pragma once

void drawSolidSphere(double radius);
// Deletes every cached list; call while the context is still current.
void releaseSolidSpheres();
