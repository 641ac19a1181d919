/*
 * Runs the preview screen of the chosen model: its texts and dropdowns, an instance of its
 * template under trRotX, and the gestures that turn, pan and zoom it. Init connects the pointer
 * tracker; Active then starts Active_Co, which loads the package if the chosen size has no
 * template, fills the dropdowns and has GenObejct build the instance. The choices live in the user
 * settings of csData, so SetSize and SetType write them there first and then rebuild the texts and
 * the instance from them.
 */
#include "preview/csUIView.h"

#include <algorithm>
#include <cmath>

#include "data/NumberFormat.h"
#include "data/csData.h"
#include "flow/csUIManager.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "preview/csContent.h"

void csUIView::Describe(tvar::TypeTable<csUIView>& t) {
  t.Name("csUIView")
      .Field("objHelp_0", &csUIView::objHelp_0)
      .Field("objHelp_1", &csUIView::objHelp_1)
      .Field("textName", &csUIView::textName)
      .Field("textSize", &csUIView::textSize)
      .Field("dropdownSize", &csUIView::dropdownSize)
      .Field("dropdownType", &csUIView::dropdownType)
      .Field("csUIMultiMove", &csUIView::csUIMultiMove)
      .Field("fMoveSpeed", &csUIView::fMoveSpeed)
      .Field("fRotSpeed", &csUIView::fRotSpeed)
      .Field("fZoomMin", &csUIView::fZoomMin)
      .Field("fZoomMax", &csUIView::fZoomMax)
      .Field("fZoomSpeed", &csUIView::fZoomSpeed)
      .Field("fRotLimit", &csUIView::fRotLimit)
      .Field("rectRender", &csUIView::rectRender)
      .Field("rawRender", &csUIView::rawRender)
      .Field("trRotX", &csUIView::trRotX)
      .Field("camRender", &csUIView::camRender)
      .Field("objDownload", &csUIView::objDownload)
      .Field("imageDownloadProgress", &csUIView::imageDownloadProgress)
      .Field("textDownloadProgress", &csUIView::textDownloadProgress)
      .Op("Init", &csUIView::Init)
      .Op("Active", &csUIView::Active)
      .Op("ButtonIntoAR", &csUIView::ButtonIntoAR)
      .Op("ButtonHelp", &csUIView::ButtonHelp)
      .Op("ButtonHelpClose", &csUIView::ButtonHelpClose)
      .Op("ButtonClose", &csUIView::ButtonClose)
      .Op("SetSize", &csUIView::SetSize)
      .Op("SetType", &csUIView::SetType);
}

// Needs csData::instance to be set, since it is dereferenced without a test; ChosenModel and
// Active test it before they come here.
Common::UserInfo& csUIView::user() const {
  return csData::instance->userSetting;
}

std::string csUIView::SizeLabel(std::int32_t iSize) {
  // Single precision on purpose: 75 x 2.54f is exactly 190.5 there and rounds up to 191.
  const float cm = static_cast<float>(iSize) * 2.54f;
  // SetSizeThis searches button names for this exact text, markup included, so a change of format
  // must reach those names too.
  return "<b>" + std::to_string(iSize) + "inch (" + tvar::FormatN0(cm) + "cm)</b>";
}

std::string csUIView::ProgressText(float progress) {
  return tvar::FormatN0(progress * 100.0f) + "%";
}

const Common::ContentInfo* csUIView::ChosenModel() const {
  if (!csData::instance) return nullptr;
  return csData::instance->dicContent.Find(user().sChoiceModel);
}

// Null when there is no model, no size list or the index lies outside it; with three sizes only 0
// to 2 pass. The result points into the model's own list and is not a copy.
const Common::ContentInfoSize* csUIView::ChosenSize() const {
  const Common::ContentInfo* model = ChosenModel();
  if (!model || !model->listSize) return nullptr;
  const int i = user().iChoiceSize;
  if (i < 0 || i >= static_cast<int>(model->listSize->size())) return nullptr;
  return &(*model->listSize)[static_cast<size_t>(i)];
}

// Rows are text ids and columns are languages; an index outside either gives an empty string
// instead of a failed lookup.
std::string csUIView::LanguageText(int id) const {
  const auto& rows = csData::instance->listLangauge;
  if (id < 0 || id >= static_cast<int>(rows.size())) return {};
  const auto& row = rows[static_cast<size_t>(id)];
  const int lang = user().iLanguage;
  if (lang < 0 || lang >= static_cast<int>(row.size())) return {};
  return row[static_cast<size_t>(lang)];
}

