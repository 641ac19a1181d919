/*
 * Runs ParsePackage over three kinds of input: the shipped models as the packager builds them,
 * small hand-written documents, and files damaged in one chosen place. Good packages are checked
 * through the scene objects they yield: templates, boxes, meshes, materials and transforms. Bad
 * ones must yield no package, and many cases also match the error text to show which check refused
 * them. Limits are tried on both sides where the test can compute them, and the unload test
 * follows who owns templates, instances and meshes.
 */
#include "host/content/PackageParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/scene3d/BoxVolume.h"
#include "engine/scene3d/MeshRenderer.h"
#include "engine/scene3d/VideoPlayer.h"
#include "host/content/GlbContainer.h"
#include "tests/host_content/ContentTestUtil.h"
#include "tools/pack/GlbWriter.h"

namespace tvar::host {
namespace {

using test::Bytes;

// Gives the tests default options, so only those about limits need to pass their own.
PackageParseResult Parse(const Bytes& b, const ContentOptions& o = {}) {
  return ParsePackage(b, o);
}

// World-space box around every vertex beneath root (root's own space: root is a template).
Bounds GeometryBounds(const SceneObject& root) {
  // Starts inside out, so the first vertex sets both corners. A tree without any mesh returns it
  // unchanged, and the comparisons with the box then fail by a wide margin.
  Bounds b{{1e9f, 1e9f, 1e9f}, {-1e9f, -1e9f, -1e9f}};
  // An explicit stack takes the place of recursion. The order of the visit does not matter, since
  // min and max give the same result in any order.
  std::vector<const SceneObject*> stack{&root};
  while (!stack.empty()) {
    const SceneObject* o = stack.back();
    stack.pop_back();
    for (size_t i = 0; i < o->ChildCount(); ++i)
      stack.push_back(o->Child(i));
    const auto* r = o->GetComponent<MeshRenderer>();
    // The children are already on the stack here, so an object without a mesh is skipped without
    // losing what lies beneath it.
    if (!r || !r->mesh) continue;
    Mat4 m = o->transform.LocalToWorld();
    for (Vec3 p : r->mesh->positions) {
      Vec3 w = m.MultiplyPoint(p);
      b.min = {std::min(b.min.x, w.x), std::min(b.min.y, w.y), std::min(b.min.z, w.z)};
      b.max = {std::max(b.max.x, w.x), std::max(b.max.y, w.y), std::max(b.max.z, w.z)};
    }
  }
  return b;
}

TEST(PackageParser, EveryShippedModelLoadsWithItsTemplatesAndBoxes) {
  std::vector<pack::ModelPlan> plans = test::ShippedPlans();
  ASSERT_EQ(plans.size(), 17u);  // the models that the catalogue offers
  for (const pack::ModelPlan& plan : plans) {
    SCOPED_TRACE(plan.code);
    PackageParseResult r = Parse(pack::BuildPackage(plan));
    ASSERT_TRUE(r.package) << r.error;
    // A packaged model carries all its data, so the glTF reader must not have asked for a single
    // file.
    EXPECT_EQ(r.fileSystemRequests, 0);
    std::vector<std::string> expected;
    for (auto& t : plan.templates)
      expected.push_back(t.name);
    // Compares whole vectors, so the order of the templates must match the plan as well as their
    // names.
    EXPECT_EQ(r.package->TemplateNames(), expected);

    for (const pack::TemplatePlan& t : plan.templates) {
      SCOPED_TRACE(t.name);
      TemplateHandle h = r.package->FindTemplate(t.name);
      ASSERT_TRUE(h);
      const auto* box = h->GetComponent<BoxVolume>();
      ASSERT_NE(box, nullptr);
      EXPECT_NEAR(box->size.x, t.boxW, 1e-6);
      EXPECT_NEAR(box->size.y, t.boxH, 1e-6);
      EXPECT_NEAR(box->size.z, t.boxD, 1e-6);
      EXPECT_EQ(box->center, Vec3(0, 0, 0));
      // The geometry fills the box: within it, and touching it on every side but the front,
      // where the picture sits a fraction of a millimetre inside.
      Bounds g = GeometryBounds(*h);
      // The box is centred on the origin, so its faces lie at plus and minus half its size. With a
      // depth of 0.04 the back must be at -0.02, while the front may end anywhere above 0.019 and
      // up to 0.02001.
      const Vec3 half = box->size * 0.5f;
      EXPECT_NEAR(g.min.x, -half.x, 1e-5);
      EXPECT_NEAR(g.max.x, half.x, 1e-5);
      EXPECT_NEAR(g.min.y, -half.y, 1e-5);
      EXPECT_NEAR(g.max.y, half.y, 1e-5);
      EXPECT_NEAR(g.min.z, -half.z, 1e-5);
      EXPECT_LE(g.max.z, half.z + 1e-5f);
      EXPECT_GT(g.max.z, half.z - 0.001f);

      SceneObject* image = h->FindChild("Image");
      ASSERT_NE(image, nullptr);
      const auto* r2 = image->GetComponent<MeshRenderer>();
      ASSERT_NE(r2, nullptr);
      ASSERT_NE(r2->SharedMaterial(), nullptr);
      ASSERT_TRUE(r2->SharedMaterial()->baseColorTexture);
      EXPECT_EQ(r2->SharedMaterial()->baseColorTexture->width, 256);
      EXPECT_EQ(r2->SharedMaterial()->baseColorTexture->height, 144);
      EXPECT_TRUE(r2->SharedMaterial()->EmitsLight());
      // The picture faces the front (+z), where the placement code turns the viewer.
      EXPECT_GT(image->transform.Position().z, 0);

      SceneObject* video = h->FindChild("Video");
      // Checks both directions: a model planned with video must have the child, and one planned
      // without must not.
      EXPECT_EQ(video != nullptr, plan.video);
      if (video) {
        const auto* player = video->GetComponent<VideoPlayer>();
        ASSERT_NE(player, nullptr);
        // The clip is a path built from the plan's file name: a fileName of "abc" gives
        // "video/abc.mp4".
        EXPECT_EQ(player->clip, "video/" + plan.fileName + ".mp4");
        EXPECT_FALSE(player->IsPlaying());
      }
      // The mount decides the child's name, so a stand template must have a "Stand" child and any
      // other a "WallMount" child.
      EXPECT_NE(h->FindChild(t.mount == pack::Mount::Stand ? "Stand" : "WallMount"), nullptr);
    }
  }
}

TEST(PackageParser, ConnectionBoxModelsAreWallOnlyAndOthersHaveBoth) {
  for (const pack::ModelPlan& plan : test::ShippedPlans()) {
    SCOPED_TRACE(plan.code);
    const bool connectionBox = plan.code == "QH" || plan.code == "Q7";
    EXPECT_EQ(plan.wallOnly, connectionBox);
    size_t stands = 0, walls = 0;
    // The conditional yields one of the two counters itself, not a copy, so the increment lands on
    // the counter chosen by the mount.
    for (auto& t : plan.templates)
      (t.mount == pack::Mount::Stand ? stands : walls)++;
    // Outside the two connection-box codes there must be as many stand templates as wall
    // templates. The next check is needed too, because a plan with no templates at all would pass
    // this one with 0 and 0.
    EXPECT_EQ(stands, connectionBox ? 0u : walls);
    EXPECT_GT(walls, 0u);
  }
}

TEST(PackageParser, PackagesAreTheSameBytesEveryTime) {
  for (const pack::ModelPlan& plan : test::ShippedPlans()) {
    SCOPED_TRACE(plan.code);
    // Two separate builds are compared byte for byte, so anything that varies from run to run
    // within a build, such as a clock value, would show up here.
    EXPECT_EQ(pack::BuildPackage(plan), pack::BuildPackage(plan));
  }
}

TEST(PackageParser, MirrorsGltfIntoTheEnginesLeftHandedSpace) {
  // Node 0 by translation/rotation/scale, node 1 by the same pose as a matrix: a quarter turn
  // about +y (glTF turns its +z into +x), moved to (1, 2, 3), scaled by 2.
  const double s = std::sqrt(0.5);
  // The quaternion (0, s, 0, s) is a turn of 90 degrees, since s is both the sine and the cosine
  // of 45. std::to_string writes it as 0.707107, and the tolerances below absorb that rounding.
  // The matrix is stored by columns: its third column, 2,0,0, sends +z to +x at scale 2, and its
  // last holds the translation.
  const std::string json = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1]}],
    "nodes":[
      {"name":"trs","translation":[1,2,3],"rotation":[0,)" +
                           std::to_string(s) +
                           ","
                           "0," +
                           std::to_string(s) + R"(],"scale":[2,2,2],
       "extras":{"box":{"size":[1,2,3],"center":[0.5,0.25,0]}}},
      {"name":"matrix","matrix":[0,0,-2,0, 0,2,0,0, 2,0,0,0, 1,2,3,1]}]})";
  PackageParseResult r = Parse(test::TriangleGlb(json));
  ASSERT_TRUE(r.package) << r.error;
  for (const char* name : {"trs", "matrix"}) {
    SCOPED_TRACE(name);
    TemplateHandle h = r.package->FindTemplate(name);
    ASSERT_TRUE(h);
    const Transform& t = h->transform;
    // Only x changes sign: (1, 2, 3) becomes (-1, 2, 3).
    EXPECT_NEAR(t.localPosition.x, -1, 1e-5);
    EXPECT_NEAR(t.localPosition.y, 2, 1e-5);
    EXPECT_NEAR(t.localPosition.z, 3, 1e-5);
    // The mirroring must not show up as a negative scale. For the matrix node this also checks
    // that the scale was recovered from the columns.
    for (float c : {t.localScale.x, t.localScale.y, t.localScale.z})
      EXPECT_NEAR(c, 2, 1e-5);
    // Mirrored: the forward axis now points to -x.
    Vec3 f = t.localRotation * Vec3::Forward();
    EXPECT_NEAR(f.x, -1, 1e-5);
    EXPECT_NEAR(f.z, 0, 1e-5);
  }
  const auto* box = r.package->FindTemplate("trs")->GetComponent<BoxVolume>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->size, Vec3(1, 2, 3));
  // The centre is a position, so its x is mirrored from 0.5 to -0.5, while the size is an extent
  // and stays as written.
  EXPECT_EQ(box->center, Vec3(-0.5f, 0.25f, 0));
}

