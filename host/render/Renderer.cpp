// The GLES 3.0 renderer. GL headers stay in this file.
#include "host/render/Renderer.h"

#include <GLES3/gl3.h>
// After gl3.h: the extension's constant.
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/Log.h"
#include "host/render/GlyphAtlas.h"
#include "host/render/UiBatcher.h"
#include "host/render/UiTextureAtlas.h"

namespace tvar::host {

// --- camera maths (GL-free, declared in SceneDraw.h) ---

Mat4 CameraView::View() const {
  // The inverse of the camera's world pose without scale.
  Mat4 world = Mat4::TRS(position, rotation, Vec3::One());
  return world.Inverse();
}

Mat4 CameraView::Projection(float aspect) const {
  return Mat4::Perspective(fieldOfView, aspect > 0 ? aspect : 1.0f, nearClip, farClip);
}

namespace {

// The UI: every fragment makes one texture lookup. Items drawn from the UI atlas (sprites,
// thumbnails, glyphs as white with coverage alpha, plain colour on a white block) sample one
// array texture by their layer; a texture that is not packed draws alone from its own texture.
// Clipping is geometry (the batcher cuts quads to their clip rectangle), so the fragment
// stage neither tests nor discards.
//
// Painter's order is depth: a vertex of a later item is nearer (gl_VertexID is the vertex's
// index, and the batcher appends items in order), so opaque items can be drawn front to back
// with depth writes and everything they cover is never shaded.
constexpr const char* kUiVertex = R"(#version 300 es
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec3 aWash;
layout(location = 4) in float aLayer;
uniform vec2 uScreen;
uniform float uDepthStep;
out vec2 vUv;
out vec4 vColor;
flat out vec3 vWash;
flat out float vLayer;
void main() {
  vUv = aUv;
  vColor = aColor;
  vWash = aWash;
  vLayer = aLayer;
  gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 1.0 - float(gl_VertexID + 1) * uDepthStep, 1.0);
}
)";

// The layer of a vertex of a solid item (the white block): the shader reads no texel for it.
// -1 marks a vertex drawn by another program (a texture alone) or not at all.
constexpr float kSolidLayer = -2.0f;

constexpr const char* kUiFragmentAtlas = R"(#version 300 es
precision highp float;
precision highp sampler2DArray;
uniform sampler2DArray uAtlas;
in vec2 vUv;
in vec4 vColor;
flat in vec3 vWash;
flat in float vLayer;
out vec4 oColor;
void main() {
  // A solid item (layer below zero) reads no texel: the white block would give 1 anyway.
  if (vLayer < 0.0) {
    oColor = vColor;
  } else {
    oColor = vColor * textureLod(uAtlas, vec3(vUv, vLayer), 0.0);
  }
  oColor.rgb += vWash;
}
)";

constexpr const char* kUiFragmentAlone = R"(#version 300 es
precision highp float;
uniform sampler2D uTex;
in vec2 vUv;
in vec4 vColor;
flat in vec3 vWash;
out vec4 oColor;
void main() {
  oColor = vColor * textureLod(uTex, vUv, 0.0);
  oColor.rgb += vWash;
}
)";

constexpr const char* kMeshVertex = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMat;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = uNormalMat * aNormal;
  vUv = aUv;
  gl_Position = uViewProj * w;
}
)";

// Shading: 0 metallic-roughness, 1 specular setup (fixed dielectric specular, smoothness),
// 2 unlit. Blinn-Phong with the exponent from smoothness; rough surfaces keep little highlight.
constexpr const char* kMeshFragment = R"(#version 300 es
precision highp float;
uniform vec4 uBaseColor;
uniform sampler2D uBaseTex;
uniform bool uHasBaseTex;
uniform bool uEmits;
uniform vec3 uEmissive;
uniform sampler2D uEmissiveTex;
uniform bool uHasEmissiveTex;
uniform int uShading;
uniform float uMetallic;
uniform float uSmoothness;
uniform float uAlphaCutoff;
uniform vec3 uCamPos;
uniform vec3 uToLight;
uniform vec3 uLight;
uniform vec3 uAmbient;
uniform vec3 uToFill;
uniform vec3 uFill;
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
out vec4 oColor;
void main() {
  vec4 base = uBaseColor;
  if (uHasBaseTex) base *= texture(uBaseTex, vUv);
  if (base.a < uAlphaCutoff) discard;
  vec3 color = base.rgb;
  if (uShading != 2) {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 v = normalize(uCamPos - vWorld);
    vec3 l = normalize(uToLight);
    vec3 h = normalize(l + v);
    float ndl = max(dot(n, l), 0.0);
    vec3 diffuse = base.rgb;
    vec3 specular = vec3(0.2);
    if (uShading == 0) {
      diffuse = base.rgb * (1.0 - uMetallic);
      specular = mix(vec3(0.04), base.rgb, uMetallic);
    }
    float power = exp2(10.0 * uSmoothness + 1.0);
    float s = pow(max(dot(n, h), 0.0), power) * (power + 8.0) / 25.13 * uSmoothness;
    color = uAmbient * (diffuse + specular * 0.5) + uLight * ndl * (diffuse + specular * s);
    color += uFill * max(dot(n, normalize(uToFill)), 0.0) * diffuse;
  }
  if (uEmits) {
    vec3 e = uEmissive;
    if (uHasEmissiveTex) e *= texture(uEmissiveTex, vUv).rgb;
    color += e;
  }
  oColor = vec4(color, base.a);
}
)";

// Planes, points, the background: positions through a matrix, colour times texture.
constexpr const char* kImmVertex = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
uniform float uPointSize;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_PointSize = uPointSize;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

constexpr const char* kImmFragment = R"(#version 300 es
precision highp float;
uniform sampler2D uTex;
uniform bool uHasTex;
uniform bool uRoundPoint;
in vec2 vUv;
in vec4 vColor;
out vec4 oColor;
void main() {
  vec4 c = vColor;
  if (uRoundPoint) {
    vec2 d = gl_PointCoord - vec2(0.5);
    float r2 = dot(d, d);
    if (r2 > 0.25) discard;
    c.a *= clamp((0.25 - r2) * 40.0, 0.0, 1.0);
  }
  if (uHasTex) c *= texture(uTex, vUv);
  oColor = c;
}
)";

struct ImmVertex {
  float x, y, z;
  float u, v;
  float r, g, b, a;
};

struct MeshVertex {
  float px, py, pz;
  float nx, ny, nz;
  float u, v;
};