void csUIView::Init() {
  Owner()->SetActive(false);
  if (objHelp_0) objHelp_0->SetActive(false);
  if (objHelp_1) objHelp_1->SetActive(false);
  if (objDownload) objDownload->SetActive(false);
  if (csUIMultiMove) {
    // Handles, not `this`: the tracker may outlive the screen.
    tvar::Ref<csUIView> self(this);
    csUIMultiMove->Init(
        [self](tvar::ui::PointerEventData& data) {
          if (csUIView* view = self.Get()) view->ActionOne(data);
        },
        [self](const ::csUIMultiMove::PointerList* data) {
          if (csUIView* view = self.Get()) view->ActionTwo(data);
        });
  }
}

void csUIView::Active(bool isReset) {
  Owner()->SetActive(true);
  if (objHelp_0) objHelp_0->SetActive(true);
  if (!csData::instance) return;
  Common::UserInfo& u = user();
  // The help page opens by itself only while this flag is set; clearing it in the user settings
  // keeps later visits from opening it.
  if (u.isViewFirst) {
    u.isViewFirst = false;
    if (objHelp_1) objHelp_1->SetActive(true);
  }
  // Without a reset the size and install type chosen earlier stay in force.
  if (isReset) {
    u.iChoiceSize = 0;
    if (const Common::ContentInfo* model = ChosenModel())
      u.iChoiceInstallType = model->iInstallDefault;
  }
  // Active_Co only appends to this list, so labels left from an earlier visit would appear again
  // in the dropdown.
  listSize.clear();
  StartTask(Active_Co());
}

tvar::FrameTask csUIView::Active_Co() {
  // The record belongs to the data hub, which keeps it (and its address) for the run.
  const Common::ContentInfo* model = ChosenModel();
  if (!model || !model->listSize) {
    tvar::Log::Warning("Preview: no model record for \"" + user().sChoiceModel + "\"");
    co_return;
  }
  // Filled in before any download, so the name and dimensions can be read while the progress is
  // showing.
  SetInfo();

  const Common::ContentInfoSize* size = ChosenSize();
  if (!size || (!size->objContentStand && !size->objContentWall)) {
    if (objDownload) objDownload->SetActive(true);
    // -1 means still running. It is set before PackageLoad, because a code delivered during that
    // call would otherwise be overwritten and the loop below would never see it.
    iStateDownload = -1;
    fStateDownload = 0;
    if (imageDownloadProgress) imageDownloadProgress->fillAmount = 0;
    // Handles: the download outlives this task when the screen is left meanwhile.
    tvar::Ref<csUIView> self(this);
    csData::instance->PackageLoad(
        model->sModel,
        [self](std::int32_t code) {
          if (csUIView* view = self.Get()) view->iStateDownload = code;
        },
        [self](float progress) {
          if (csUIView* view = self.Get()) view->fStateDownload = progress;
        });
    // Each pass draws the progress before testing the code, so the last value received is shown
    // even when the transfer ends at once. Whatever code replaces -1 ends the wait.
    for (;;) {
      if (fStateDownload >= 1) fStateDownload = 1;
      if (imageDownloadProgress) imageDownloadProgress->fillAmount = fStateDownload;
      if (textDownloadProgress) textDownloadProgress->SetText(ProgressText(fStateDownload));
      if (iStateDownload != -1) break;
      co_await tvar::NextFrame();
    }
  }

  if (objDownload) objDownload->SetActive(false);
  Common::UserInfo& u = user();
  // Looked up again because frames may have passed since the first lookup. If the chosen mounting
  // has no template, the choice moves to the other: type 0 without a stand template becomes 1, and
  // type 1 without a wall template becomes 0.
  if (const Common::ContentInfoSize* chosen = ChosenSize()) {
    if (u.iChoiceInstallType == 0 && !chosen->objContentStand)
      u.iChoiceInstallType = 1;
    else if (u.iChoiceInstallType == 1 && !chosen->objContentWall)
      u.iChoiceInstallType = 0;
  }
  // Labels keep the order of the model's sizes, so a position in listSize is also a valid
  // iChoiceSize. SetDropdownSize reads the list and must come after this loop.
  for (const Common::ContentInfoSize& s : *model->listSize)
    listSize.push_back(SizeLabel(s.iSize));
  SetDropdownType();
  SetDropdownSize();
  GenObejct();
}

