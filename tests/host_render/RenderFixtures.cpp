/*
 * Builds the inputs that rendering tests share: a lazily created GL context with its renderer,
 * meshes with computed vertices, and RGBA test patterns. The meshes and textures are made afresh
 * on each call and belong to the caller, while the GL pair is one object that all callers use, so
 * renderer state carries over from one test to the next. PixelAt reads back the same row-major,
 * four-byte layout that the pattern functions write.
 */
#include "tests/host_render/RenderFixtures.h"

#include <algorithm>
#include <cmath>

namespace tvar::testing {

// Leak checkers: fontconfig keeps its configuration for the process's lifetime.
extern "C" const char* __lsan_default_suppressions() {
  // The leak checker's runtime looks this hook up by its plain C name, so extern "C" must stay
  // although the function sits in a namespace.
  return "leak:libfontconfig.so\n";
}

HeadlessGl& SharedHeadless() {
  // Never destroyed: tearing the context down at exit unloads Mesa's driver, whose
  // process-lifetime allocations would then show as leaks of an unknown module.
  static HeadlessGl& gl = *new HeadlessGl([] {
    HeadlessGl g;
    auto ctx = host::CreateHeadlessContext();
    if (!ctx) {
      g.unavailable = ctx.error;
      return g;
    }
    // Stored before the renderer is tried, so that a renderer failure leaves context set and
    // TVAR_REQUIRE_GL fails the test instead of skipping it.
    g.context = std::move(ctx.context);
    host::RendererOptions options;
    options.requireFonts = true;
    auto r = host::Renderer::Create(*g.context, options);
    if (!r)
      g.unavailable = "the renderer failed on a working context: " + r.error;
    else
      g.renderer = std::move(r.renderer);
    return g;
  }());
  return gl;
}

std::shared_ptr<Mesh> MakeBox(Vec3 size) {
  auto m = std::make_shared<Mesh>();
  m->name = "box";
  const Vec3 h = size * 0.5f;
  const Vec3 normals[6] = {{0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  for (const Vec3& n : normals) {
    // Seen from outside, looking along -n: right = up x forward in this left-handed space.
    Vec3 up = std::fabs(n.y) > 0.5f ? Vec3{0, 0, n.y > 0 ? 1.0f : -1.0f} : Vec3{0, 1, 0};
    // The up vector must not be parallel to n, or this product would be zero and the face would
    // collapse; hence the z axis for the top and bottom faces.
    Vec3 right = Vec3::Cross(up, -n);
    auto corner = [&](float sr, float su) {
      // Places the corner on a cube from -1 to 1, then scales by the half size. For size (2, 1.2,
      // 0.2), the first corner of the -z face goes from (-1, -1, -1) to (-1, -0.6, -0.1).
      Vec3 p = n + right * sr + up * su;
      return Vec3::Scale(p, h);
    };
    // Read before the four corners are added, so the second face has base 4 and indices 4, 5, 6,
    // 4, 6, 7.
    auto base = static_cast<std::uint32_t>(m->positions.size());
    const float c[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& k : c) {
      m->positions.push_back(corner(k[0], k[1]));
      m->normals.push_back(n);
      m->uvs.push_back({(k[0] + 1) * 0.5f, (1 - k[1]) * 0.5f});
    }
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
      m->indices.push_back(base + i);
  }
  m->subMeshes.push_back({0, static_cast<std::uint32_t>(m->indices.size())});
  return m;
}

std::shared_ptr<Mesh> MakeQuad(float width, float height) {
  auto m = std::make_shared<Mesh>();
  m->name = "quad";
  const float x = width * 0.5f, y = height * 0.5f;
  m->positions = {{-x, -y, 0}, {x, -y, 0}, {x, y, 0}, {-x, y, 0}};
  m->normals.assign(4, Vec3{0, 0, -1});
  m->uvs = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  m->indices = {0, 1, 2, 0, 2, 3};
  m->subMeshes.push_back({0, 6});
  return m;
}

Texture Solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  Texture t(w, h);
  for (size_t i = 0; i < t.pixels.size(); i += 4) {
    t.pixels[i] = r, t.pixels[i + 1] = g, t.pixels[i + 2] = b, t.pixels[i + 3] = a;
  }
  return t;
}

Texture Checker(int w, int h, int cell, const std::uint8_t a[4], const std::uint8_t b[4]) {
  Texture t(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The cell at the top left gets a. With cell = 4, pixel (5, 0) sums to 1 and gets b, and (5,
      // 4) sums to 2 and gets a. A cell of 0 would divide by zero.
      const std::uint8_t* c = ((x / cell + y / cell) % 2) ? b : a;
      std::copy(c, c + 4, &t.pixels[(static_cast<size_t>(y) * w + x) * 4]);
    }
  return t;
}

Texture RoundedPanel(int size, int radius, int border, const std::uint8_t fill[4],
                     const std::uint8_t edge[4]) {
  Texture t(size, size);
  const float r = static_cast<float>(radius);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Distance outside the rounded rectangle's inner square, per pixel centre.
      float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      // std::clamp needs its low bound at or below its high one, so radius may be at most half of
      // size.
      float cx = std::clamp(px, r, static_cast<float>(size) - r);
      float cy = std::clamp(py, r, static_cast<float>(size) - r);
      float d = std::hypot(px - cx, py - cy);  // 0 inside the inner square
      float edgeDist = r - d;                  // distance to the outer edge, inwards
      // A half-pixel ramp smooths the corners. With size 16 and radius 4, pixel (1, 1) has d =
      // 3.54 and edgeDist = 0.46, so inside is 0.96 and an alpha of 255 becomes 246.
      float inside = std::clamp(edgeDist + 0.5f, 0.0f, 1.0f);
      float toBorder =
          std::min({px, py, static_cast<float>(size) - px, static_cast<float>(size) - py});
      // Where d is 0, edgeDist is just the radius and tells nothing about position, so the
      // distance to the nearest side is used; this lets a border wider than the radius reach into
      // the inner square.
      bool ring = (d > 0 ? edgeDist : toBorder) < static_cast<float>(border);
      const std::uint8_t* c = ring ? edge : fill;
      std::uint8_t* o = &t.pixels[(static_cast<size_t>(y) * size + x) * 4];
      o[0] = c[0], o[1] = c[1], o[2] = c[2];
      o[3] = static_cast<std::uint8_t>(std::lround(c[3] * inside));
    }
  return t;
}

Px PixelAt(const Texture& t, int x, int y) {
  // There is no bounds check: x and y must lie inside the image.
  const std::uint8_t* p = &t.pixels[(static_cast<size_t>(y) * t.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

}  // namespace tvar::testing
