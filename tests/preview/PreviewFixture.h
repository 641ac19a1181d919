#pragma once
// The preview screen on the real interface: the app's own start-up loads the authored scene
// "Main" headless with the shipped data; the content service is replaced by one whose requests
// the test finishes by hand, with packages that tvar-pack's code builds. Time runs on the
// engine's fixed step.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/csData.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "flow/csUIManager.h"
#include "flow/csUITitle.h"
#include "platform/Render.h"
#include "platform/Ui.h"
#include "preview/csContent.h"
#include "preview/csUIView.h"
#include "sim/SimDevice.h"
#include "tests/content/ContentFixture.h"
#include "tests/support/AppSession.h"

namespace tvar::test {

class PreviewTest : public AppSessionTest {
 protected:
  void SetUp() override {
    AppSessionTest::SetUp();
    StartSession(BaseOptions());
    ASSERT_TRUE(csUIManager::instance);
    Engine().SetService<IContentService>(&content);
    Manager().csUITitle->Owner()->SetActive(false);
  }

  tvar::Engine& Engine() { return session_->GetEngine(); }
  csUIManager& Manager() { return *csUIManager::instance; }
  Common::UserInfo& User() { return csData::instance->userSetting; }
  csUIView& View() { return *Manager().csUIView; }
  Common::ContentInfo& Model(const std::string& code) {
    Common::ContentInfo* m = csData::instance->dicContent.Find(code);
    EXPECT_TRUE(m) << code;
    return *m;
  }
  Common::ContentInfoSize& Size(const std::string& code, size_t i) {
    return Model(code).listSize->at(i);
  }

  // The preview opened for `code`, entered from screen `from` (1: a catalogue card).
  void Open(const std::string& code, int from = 1, bool isMain = true) {
    User().sChoiceModel = code;
    User().isMain = isMain;
    Manager().iIndex = from;
    Manager().MenuChoice(3);
  }

  // The model's package, with every offered size, less the templates named in `drop`.
  std::unique_ptr<IContentPackage> PackageOf(const std::string& code,
                                             const std::vector<std::string>& drop = {}) {
    std::vector<int> inches;
    for (auto& s : *Model(code).listSize)
      inches.push_back(s.iSize);
    return MakePackage(code, inches, drop);
  }
  // Finishes the running request with `package` (none: an answer that is no package) and runs
  // frames until the screen has its completion code.
  void Finish(std::unique_ptr<IContentPackage> package, bool networkError = false) {
    ScriptedRequest& r = content.Last();
    r.progress = 1;
    r.done = true;
    r.networkError = networkError;
    r.errorText = networkError ? "Connection refused" : "";
    r.package = std::move(package);
    RunUntilCode();
  }
  // The loader's task runs after the screen's in a frame: the screen sees the code one frame
  // after it came.
  void RunUntilCode() {
    for (int i = 0; i < 600 && View().iStateDownload == -1; ++i)
      Engine().Frame();
    ASSERT_NE(View().iStateDownload, -1);
    Engine().Frame();
  }
  // Opens `code` with its package already loaded.
  void OpenLoaded(const std::string& code, int from = 1, bool isMain = true) {
    Open(code, from, isMain);
    if (View().iStateDownload == -1) Finish(PackageOf(code));
  }

  SceneObject* Obj(const std::string& path) { return Engine().FindObject(path); }
  bool Shown(const std::string& path) {
    SceneObject* o = Obj(path);
    return o && o->ActiveInHierarchy();
  }
  bool Shown(const Ref<SceneObject>& o) { return o && o->ActiveInHierarchy(); }
  SceneObject* Pivot() { return View().trRotX.Get(); }
  // Model instances under the pitch pivot.
  size_t Instances() { return Pivot()->ChildCount(); }
  Transform& CameraTransform() { return View().camRender->Owner()->transform; }
  std::vector<std::string> Options(const Ref<ui::Dropdown>& d) {
    std::vector<std::string> out;
    for (auto& o : d->Options())
      out.push_back(o.text);
    return out;
  }
  std::string Caption(const Ref<ui::Dropdown>& d) { return d->captionText->GetText(); }

  ScriptedContentService content;
};

// A pointer record for calling the gestures directly.
inline std::shared_ptr<ui::PointerEventData> Pointer(int id, Vec2 position, Vec2 delta = {}) {
  auto p = std::make_shared<ui::PointerEventData>();
  p->pointerId = id;
  p->position = position;
  p->delta = delta;
  return p;
}

}  // namespace tvar::test
