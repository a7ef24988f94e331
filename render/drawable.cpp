// SPDX-License-Identifier: MIT
// drawable.cpp -- the drawable base's out-of-line destructor
#include "render/drawable.h"

Drawable::~Drawable() = default;