TEST(PackageParser, MeshesAndMaterialsAreReadAndShared) {
  const std::string json = R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0]}],
    "nodes":[{"name":"root","children":[1,2]},{"name":"a","mesh":0},{"name":"b","mesh":0,
             "extras":{"shown":false}}],
    "meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1,"material":0}]}],
    "materials":[{"name":"m","pbrMetallicRoughness":{"baseColorFactor":[0.5,0.25,1,1],
                  "metallicFactor":0.2,"roughnessFactor":0.7}}]})";
  PackageParseResult r = Parse(test::TriangleGlb(json));
  ASSERT_TRUE(r.package) << r.error;
  TemplateHandle root = r.package->FindTemplate("root");
  ASSERT_TRUE(root);
  ASSERT_EQ(root->ChildCount(), 2u);
  const auto* a = root->Child(0)->GetComponent<MeshRenderer>();
  const auto* b = root->Child(1)->GetComponent<MeshRenderer>();
  ASSERT_TRUE(a && b);
  // Compares pointers, not contents: two nodes that name the same glTF mesh must share one Mesh
  // object, and the next line asks the same of the material.
  EXPECT_EQ(a->mesh, b->mesh);  // one mesh, two users
  EXPECT_EQ(a->SharedMaterial(), b->SharedMaterial());
  // "shown": false in the node's extras makes the object inactive, but it is still created with
  // its renderer, as the checks above need.
  EXPECT_FALSE(root->Child(1)->ActiveSelf());
  ASSERT_EQ(a->mesh->positions.size(), 3u);
  EXPECT_EQ(a->mesh->positions[1], Vec3(-1, 0, 0));  // x mirrored
  // The indices are not reordered. Mirroring x alone turns this triangle from counter-clockwise to
  // clockwise as seen from +z: its second corner moves from (1, 0) to (-1, 0).
  EXPECT_EQ(a->mesh->indices, (std::vector<std::uint32_t>{0, 1, 2}));
  const Material& m = *a->SharedMaterial();
  EXPECT_EQ(m.name, "m");
  EXPECT_EQ(m.baseColorFactor, (Rgba{0.5f, 0.25f, 1, 1}));
  EXPECT_FLOAT_EQ(m.metallic, 0.2f);
  EXPECT_FLOAT_EQ(m.roughness, 0.7f);
  // The material has no emissive entry, so it must not count as emitting light, and its shader is
  // the standard one.
  EXPECT_FALSE(m.EmitsLight());
  EXPECT_EQ(m.Shader(), "Standard");
}