GLuint Compile(GLenum kind, const char* src, std::string* error) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    *error = std::string("shader: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLuint Link(const char* vs, const char* fs, std::string* error) {
  GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
  if (!v) return 0;
  GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
  if (!f) {
    glDeleteShader(v);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    *error = std::string("program: ") + log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// The upper-left 3x3 of the inverse transpose, for normals under non-uniform scale.
void NormalMatrix(const Mat4& model, float out[9]) {
  Mat4 inv = model.Inverse();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      out[c * 3 + r] = inv.At(c, r);
}

float Det3(const Mat4& m) {
  return m.At(0, 0) * (m.At(1, 1) * m.At(2, 2) - m.At(1, 2) * m.At(2, 1)) -
         m.At(0, 1) * (m.At(1, 0) * m.At(2, 2) - m.At(1, 2) * m.At(2, 0)) +
         m.At(0, 2) * (m.At(1, 0) * m.At(2, 1) - m.At(1, 1) * m.At(2, 0));
}

}  // namespace

struct Renderer::Impl {
  GlContext* context = nullptr;
  FrameStats* stats = nullptr;
  std::uint64_t frame = 0;

  GLuint uiProgram = 0, uiAloneProgram = 0, meshProgram = 0, immProgram = 0;
  GLuint uiVao = 0, uiVbo = 0, uiIbo = 0;
  GLuint immVao = 0, immVbo = 0;
  GLuint uiSampler = 0, meshSampler = 0;
  GLuint white = 0;
  GLint uiScreenLoc = -1, uiAloneScreenLoc = -1;
  GLint uiDepthStepLoc = -1, uiAloneDepthStepLoc = -1;
  // The depth buffer holds something other than the clear since BeginFrame (a camera's scene,
  // an earlier UI pass): the UI pass clears it first.
  bool depthUsed = false;
  // The UI atlas's array texture, made at the first UI draw, and what the UI pass reuses.
  GLuint uiArray = 0;
  UiTextureAtlas uiAtlas;
  std::vector<size_t> glyphMirrored;  // rows of each glyph page already in its layer
  std::vector<UiVertex> uiVertices;
  std::vector<std::uint32_t> uiOrder;  // the UI pass's index list, opaque pass first
  std::vector<std::uint8_t> uiSolid;   // per triangle of the UI pass: drawn in the opaque pass
  // Per vertex of the UI pass (DrawUi): the texture it draws alone from, its opaque kind and
  // the translucent texture that decides it.
  std::vector<const Texture*> uiAlone, uiPartly;
  std::vector<std::uint8_t> uiOpaque;
  struct UiRun {
    std::uint32_t first, count;
    const Texture* alone;
    bool blend;
  };
  std::vector<UiRun> uiRuns;
  std::vector<std::uint8_t> uiScratch;
  bool glyphOverflowLogged = false;
  // The driver reads rows back top to bottom (GL_ANGLE_pack_reverse_row_order).
  bool packReverseRows = false;
  struct MeshLocs {
    GLint model, viewProj, normalMat, baseColor, baseTex, hasBaseTex, emits, emissive, emissiveTex,
        hasEmissiveTex, shading, metallic, smoothness, alphaCutoff, camPos, toLight, light, ambient, toFill, fill;
  } ml{};
  GLint immViewProj = -1, immPointSize = -1, immTex = -1, immHasTex = -1, immRound = -1;

  // The frame's own framebuffer at the display's size.
  GLuint screenFbo = 0, screenColor = 0, screenDepth = 0;
  int screenW = 0, screenH = 0;

  struct TexEntry {
    const Texture* owner = nullptr;  // identity only; never dereferenced after upload
    int width = 0, height = 0;
    std::uint64_t lastUsed = 0;
    bool isTarget = false;
    std::weak_ptr<Texture> target;  // render targets: released when the texture goes
    GLuint fbo = 0, depth = 0;
  };
  std::unordered_map<GLuint, TexEntry> textures;

  struct MeshEntry {
    std::weak_ptr<const Mesh> mesh;
    std::uint64_t revision = 0;
    GLuint vao = 0, vbo = 0, ibo = 0;
  };
  std::unordered_map<const Mesh*, MeshEntry> meshes;

  std::unique_ptr<FontLibrary> fonts;
  GlyphAtlas atlas{1024, 1};
  std::unique_ptr<UiBatcher> batcher;

  // Current pass, for the background hook.
  CameraView passCamera;
  Mat4 passViewProj;
  int passW = 0, passH = 0;
  bool passFlipped = false;

  ~Impl() {
    for (auto& [h, e] : textures) {
      GLuint tex = h;
      glDeleteTextures(1, &tex);
      if (e.fbo) glDeleteFramebuffers(1, &e.fbo);
      if (e.depth) glDeleteRenderbuffers(1, &e.depth);
    }
    for (auto& [m, e] : meshes)
      DeleteMesh(e);
    GLuint bufs[] = {uiVbo, uiIbo, immVbo};
    glDeleteBuffers(3, bufs);
    GLuint vaos[] = {uiVao, immVao};
    glDeleteVertexArrays(2, vaos);
    GLuint samplers[] = {uiSampler, meshSampler};
    glDeleteSamplers(2, samplers);
    glDeleteTextures(1, &white);
    for (size_t i = 0; i < atlas.PageCount(); ++i)
      glDeleteTextures(1, &atlas.Page(i).gpuHandle);
    glDeleteFramebuffers(1, &screenFbo);
    GLuint rbs[] = {screenColor, screenDepth};
    glDeleteRenderbuffers(2, rbs);
    glDeleteProgram(uiProgram);
    glDeleteProgram(uiAloneProgram);
    if (uiArray) glDeleteTextures(1, &uiArray);
    glDeleteProgram(meshProgram);
    glDeleteProgram(immProgram);
  }

  static void DeleteMesh(MeshEntry& e) {
    glDeleteVertexArrays(1, &e.vao);
    GLuint b[] = {e.vbo, e.ibo};
    glDeleteBuffers(2, b);
  }

  void Draw(GLenum mode, GLsizei count, GLenum indexType = 0, const void* offset = nullptr) {
    if (indexType)
      glDrawElements(mode, count, indexType, offset);
    else
      glDrawArrays(mode, 0, count);
    ++stats->drawCalls;
  }

  bool Init(std::string* error) {
    uiProgram = Link(kUiVertex, kUiFragmentAtlas, error);
    if (!uiProgram) return false;
    uiAloneProgram = Link(kUiVertex, kUiFragmentAlone, error);
    if (!uiAloneProgram) return false;
    meshProgram = Link(kMeshVertex, kMeshFragment, error);
    if (!meshProgram) return false;
    immProgram = Link(kImmVertex, kImmFragment, error);
    if (!immProgram) return false;

    glUseProgram(uiProgram);
    uiScreenLoc = glGetUniformLocation(uiProgram, "uScreen");
    uiDepthStepLoc = glGetUniformLocation(uiProgram, "uDepthStep");
    glUniform1i(glGetUniformLocation(uiProgram, "uAtlas"), 0);
    glUseProgram(uiAloneProgram);
    uiAloneScreenLoc = glGetUniformLocation(uiAloneProgram, "uScreen");
    uiAloneDepthStepLoc = glGetUniformLocation(uiAloneProgram, "uDepthStep");
    glUniform1i(glGetUniformLocation(uiAloneProgram, "uTex"), 0);
    glUseProgram(meshProgram);
    auto L = [&](const char* n) { return glGetUniformLocation(meshProgram, n); };
    ml = {L("uModel"),       L("uViewProj"),       L("uNormalMat"), L("uBaseColor"),
          L("uBaseTex"),     L("uHasBaseTex"),     L("uEmits"),     L("uEmissive"),
          L("uEmissiveTex"), L("uHasEmissiveTex"), L("uShading"),   L("uMetallic"),
          L("uSmoothness"),  L("uAlphaCutoff"),    L("uCamPos"),    L("uToLight"),
          L("uLight"),       L("uAmbient"),        L("uToFill"),    L("uFill")};
    glUniform1i(ml.baseTex, 0);
    glUniform1i(ml.emissiveTex, 1);
    glUseProgram(immProgram);
    immViewProj = glGetUniformLocation(immProgram, "uViewProj");
    immPointSize = glGetUniformLocation(immProgram, "uPointSize");
    immTex = glGetUniformLocation(immProgram, "uTex");
    immHasTex = glGetUniformLocation(immProgram, "uHasTex");
    immRound = glGetUniformLocation(immProgram, "uRoundPoint");
    glUniform1i(immTex, 0);

    glGenVertexArrays(1, &uiVao);
    glBindVertexArray(uiVao);
    glGenBuffers(1, &uiVbo);
    glGenBuffers(1, &uiIbo);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo);
    const auto stride = static_cast<GLsizei>(sizeof(UiVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(UiVertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(UiVertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(UiVertex, rgba)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 3, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(UiVertex, wash)));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 1, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(UiVertex, tex)));

    glGenVertexArrays(1, &immVao);
    glBindVertexArray(immVao);
    glGenBuffers(1, &immVbo);
    glBindBuffer(GL_ARRAY_BUFFER, immVbo);
    const auto istride = static_cast<GLsizei>(sizeof(ImmVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, istride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, istride,
                          reinterpret_cast<void*>(offsetof(ImmVertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, istride,
                          reinterpret_cast<void*>(offsetof(ImmVertex, r)));
    glBindVertexArray(0);

    glGenSamplers(1, &uiSampler);
    glSamplerParameteri(uiSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(uiSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(uiSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(uiSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenSamplers(1, &meshSampler);
    glSamplerParameteri(meshSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(meshSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(meshSampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(meshSampler, GL_TEXTURE_WRAP_T, GL_REPEAT);

    const std::uint8_t px[4] = {255, 255, 255, 255};
    glGenTextures(1, &white);
    glBindTexture(GL_TEXTURE_2D, white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGenFramebuffers(1, &screenFbo);
    glGenRenderbuffers(1, &screenColor);
    glGenRenderbuffers(1, &screenDepth);
    if (glGetError() != GL_NO_ERROR) {
      *error = "GL objects could not be created";
      return false;
    }
    return true;
  }

  bool EnsureScreen(int w, int h) {
    if (w == screenW && h == screenH) return true;
    glBindRenderbuffer(GL_RENDERBUFFER, screenColor);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, screenDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, screenFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, screenColor);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              screenDepth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      Log::Error("renderer: the frame's framebuffer is incomplete at " + std::to_string(w) + "x" +
                 std::to_string(h));
      screenW = screenH = 0;
      return false;
    }
    screenW = w;
    screenH = h;
    return true;
  }

  // The GL texture for a Texture, uploaded or refreshed when its version moved on.
  GLuint EnsureTexture(const Texture& t) {
    if (t.gpuHandle != 0) {
      auto it = textures.find(t.gpuHandle);
      if (it != textures.end() && it->second.owner == &t) {
        TexEntry& e = it->second;
        e.lastUsed = frame;
        if (e.isTarget || t.gpuVersion == t.version) return t.gpuHandle;
        if (!Uploadable(t)) return white;
        glBindTexture(GL_TEXTURE_2D, t.gpuHandle);
        if (e.width == t.width && e.height == t.height) {
          glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t.width, t.height, GL_RGBA, GL_UNSIGNED_BYTE,
                          t.pixels.data());
        } else {
          glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                       t.pixels.data());
          e.width = t.width;
          e.height = t.height;
        }
        t.gpuVersion = t.version;
        ++stats->textureUploads;
        return t.gpuHandle;
      }
    }
    // Never uploaded by this renderer (or a copy that carried another texture's handle).
    if (!Uploadable(t)) return white;
    GLuint h = 0;
    glGenTextures(1, &h);
    glBindTexture(GL_TEXTURE_2D, h);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 t.pixels.data());
    TexEntry e;
    e.owner = &t;
    e.width = t.width;
    e.height = t.height;
    e.lastUsed = frame;
    textures[h] = e;
    t.gpuHandle = h;
    t.gpuVersion = t.version;
    ++stats->textureUploads;
    return h;
  }

  // Whether the texture is a camera's render target here (its picture lives on the GPU).
  bool IsTarget(const Texture& t) const {
    if (t.gpuHandle == 0) return false;
    auto it = textures.find(t.gpuHandle);
    return it != textures.end() && it->second.owner == &t && it->second.isTarget;
  }

  static bool Uploadable(const Texture& t) {
    return t.width > 0 && t.height > 0 &&
           t.pixels.size() == static_cast<size_t>(t.width) * t.height * 4;
  }

  // The framebuffer of a render texture, (re)created at the texture's size.
  TexEntry* EnsureTarget(const std::shared_ptr<Texture>& t) {
    if (t->width <= 0 || t->height <= 0) return nullptr;
    auto it = textures.find(t->gpuHandle);
    if (it == textures.end() || it->second.owner != t.get() || it->second.width != t->width ||
        it->second.height != t->height || !it->second.isTarget) {
      if (it != textures.end() && it->second.owner == t.get()) Release(it);
      GLuint h = 0;
      glGenTextures(1, &h);
      glBindTexture(GL_TEXTURE_2D, h);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width, t->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   nullptr);
      TexEntry e;
      e.owner = t.get();
      e.width = t->width;
      e.height = t->height;
      e.isTarget = true;
      e.target = t;
      glGenFramebuffers(1, &e.fbo);
      glGenRenderbuffers(1, &e.depth);
      glBindRenderbuffer(GL_RENDERBUFFER, e.depth);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, t->width, t->height);
      glBindFramebuffer(GL_FRAMEBUFFER, e.fbo);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, h, 0);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                e.depth);
      if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Log::Error("renderer: render texture " + t->name + " is not a complete framebuffer");
      }
      it = textures.emplace(h, std::move(e)).first;
      t->gpuHandle = h;
    }
    it->second.lastUsed = frame;
    t->gpuVersion = t->version;
    return &it->second;
  }

  void Release(std::unordered_map<GLuint, TexEntry>::iterator it) {
    GLuint h = it->first;
    glDeleteTextures(1, &h);
    if (it->second.fbo) glDeleteFramebuffers(1, &it->second.fbo);
    if (it->second.depth) glDeleteRenderbuffers(1, &it->second.depth);
    textures.erase(it);
  }

  // Releases what nothing uses any more: render textures whose texture is gone, uploads not
  // drawn for a while (they upload again on their next use), meshes that were freed.
  void Collect() {
    for (auto it = textures.begin(); it != textures.end();) {
      auto next = std::next(it);
      const TexEntry& e = it->second;
      if (e.isTarget ? e.target.expired() : e.lastUsed + 600 < frame) Release(it);
      it = next;
    }
    for (auto it = meshes.begin(); it != meshes.end();) {
      if (it->second.mesh.expired()) {
        DeleteMesh(it->second);
        it = meshes.erase(it);
      } else {
        ++it;
      }
    }
  }

  MeshEntry* EnsureMesh(const std::shared_ptr<const Mesh>& mesh) {
    auto& e = meshes[mesh.get()];
    if (e.vao && !e.mesh.expired() && e.mesh.lock() == mesh && e.revision == mesh->revision)
      return &e;
    if (e.vao) DeleteMesh(e);
    const Mesh& m = *mesh;
    std::vector<MeshVertex> verts(m.positions.size());
    std::vector<Vec3> normals = m.normals;
    if (normals.size() != m.positions.size()) {
      // No normals: face normals accumulated per vertex.
      normals.assign(m.positions.size(), Vec3{});
      for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        std::uint32_t a = m.indices[i], b = m.indices[i + 1], c = m.indices[i + 2];
        if (a >= m.positions.size() || b >= m.positions.size() || c >= m.positions.size()) continue;
        Vec3 n = Vec3::Cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
        normals[a] += n, normals[b] += n, normals[c] += n;
      }
      for (auto& n : normals)
        n = n.Normalized();
    }
    for (size_t i = 0; i < verts.size(); ++i) {
      const Vec3& p = m.positions[i];
      const Vec3& n = normals[i];
      Vec2 uv = i < m.uvs.size() ? m.uvs[i] : Vec2{};
      verts[i] = {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y};
    }
    glGenVertexArrays(1, &e.vao);
    glBindVertexArray(e.vao);
    glGenBuffers(1, &e.vbo);
    glGenBuffers(1, &e.ibo);
    glBindBuffer(GL_ARRAY_BUFFER, e.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(MeshVertex)),
                 verts.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, e.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(m.indices.size() * sizeof(std::uint32_t)),
                 m.indices.data(), GL_STATIC_DRAW);
    const auto stride = static_cast<GLsizei>(sizeof(MeshVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(MeshVertex, nx)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(MeshVertex, u)));
    glBindVertexArray(0);
    e.mesh = mesh;
    e.revision = mesh->revision;
    ++stats->meshUploads;
    return &e;
  }

  // The UI atlas's array texture: made once, at the first UI draw.
  void EnsureUiArray() {
    if (uiArray) return;
    const int n = UiTextureAtlas::kLayerSize;
    glGenTextures(1, &uiArray);
    glBindTexture(GL_TEXTURE_2D_ARRAY, uiArray);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, n, n, UiTextureAtlas::kLayers, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, 0);
  }

  // Uploads what the atlas queued (textures with their border, the white block) and the
  // glyph rows added since the last frame, expanded to white with coverage alpha.
  void UploadUiAtlas() {
    glBindTexture(GL_TEXTURE_2D_ARRAY, uiArray);
    for (const UiTextureAtlas::Upload& u : uiAtlas.TakeUploads()) {
      int w = UiTextureAtlas::kWhite, h = UiTextureAtlas::kWhite;
      if (u.texture) {
        UiTextureAtlas::WithBorder(*u.texture, uiScratch);
        w = u.texture->width + 2;
        h = u.texture->height + 2;
      } else {
        uiScratch.assign(static_cast<size_t>(w) * h * 4, 255);
      }
      // The bordered block, clipped to the layer (a texture with a layer of its own sits at its
      // corner, where the layer's edge does the border's work).
      const int n = UiTextureAtlas::kLayerSize;
      const int x0 = std::max(u.x - 1, 0), y0 = std::max(u.y - 1, 0);
      const int x1 = std::min(u.x - 1 + w, n), y1 = std::min(u.y - 1 + h, n);
      glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
      glPixelStorei(GL_UNPACK_SKIP_PIXELS, x0 - (u.x - 1));
      glPixelStorei(GL_UNPACK_SKIP_ROWS, y0 - (u.y - 1));
      glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, x0, y0, u.layer, x1 - x0, y1 - y0, 1, GL_RGBA,
                      GL_UNSIGNED_BYTE, uiScratch.data());
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
      glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
      glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
      if (u.texture) ++stats->textureUploads;  // the white block is the atlas's own
    }
    const int size = atlas.PageSize();
    glyphMirrored.resize(atlas.PageCount(), 0);
    for (size_t i = 0; i < atlas.PageCount(); ++i) {
      AtlasPage& p = atlas.Page(i);
      const int layer = UiTextureAtlas::GlyphLayer(i);
      if (!p.Dirty() && glyphMirrored[i]) continue;
      int y0 = glyphMirrored[i] ? p.dirtyMinY : 0, y1 = glyphMirrored[i] ? p.dirtyMaxY : size;
      atlas.MarkClean(i);
      glyphMirrored[i] = 1;
      if (layer < 0 || y1 <= y0) continue;
      uiScratch.resize(static_cast<size_t>(size) * (y1 - y0) * 4);
      const std::uint8_t* src = &p.pixels[static_cast<size_t>(y0) * size];
      for (size_t k = 0, n = static_cast<size_t>(size) * (y1 - y0); k < n; ++k) {
        std::uint8_t* d = &uiScratch[k * 4];
        d[0] = d[1] = d[2] = 255;
        d[3] = src[k];
      }
      glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, y0, layer, size, y1 - y0, 1, GL_RGBA,
                      GL_UNSIGNED_BYTE, uiScratch.data());
      ++stats->textureUploads;
    }
  }

  // Draws with the immediate shader: a triangle fan, triangles or points.
  void DrawImmediate(const std::vector<ImmVertex>& v, GLenum mode, const Mat4& viewProj,
                     GLuint texture, float pointSize = 1, bool round = false) {
    if (v.empty()) return;
    glUseProgram(immProgram);
    glUniformMatrix4fv(immViewProj, 1, GL_FALSE, viewProj.m);
    glUniform1f(immPointSize, pointSize);
    glUniform1i(immHasTex, texture != 0);
    glUniform1i(immRound, round);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture ? texture : white);
    glBindSampler(0, uiSampler);
    glBindVertexArray(immVao);
    glBindBuffer(GL_ARRAY_BUFFER, immVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(ImmVertex)), v.data(),
                 GL_STREAM_DRAW);
    Draw(mode, static_cast<GLsizei>(v.size()));
  }

  void DrawMesh(const MeshDraw& d, const Mat4& viewProj, const CameraView& cam,
                const SceneLighting& light, bool blendedPass) {
    if (!d.mesh || d.mesh->positions.empty()) return;
    MeshEntry* e = EnsureMesh(d.mesh);
    static const Material kDefault;
    glUseProgram(meshProgram);
    glUniformMatrix4fv(ml.model, 1, GL_FALSE, d.model.m);
    glUniformMatrix4fv(ml.viewProj, 1, GL_FALSE, viewProj.m);
    float nm[9];
    NormalMatrix(d.model, nm);
    glUniformMatrix3fv(ml.normalMat, 1, GL_FALSE, nm);
    glUniform3f(ml.camPos, cam.position.x, cam.position.y, cam.position.z);
    Vec3 l = light.toLight.Normalized();
    glUniform3f(ml.toLight, l.x, l.y, l.z);
    glUniform3f(ml.light, light.light.r * light.intensity, light.light.g * light.intensity,
                light.light.b * light.intensity);
    glUniform3f(ml.ambient, light.ambient.r, light.ambient.g, light.ambient.b);
    const Vec3 lf = light.toFill.Normalized();
    glUniform3f(ml.toFill, lf.x, lf.y, lf.z);
    glUniform3f(ml.fill, light.fill.r, light.fill.g, light.fill.b);
    glBindVertexArray(e->vao);
    // A mirroring transform turns the winding; a flipped (render texture) pass does too.
    const bool mirrored = Det3(d.model) < 0;
    glFrontFace((mirrored != passFlipped) ? GL_CW : GL_CCW);
    for (size_t s = 0; s < d.mesh->subMeshes.size(); ++s) {
      const SubMesh& sm = d.mesh->subMeshes[s];
      const Material* mat = s < d.materials.size() && d.materials[s] ? d.materials[s] : &kDefault;
      if ((mat->alphaMode == AlphaMode::Blend) != blendedPass) continue;
      if (sm.indexCount == 0 ||
          static_cast<size_t>(sm.firstIndex) + sm.indexCount > d.mesh->indices.size())
        continue;
      const std::string& shader = mat->Shader();
      int shading = shader == kShaderUnlit ? 2 : (shader == kShaderStandardSpecular ? 1 : 0);
      glUniform1i(ml.shading, shading);
      glUniform4f(ml.baseColor, mat->baseColorFactor.r, mat->baseColorFactor.g,
                  mat->baseColorFactor.b, mat->baseColorFactor.a);
      glUniform1f(ml.metallic, Clamp01(mat->metallic));
      glUniform1f(ml.smoothness, Clamp01(shading == 1 ? mat->Smoothness() : 1 - mat->roughness));
      glUniform1f(ml.alphaCutoff, mat->alphaMode == AlphaMode::Mask ? mat->alphaCutoff : -1.0f);
      glActiveTexture(GL_TEXTURE0);
      glBindSampler(0, meshSampler);
      glBindTexture(GL_TEXTURE_2D,
                    mat->baseColorTexture ? EnsureTexture(*mat->baseColorTexture) : white);
      glUniform1i(ml.hasBaseTex, mat->baseColorTexture != nullptr);
      glUniform1i(ml.emits, mat->EmitsLight());
      glUniform3f(ml.emissive, mat->emissiveFactor.x, mat->emissiveFactor.y, mat->emissiveFactor.z);
      glActiveTexture(GL_TEXTURE1);
      glBindSampler(1, meshSampler);
      glBindTexture(GL_TEXTURE_2D,
                    mat->emissiveTexture ? EnsureTexture(*mat->emissiveTexture) : white);
      glUniform1i(ml.hasEmissiveTex, mat->emissiveTexture != nullptr);
      if (mat->doubleSided)
        glDisable(GL_CULL_FACE);
      else
        glEnable(GL_CULL_FACE);
      Draw(GL_TRIANGLES, static_cast<GLsizei>(sm.indexCount), GL_UNSIGNED_INT,
           reinterpret_cast<void*>(static_cast<uintptr_t>(sm.firstIndex) * sizeof(std::uint32_t)));
      ++stats->meshDraws;
    }
    glBindVertexArray(0);
  }
};

