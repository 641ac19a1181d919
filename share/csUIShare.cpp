#include "share/csUIShare.h"

#include <cmath>
#include <cstdio>

#include "data/csData.h"
#include "flow/csUIManager.h"
#include "platform/Capture.h"
#include "platform/Gallery.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Share.h"

void csUIShare::Describe(tvar::TypeTable<csUIShare>& t) {
  t.Name("csUIShare")
      .Field("textModel", &csUIShare::textModel)
      .Field("rawCapture", &csUIShare::rawCapture)
      .Field("imageFlash", &csUIShare::imageFlash)
      .Field("objShareSub", &csUIShare::objShareSub)
      .Field("audioCapture", &csUIShare::audioCapture)
      .Op("Init", &csUIShare::Init)
      .Op("Active", &csUIShare::Active)
      .Op("ButtonShare", &csUIShare::ButtonShare)
      .Op("ButtonClose", &csUIShare::ButtonClose);
}

std::string csUIShare::ScreenshotName(const tvar::LocalDateTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "screenshot_%04d_%02d_%02d_%02d_%02d_%02d_%03d.png", t.year,
                t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
  return buf;
}

void csUIShare::Init() {
  Owner()->SetActive(false);
}

void csUIShare::Active() {
  Owner()->SetActive(true);
  objShareSub->SetActive(false);
  const Common::UserInfo& user = csData::instance->userSetting;
  // The AR screen guarantees a model of the dictionary and a size of its list; should that
  // ever fail, the caption stays as it was and the photo is still taken.
  const Common::ContentInfo* model = csData::instance->dicContent.Find(user.sChoiceModel);
  if (model && model->listSize && user.iChoiceSize >= 0 &&
      static_cast<size_t>(user.iChoiceSize) < model->listSize->size()) {
    const std::string* line = csData::GetTypeDataName(model->eType);
    const auto& size = (*model->listSize)[static_cast<size_t>(user.iChoiceSize)];
    textModel->SetText((line ? *line : std::string()) + "/" + model->sModel + "/" +
                       std::to_string(size.iSize));
  } else {
    tvar::Log::Error("share: no model \"" + user.sChoiceModel + "\" with size index " +
                     std::to_string(user.iChoiceSize));
  }
  StartTask(Capture_Co());
  csData::instance->SendChoiceModel();
}

tvar::FrameTask csUIShare::Capture_Co() {
  rawCapture->SetEnabled(false);
  imageFlash->SetEnabled(false);
  co_await tvar::EndOfFrame();

  tvar::Engine& engine = *GetEngine();
  auto* capture = engine.Service<tvar::ICapture>();
  texCapture = capture ? capture->CaptureScreenshotAsTexture() : nullptr;
  if (!capture) tvar::Log::Error("capture: no capture on this platform");
  const auto* clock = engine.Service<tvar::ILocalClock>();
  const std::string name = ScreenshotName(clock ? clock->Now() : tvar::LocalDateTime{});
  // The panel shows the photo smaller than the frame: a copy of the size it is shown at, made
  // on the host's worker during the flash, is what the frame thread uploads, a fraction of a
  // whole frame's texels. The photo itself (saved and shared) stays the whole frame. Asked
  // first, so the worker makes it before the encoding.
  tvar::ShownPicture shown;
  if (capture && texCapture) {
    const tvar::ui::Rect r = rawCapture->Owner()->GetComponent<tvar::ui::UIRect>()->ScreenRect();
    shown = capture->ScaleForShow(texCapture, static_cast<int>(std::lround(r.width)),
                                  static_cast<int>(std::lround(r.height)));
  }
  // No completion is awaited: the encoding and the save run on the host's worker, and their
  // outcome is the host's to log, not this screen's to show.
  if (auto* gallery = engine.Service<tvar::IGallery>(); gallery && capture && texCapture)
    gallery->SaveImageToGallery(capture->EncodeToPNG(texCapture), kAlbum, name);
  if (audioCapture) audioCapture->Play();
  co_await tvar::WaitTask(StartTask(Flash_Co(true)));

  // Ready long before the flash peaks (a few milliseconds of the worker's against 1/3.5 s);
  // only a frame long enough to reach the peak at once waits for it here.
  std::shared_ptr<tvar::Texture> picture = shown.valid() ? shown.get() : nullptr;
  if (!picture) picture = texCapture;
  objShareSub->SetActive(true);
  rawCapture->texture = picture;
  rawCapture->SetEnabled(true);
  co_await tvar::WaitTask(StartTask(Flash_Co(false)));
}

tvar::FrameTask csUIShare::Flash_Co(bool isActive) {
  float t = 0;
  if (isActive) {
    imageFlash->SetEnabled(true);
    imageFlash->color = {1, 1, 1, 0};
    for (;;) {
      t += GetEngine()->DeltaTime() * 3.5f;
      imageFlash->color = {1, 1, 1, t};
      if (t > 1) {
        imageFlash->color = {1, 1, 1, 1};
        co_return;
      }
      co_await tvar::NextFrame();
    }
  }
  for (;;) {
    t += 2 * GetEngine()->DeltaTime();
    imageFlash->color = {1, 1, 1, 1 - t};
    if (t > 1) {
      imageFlash->SetEnabled(false);
      co_return;
    }
    co_await tvar::NextFrame();
  }
}

void csUIShare::ButtonShare() {
  tvar::ShareRequest request;
  request.AddFile(texCapture, kShareName);
  if (auto* sheet = GetEngine()->Service<tvar::IShareSheet>())
    sheet->Open(std::move(request));
  else
    tvar::Log::Error("share: no share sheet on this platform");
}

void csUIShare::ButtonClose() {
  Owner()->SetActive(false);
  csUIManager::instance->MenuChoice(4);
}

void csUIShare::OnUpdate() {
  const tvar::IInput* input = GetEngine()->Service<tvar::IInput>();
  if (input && input->BackKeyDown()) ButtonClose();
}