TEST(PackageParser, RefusesMalformedDocuments) {
  const std::string head = R"("asset":{"version":"2.0"},"scenes":[{"nodes":[0]}])";
  const std::string mesh =
      R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}])";
  // Wraps the rest of a document with a valid asset and a scene rooted at node 0. Cases that need
  // a different asset or scene write out the whole document.
  auto doc = [&](const std::string& rest) { return "{" + head + "," + rest + "}"; };
  // The numbers sit just past what fits. A 36-byte view holds three positions of 12 bytes, so a
  // count of 4 needs 48; a count of 2 fits, but index 2 then has no vertex. The view at offset 40
  // with length 36 ends at 76, beyond a buffer of 44. The huge count is 2^62, and 2^62 times 12
  // wraps to 0 in 64 bits, so an unchecked product would seem to fit.
  struct Case {
    const char* what;
    std::string json;
  } cases[] = {
      {"a cycle", doc(R"("nodes":[{"children":[1]},{"children":[2]},{"children":[1]}])")},
      {"a node with two parents", doc(R"("nodes":[{"children":[1,2]},{"children":[2]},{}])")},
      {"a node that is its own child", doc(R"("nodes":[{"children":[0]}])")},
      {"a missing child", doc(R"("nodes":[{"children":[7]}])")},
      {"a scene root that is a child", R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[1]}],
         "nodes":[{"children":[1]},{}]})"},
      {"a missing mesh", doc(R"("nodes":[{"mesh":3}])")},
      {"a missing material",
       doc(R"("nodes":[{"mesh":0}],"meshes":[{"primitives":[{"attributes":{"POSITION":0},"material":4}]}])")},
      {"an index past the vertices", doc(R"("nodes":[{"mesh":0}],)" + mesh + R"(,"accessors":[
           {"bufferView":0,"componentType":5126,"count":2,"type":"VEC3"},
           {"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}])")},
      {"an accessor past its view", doc(R"("nodes":[{"mesh":0}],)" + mesh + R"(,"accessors":[
           {"bufferView":0,"componentType":5126,"count":4,"type":"VEC3"},
           {"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}])")},
      {"an accessor offset past its view", doc(R"("nodes":[{"mesh":0}],)" + mesh + R"(,"accessors":[
           {"bufferView":0,"byteOffset":4000000000,"componentType":5126,"count":3,"type":"VEC3"},
           {"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}])")},
      {"a huge count", doc(R"("nodes":[{"mesh":0}],)" + mesh + R"(,"accessors":[
           {"bufferView":0,"componentType":5126,"count":4611686018427387904,"type":"VEC3"},
           {"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}])")},
      {"a view past its buffer", doc(R"("nodes":[{"mesh":0}],)" + mesh + R"(,"bufferViews":[
           {"buffer":0,"byteOffset":40,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6}])")},
      {"a view of a missing buffer",
       doc(R"("nodes":[{}],"bufferViews":[{"buffer":3,"byteLength":4}])")},
      {"positions of the wrong type", doc(R"("nodes":[{"mesh":0}],)" + mesh + R"(,"accessors":[
           {"bufferView":0,"componentType":5126,"count":4,"type":"VEC2"},
           {"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}])")},
      {"a required extension",
       doc(R"("nodes":[{}],"extensionsUsed":["KHR_draco_mesh_compression"],"extensionsRequired":["KHR_draco_mesh_compression"])")},
      {"a malformed box", doc(R"("nodes":[{"extras":{"box":{"size":[1,2]}}}])")},
      {"a box of text", doc(R"("nodes":[{"extras":{"box":{"size":["1","2","3"]}}}])")},
      {"a negative box", doc(R"("nodes":[{"extras":{"box":{"size":[1,-2,3]}}}])")},
      {"a matrix of zeros", doc(R"("nodes":[{"matrix":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}])")},
      {"a short translation", doc(R"("nodes":[{"translation":[1,2]}])")},
      {"version 1", R"({"asset":{"version":"1.0"},"nodes":[{}]})"},
      {"no asset", R"({"nodes":[{}]})"},
      {"a second buffer in the BIN chunk",
       doc(R"("nodes":[{}],"buffers":[{"byteLength":44},{"byteLength":4}])")},
      {"a buffer longer than the BIN chunk", doc(R"("nodes":[{}],"buffers":[{"byteLength":48}])")},
      {"a buffer much shorter than the BIN chunk",
       doc(R"("nodes":[{}],"buffers":[{"byteLength":8}])")},
      {"an empty buffer", doc(R"("nodes":[{}],"buffers":[{"byteLength":0}])")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackageParseResult r = Parse(test::TriangleGlb(c.json));
    EXPECT_FALSE(r.package);
    EXPECT_FALSE(r.error.empty());
  }
}

TEST(PackageParser, RefusesDeepNestingBeforeParsing) {
  // The enclosing object adds one level, so 65 brackets nest 66 deep. A million levels could
  // exhaust the stack of a recursive parser, so the refusal has to come from the scan, which the
  // word "nested" confirms.
  for (int depth : {65, 10000, 1000000}) {
    SCOPED_TRACE(depth);
    std::string json = R"({"asset":{"version":"2.0"},"extras":)" + std::string(size_t(depth), '[') +
                       std::string(size_t(depth), ']') + "}";
    PackageParseResult r = Parse(pack::AssembleGlb(json, {}));
    EXPECT_FALSE(r.package);
    EXPECT_NE(r.error.find("nested"), std::string::npos) << r.error;
  }
  // Brackets inside strings are text.
  std::string json =
      R"({"asset":{"version":"2.0"},"nodes":[{"name":")" + std::string(5000, '[') + R"("}]})";
  // The name holds 5000 brackets, but the document itself nests only three deep: object, node
  // array, node.
  EXPECT_TRUE(Parse(pack::AssembleGlb(json, {})).package);
}

TEST(PackageParser, RefusesNodeHierarchiesDeeperThanTheEngineWalks) {
  // Makes each node the only child of the one before it: chain(3) gives {"children":[1]},
  // {"children":[2]}, {}. The JSON nests four deep whatever n is, so it is the node hierarchy that
  // is being limited here and not the JSON nesting.
  auto chain = [](int n) {
    std::string nodes;
    for (int i = 0; i < n; ++i)
      nodes += (i ? "," : "") +
               (i + 1 < n ? R"({"children":[)" + std::to_string(i + 1) + "]}" : std::string("{}"));
    return R"({"asset":{"version":"2.0"},"nodes":[)" + nodes + "]}";
  };
  // 60 levels load and 200 do not; the exact limit lies somewhere between and is not fixed by this
  // test.
  EXPECT_TRUE(Parse(pack::AssembleGlb(chain(60), {})).package);
  EXPECT_FALSE(Parse(pack::AssembleGlb(chain(200), {})).package);
}

TEST(PackageParser, TheContainerIsCheckedStrictly) {
  const Bytes good = pack::AssembleGlb(R"({"asset":{"version":"2.0"}})", {});
  // The damaged copies below start from this file, so it has to load first, or their refusals
  // would prove nothing.
  ASSERT_TRUE(Parse(good).package);
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases;
  // Each edit works on a fresh copy of the good file, so the damage does not add up. The file
  // header takes bytes 0 to 11: magic, version at 4 and total length at 8. The JSON chunk's own
  // length follows at 12, and the numbers are little-endian.
  auto with = [&](const char* what, auto edit) {
    Bytes b = good;
    edit(b);
    cases.push_back({what, b});
  };
  with("empty", [](Bytes& b) { b.clear(); });
  with("bad magic", [](Bytes& b) { b[0] = 'G'; });
  with("version 1", [](Bytes& b) { b[4] = 1; });
  with("declared length past the end", [](Bytes& b) { b[8] += 4; });
  // Drops four bytes but leaves the declared lengths alone, so the file ends before both of them
  // say it does.
  with("cut in the JSON", [](Bytes& b) { b.resize(b.size() - 4); });
  // Sets the declared length to 16 as well, so the file header agrees with the file, and what is
  // left to refuse is a chunk header with only 4 of its 8 bytes.
  with("cut in the chunk header", [](Bytes& b) { b.resize(16), b[8] = 16; });
  // Chunk lengths in a GLB are multiples of four, and one less than such a number is not.
  with("unaligned chunk", [](Bytes& b) { b[12] -= 1; });
  with("BOM", [](Bytes& b) {
    Bytes j = {0xEF, 0xBB, 0xBF, '{', '}', ' ', ' ', ' '};
    b = pack::AssembleGlb(std::string(j.begin(), j.end()), {});
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Parse(c.bytes).package);
  }
  // Bytes after the declared length, and unknown chunks after the JSON, are skipped.
  Bytes extra = good;
  // The length in the header is left as it was, so the added byte lies after the declared end.
  extra.push_back(0);
  EXPECT_TRUE(Parse(extra).package);
  Bytes unknown = good;
  for (int x : {4, 0, 0, 0, int('X'), int('Y'), int('Z'), 0, 1, 2, 3, 4})
    unknown.push_back(std::uint8_t(x));
  // This time the header has to cover the 12 added bytes, or the chunk would be skipped as
  // trailing data and not as a chunk. Writing one byte is enough because the whole file is shorter
  // than 256 bytes.
  unknown[8] = std::uint8_t(unknown.size());
  EXPECT_TRUE(Parse(unknown).package);
}

TEST(PackageParser, UnloadFreesTheTemplatesButNotInstances) {
  Engine engine;
  PackageParseResult r = Parse(pack::BuildPackage(test::ShippedPlans().front()));
  ASSERT_TRUE(r.package);
  const std::vector<std::string> names = r.package->TemplateNames();
  ASSERT_FALSE(names.empty());
  // Taken before the unload, so the test can watch existing handles turn null, besides seeing that
  // new lookups fail.
  std::vector<TemplateHandle> handles;
  for (auto& n : names)
    handles.push_back(r.package->FindTemplate(n));
  SceneObject* instance = engine.Instantiate(*handles[0]);
  Ref<SceneObject> image = instance->FindChild("Image");
  ASSERT_TRUE(image);
  // This shared pointer is one of the two owners counted at the end. A count of 2 there means that
  // the package and its template have given up theirs.
  std::shared_ptr<const Mesh> mesh = image->GetComponent<MeshRenderer>()->mesh;

  r.package->Unload();
  for (auto& h : handles)
    EXPECT_FALSE(h);
  EXPECT_FALSE(r.package->FindTemplate(names[0]));
  EXPECT_EQ(r.package->TemplateCount(), 0u);
  // The instance is the scene's: it and its geometry live on.
  ASSERT_TRUE(image);
  EXPECT_EQ(image->GetComponent<MeshRenderer>()->mesh, mesh);
  EXPECT_EQ(mesh.use_count(), 2);  // the instance's renderer and this test
}

TEST(PackageParser, RefusesPackagesOverTheSizeCap) {
  Bytes b = pack::BuildPackage(test::ShippedPlans().front());
  ContentOptions o;
  // The cap is inclusive: one byte less than the package refuses it, and exactly its size accepts
  // it.
  o.maxPackageBytes = b.size() - 1;
  EXPECT_FALSE(Parse(b, o).package);
  o.maxPackageBytes = b.size();
  EXPECT_TRUE(Parse(b, o).package);
}

TEST(PackageParser, ImageBudgetCountsDecodedBytes) {
  // The shipped picture is 256 x 144 RGBA: 147456 bytes decoded.
  Bytes b = pack::BuildPackage(test::ShippedPlans().front());
  ContentOptions o;
  // One byte below the picture's 147456 decoded bytes. The exact figure is accepted below, so the
  // picture is counted once and nothing else in the package uses up the budget.
  o.maxDecodedImageBytes = 256 * 144 * 4 - 1;
  PackageParseResult r = Parse(b, o);
  EXPECT_FALSE(r.package);
  EXPECT_NE(r.error.find("decoded images"), std::string::npos) << r.error;
  o.maxDecodedImageBytes = 256 * 144 * 4;
  EXPECT_TRUE(Parse(b, o).package);
}

// The glTF reader builds a whole document tree and a model before any check of ours runs:
// a JSON chunk that is too large or holds too many elements is refused by a scan first.
TEST(PackageParser, RefusesJsonOfTooManyElementsBeforeParsing) {
  // Each further node costs three bytes of text, ",{}", so nodes(3) ends in [{},{},{}]. The
  // numbers variant adds commas but hardly any brackets, so it is refused only if commas count as
  // well.
  auto nodes = [](size_t n) {
    std::string j = R"({"asset":{"version":"2.0"},"nodes":[)";
    for (size_t i = 0; i < n; ++i)
      j += i ? ",{}" : "{}";
    return j + "]}";
  };
  auto numbers = [](size_t n) {
    std::string j = R"({"asset":{"version":"2.0"},"nodes":[{"extras":{"x":[)";
    for (size_t i = 0; i < n; ++i)
      j += i ? ",0" : "0";
    return j + "]}}]}";
  };
  struct Case {
    const char* what;
    std::string json;
    const char* reason;
  } cases[] = {
      // 1.3 million empty nodes in 3.9 MB: gigabytes once parsed.
      {"many empty nodes", nodes(1300000), "elements"},
      {"many numbers", numbers(400000), "elements"},
      {"a chunk over the byte limit",
       R"({"asset":{"version":"2.0"},"extras":")" + std::string(17u << 20, 'x') + R"("})",
       "exceeds the limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackageParseResult r = Parse(pack::AssembleGlb(c.json, {}));
    EXPECT_FALSE(r.package);
    // The reason tells the two limits apart: the 17 MiB string has very few elements, so it must
    // be refused for its bytes, and the other two for their element count.
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
  }
  // Within the limits the same shapes load.
  ContentOptions o;
  // For 1000 nodes there are 1003 containers: the nodes, their array, the asset and the outer
  // object. The commas are 999 between nodes and 1 after the asset. That makes 2006 + 1000 = 3006,
  // which loads, while a limit of 3005 is refused.
  o.json.maxElements = 2 * (1000 + 3) + 1000;  // containers twice, commas once
  EXPECT_TRUE(Parse(pack::AssembleGlb(nodes(1000), {}), o).package);
  o.json.maxElements -= 1;
  EXPECT_FALSE(Parse(pack::AssembleGlb(nodes(1000), {}), o).package);
}

TEST(PackageParser, RefusesNumbersThatAreNotFiniteFloats) {
  // A float ends near 3.4e38, so 1e39 is a valid JSON number and a finite double but becomes
  // infinite as a float. The values of 3e38 do fit, but their squares do not, so the length
  // computed from them overflows in float.
  const std::string head = R"({"asset":{"version":"2.0"},"nodes":[)";
  struct Case {
    const char* what;
    std::string node;
  } cases[] = {
      {"a translation beyond float", R"({"translation":[1e39,0,0]})"},
      {"a scale beyond float", R"({"scale":[1,1,-1e300]})"},
      {"a rotation beyond float", R"({"rotation":[0,0,0,1e39]})"},
      {"a rotation that overflows its length", R"({"rotation":[3e38,3e38,3e38,3e38]})"},
      {"a matrix beyond float", R"({"matrix":[1,0,0,0,0,1,0,0,0,0,1,0,1e39,0,0,1]})"},
      {"a matrix whose scale overflows", R"({"matrix":[3e38,3e38,0,0,0,1,0,0,0,0,1,0,0,0,0,1]})"},
      {"a box size beyond float", R"({"extras":{"box":{"size":[1,1e39,1]}}})"},
      {"a box centre beyond float", R"({"extras":{"box":{"size":[1,1,1],"center":[0,-1e39,0]}}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackageParseResult r = Parse(pack::AssembleGlb(head + c.node + "]}", {}));
    EXPECT_FALSE(r.package);
    EXPECT_NE(r.error.find("node 0"), std::string::npos) << r.error;
  }
  // Large values are fine as long as they are finite floats: 1e38 and 3e38 are both below the
  // maximum.
  EXPECT_TRUE(
      Parse(pack::AssembleGlb(head + R"({"translation":[1e38,0,0],"scale":[3e38,1,1]}]})", {}))
          .package);

  // Vertex data: a NaN or an infinity among the positions or normals of the BIN chunk.
  const Bytes good = test::TriangleGlb(
      R"({"asset":{"version":"2.0"},"nodes":[{"mesh":0}],
          "meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}]})");
  ASSERT_TRUE(Parse(good).package);
  std::uint32_t jsonLength = 0;
  std::memcpy(&jsonLength, good.data() + 12, 4);
  // Start of the vertex data: the 12-byte file header, the JSON chunk's 8-byte header and its
  // text, then the BIN chunk's 8-byte header. The length read from offset 12 already includes the
  // padding of the JSON.
  const size_t bin = 12 + 8 + jsonLength + 8;
  // NaN has to be tried apart from the infinities, because its comparisons are false and a plain
  // range check can let it through.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(bad);
    Bytes b = good;
    std::memcpy(b.data() + bin + 4 * 4, &bad, 4);  // the second vertex's y
    PackageParseResult r = Parse(b);
    EXPECT_FALSE(r.package);
    EXPECT_NE(r.error.find("not finite"), std::string::npos) << r.error;
  }
}

TEST(GlbContainer, NestingDepthCountsOnlyBracketsOutsideStrings) {
  auto depth = [](std::string s) {
    // The last argument is the limit at which the scan may give up. The string outlives the call,
    // so passing a view of its bytes is enough.
    return JsonNestingDepth({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}, 100);
  };
  EXPECT_EQ(depth(R"({"a":[1,{"b":[]}]})"), 4u);
  // The escaped quote does not end the string, so the brackets on both sides of it are text and
  // only the outer brace counts.
  EXPECT_EQ(depth(R"({"a":"[[[[\"[[["})"), 1u);
  // Here the backslash is itself escaped, so the quote after it does close the string and the
  // bracket that follows counts.
  EXPECT_EQ(depth(R"("\\"[)"), 1u);
  // The result is one past the limit, not 500: the count stops as soon as the limit is exceeded.
  EXPECT_EQ(depth(std::string(500, '[')), 101u);
}

}  // namespace
}  // namespace tvar::host