namespace {

ImmVertex Imm(Vec3 p, DrawColor c, float u = 0, float v = 0) {
  return {p.x, p.y, p.z, u, v, c.r, c.g, c.b, c.a};
}

class Background final : public BackgroundPass {
 public:
  explicit Background(Renderer::Impl& r) : r_(r) {}
  const CameraView& Camera() const override { return r_.passCamera; }
  Mat4 ViewProjection() const override { return r_.passViewProj; }
  int Width() const override { return r_.passW; }
  int Height() const override { return r_.passH; }

  void DrawFullscreen(const Texture& texture) override {
    GLuint tex = r_.EnsureTexture(texture);
    // Cover: crop the texture's longer side so that its aspect matches the viewport's.
    float ta = texture.height > 0 ? static_cast<float>(texture.width) / texture.height : 1;
    float va = r_.passH > 0 ? static_cast<float>(r_.passW) / r_.passH : 1;
    float u0 = 0, u1 = 1, v0 = 0, v1 = 1;
    if (ta > va) {
      float k = va / ta;
      u0 = (1 - k) * 0.5f, u1 = 1 - u0;
    } else if (ta < va) {
      float k = ta / va;
      v0 = (1 - k) * 0.5f, v1 = 1 - v0;
    }
    // v0 is the texture's top; in a flipped pass clip-space y points down.
    float top = r_.passFlipped ? -1.0f : 1.0f;
    DrawColor w{1, 1, 1, 1};
    std::vector<ImmVertex> v = {Imm({-1, -top, 0}, w, u0, v1), Imm({1, -top, 0}, w, u1, v1),
                                Imm({1, top, 0}, w, u1, v0), Imm({-1, top, 0}, w, u0, v0)};
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    r_.DrawImmediate(v, GL_TRIANGLE_FAN, Mat4::Identity(), tex);
  }

