#include "tools/pack/ThumbnailRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "engine/Engine.h"
#include "engine/PngCodec.h"
#include "engine/scene3d/BoxVolume.h"
#include "engine/scene3d/Camera.h"
#include "engine/scene3d/Material.h"
#include "engine/scene3d/Mesh.h"
#include "engine/scene3d/MeshRenderer.h"
#include "host/content/PackageParser.h"
#include "host/render/EngineFrame.h"
#include "host/render/GlContext.h"
#include "host/render/Renderer.h"

namespace tvar::pack {

namespace {

// --- the look ---

constexpr float kFieldOfView = 24;  // vertical, degrees: little perspective, like a long lens
constexpr float kYaw = 28;          // how far the camera stands to the side of the front
constexpr float kPitchStand = 10;   // from above: the stand's base shows
constexpr float kPitchWall = 5;
// How much of the picture's half-width and half-height the box may take.
constexpr float kFillWidth = 0.80f;
constexpr float kFillHeight = 0.74f;
constexpr int kMaxSupersample = 4;
constexpr int kMaxTarget = 4096;  // pixels, either side of the render texture
// The rounded corners of the card's picture, at the card's width of 460 pixels.
constexpr float kCornerRadius = 22;
constexpr float kReferenceWidth = 460;
// The background, top to bottom (sRGB bytes).
constexpr float kBackTop[3] = {247, 248, 250};
constexpr float kBackBottom[3] = {226, 230, 236};
// The screen: dark glass, and the picture's own light a little under full so that the
// ambient term and the highlight do not clip it.
constexpr Rgba kScreenGlass{0.1f, 0.1f, 0.1f, 1};
constexpr float kScreenLight = 0.85f;
// Shadows: a cool near-black, blended.
constexpr std::uint8_t kShadowTint[3] = {20, 24, 32};

// --- geometry ---

struct Aabb {
  Vec3 lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
          std::numeric_limits<float>::max()};
  Vec3 hi{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
          -std::numeric_limits<float>::max()};
  bool Empty() const { return lo.x > hi.x; }
  void Add(Vec3 p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  void Add(const Aabb& o) {
    if (o.Empty()) return;
    Add(o.lo);
    Add(o.hi);
  }
  Vec3 Center() const { return (lo + hi) * 0.5f; }
  Vec3 Size() const { return hi - lo; }
};

Aabb Corners(const Mat4& m, Vec3 lo, Vec3 hi) {
  Aabb out;
  for (int i = 0; i < 8; ++i)
    out.Add(m.MultiplyPoint({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z}));
  return out;
}

Aabb WorldBounds(const MeshRenderer& r) {
  const Bounds b = r.mesh->ComputeBounds();
  return Corners(r.Owner()->transform.LocalToWorld(), b.min, b.max);
}

// The box to frame: the template root's box volume in world space; without one, the meshes'.
Aabb FramedBox(const SceneObject& root, const std::vector<MeshRenderer*>& meshes) {
  if (const auto* box = root.GetComponent<BoxVolume>()) {
    const Vec3 half = box->size * 0.5f;
    Aabb out = Corners(root.transform.LocalToWorld(), box->center - half, box->center + half);
    if (!out.Empty() && out.Size().x > 0 && out.Size().y > 0) return out;
  }
  Aabb out;
  for (const MeshRenderer* r : meshes)
    out.Add(WorldBounds(*r));
  return out;
}

struct Framing {
  Vec3 position;
  Quat rotation;
  float nearClip = 0.01f;
  float farClip = 100;
};

// The camera at the given turn and height that fits every corner of the box inside the fill
// fractions of the picture, centred. For a fixed direction the fit is closed-form: a corner q
// (relative to the box centre, in the camera's axes x right, y up, z forward) stays inside
// while |x - sx| <= kx (z + d); the smallest d and the lateral shift sx follow from the
// extreme corners, and likewise for y.
Framing FrameBox(const Aabb& box, float yawDeg, float pitchDeg, float aspect) {
  const float yaw = yawDeg * kDegToRad, pitch = pitchDeg * kDegToRad;
  const Vec3 toCamera{std::sin(yaw) * std::cos(pitch), std::sin(pitch),
                      std::cos(yaw) * std::cos(pitch)};
  Framing f;
  f.rotation = Quat::LookRotation(-toCamera, Vec3::Up());
  const Vec3 right = f.rotation * Vec3::Right();
  const Vec3 up = f.rotation * Vec3::Up();
  const Vec3 forward = f.rotation * Vec3::Forward();
  const float tanHalf = std::tan(kFieldOfView * 0.5f * kDegToRad);
  const float ky = kFillHeight * tanHalf, kx = kFillWidth * tanHalf * aspect;
  const Vec3 c = box.Center();
  float ax = -1e30f, bx = 1e30f, ay = -1e30f, by = 1e30f, zMin = 1e30f, zMax = -1e30f;
  for (int i = 0; i < 8; ++i) {
    const Vec3 q = Vec3{i & 1 ? box.hi.x : box.lo.x, i & 2 ? box.hi.y : box.lo.y,
                        i & 4 ? box.hi.z : box.lo.z} -
                   c;
    const float x = Vec3::Dot(q, right), y = Vec3::Dot(q, up), z = Vec3::Dot(q, forward);
    ax = std::max(ax, x - kx * z);
    bx = std::min(bx, x + kx * z);
    ay = std::max(ay, y - ky * z);
    by = std::min(by, y + ky * z);
    zMin = std::min(zMin, z);
    zMax = std::max(zMax, z);
  }
  const float d = std::max((ax - bx) / (2 * kx), (ay - by) / (2 * ky));
  f.position = c - forward * d + right * ((ax + bx) * 0.5f) + up * ((ay + by) * 0.5f);
  f.nearClip = std::max(0.005f, (d + zMin) * 0.5f);
  f.farClip = (d + zMax) * 4 + box.Size().Length() * 4;
  return f;
}

// --- shadows ---

// A rectangle of shadow in a plane's own metres (u across, v down the texture), fading out
// over `blur` beyond its edge.
struct SoftRect {
  float cu, cv;  // centre
  float hu, hv;  // half sizes
  float blur;
  float strength;  // opacity in the middle, 0 to 1
};

float SmoothStep(float e0, float e1, float x) {
  const float t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// The shadow's texture over [0, lenU] x [0, lenV]: a cool tint whose alpha is the rectangles'
// shadows combined (each lets 1 - its opacity through).
std::shared_ptr<Texture> ShadowTexture(float lenU, float lenV, const std::vector<SoftRect>& rects) {
  const float longer = std::max(lenU, lenV);
  const int w = std::max(32, static_cast<int>(std::lround(256 * lenU / longer)));
  const int h = std::max(32, static_cast<int>(std::lround(256 * lenV / longer)));
  auto t = std::make_shared<Texture>(w, h);
  t->name = "thumbnail shadow";
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const float u = (static_cast<float>(i) + 0.5f) / static_cast<float>(w) * lenU;
      const float v = (static_cast<float>(j) + 0.5f) / static_cast<float>(h) * lenV;
      float through = 1;
      for (const SoftRect& r : rects) {
        // Signed distance to the rectangle with corners rounded by the blur.
        const float radius = std::min({r.blur, r.hu, r.hv});
        const float qu = std::fabs(u - r.cu) - (r.hu - radius);
        const float qv = std::fabs(v - r.cv) - (r.hv - radius);
        const float outside = std::hypot(std::max(qu, 0.0f), std::max(qv, 0.0f));
        const float sdf = outside + std::min(std::max(qu, qv), 0.0f) - radius;
        const float k = 1 - SmoothStep(-0.5f * r.blur, r.blur, sdf);
        through *= 1 - r.strength * k * k;
      }
      std::uint8_t* p =
          &t->pixels[(static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i)) *
                     4];
      p[0] = kShadowTint[0];
      p[1] = kShadowTint[1];
      p[2] = kShadowTint[2];
      p[3] = static_cast<std::uint8_t>(std::lround(Clamp01(1 - through) * 255));
    }
  return t;
}

// A scene object drawing the texture on the quad origin + s u + t v (s, t in 0..1; texture
// (0, 0) at the origin), blended, unlit, from both sides.
void AddShadow(Engine& engine, const char* name, Vec3 origin, Vec3 u, Vec3 v, Vec3 normal,
               std::shared_ptr<Texture> texture) {
  auto mesh = std::make_shared<Mesh>();
  mesh->name = name;
  mesh->positions = {origin, origin + u, origin + u + v, origin + v};
  mesh->normals.assign(4, normal);
  mesh->uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  mesh->indices = {0, 1, 2, 0, 2, 3};
  mesh->subMeshes.push_back({0, 6});
  auto material = std::make_shared<Material>();
  material->name = name;
  material->SetShader(kShaderUnlit);
  material->baseColorTexture = std::move(texture);
  material->alphaMode = AlphaMode::Blend;
  material->doubleSided = true;
  SceneObject* object = engine.CreateObject(name);
  auto* renderer = object->AddComponent<MeshRenderer>();
  renderer->mesh = std::move(mesh);
  renderer->SetSharedMaterials({std::move(material)});
}

// Under a standing set: a broad, faint shadow of the whole set and a denser one where its
// parts touch the floor.
void AddFloorShadow(Engine& engine, const Aabb& box, const std::vector<MeshRenderer*>& meshes) {
  const float floorY = box.lo.y;
  Aabb contact;
  for (const MeshRenderer* r : meshes) {
    Aabb b = WorldBounds(*r);
    if (b.lo.y <= floorY + 0.005f) contact.Add(b);
  }
  const Vec3 size = box.Size(), c = box.Center();
  std::vector<SoftRect> rects;
  const float broadBlur = 0.05f + 0.05f * size.x;
  rects.push_back({c.x, c.z, size.x * 0.42f, std::max(size.z * 0.5f, 0.04f), broadBlur, 0.22f});
  if (!contact.Empty()) {
    const Vec3 cs = contact.Size(), cc = contact.Center();
    const float blur = 0.012f + 0.05f * std::max(cs.x, cs.z);
    rects.push_back({cc.x, cc.z, cs.x * 0.5f, cs.z * 0.5f, blur, 0.45f});
  }
  // The quad covers every rectangle with its fade.
  float u0 = 1e30f, u1 = -1e30f, v0 = 1e30f, v1 = -1e30f;
  for (const SoftRect& r : rects) {
    u0 = std::min(u0, r.cu - r.hu - r.blur);
    u1 = std::max(u1, r.cu + r.hu + r.blur);
    v0 = std::min(v0, r.cv - r.hv - r.blur);
    v1 = std::max(v1, r.cv + r.hv + r.blur);
  }
  for (SoftRect& r : rects) {
    r.cu -= u0;
    r.cv -= v0;
  }
  // A hair above the floor, so that it does not fight the base's underside.
  AddShadow(engine, "Floor Shadow", {u0, floorY + 0.0005f, v0}, {u1 - u0, 0, 0}, {0, 0, v1 - v0},
            Vec3::Up(), ShadowTexture(u1 - u0, v1 - v0, rects));
}

// Behind a hanging set: its outline on the wall, a little below it, softly.
void AddWallShadow(Engine& engine, const Aabb& box) {
  const Vec3 size = box.Size(), c = box.Center();
  const float blur = 0.03f + 0.04f * std::max(size.x, size.y);
  const float drop = 0.03f * size.y;
  const float margin = blur * 1.5f;
  const float lenU = size.x + 2 * margin, lenV = size.y + 2 * margin + drop;
  // v runs down the wall from the quad's top edge.
  std::vector<SoftRect> rects = {
      {lenU * 0.5f, margin + size.y * 0.5f + drop, size.x * 0.5f, size.y * 0.5f, blur, 0.36f},
      {lenU * 0.5f, margin + size.y * 0.5f + drop * 0.3f, size.x * 0.5f, size.y * 0.5f, blur * 0.3f,
       0.25f}};
  const Vec3 topLeft{c.x - lenU * 0.5f, box.hi.y + margin, box.lo.z - 0.0005f};
  AddShadow(engine, "Wall Shadow", topLeft, {lenU, 0, 0}, {0, -lenV, 0}, {0, 0, 1},
            ShadowTexture(lenU, lenV, rects));
}

// --- the scene ---

// The model as the preview presents it: the still picture on its own self-lit specular copy of
// its material, the video part hidden. Unlike the preview, the screen's glass is dark and the
// picture comes from its own light alone: under the thumbnail's bright light the picture would
// otherwise wash out to flat colour.
void Present(SceneObject& model) {
  std::vector<SceneObject*> stack{&model};
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    if (o->Name() == "Video") o->SetActive(false);
    if (o->Name() == "Image")
      if (auto* r = o->GetComponent<MeshRenderer>())
        if (Material* m = r->GetMaterial()) {
          m->UseSelfLitSpecular(0.5f);
          m->baseColorFactor = kScreenGlass;
          m->emissiveFactor = m->emissiveFactor * kScreenLight;
        }
    for (size_t i = 0; i < o->ChildCount(); ++i)
      stack.push_back(o->Child(i));
  }
}