void csUIView::SetInfo() {
  const Common::ContentInfo* model = ChosenModel();
  const Common::ContentInfoSize* size = ChosenSize();
  if (!model || !size) return;

  const std::string* line = csData::GetTypeDataName(model->eType);
  std::string name = line ? *line : std::string();
  // The inch number and sName are joined with no space, so any gap has to be in sName itself.
  name += " / " + std::to_string(size->iSize) + model->sName;
  if (textName) textName->SetText(name);

  // Puts width, height and depth into the three slots of the format. Each slot is three characters
  // long, which is the length replaced; a slot the format lacks is skipped.
  auto dims = [](const char* format, const Common::SizeDetail& d) {
    std::string out = format;
    auto put = [&out](const char* slot, const std::string& value) {
      const size_t at = out.find(slot);
      if (at != std::string::npos) out.replace(at, 3, value);
    };
    put("{0}", d.w);
    put("{1}", d.h);
    put("{2}", d.d);
    return out + "\n";
  };
  static constexpr const char* kDims = "<b>W</b> {0} X <b>H</b> {1} X <b>D</b> {2} (mm)";
  std::string text;
  // These two models show both sets of numbers whatever the install type: the wall set is labelled
  // as the TV and the stand set as the AIO Box.
  if (model->sModel == "QH" || model->sModel == "Q7") {
    text += dims("TV Size : <b>W</b> {0} X <b>H</b> {1} X <b>D</b> {2} (mm)", size->sSizeWall);
    text += dims("AIO Box : <b>W</b> {0} X <b>H</b> {1} X <b>D</b> {2} (mm)", size->sSizeStand);
  } else if (user().iChoiceInstallType == 1) {
    text += dims(kDims, size->sSizeWall);
  } else if (user().iChoiceInstallType == 0) {
    text += dims(kDims, size->sSizeStand);
  }
  // The data marks an absent detail with the word null as text, which must not reach the screen.
  if (size->sDetail != "null") text += size->sDetail;
  if (textSize) textSize->SetText(text);
}

void csUIView::SetDropdownType() {
  const Common::ContentInfo* model = ChosenModel();
  if (!model || !dropdownType) return;
  std::vector<tvar::ui::OptionData> labels;
  // With two labels, position 0 is the stand and 1 the wall, the same numbers as
  // iChoiceInstallType. Lists with a single label break that match, which the caption below allows
  // for.
  if (model->sModel == "QH" || model->sModel == "Q7") {
    labels.push_back({LanguageText(kTextWall), {}});
  } else if (model->sModel == "QJ" && user().iChoiceSize == 0) {
    labels.push_back({LanguageText(kTextStand), {}});
  } else {
    labels.push_back({LanguageText(kTextStand), {}});
    labels.push_back({LanguageText(kTextWall), {}});
  }
  dropdownType->SetOptions(labels);
  // This method runs after every change of size or type; without the removal, listeners would pile
  // up and one choice would call SetType several times.
  dropdownType->onValueChanged.RemoveAllListeners();
  // Selected before the listener is attached, so that this selection calls no SetType.
  dropdownType->SetValueWithoutNotify(user().iChoiceInstallType);
  tvar::Ref<csUIView> self(this);
  dropdownType->onValueChanged.AddListener([self](int i) {
    if (csUIView* view = self.Get()) view->SetType(i);
  });
  // With one label the install type is no index into the list: QH set to type 1 has its only label
  // at position 0. The caption then follows the dropdown's own value.
  const int type = user().iChoiceInstallType;
  const std::string& caption =
      labels.size() >= 2 && type >= 0 && type < static_cast<int>(labels.size())
          ? labels[static_cast<size_t>(type)].text
          : labels[static_cast<size_t>(dropdownType->Value())].text;
  if (dropdownType->captionText) dropdownType->captionText->SetText(caption);
}

void csUIView::SetType(int iIndex) {
  Common::UserInfo& u = user();
  // Choosing the current type again would only destroy the instance and build the same one.
  if (iIndex == u.iChoiceInstallType) return;
  const Common::ContentInfoSize* size = ChosenSize();
  if (iIndex != 0 && iIndex != 1) {
    SetDropdownType();
    return;
  }
  // A type counts as present only if the chosen size has a template for it.
  const bool present = size && (iIndex == 1 ? static_cast<bool>(size->objContentWall)
                                            : static_cast<bool>(size->objContentStand));
  if (present) {
    u.iChoiceInstallType = iIndex;
    SetDropdownType();
    SetInfo();
    GenObejct();
  } else {
    tvar::Log::Info("TV 없음");
    // The settings still hold the old type, so refilling puts the dropdown back on it.
    SetDropdownType();
  }
}