  void DrawPolygon(std::span<const Vec3> polygon, DrawColor color, const Texture* texture,
                   std::span<const Vec2> uvs) override {
    if (polygon.size() < 3) return;
    std::vector<ImmVertex> v;
    for (size_t i = 0; i < polygon.size(); ++i) {
      Vec2 uv = i < uvs.size() ? uvs[i] : Vec2{};
      v.push_back(Imm(polygon[i], color, uv.x, uv.y));
    }
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    r_.DrawImmediate(v, GL_TRIANGLE_FAN, r_.passViewProj, texture ? r_.EnsureTexture(*texture) : 0);
  }

 private:
  Renderer::Impl& r_;
};

}  // namespace

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  impl_->stats = &stats_;
}

Renderer::~Renderer() {
  impl_->context->MakeCurrent();
  impl_.reset();
}

RendererResult Renderer::Create(GlContext& context, const RendererOptions& options) {
  if (!context.MakeCurrent()) return {nullptr, "the GL context cannot be made current"};
  auto impl = std::make_unique<Impl>();
  impl->context = &context;
  FrameStats scratch;
  impl->stats = &scratch;
  std::string error;
  if (!impl->Init(&error)) return {nullptr, error};
  if (options.driverRowOrder) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count && !impl->packReverseRows; ++i) {
      const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, i));
      impl->packReverseRows = name && std::strcmp(name, "GL_ANGLE_pack_reverse_row_order") == 0;
    }
  }
  auto fonts = FontLibrary::Create(options.fonts);
  if (fonts) {
    impl->fonts = std::move(fonts.library);
  } else if (options.requireFonts) {
    return {nullptr, "fonts: " + fonts.error};
  } else {
    Log::Warning("renderer: no fonts (" + fonts.error + "); text is not drawn");
  }
  impl->batcher = std::make_unique<UiBatcher>(impl->fonts.get(), &impl->atlas);
  return {std::unique_ptr<Renderer>(new Renderer(std::move(impl))), {}};
}