bool EndsWith(const std::string& s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// --- the picture ---

float RoundedCoverage(float x, float y, float w, float h, float radius) {
  // Distance from the pixel centre to the rounded outline, negative inside.
  const float qx = std::fabs(x - w * 0.5f) - (w * 0.5f - radius);
  const float qy = std::fabs(y - h * 0.5f) - (h * 0.5f - radius);
  const float sdf = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) +
                    std::min(std::max(qx, qy), 0.0f) - radius;
  return Clamp01(0.5f - sdf);
}

// The render texture (premultiplied by the blending onto a clear of transparent black),
// filtered down by `scale`, over the background, inside the rounded corners.
Texture Compose(const Texture& big, int scale, int w, int h) {
  Texture out(w, h);
  out.name = "thumbnail";
  const float radius = kCornerRadius * static_cast<float>(w) / kReferenceWidth;
  const float samples = static_cast<float>(scale * scale) * 255.0f;
  const size_t bigW = static_cast<size_t>(big.width);
  for (int y = 0; y < h; ++y) {
    const float t = h > 1 ? static_cast<float>(y) / static_cast<float>(h - 1) : 0;
    for (int x = 0; x < w; ++x) {
      unsigned sum[4] = {0, 0, 0, 0};
      for (int sy = 0; sy < scale; ++sy) {
        const std::uint8_t* row = &big.pixels[(static_cast<size_t>(y * scale + sy) * bigW +
                                               static_cast<size_t>(x * scale)) *
                                              4];
        for (int sx = 0; sx < scale * 4; ++sx)
          sum[sx & 3] += row[sx];
      }
      const float alpha = static_cast<float>(sum[3]) / samples;
      std::uint8_t* p =
          &out.pixels[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) *
                      4];
      for (int i = 0; i < 3; ++i) {
        const float back = kBackTop[i] + (kBackBottom[i] - kBackTop[i]) * t;
        const float c = static_cast<float>(sum[i]) / samples * 255.0f + back * (1 - alpha);
        p[i] = static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.0f, 255.0f)));
      }
      const float cover =
          RoundedCoverage(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f,
                          static_cast<float>(w), static_cast<float>(h), radius);
      p[3] = static_cast<std::uint8_t>(std::lround(cover * 255));
    }
  }
  return out;
}

}  // namespace

