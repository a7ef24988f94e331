// SPDX-License-Identifier: MIT
// fuzz_regressions_test.cpp -- text meshes the fuzzer found mishandled, kept as fixtures
#include "render/mesh_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace {

std::string fixture(const char* name)
{
    return (std::filesystem::path(__FILE__).parent_path() / "fixtures" / name).string();
}

// Every coordinate parses, but centring overflows single precision: the
// load fails with its own line instead of leaving vertices at infinity.
TEST(MeshFuzzRegressions, CoordinatesTooLargeToCentreFailTheLoad)
{
    const std::string path = fixture("huge_coordinates.obj");
    for (const bool centre : {false, true}) {
        MeshModel model;
        model.useGl = false;
        testing::internal::CaptureStdout();
        const bool ok = model.load(path.c_str(), centre);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, !centre) << out;
        EXPECT_EQ(out.find("coordinates too large to centre") != std::string::npos, centre) << out;
        if (ok) {
            for (const float x : model.vertices)
                EXPECT_TRUE(std::isfinite(x));
        }
    }
}

// Denormal coordinates: the face normals' sums are so small that their squares
// fall below single precision's normal range. Every normal still has length
// 0.01, or is zero where no direction is defined.
TEST(MeshFuzzRegressions, NormalsOfTinyFacesKeepTheirLength)
{
    MeshModel model;
    model.useGl = false;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(model.load(fixture("tiny_normals.obj").c_str(), false));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(model.normals.size(), model.vertices.size());
    for (std::size_t i = 0; i + 2 < model.normals.size(); i += 3) {
        const double length = std::hypot(model.normals[i], model.normals[i + 1], model.normals[i + 2]);
        EXPECT_TRUE(length == 0.0 || std::fabs(length - 0.01) < 1e-4) << "vertex " << i / 3 << ": " << length;
    }
}

}   // namespace