FontLibrary* Renderer::Fonts() {
  return impl_->fonts.get();
}

std::string Renderer::Description() const {
  return impl_->context->Description();
}

size_t Renderer::LiveTextureCount() const {
  return impl_->textures.size();
}

void Renderer::PrepareTextures(std::span<const Texture* const> textures) {
  if (textures.empty()) return;
  impl_->context->MakeCurrent();
  for (const Texture* t : textures)
    impl_->EnsureTexture(*t);
}

void Renderer::PrepareMeshes(std::span<const std::shared_ptr<const Mesh>> meshes) {
  if (meshes.empty()) return;
  impl_->context->MakeCurrent();
  for (const std::shared_ptr<const Mesh>& m : meshes)
    if (m && !m->positions.empty()) impl_->EnsureMesh(m);
}

void Renderer::BeginFrame(int width, int height, DrawColor clear) {
  Impl& r = *impl_;
  r.context->MakeCurrent();
  ++r.frame;
  stats_ = {};
  if (r.frame % 120 == 0) r.Collect();
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  r.EnsureScreen(width_, height_);
  glBindFramebuffer(GL_FRAMEBUFFER, r.screenFbo);
  glViewport(0, 0, width_, height_);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glClearColor(clear.r, clear.g, clear.b, clear.a);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  r.depthUsed = false;
}

