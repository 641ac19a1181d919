/*
 * Drives the content service with a fake HTTP client, so each test decides when and how a transfer
 * ends. A test makes a request, answers or fails the latest GET through http.Last(), then polls
 * the request, since polling is what moves an answered body on to parsing and completion.
 * TakePackage then hands the package over, or gives null when the answer held none. Failures are
 * told apart by IsNetworkError and by the warnings captured from the log. The later tests cover
 * the size and image caps, dropped requests and a service that stops early.
 */
#include "host/content/ContentService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/scene3d/Material.h"
#include "engine/scene3d/MeshRenderer.h"
#include "tests/host_content/ContentTestUtil.h"
#include "tests/host_content/FakeHttp.h"

namespace tvar::host {
namespace {

// Parsing runs on the service's worker: poll until the request is done, bounded in polls.
bool PollDone(IPackageRequest& r, int maxPolls = 20000) {
  // With a sleep of 1 ms between polls, the default gives up after 20 seconds at the earliest, so
  // a stuck parse fails the test instead of hanging it.
  for (int i = 0; i < maxPolls; ++i) {
    if (r.IsDone()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Collects warning texts while it lives and keeps them off stderr; the destructor turns the echo
// on whatever it was before. lines is declared before cb, so the vector exists before the callback
// can append to it and is destroyed after it.
struct Warnings {
  std::vector<std::string> lines;
  ScopedLogCallback cb{[this](std::string_view m, std::string_view, LogKind k) {
    if (k == LogKind::Warning) lines.emplace_back(m);
  }};
  Warnings() { Log::SetEchoToStderr(false); }
  ~Warnings() { Log::SetEchoToStderr(true); }
};

// The service holds on to the client, so http is declared first and destroyed last. Each test gets
// a fresh fixture, and with it counters that start at zero.
class ContentServiceTest : public ::testing::Test {
 protected:
  test::FakeHttpClient http;
  ContentService service{http};
  test::Bytes package = pack::BuildPackage(test::ShippedPlans().front());
};

TEST_F(ContentServiceTest, APackageArrivesOnceParsed) {
  auto r = service.Request("http://127.0.0.1:1/Android/qj");
  ASSERT_EQ(http.gets.size(), 1u);
  EXPECT_EQ(http.gets[0].first, "http://127.0.0.1:1/Android/qj");
  auto h = http.Last();
  h->SetProgress(0.25f);
  EXPECT_FALSE(r->IsDone());
  EXPECT_FLOAT_EQ(r->Progress(), 0.25f);
  // Asking before the request is done gives null and must not spoil the later take.
  EXPECT_FALSE(r->TakePackage());
  h->Answer(200, package);
  ASSERT_TRUE(PollDone(*r));
  EXPECT_FALSE(r->IsNetworkError());
  EXPECT_EQ(service.PackagesParsed(), 1u);
  std::unique_ptr<IContentPackage> p = r->TakePackage();
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->FindTemplate("48QJ_Stand_Prefab"));
  EXPECT_FALSE(r->TakePackage());  // taken once
  EXPECT_EQ(h->BodyTaken(), 1);
}

// What every template of a package draws: the distinct meshes of its mesh renderers and the
// distinct textures of their materials.
void DrawnBy(const ContentPackage& p, std::set<const Texture*>& textures,
             std::set<const Mesh*>& meshes) {
  for (const std::string& name : p.TemplateNames()) {
    const SceneObject* root = p.FindTemplate(name).Get();
    // ASSERT_TRUE leaves only this helper, not the calling test; the sets then stay incomplete and
    // the comparison in the caller fails too.
    ASSERT_TRUE(root);
    // Hidden objects count as well: a package owns their meshes and textures even while nothing
    // shows them.
    for (const MeshRenderer* r : root->GetComponentsInChildren<MeshRenderer>(IncludeHidden::Yes)) {
      if (r->mesh) meshes.insert(r->mesh.get());
      for (const std::shared_ptr<Material>& m : r->SharedMaterials())
        for (const Texture* t : {m->baseColorTexture.get(), m->emissiveTexture.get()})
          if (t) textures.insert(t);
    }
  }
}

// A parsed package is shown to the hook once, on the poll that finds it parsed and before it
// is taken, with the textures and meshes its templates draw; nothing that failed is shown.
TEST_F(ContentServiceTest, TheReadyHookSeesEachParsedPackageOnceWithWhatItDraws) {
  // Each hook call appends one entry, so the vector sizes count the calls.
  std::vector<std::set<const Texture*>> textures;
  std::vector<std::set<const Mesh*>> meshes;
  std::vector<bool> listedWhatItDraws;
  service.SetPackageReadyHook([&](const ContentPackage& p) {
    std::set<const Texture*> t;
    std::set<const Mesh*> m;
    for (const std::weak_ptr<Texture>& w : p.Textures())
      t.insert(w.lock().get());
    for (const std::weak_ptr<const Mesh>& w : p.Meshes())
      m.insert(w.lock().get());
    std::set<const Texture*> drawnT;
    std::set<const Mesh*> drawnM;
    DrawnBy(p, drawnT, drawnM);
    // Equal sets alone would miss a texture listed twice: the list would have 2 entries and the
    // set 1. The size checks rule that out. An expired entry would put null in the set, which the
    // drawn set never holds.
    listedWhatItDraws.push_back(t == drawnT && m == drawnM && t.size() == p.Textures().size() &&
                                m.size() == p.Meshes().size());
    textures.push_back(std::move(t));
    meshes.push_back(std::move(m));
  });
  Warnings warnings;
  auto bad = service.Request("http://x/garbage");
  http.Last()->Answer(200, {'n', 'o', 't', ' ', 'g', 'l', 'T', 'F'});
  auto failed = service.Request("http://x/failed");
  http.Last()->FailNetwork("reset");
  auto good = service.Request("http://x/Android/qj");
  http.Last()->Answer(200, package);
  ASSERT_TRUE(PollDone(*bad));
  ASSERT_TRUE(PollDone(*failed));
  ASSERT_TRUE(PollDone(*good));
  ASSERT_EQ(listedWhatItDraws.size(), 1u) << "the good package alone, before it was taken";
  EXPECT_TRUE(listedWhatItDraws[0]);
  EXPECT_FALSE(textures[0].empty());
  EXPECT_FALSE(meshes[0].empty());
  // One more poll after completion, to show that it does not run the hook again.
  good->IsDone();
  std::unique_ptr<IContentPackage> p = good->TakePackage();
  ASSERT_TRUE(p);
  EXPECT_EQ(listedWhatItDraws.size(), 1u) << "once";
  // Held weakly: they go with the package.
  auto* host = dynamic_cast<ContentPackage*>(p.get());
  ASSERT_TRUE(host);
  std::weak_ptr<Texture> picture = host->Textures().front();
  EXPECT_FALSE(picture.expired());
  // Unload frees the texture while the package object itself still exists, so the weak pointer
  // expires before p does.
  p->Unload();
  EXPECT_TRUE(picture.expired());
}

TEST_F(ContentServiceTest, AnswersThatAreNoPackageEndDoneWithoutOne) {
  Warnings warnings;
  // logged is a part of the warning expected for the case. The 404 carries a valid package, so
  // only the status can be what rejects it; the garbage is 8 bytes against a GLB header of 12.
  struct Case {
    const char* what;
    long status;
    test::Bytes body;
    const char* logged;
  } cases[] = {
      {"404 with a package body", 404, package, "HTTP status 404"},
      {"500", 500, {}, "HTTP status 500"},
      {"garbage", 200, {'n', 'o', 't', ' ', 'g', 'l', 'T', 'F'}, "shorter than a GLB header"},
      {"truncated", 200, test::Bytes(package.begin(), package.begin() + long(package.size() / 2)),
       "exceeds the data"},
      {"empty", 200, {}, "shorter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    warnings.lines.clear();
    auto r = service.Request("http://x/" + std::string(c.what));
    http.Last()->Answer(c.status, c.body);
    ASSERT_TRUE(PollDone(*r));
    // The server did answer, so a bad status or body is not a network error; it shows only as a
    // missing package and one warning.
    EXPECT_FALSE(r->IsNetworkError());
    EXPECT_FALSE(r->TakePackage());
    ASSERT_EQ(warnings.lines.size(), 1u);
    EXPECT_NE(warnings.lines[0].find(c.logged), std::string::npos) << warnings.lines[0];
    EXPECT_NE(warnings.lines[0].find("http://x/"), std::string::npos);
  }
}

TEST_F(ContentServiceTest, ANetworkErrorPassesThroughWithoutParsing) {
  auto r = service.Request("http://127.0.0.1:1/Android/qj");
  http.Last()->SetProgress(0.5f);
  http.Last()->FailNetwork("Couldn't connect to server");
  EXPECT_TRUE(r->IsDone());  // at once: nothing to parse
  EXPECT_TRUE(r->IsNetworkError());
  EXPECT_EQ(r->ErrorText(), "Couldn't connect to server");
  // Progress stays where the transfer broke off instead of jumping to 1.
  EXPECT_FLOAT_EQ(r->Progress(), 0.5f);
  EXPECT_FALSE(r->TakePackage());
  EXPECT_EQ(http.Last()->BodyTaken(), 0);
  EXPECT_EQ(service.PackagesParsed(), 0u);
}

TEST(ContentServiceLimits, ABodyOverTheCapIsNotParsed) {
  test::FakeHttpClient http;
  ContentOptions o;
  o.maxPackageBytes = 1000;
  ContentService service(http, o);
  Warnings warnings;
  auto r = service.Request("http://x/big");
  // One byte over the cap of 1000, with status 200, so size is the only ground for refusal. No
  // parse is queued, hence done on the first poll.
  http.Last()->Answer(200, test::Bytes(1001, 0));
  EXPECT_TRUE(r->IsDone());
  EXPECT_FALSE(r->TakePackage());
  EXPECT_EQ(service.PackagesParsed(), 0u);
  ASSERT_EQ(warnings.lines.size(), 1u);
  EXPECT_NE(warnings.lines[0].find("exceeds the limit"), std::string::npos);
}

// The cache holds five packages; their decoded images together are capped too. A package that
// would pass the cap is no package; unloading or dropping one makes room again.
TEST(ContentServiceLimits, TheDecodedImagesOfLoadedPackagesAreCappedTogether) {
  test::FakeHttpClient http;
  const test::Bytes package = pack::BuildPackage(test::ShippedPlans().front());
  const std::uint64_t oneImage = 256 * 144 * 4;  // the shipped picture
  ContentOptions o;
  // Room for two and a half pictures: one takes 147456 bytes and the cap is 368640. Two make
  // 294912 and fit; a third would make 442368.
  o.maxResidentImageBytes = 2 * oneImage + oneImage / 2;
  ContentService service(http, o);
  Warnings warnings;
  // Null means either that polling ran out or that the request ended without a package.
  auto load = [&]() -> std::unique_ptr<IContentPackage> {
    auto r = service.Request("http://x/Android/qj");
    http.Last()->Answer(200, package);
    if (!PollDone(*r)) return nullptr;
    return r->TakePackage();
  };
  std::unique_ptr<IContentPackage> a = load(), b = load();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(service.ResidentImageBytes(), 2 * oneImage);
  EXPECT_FALSE(load());
  ASSERT_EQ(warnings.lines.size(), 1u);
  EXPECT_NE(warnings.lines[0].find("packages still loaded"), std::string::npos)
      << warnings.lines[0];
  EXPECT_NE(warnings.lines[0].find("http://x/Android/qj"), std::string::npos);
  // The refused package leaves nothing behind in the count.
  EXPECT_EQ(service.ResidentImageBytes(), 2 * oneImage);

  a->Unload();  // eviction
  EXPECT_EQ(service.ResidentImageBytes(), oneImage);
  // Fits again: 147456 bytes are still held by b, and this brings the total back to 294912.
  std::unique_ptr<IContentPackage> c = load();
  EXPECT_TRUE(c);
  a.reset();  // already unloaded: counted off once only
  b.reset();
  EXPECT_EQ(service.ResidentImageBytes(), oneImage);
  c.reset();
  EXPECT_EQ(service.ResidentImageBytes(), 0u);
}

TEST_F(ContentServiceTest, RequestsAreIndependent) {
  auto a = service.Request("http://x/a");
  auto ha = http.Last();
  auto b = service.Request("http://x/b");
  auto hb = http.Last();
  hb->Answer(200, package);
  ASSERT_TRUE(PollDone(*b));
  // The later request finished first and left the earlier one in flight.
  EXPECT_FALSE(a->IsDone());
  EXPECT_TRUE(b->TakePackage());
  ha->FailNetwork("reset");
  EXPECT_TRUE(a->IsDone());
  EXPECT_TRUE(a->IsNetworkError());
}

TEST_F(ContentServiceTest, DroppedRequestsAndAStoppedServiceEndCleanly) {
  // Dropped while its parse may be queued or running: nothing else happens to it.
  for (int i = 0; i < 8; ++i) {
    auto r = service.Request("http://x/dropped");
    http.Last()->Answer(200, package);
    r->IsDone();  // hands the body to the worker
  }
  // A service that stops with a request still waiting for its parse: the request is done
  // without a package.
  test::FakeHttpClient http2;
  // Declared outside the block so that the request outlives its service.
  std::shared_ptr<IPackageRequest> waiting;
  {
    ContentService short_lived(http2);
    waiting = short_lived.Request("http://x/late");
  }
  // The body is a good package, so the missing result can only come from the service being gone.
  http2.Last()->Answer(200, package);
  EXPECT_TRUE(PollDone(*waiting));
  EXPECT_FALSE(waiting->TakePackage());
}

TEST_F(ContentServiceTest, ReclaimMemoryIsCounted) {
  EXPECT_EQ(service.ReclaimCount(), 0u);
  service.ReclaimMemory();
  service.ReclaimMemory();
  EXPECT_EQ(service.ReclaimCount(), 2u);
}

}  // namespace
}  // namespace tvar::host