void csUIView::SetDropdownSize() {
  if (!dropdownSize) return;
  std::vector<tvar::ui::OptionData> options;
  options.reserve(listSize.size());
  for (const std::string& label : listSize)
    options.push_back({label, {}});
  dropdownSize->SetOptions(std::move(options));
  // Without notifying: the size dropdown's own listeners (scene data) answer the user's
  // choice, not this refill.
  dropdownSize->SetValueWithoutNotify(user().iChoiceSize);
  // The caption is written only for an index inside the list; otherwise it keeps its text.
  const int i = user().iChoiceSize;
  if (dropdownSize->captionText && i >= 0 && i < static_cast<int>(listSize.size()))
    dropdownSize->captionText->SetText(listSize[static_cast<size_t>(i)]);
}

void csUIView::SetSize(int iIndex) {
  tvar::Log::Info("ChangeSize");
  Common::UserInfo& u = user();
  // Stored without a range check: for an index outside the list ChosenSize gives null, SetInfo
  // leaves the texts alone and GenObejct removes the old instance without building a new one.
  u.iChoiceSize = iIndex;
  // The first size of QJ is offered with a stand only, so a wall choice falls back to the stand.
  // This must precede SetDropdownType, which reads the type.
  if (u.sChoiceModel == "QJ" && u.iChoiceInstallType == 1 && u.iChoiceSize == 0)
    u.iChoiceInstallType = 0;
  SetDropdownType();
  SetInfo();
  GenObejct();
}

void csUIView::SetSizeThis(tvar::SceneObject* objButton) {
  if (!objButton) return;
  for (size_t i = 0; i < listSize.size(); ++i) {
    // The first label found anywhere in the object's name wins. As labels begin with their markup,
    // the one for 5 inches does not match inside the one for 75.
    if (objButton->Name().find(listSize[i]) != std::string::npos) {
      SetSize(static_cast<int>(i));
      return;
    }
  }
}

void csUIView::ButtonIntoAR() {
  tvar::SceneObject* model = trGen.Get();
  // With no instance built, for example during the download, the button does nothing and the
  // screen stays open.
  if (!model) return;
  GetEngine()->Destroy(model);
  Owner()->SetActive(false);
  if (csUIManager::instance) csUIManager::instance->MenuChoice(4);
}

void csUIView::ButtonHelp() {
  if (objHelp_1) objHelp_1->SetActive(true);
}

void csUIView::ButtonHelpClose() {
  if (objHelp_1) objHelp_1->SetActive(false);
}

void csUIView::ButtonClose() {
  // Unlike ButtonIntoAR, closing also works when there is no instance to destroy.
  if (tvar::SceneObject* model = trGen.Get()) GetEngine()->Destroy(model);
  Owner()->SetActive(false);
  if (csUIManager::instance) csUIManager::instance->MenuChoice(user().isMain ? 1 : 4);
}

void csUIView::OnUpdate() {
  const tvar::IInput* input = GetEngine()->Service<tvar::IInput>();
  if (!input || !input->BackKeyDown()) return;
  // One press closes one layer: an open help page first, and the screen itself on the next press.
  if (objHelp_1 && objHelp_1->ActiveSelf())
    ButtonHelpClose();
  else
    ButtonClose();
}