void Renderer::DrawCamera(const CameraView& cam, const SceneContent& content) {
  Impl& r = *impl_;
  int tw = width_, th = height_;
  if (cam.target) {
    Impl::TexEntry* t = r.EnsureTarget(cam.target);
    if (!t) return;
    glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
    tw = t->width;
    th = t->height;
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, r.screenFbo);
    r.depthUsed = true;
  }
  const int vx = static_cast<int>(std::lround(cam.viewport.x * static_cast<float>(tw)));
  const int vy = static_cast<int>(std::lround(cam.viewport.y * static_cast<float>(th)));
  const int vw = static_cast<int>(std::lround(cam.viewport.width * static_cast<float>(tw)));
  const int vh = static_cast<int>(std::lround(cam.viewport.height * static_cast<float>(th)));
  if (vw <= 0 || vh <= 0) return;
  glViewport(vx, vy, vw, vh);
  glScissor(vx, vy, vw, vh);
  glEnable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  if (cam.clear == CameraClear::ColorAndDepth) {
    glClearColor(cam.clearColor.r, cam.clearColor.g, cam.clearColor.b, cam.clearColor.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else if (cam.clear == CameraClear::DepthOnly) {
    glClear(GL_DEPTH_BUFFER_BIT);
  }

  // A render texture is drawn upside down so that its rows come out top to bottom, like
  // every uploaded texture; the raw image that shows it needs nothing special.
  r.passFlipped = cam.target != nullptr;
  Mat4 proj = cam.Projection(static_cast<float>(vw) / static_cast<float>(vh));
  if (r.passFlipped) {
    Mat4 flip;
    flip.At(1, 1) = -1;
    proj = flip * proj;
  }
  const Mat4 viewProj = proj * cam.View();
  r.passCamera = cam;
  r.passViewProj = viewProj;
  r.passW = vw;
  r.passH = vh;

  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  if (cam.drawBackground && background_) {
    Background pass(r);
    background_(pass);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
  }

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);
  for (const MeshDraw& d : content.meshes)
    r.DrawMesh(d, viewProj, cam, content.lighting, false);

  // Visualisation: blended, depth-tested against the scene, not written.
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_CULL_FACE);
  for (const PlaneVisual& p : content.planes) {
    if (p.polygon.size() < 3) continue;
    std::vector<ImmVertex> fill;
    for (const Vec3& v : p.polygon)
      fill.push_back(Imm(v, p.fill));
    r.DrawImmediate(fill, GL_TRIANGLE_FAN, viewProj, 0);
    if (p.outlineWidth <= 0 || p.outline.a <= 0) continue;
    Vec3 c{};
    for (const Vec3& v : p.polygon)
      c += v;
    c = c / static_cast<float>(p.polygon.size());
    std::vector<ImmVertex> ring;
    auto inner = [&](const Vec3& v) {
      Vec3 d = c - v;
      float len = d.Length();
      return len > p.outlineWidth ? v + d * (p.outlineWidth / len) : c;
    };
    for (size_t i = 0; i < p.polygon.size(); ++i) {
      const Vec3& a = p.polygon[i];
      const Vec3& b = p.polygon[(i + 1) % p.polygon.size()];
      Vec3 ai = inner(a), bi = inner(b);
      for (const Vec3& q : {a, b, bi, a, bi, ai})
        ring.push_back(Imm(q, p.outline));
    }
    r.DrawImmediate(ring, GL_TRIANGLES, viewProj, 0);
  }
  for (const PointVisual& pts : content.points) {
    std::vector<ImmVertex> v;
    for (const Vec3& q : pts.points)
      v.push_back(Imm(q, pts.color));
    r.DrawImmediate(v, GL_POINTS, viewProj, 0, pts.sizePixels, true);
  }

  // Blended meshes last, farthest first.
  std::vector<const MeshDraw*> blended;
  for (const MeshDraw& d : content.meshes)
    for (const Material* m : d.materials)
      if (m && m->alphaMode == AlphaMode::Blend) {
        blended.push_back(&d);
        break;
      }
  if (!blended.empty()) {
    auto dist = [&](const MeshDraw* d) {
      Vec3 p{d->model.At(0, 3), d->model.At(1, 3), d->model.At(2, 3)};
      return Vec3::Distance(p, cam.position);
    };
    std::stable_sort(blended.begin(), blended.end(),
                     [&](auto* a, auto* b) { return dist(a) > dist(b); });
    glEnable(GL_CULL_FACE);
    for (const MeshDraw* d : blended)
      r.DrawMesh(*d, viewProj, cam, content.lighting, true);
  }

  glDepthMask(GL_TRUE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glFrontFace(GL_CCW);
  r.passFlipped = false;
  r.passCamera = {};  // holds the target texture otherwise
  glBindFramebuffer(GL_FRAMEBUFFER, r.screenFbo);
  glViewport(0, 0, width_, height_);
}

