#pragma once
// Shared pieces of the rendering tests: one headless GL context and renderer per test program,
// procedural meshes and textures. Tests that need GL start with TVAR_REQUIRE_GL(), which skips
// with the reason only when no EGL display can be created at all.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/Texture.h"
#include "engine/scene3d/Mesh.h"
#include "host/render/GlContext.h"
#include "host/render/Renderer.h"
#include "tests/support/NoFrame.h"

namespace tvar::testing {

struct HeadlessGl {
  std::unique_ptr<host::GlContext> context;
  std::unique_ptr<host::Renderer> renderer;
  std::string unavailable;  // why there is no context; empty when there is one
};

// Created on first use, kept for the program's lifetime. A context that exists but cannot
// build the renderer is a test failure, not a skip.
HeadlessGl& SharedHeadless();

#define TVAR_REQUIRE_GL()                                                          \
  do {                                                                             \
    auto& gl_ = ::tvar::testing::SharedHeadless();                                 \
    if (!gl_.context) TVAR_NOTHING_TO_DRAW("no EGL display: " << gl_.unavailable); \
    ASSERT_TRUE(gl_.renderer) << gl_.unavailable;                                  \
  } while (0)

// A box of the given size centred on the origin: 24 vertices with face normals and uvs,
// counter-clockwise seen from outside, one sub-mesh.
std::shared_ptr<Mesh> MakeBox(Vec3 size);
// A quad in the z = 0 plane facing -z (towards a camera at negative z), uv (0, 0) top-left.
std::shared_ptr<Mesh> MakeQuad(float width, float height);

Texture Solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);
Texture Checker(int w, int h, int cell, const std::uint8_t a[4], const std::uint8_t b[4]);
// A rounded panel for nine-slice tests: fill inside, a border ring of `border` pixels, rounded
// corners of `radius` pixels, transparent outside.
Texture RoundedPanel(int size, int radius, int border, const std::uint8_t fill[4],
                     const std::uint8_t edge[4]);

// The pixel of an RGBA image (rows top to bottom) at column x, row y from the top.
struct Px {
  int r, g, b, a;
};
Px PixelAt(const Texture& t, int x, int y);

}  // namespace tvar::testing