void csUIView::GenObejct() {
  if (tvar::SceneObject* old = trGen.Get()) GetEngine()->Destroy(old);
  trGen.Reset();
  const Common::ContentInfoSize* size = ChosenSize();
  // The camera is reset before the checks that may end the method, so it returns to rest even when
  // nothing is built. A field of view at fZoomMax also puts ActionOne back into turning.
  if (camRender) {
    camRender->Owner()->transform.localPosition = kCameraRest;
    camRender->fieldOfView = fZoomMax;
  }
  if (!size || !trRotX) return;
  // Any type other than 0 takes the wall template.
  const tvar::TemplateHandle& handle =
      user().iChoiceInstallType != 0 ? size->objContentWall : size->objContentStand;
  const tvar::SceneObject* tmpl = handle.Get();
  if (!tmpl) return;

  tvar::SceneObject* root = GetEngine()->Instantiate(*tmpl, trRotX.Get());
  trGen = root;
  root->transform.localPosition = {0, 0, 0};
  root->transform.SetLocalEulerAngles({0, 0, 0});
  // Tilt is kept on the parent and yaw on the instance, so both are cleared for a new model to
  // face front.
  trRotX->transform.SetLocalEulerAngles({0, 0, 0});
  root->AddComponent<csContent>()->Init(true);

  const tvar::BoxVolume* box = root->GetComponent<tvar::BoxVolume>();
  // A box without width cannot be normalised: the instance keeps its stored scale.
  if (!box || !(box->size.x > 0)) return;
  // The width sets one scale for all axes, so proportions hold. A box 4 wide gets scale 0.5 and
  // becomes 2 wide; the pan limits use the unscaled size, here 2.8 to each side.
  const float s = 2.0f / box->size.x;
  root->transform.localScale = {s, s, s};
  fMoveLimitX = box->size.x * 0.7f;
  fMoveLimitY = box->size.y * 0.7f;
}

void csUIView::ActionOne(tvar::ui::PointerEventData& data) {
  if (objHelp_0 && objHelp_0->ActiveSelf()) objHelp_0->SetActive(false);
  tvar::SceneObject* model = trGen.Get();
  if (!model || !camRender || !trRotX) return;
  tvar::Transform& cam = camRender->Owner()->transform;
  // One finger turns the model while the view is within 1 of the widest zoom, and pans the camera
  // once it is closer.
  if (camRender->fieldOfView >= fZoomMax - 1) {
    const tvar::Vec2 d = data.delta * fRotSpeed;
    float p = trRotX->transform.LocalEulerAngles().x - d.y;
    // Angles above 180 stand for tilts the other way, so each half has its own bound. With a limit
    // of 30, 40 is cut to 30, 320 is raised to 330 and 350 stays.
    if (p <= 180)
      p = std::min(p, fRotLimit);
    else
      p = std::max(p, 360 - fRotLimit);
    // Yaw has no limit. As it turns the child, the tilt axis of trRotX stays put however far the
    // model has turned.
    const float yaw = model->transform.LocalEulerAngles().y - d.x;
    model->transform.SetLocalEulerAngles({0, yaw, 0});
    trRotX->transform.SetLocalEulerAngles({p, 0, 0});
  } else {
    const tvar::Vec2 d = data.delta * fMoveSpeed;
    // The camera moves against the drag, so with a positive fMoveSpeed the model follows the
    // finger. The limits must not be negative, since std::clamp needs its lower bound no higher
    // than its upper.
    tvar::Vec3 q = cam.localPosition + tvar::Vec3{-d.x, -d.y, 0};
    q.x = std::clamp(q.x, -fMoveLimitX, fMoveLimitX);
    q.y = std::clamp(q.y, -fMoveLimitY, fMoveLimitY);
    cam.localPosition = q;
  }
}

void csUIView::ActionTwo(const ::csUIMultiMove::PointerList* data) {
  if (!trGen || !camRender) return;
  if (!data || data->size() < 2) {
    // Zero means no pinch is under way. The first frame of the next pinch then only records its
    // distance, and the zoom does not jump by the gap between two gestures.
    fDistanceStandard = 0;
    return;
  }
  const float dist = ((*data)[0]->position - (*data)[1]->position).Length();
  if (fDistanceStandard != 0) {
    // The change since the last frame drives the zoom: fingers going from 200 to 220 apart at a
    // speed of 0.1 give 2, which narrows the field of view by 2 and enlarges the model.
    const float k = (dist - fDistanceStandard) * fZoomSpeed;
    camRender->fieldOfView = std::clamp(camRender->fieldOfView - k, fZoomMin, fZoomMax);
    // Zooming out also draws a panned camera back to rest, faster as it gets nearer. At distance 1
    // a 0.02 s frame covers 0.08 of the way; from distance 2 outwards the share is clamped to 0.
    if (k < -0.1f) {
      tvar::Transform& cam = camRender->Owner()->transform;
      const tvar::Vec3 c = cam.localPosition;
      const float e = (kCameraRest - c).Length();
      const float t = std::clamp((8 - 4 * e) * DeltaTime(), 0.0f, 1.0f);
      cam.localPosition = c + (kCameraRest - c) * t;
    }
    if (objHelp_0 && objHelp_0->ActiveSelf()) objHelp_0->SetActive(false);
  }
  fDistanceStandard = dist;
}