ThumbnailRenderer::ThumbnailRenderer(host::Renderer& renderer)
    : renderer_(renderer), target_(std::make_shared<Texture>()) {
  target_->name = "thumbnail render texture";
}

ThumbnailRenderer::ThumbnailRenderer(std::unique_ptr<host::GlContext> context,
                                     std::unique_ptr<host::Renderer> renderer)
    : ownContext_(std::move(context)),
      ownRenderer_(std::move(renderer)),
      renderer_(*ownRenderer_),
      target_(std::make_shared<Texture>()) {
  target_->name = "thumbnail render texture";
}

ThumbnailRenderer::~ThumbnailRenderer() = default;

std::unique_ptr<ThumbnailRenderer> ThumbnailRenderer::CreateHeadless(std::string& error) {
  host::GlContextResult context = host::CreateHeadlessContext();
  if (!context) {
    error = "no headless GL context: " + context.error;
    return nullptr;
  }
  host::RendererResult renderer = host::Renderer::Create(*context.context);
  if (!renderer) {
    error = "no renderer: " + renderer.error;
    return nullptr;
  }
  return std::unique_ptr<ThumbnailRenderer>(
      new ThumbnailRenderer(std::move(context.context), std::move(renderer.renderer)));
}

bool ThumbnailRenderer::RenderImage(std::span<const std::uint8_t> package,
                                    const ThumbnailRequest& request, Texture& image,
                                    std::string& templateName, std::string& error) {
  const int w = request.width, h = request.height;
  if (w < 16 || h < 16 || w > kMaxTarget || h > kMaxTarget) {
    error = "the size " + std::to_string(w) + " x " + std::to_string(h) + " is not 16 to " +
            std::to_string(kMaxTarget) + " pixels a side";
    return false;
  }
  host::PackageParseResult parsed = host::ParsePackage(package);
  if (!parsed.package) {
    error = "the package does not load: " + parsed.error;
    return false;
  }
  const SceneObject* original = nullptr;
  for (const std::string& name : request.templates)
    if ((original = parsed.package->FindTemplate(name).Get())) {
      templateName = name;
      break;
    }
  if (!original) {
    error = "the package holds none of the templates";
    for (size_t i = 0; i < request.templates.size(); ++i)
      error += (i ? ", " : " ") + request.templates[i];
    return false;
  }

  Engine engine;
  SceneObject* model = engine.Instantiate(*original);
  Present(*model);
  const std::vector<MeshRenderer*> meshes = model->GetComponentsInChildren<MeshRenderer>();
  const Aabb box = FramedBox(*model, meshes);
  if (meshes.empty() || box.Empty()) {
    error = "the template " + templateName + " draws nothing";
    return false;
  }
  const bool onWall = EndsWith(templateName, "_Wall_Prefab");
  if (onWall)
    AddWallShadow(engine, box);
  else
    AddFloorShadow(engine, box, meshes);

  const int scale = std::clamp(kMaxTarget / std::max(w, h), 1, kMaxSupersample);
  const Framing framing = FrameBox(box, kYaw, onWall ? kPitchWall : kPitchStand,
                                   static_cast<float>(w) / static_cast<float>(h));
  SceneObject* cameraObject = engine.CreateObject("Thumbnail Camera");
  cameraObject->transform.localPosition = framing.position;
  cameraObject->transform.localRotation = framing.rotation;
  auto* camera = cameraObject->AddComponent<Camera>();
  camera->fieldOfView = kFieldOfView;
  camera->nearClipPlane = framing.nearClip;
  camera->farClipPlane = framing.farClip;
  camera->renderToTexture = true;
  camera->targetWidth = w * scale;
  camera->targetHeight = h * scale;
  camera->targetTexture = target_;
  if (target_->width != camera->targetWidth || target_->height != camera->targetHeight) {
    target_->width = camera->targetWidth;
    target_->height = camera->targetHeight;
    target_->pixels.clear();
    ++target_->version;
  }

  // The camera's pass as EngineFrame draws a render texture, with the thumbnail's own light:
  // a key light from above, in front and to the camera's left, and a bright ambient term so
  // that the dark body keeps its shape against the light background.
  host::CameraView view;
  view.position = cameraObject->transform.Position();
  view.rotation = cameraObject->transform.Rotation();
  view.fieldOfView = camera->fieldOfView;
  view.nearClip = camera->nearClipPlane;
  view.farClip = camera->farClipPlane;
  view.clearColor = {0, 0, 0, 0};
  view.target = camera->targetTexture;
  host::SceneContent content;
  host::EngineFrame::CollectMeshes(engine, content.meshes);
  const Vec3 right = view.rotation * Vec3::Right();
  const Vec3 back = -(view.rotation * Vec3::Forward());
  content.lighting.toLight = (right * -0.5f + Vec3::Up() * 1.0f + back * 0.45f).Normalized();
  content.lighting.intensity = 1.0f;
  content.lighting.ambient = {0.75f, 0.76f, 0.8f, 1};

  renderer_.BeginFrame(1, 1);
  renderer_.DrawCamera(view, content);
  renderer_.EndFrame();
  const bool read = renderer_.ReadTarget(*target_);
  content.meshes.clear();
  if (!read || target_->width != w * scale || target_->height != h * scale) {
    error = "the render texture could not be read back";
    return false;
  }
  image = Compose(*target_, scale, w, h);
  return true;
}

ThumbnailResult ThumbnailRenderer::Render(std::span<const std::uint8_t> package,
                                          const ThumbnailRequest& request) {
  ThumbnailResult result;
  Texture image;
  if (!RenderImage(package, request, image, result.templateName, result.error)) {
    if (result.error.empty()) result.error = "nothing was drawn";
    return result;
  }
  // Flat artwork: the Sub filter at zlib's level 9 is within a few percent of the smallest
  // (adaptive) file and decodes about twice as fast, since the app decodes every thumbnail at
  // start-up (bench_pack measures the choice).
  PngEncoded png = EncodePng(image, PngEncodeOptions{9, PngRowFilter::Sub});
  if (!png.ok()) {
    result.error = "PNG encoding failed: " + png.error;
    return result;
  }
  result.png = std::move(png.bytes);
  return result;
}

}  // namespace tvar::pack