void Renderer::DrawUi(std::span<const UiDrawItem> items) {
  Impl& r = *impl_;
  UiBatcher& b = *r.batcher;
  b.Begin(r.frame);
  b.AddAll(items);
  if (b.Batches().empty() || b.Indices().empty()) return;
  r.EnsureUiArray();
  // Pack the frame's textures. A full atlas is emptied once and packed with this frame's
  // textures alone; what still does not fit draws alone.
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool full = false;
    for (const UiBatch& batch : b.Batches())
      for (int i = 0; i < batch.slotCount; ++i)
        if (const Texture* t = batch.slots[i].texture; t && !r.IsTarget(*t))
          full = r.uiAtlas.Place(*t, r.frame) == UiTextureAtlas::Placed::Full || full;
    if (!full || attempt == 1 || !r.uiAtlas.Reset(r.frame)) break;
  }
  const AtlasSpot white = r.uiAtlas.White();
  r.UploadUiAtlas();

  // The vertices in the atlas's coordinates: u, v into the layer and the layer in `tex`.
  // Vertices of a texture drawn alone keep their own u, v; `alone` names that texture.
  const std::vector<UiVertex>& src = b.Vertices();
  const std::vector<std::uint32_t>& idx = b.Indices();
  std::vector<UiVertex>& v = r.uiVertices;
  v.assign(src.begin(), src.end());
  std::vector<const Texture*>& alone = r.uiAlone;
  alone.assign(v.size(), nullptr);
  // Per vertex: opaque colour on a wholly opaque texel block (1), or on a packed texture with
  // translucent texels (2, the texture in `partly`), whose texels under each triangle decide.
  std::vector<std::uint8_t>& opaque = r.uiOpaque;
  opaque.assign(v.size(), 0);
  std::vector<const Texture*>& partly = r.uiPartly;
  partly.assign(v.size(), nullptr);
  const auto& batches = b.Batches();
  for (size_t bi = 0; bi < batches.size(); ++bi) {
    const UiBatch& batch = batches[bi];
    if (batch.indexCount == 0) continue;
    AtlasSpot spots[kSlotsPerBatch];
    for (int i = 0; i < batch.slotCount; ++i) {
      const BatchTexture& t = batch.slots[i];
      if (t.texture) {
        // A render texture's picture is on the GPU only: it draws alone.
        if (!r.IsTarget(*t.texture)) spots[i] = r.uiAtlas.Spot(*t.texture);
      } else {
        spots[i].layer = UiTextureAtlas::GlyphLayer(static_cast<size_t>(t.atlasPage));
        if (spots[i].layer < 0 && !r.glyphOverflowLogged) {
          r.glyphOverflowLogged = true;
          Log::Error("renderer: the glyph atlas outgrew its layers; later glyphs are not drawn");
        }
      }
    }
    // A batch's vertices run from its first quad's first vertex to the next batch's.
    const size_t v0 = idx[batch.firstIndex];
    size_t v1 = v.size();
    for (size_t bj = bi + 1; bj < batches.size(); ++bj)
      if (batches[bj].indexCount > 0) {
        v1 = idx[batches[bj].firstIndex];
        break;
      }
    for (size_t k = v0; k < v1; ++k) {
      UiVertex& q = v[k];
      const int tex = static_cast<int>(std::lround(q.tex));
      const bool glyph = tex >= kSlotsPerBatch;
      const AtlasSpot& s = tex < 0 ? white : spots[glyph ? tex - kSlotsPerBatch : tex];
      if (s.layer < 0) {
        alone[k] = glyph ? nullptr : batch.slots[tex].texture;
        q.tex = -1;
        continue;
      }
      q.u = s.u0 + q.u * (s.u1 - s.u0);
      q.v = s.v0 + q.v * (s.v1 - s.v0);
      q.tex = tex < 0 ? kSolidLayer : static_cast<float>(s.layer);
      if (q.rgba[3] != 255 || glyph) continue;
      if (s.opaque) {
        opaque[k] = 1;
      } else if (tex >= 0) {
        opaque[k] = 2;
        partly[k] = batch.slots[tex].texture;
      }
    }
  }

  // Two passes over one index list. Opaque triangles (opaque colour on an opaque atlas texel
  // block, not glyphs) first, front to back, without blending, writing depth: of overlapping
  // opaque items only the topmost is shaded. Then the rest in painter's order, blended, tested
  // against that depth and not writing it, as runs of one draw each: from the atlas or from
  // one texture drawn alone. The result is painter's order's: an item is hidden exactly where
  // a later opaque item covers it. Without opaque triangles there is the blended pass alone,
  // without depth.
  using Run = Impl::UiRun;
  std::vector<Run>& runs = r.uiRuns;
  std::vector<std::uint32_t>& order = r.uiOrder;
  runs.clear();
  order.clear();
  order.reserve(idx.size());
  const size_t tris = idx.size() / 3;
  // Per triangle; one of a translucent sprite is opaque when every texel it reads is (the
  // centre and edges of a rounded panel's nine-slice), judged by its own texture coordinates.
  std::vector<std::uint8_t>& solid = r.uiSolid;
  solid.assign(tris, 0);
  bool opaquePass = false;
  for (size_t t = 0; t < tris; ++t) {
    const std::uint32_t k = idx[t * 3];
    if (alone[k] || opaque[k] == 0) continue;
    if (opaque[k] == 2) {
      const UiVertex &p = src[k], &q = src[idx[t * 3 + 1]], &w = src[idx[t * 3 + 2]];
      if (!r.uiAtlas.OpaqueIn(*partly[k], std::min({p.u, q.u, w.u}), std::min({p.v, q.v, w.v}),
                              std::max({p.u, q.u, w.u}), std::max({p.v, q.v, w.v})))
        continue;
    }
    solid[t] = 1;
    opaquePass = true;
  }
  for (size_t t = tris; t-- > 0;)
    if (solid[t]) order.insert(order.end(), &idx[t * 3], &idx[t * 3] + 3);
  if (!order.empty()) runs.push_back({0, static_cast<std::uint32_t>(order.size()), nullptr, false});
  for (size_t t = 0; t < tris; ++t) {
    const std::uint32_t k = idx[t * 3];
    const Texture* a = alone[k];
    if (solid[t]) continue;
    if (!a && v[k].tex == -1.0f) continue;  // a glyph without a layer
    const auto at = static_cast<std::uint32_t>(order.size());
    order.insert(order.end(), &idx[t * 3], &idx[t * 3] + 3);
    if (!runs.empty() && runs.back().blend && runs.back().alone == a &&
        runs.back().first + runs.back().count == at) {
      runs.back().count += 3;
    } else {
      runs.push_back({at, 3, a, true});
    }
  }

  glBindFramebuffer(GL_FRAMEBUFFER, r.screenFbo);
  glViewport(0, 0, width_, height_);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  if (opaquePass) {
    if (r.depthUsed) glClear(GL_DEPTH_BUFFER_BIT);
    r.depthUsed = true;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glBindVertexArray(r.uiVao);
  glBindBuffer(GL_ARRAY_BUFFER, r.uiVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(UiVertex)), v.data(),
               GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r.uiIbo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(order.size() * sizeof(std::uint32_t)), order.data(),
               GL_STREAM_DRAW);
  glActiveTexture(GL_TEXTURE0);
  glBindSampler(0, r.uiSampler);
  // Depth from the vertex index: n vertices spread over (-1, 1), the first farthest.
  const float depthStep = 2.0f / static_cast<float>(v.size() + 2);
  for (const Run& run : runs) {
    if (run.blend) {
      glEnable(GL_BLEND);
      glDepthMask(GL_FALSE);
    } else {
      glDisable(GL_BLEND);
      glDepthMask(GL_TRUE);
    }
    if (run.alone) {
      const GLuint tex = r.EnsureTexture(*run.alone);
      glUseProgram(r.uiAloneProgram);
      glUniform2f(r.uiAloneScreenLoc, static_cast<float>(width_), static_cast<float>(height_));
      glUniform1f(r.uiAloneDepthStepLoc, depthStep);
      glBindTexture(GL_TEXTURE_2D, tex);
    } else {
      glUseProgram(r.uiProgram);
      glUniform2f(r.uiScreenLoc, static_cast<float>(width_), static_cast<float>(height_));
      glUniform1f(r.uiDepthStepLoc, depthStep);
      glBindTexture(GL_TEXTURE_2D_ARRAY, r.uiArray);
    }
    r.Draw(GL_TRIANGLES, static_cast<GLsizei>(run.count), GL_UNSIGNED_INT,
           reinterpret_cast<void*>(static_cast<uintptr_t>(run.first) * sizeof(std::uint32_t)));
    ++stats_.uiBatches;
  }
  glEnable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glDisable(GL_DEPTH_TEST);
  glBindVertexArray(0);
}

