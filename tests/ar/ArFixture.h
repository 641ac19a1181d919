#pragma once
// The app started headless on the authored interface and data, with a content package for the
// chosen model attached to the data hub as the preview's load would attach it, and the AR
// screen entered the way the preview enters it. The AR device is the simulated one in its
// default living room; taps are real fingers on the simulated display.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ar/csGenObject.h"
#include "ar/csUIShow.h"
#include "data/csData.h"
#include "flow/csUIManager.h"
#include "flow/csUITitle.h"
#include "platform/Content.h"
#include "preview/csUIView.h"
#include "share/csUIShare.h"
#include "sim/SimDevice.h"
#include "tests/content/ContentFixture.h"
#include "tests/support/AppSession.h"

namespace tvar::test {

class ArScreenFixture : public AppSessionTest {
 protected:
  void TearDown() override {
    session_.reset();
    packages_.clear();
    AppSessionTest::TearDown();
  }

  void Start(const app::Options& o) {
    StartSession(o);
    ASSERT_TRUE(csUIManager::instance);
  }
  void Start() { Start(BaseOptions()); }

  Engine& E() { return session_->GetEngine(); }
  csUIManager& Manager() { return *csUIManager::instance; }
  Common::UserInfo& User() { return csData::instance->userSetting; }
  csUIShow& Port() { return *Manager().csUIShowPort; }
  csUIShow& Land() { return *Manager().csUIShowLand; }
  // The AR instance shown last.
  csUIShow& Shown() { return *Manager().csUIShowThis; }
  csGenObject* Gen() { return E().FindObjectOfType<csGenObject>(); }
  sim::SimArDevice& Ar() { return session_->Device().Ar(); }

  // Gives every size of `model` its templates from a package that tvar-pack builds from the
  // model's own size-table rows (at true scale).
  void Load(const std::string& model) {
    Common::ContentInfo* info = csData::instance->dicContent.Find(model);
    ASSERT_NE(info, nullptr) << model;
    std::vector<int> inches;
    for (auto& s : *info->listSize)
      inches.push_back(s.iSize);
    std::vector<pack::SizeRow> rows;
    for (auto& s : *info->listSize) {
      pack::SizeRow r;
      r.model = model;
      r.inch = s.iSize;
      r.standW = Number(s.sSizeStand.w);
      r.standD = Number(s.sSizeStand.d);
      r.standH = Number(s.sSizeStand.h);
      r.wallW = Number(s.sSizeWall.w);
      r.wallD = Number(s.sSizeWall.d);
      r.wallH = Number(s.sSizeWall.h);
      r.sortOrder = info->iShorOrder;
      rows.push_back(r);
    }
    std::vector<pack::ModelPlan> plans = pack::PlanPackages(rows, {{model, inches}});
    host::PackageParseResult parsed = host::ParsePackage(pack::BuildPackage(plans.at(0)));
    ASSERT_TRUE(parsed.package) << parsed.error;
    for (auto& s : *info->listSize) {
      std::string base = std::to_string(s.iSize) + model;
      s.objContentStand = parsed.package->FindTemplate(base + "_Stand_Prefab");
      s.objContentWall = parsed.package->FindTemplate(base + "_Wall_Prefab");
    }
    packages_.push_back(std::move(parsed.package));
  }

  // From the preview into AR with this choice; runs the frames until the engine has started.
  void EnterAr(const std::string& model, int type, int size = 0) {
    Load(model);
    User().sChoiceModel = model;
    Manager().MenuChoice(3);  // the preview resets the size and the installation type
    User().iChoiceInstallType = type;
    User().iChoiceSize = size;
    Manager().csUIView->Owner()->SetActive(false);
    Manager().csUITitle->Owner()->SetActive(false);
    Manager().MenuChoice(4);
    E().Frame();  // the scene load
    E().Frame();  // the engine's start
    ASSERT_NE(Gen(), nullptr);
  }

  // Runs frames until the engine has seen a usable plane.
  bool WaitPlanes(double seconds = 10) {
    return E().RunUntil([&] { return Gen() && Gen()->iPlaneState != 0; },
                        static_cast<int>(seconds * 60));
  }

  // A finger down and up at a pixel point (origin lower-left), one frame each.
  void Tap(Vec2 p) {
    sim::SimInput& in = session_->Device().Input();
    in.FingerDown(0, p);
    E().Frame();
    in.FingerUp(0);
    E().Frame();
  }
  Vec2 Centre() {
    auto* d = E().Service<IDisplay>();
    return {d->Width() * 0.5f, d->Height() * 0.5f};
  }
  // The centre of a UI element in pixels.
  Vec2 CentreOf(const std::string& path) {
    SceneObject* o = E().FindObject(path);
    EXPECT_NE(o, nullptr) << path;
    ui::Rect r = o->GetComponent<ui::UIRect>()->ScreenRect();
    return {r.x + r.width * 0.5f, r.y + r.height * 0.5f};
  }
  bool ShownPath(const std::string& path) {
    SceneObject* o = E().FindObject(path);
    return o && o->ActiveInHierarchy();
  }

  // Looks at the floor of the living room from the south, waits for it and taps the display
  // at `at` (fractions of its size; the centre by default).
  // With `settle` seconds after the plane is found, its polygon grows over what is in view.
  void PlaceOnFloor(Vec3 camera = {0, 1.4f, -1.2f}, float pitch = 38, Vec2 at = {0.5f, 0.5f},
                    double settle = 0) {
    Ar().SetCamera(camera, 0, pitch);
    ASSERT_TRUE(WaitPlanes());
    E().RunSeconds(settle);
    Tap(Vec2{Centre().x * 2 * at.x, Centre().y * 2 * at.y});
    ASSERT_EQ(Gen()->iState, csGenObject::kStatePlaced);
  }
  // Faces the north wall (z = 2.1) from `camera`, waits for it and taps the centre.
  void PlaceOnWall(Vec3 camera = {0, 1.3f, 0.1f}) {
    Ar().SetCamera(camera, 0, 0);
    ASSERT_TRUE(WaitPlanes());
    Tap(Centre());
    ASSERT_EQ(Gen()->iState, csGenObject::kStatePlaced);
  }

  static float Number(const std::string& grouped) {
    std::string digits;
    for (char c : grouped)
      if (c != ',') digits += c;
    return std::stof(digits);
  }

  std::vector<std::unique_ptr<IContentPackage>> packages_;
};

}  // namespace tvar::test