void Renderer::EndFrame() {
  Impl& r = *impl_;
  r.context->Present(r.screenFbo, width_, height_);
  glBindFramebuffer(GL_FRAMEBUFFER, r.screenFbo);
}

Texture Renderer::ReadFrame() {
  Texture out;
  ReadFrame(out);
  return out;
}

void Renderer::ReadFrame(Texture& out) {
  Impl& r = *impl_;
  r.context->MakeCurrent();
  out.width = width_;
  out.height = height_;
  // Filled below: not zeroed first. A buffer already of the frame's size is kept (with the
  // pages its maker touched); a larger one is not kept larger than the frame.
  out.pixels.resize(static_cast<size_t>(width_) * height_ * 4);
  out.pixels.shrink_to_fit();
  out.name = "frame";
  ++out.version;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, r.screenFbo);
  // GL's rows run bottom-up. Read straight into the frame, upright: no second frame-sized
  // buffer to allocate and copy on the frame thread.
  if (r.packReverseRows) {
    // The driver writes the rows top to bottom as it copies them out.
    glPixelStorei(GL_PACK_REVERSE_ROW_ORDER_ANGLE, GL_TRUE);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels.data());
    glPixelStorei(GL_PACK_REVERSE_ROW_ORDER_ANGLE, GL_FALSE);
    glBindFramebuffer(GL_FRAMEBUFFER, r.screenFbo);
    return;
  }
  // Else turned upright in place: one more pass over the frame.
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels.data());
  const size_t stride = static_cast<size_t>(width_) * 4;
  std::vector<std::uint8_t> row(stride);
  for (int top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom) {
    std::uint8_t* a = &out.pixels[static_cast<size_t>(top) * stride];
    std::uint8_t* b = &out.pixels[static_cast<size_t>(bottom) * stride];
    std::memcpy(row.data(), a, stride);
    std::memcpy(a, b, stride);
    std::memcpy(b, row.data(), stride);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, r.screenFbo);
}

DrawColor Renderer::ReadPixel(int x, int y) {
  Impl& r = *impl_;
  std::uint8_t px[4] = {};
  glBindFramebuffer(GL_READ_FRAMEBUFFER, r.screenFbo);
  glReadPixels(std::clamp(x, 0, width_ - 1), std::clamp(y, 0, height_ - 1), 1, 1, GL_RGBA,
               GL_UNSIGNED_BYTE, px);
  glBindFramebuffer(GL_FRAMEBUFFER, r.screenFbo);
  return {px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f, px[3] / 255.0f};
}

bool Renderer::ReadTarget(Texture& target) {
  Impl& r = *impl_;
  auto it = r.textures.find(target.gpuHandle);
  if (it == r.textures.end() || it->second.owner != &target || !it->second.isTarget) return false;
  const auto& e = it->second;
  target.width = e.width;
  target.height = e.height;
  target.pixels.resize(static_cast<size_t>(e.width) * e.height * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, e.fbo);
  glReadPixels(0, 0, e.width, e.height, GL_RGBA, GL_UNSIGNED_BYTE, target.pixels.data());
  glBindFramebuffer(GL_FRAMEBUFFER, r.screenFbo);
  ++target.version;
  target.gpuVersion = target.version;
  return true;
}

}  // namespace tvar::host
