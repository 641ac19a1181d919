/*
 * Runs an AR screen on top of the placement engine. SetGenObject subscribes to the engine, whose
 * state reports then choose the guide page and reveal the capture button and the drag area. Active
 * fills the screen from the data hub's user choice, carrying the look over from a previous
 * instance when one is given. Taps reach the engine as placement attempts, while drags move the
 * placed instance directly, once Init has connected them. The menu buttons hand over to
 * csUIManager.
 */
#include "ar/csUIShow.h"

#include <string>

#include "ar/csGenObject.h"
#include "data/csData.h"
#include "flow/csUIManager.h"
#include "platform/Input.h"
#include "platform/Log.h"

using tvar::Ref;
using tvar::SceneObject;
using tvar::Vec3;

void csUIShow::Describe(tvar::TypeTable<csUIShow>& t) {
  t.Name("csUIShow")
      .Field("imageBack", &csUIShow::imageBack)
      .Field("objHelp", &csUIShow::objHelp)
      .Field("listHelpSub", &csUIShow::listHelpSub)
      .Field("objScanGuide", &csUIShow::objScanGuide)
      .Field("listScanGuideSub", &csUIShow::listScanGuideSub)
      .Field("objButtonCapture", &csUIShow::objButtonCapture)
      .Field("textModel", &csUIShow::textModel)
      .Field("textInstallType", &csUIShow::textInstallType)
      .Field("gridTvSize", &csUIShow::gridTvSize)
      .Field("preButton", &csUIShow::preButton)
      .Field("csUIMultiMove", &csUIShow::csUIMultiMove)
      .Field("fMoveSpeed", &csUIShow::fMoveSpeed)
      .Field("fRotSpeed", &csUIShow::fRotSpeed)
      .Field("objTip", &csUIShow::objTip)
      .Field("scrollTip", &csUIShow::scrollTip)
      .Field("iOrinetation", &csUIShow::iOrinetation)
      .Op("Init", &csUIShow::Init)
      .Op("ButtonChangeSize", &csUIShow::ButtonChangeSize)
      .Op("ButtonHelp", &csUIShow::ButtonHelp)
      .Op("ButtonHelpClose", &csUIShow::ButtonHelpClose)
      .Op("ButtonTip", &csUIShow::ButtonTip)
      .Op("ButtonTipClose", &csUIShow::ButtonTipClose)
      .Op("ButtonReset", &csUIShow::ButtonReset)
      .Op("ButtonChangeModel", &csUIShow::ButtonChangeModel)
      .Op("ButtonChangeType", &csUIShow::ButtonChangeType)
      .Op("ButtonClose", &csUIShow::ButtonClose)
      .Op("ButtonScreenshot", &csUIShow::ButtonScreenshot);
}

Common::UserInfo& csUIShow::user() const {
  return csData::instance->userSetting;
}

const Common::ContentInfo* csUIShow::ChosenModel() const {
  if (!csData::instance) return nullptr;
  return csData::instance->dicContent.Find(user().sChoiceModel);
}

// Gives 0 for a missing hub, an unknown model or a model without a size list, so loops over the
// sizes simply do not run.
int csUIShow::SizeCount() const {
  const Common::ContentInfo* info = ChosenModel();
  return info && info->listSize ? static_cast<int>(info->listSize->size()) : 0;
}

SceneObject* csUIShow::Placed() const {
  if (!csGenObject) return nullptr;
  return csGenObject->objGen.Get();
}

void csUIShow::ShowTracker(bool shown) {
  if (csUIMultiMove) csUIMultiMove->Owner()->SetActive(shown);
}

void csUIShow::Init() {
  Owner()->SetActive(false);
  if (csUIMultiMove) {
    Ref<csUIShow> self = this;
    csUIMultiMove->Init(
        [self](tvar::ui::PointerEventData& d) {
          if (self) self->ActionOne(d);
        },
        [self](const PointerList* list) {
          if (self) self->ActionTwo(list);
        });
  }
}

// The member csGenObject hides the class of the same name, hence the leading colons. The engine
// appends callbacks without looking for duplicates, so registering twice with one engine would run
// the update twice per report.
void csUIShow::SetGenObject(::csGenObject* engine) {
  csGenObject = engine;
  Ref<csUIShow> self = this;
  engine->SetStateUpdate([self] {
    if (self) self->SetStateUpdate();
  });
  if (imageBack) imageBack->color = tvar::ui::Color::Clear();
}

void csUIShow::SetStateUpdate() {
  if (!csGenObject) return;
  // The engine sets iState before it calls back, so this is already the new state.
  const int state = csGenObject->iState;
  ViewScanGuide(state);
  if (state == ::csGenObject::kStatePlaced) {
    if (objButtonCapture) objButtonCapture->SetActive(true);
    ShowTracker(true);
  }
}

// All pages go off first, so a state outside 0 to 3, such as 100 for placed, leaves no guide page
// showing. State 3 needs a list of at least four pages.
void csUIShow::ViewScanGuide(int iState) {
  for (auto& page : listScanGuideSub)
    if (page) page->SetActive(false);
  if (iState >= 0 && iState <= 3 && static_cast<size_t>(iState) < listScanGuideSub.size() &&
      listScanGuideSub[static_cast<size_t>(iState)])
    listScanGuideSub[static_cast<size_t>(iState)]->SetActive(true);
}

void csUIShow::Active(bool isReset, Ref<csUIShow> prev) {
  tvar::Log::Info(std::string("Active:") + (isReset ? "True" : "False"));
  Owner()->SetActive(true);

  int guide = kGuideScanning;
  if (isReset || !prev) {
    // A fresh entry (or, defensively, a carried one with nothing to carry from).
    objHelp->SetActive(false);
    objButtonCapture->SetActive(false);
    ShowTracker(false);
    imageBack->color = tvar::ui::Color::Black();
    objTip->SetActive(false);
    objScanGuide->SetActive(true);
    if (!isReset && csGenObject) guide = csGenObject->iState;
  } else {
    const bool helpShown = prev->objHelp->ActiveSelf();
    objHelp->SetActive(helpShown);
    // ButtonHelp picks the page for the installation type but also hides the scan guide; the copy
    // from prev further down decides the guide's final visibility, so it has to come later.
    if (helpShown) ButtonHelp();
    const bool captureShown = prev->objButtonCapture->ActiveSelf();
    objButtonCapture->SetActive(captureShown);
    // The drag area has no flag of its own to carry over: it is switched together with the capture
    // button on placement and on reset, so that button's state stands for both.
    ShowTracker(captureShown);
    imageBack->color = prev->imageBack->color;
    objTip->SetActive(prev->objTip->ActiveSelf());
    objScanGuide->SetActive(prev->objScanGuide->ActiveSelf());
    guide = csGenObject ? csGenObject->iState : ::csGenObject::kStateInitial;
  }
  ViewScanGuide(guide);

  const Common::UserInfo& u = user();
  size_t textId = 0;
  bool known = true;
  if (u.iChoiceInstallType == 0)
    textId = kTextStand;
  else if (u.iChoiceInstallType == 1)
    textId = kTextWall;
  else
    known = false;
  if (known && textInstallType) {
    const auto& rows = csData::instance->listLangauge;
    if (textId < rows.size() && u.iLanguage >= 0 &&
        static_cast<size_t>(u.iLanguage) < rows[textId].size())
      textInstallType->SetText(rows[textId][static_cast<size_t>(u.iLanguage)]);
    else
      tvar::Log::Warning("csUIShow: the language table has no text id " + std::to_string(textId) +
                         " for language " + std::to_string(u.iLanguage));
  }

  // The size buttons, largest size first.
  const Common::ContentInfo* info = ChosenModel();
  const int n = SizeCount();
  Ref<csUIShow> self = this;
  // Buttons are kept between calls: missing ones are created, surplus ones hidden below. Each gets
  // its listener once, at creation, and the captured i stays right because a button never changes
  // its position in the list.
  for (int i = 0; i < n; ++i) {
    if (static_cast<size_t>(i) >= listButton.size()) {
      SceneObject* obj = GetEngine()->Instantiate(*preButton.get(), Vec3{}, tvar::Quat::Identity(),
                                                  gridTvSize->Owner());
      // Named by position, so that scenarios and tests can find button i.
      obj->SetName(preButton.get()->Name() + std::to_string(i));
      auto* choice = obj->GetComponent<csUIButtonChoice>();
      obj->GetComponent<tvar::ui::Button>()->onClick.AddListener([self, i] {
        if (self) self->ButtonChangeSize(i);
      });
      listButton.emplace_back(choice);
    }
    csUIButtonChoice& button = *listButton[static_cast<size_t>(i)];
    button.Owner()->SetActive(true);
    // With three sizes, button 0 is labelled from listSize[2] and button 2 from listSize[0].
    // SetTvSize and ButtonChangeSize use the same reversal, so the three must change together.
    button.textInner->SetText(
        std::to_string((*info->listSize)[static_cast<size_t>(n - 1 - i)].iSize));
  }
  for (size_t i = static_cast<size_t>(n); i < listButton.size(); ++i)
    listButton[i]->Owner()->SetActive(false);
  // This model has no wall version at its second size: its button stays hidden there.
  if (u.sChoiceModel == "QJ" && u.iChoiceInstallType == 1 && u.iChoiceSize == 1 &&
      listButton.size() > 1)
    listButton[1]->Owner()->SetActive(false);
  if (iOrinetation == 0 && n > 0) {
    // Up to three buttons have a fixed width; more share the grid's width, so 600 units and five
    // sizes give 120 each.
    const float w = n <= 3 ? 145.0f
                           : gridTvSize->GetComponent<tvar::ui::UIRect>()->SizeDelta().x /
                                 static_cast<float>(n);
    gridTvSize->SetCellSize({w, 80});
  }

  SetTvSize();

  // The flag lives in the data hub, so screens share it and the help opens by itself once. This
  // comes last because ButtonHelp hides the scan guide that the code above may have shown.
  if (csData::instance->isFirstShow) {
    ButtonHelp();
    csData::instance->isFirstShow = false;
  }
}

// Updates the model text and the highlighted button; the placed model is left to the engine's
// method of the same name. With three sizes, choice 0 highlights button 2; a choice outside the
// list highlights none.
void csUIShow::SetTvSize() {
  if (textModel) textModel->SetText(user().sChoiceModel);
  for (auto& button : listButton)
    if (button) button->DeActive();
  const int index = SizeCount() - 1 - user().iChoiceSize;
  if (index >= 0 && static_cast<size_t>(index) < listButton.size())
    listButton[static_cast<size_t>(index)]->Active();
}

void csUIShow::ButtonChangeSize(int iIndex) {
  const int s = SizeCount() - 1 - iIndex;
  if (s == user().iChoiceSize) return;
  // Must be stored before the engine is called, since its SetTvSize picks the template from this
  // choice. With nothing placed yet the engine returns at once, and the next successful tap uses
  // the new size.
  user().iChoiceSize = s;
  SetTvSize();
  if (csGenObject) csGenObject->SetTvSize();
}

void csUIShow::OnPointerClick(tvar::ui::PointerEventData& data) {
  SceneObject* hit = data.CurrentRaycastObject();
  // Placement depends on this object name: a click that lands on another object is not passed on
  // as a tap.
  if (!hit || hit->Name() != "BackInput") return;
  if (!csGenObject) return;
  auto* input = GetEngine()->Service<tvar::IInput>();
  if (!input || input->TouchCount() == 0) return;
  csGenObject->SetTouchPosition(input->Touches()[0]);
}

// An installation type other than 0 or 1 leaves both help pages as they were.
void csUIShow::ButtonHelp() {
  objHelp->SetActive(true);
  objScanGuide->SetActive(false);
  const int type = user().iChoiceInstallType;
  if (listHelpSub.size() < 2) return;
  if (type == 0) {
    listHelpSub[0]->SetActive(true);
    listHelpSub[1]->SetActive(false);
  } else if (type == 1) {
    listHelpSub[0]->SetActive(false);
    listHelpSub[1]->SetActive(true);
  }
}

void csUIShow::ButtonHelpClose() {
  objHelp->SetActive(false);
  objScanGuide->SetActive(true);
}

void csUIShow::ButtonTip() {
  objTip->SetActive(true);
  if (scrollTip) {
    // Stopped before the content is moved back, so that leftover scrolling cannot carry it away
    // from the start position.
    scrollTip->StopMovement();
    if (scrollTip->content) scrollTip->content->SetAnchoredPosition({0, 0});
  }
}

void csUIShow::ButtonTipClose() {
  objTip->SetActive(false);
}

// Unlike the other menu buttons this one does not deactivate the screen, so it returns its own
// widgets to the scanning look.
void csUIShow::ButtonReset() {
  csUIManager::instance->MenuChoice(4);
  ShowTracker(false);
  objButtonCapture->SetActive(false);
  ViewScanGuide(kGuideScanning);
}

void csUIShow::ButtonChangeModel() {
  Owner()->SetActive(false);
  user().isReturn = true;
  csUIManager::instance->MenuChoice(1);
}

void csUIShow::ButtonChangeType() {
  Owner()->SetActive(false);
  // The flags are written before MenuChoice so that they are in place when it runs. ButtonClose
  // passes the same number and differs just in these two values.
  user().isMain = false;
  user().isReturn = true;
  csUIManager::instance->MenuChoice(3);
}

void csUIShow::ButtonClose() {
  Owner()->SetActive(false);
  user().isMain = true;
  user().isReturn = false;
  csUIManager::instance->MenuChoice(3);
}

void csUIShow::ButtonScreenshot() {
  Owner()->SetActive(false);
  csUIManager::instance->MenuChoice(5);
}

void csUIShow::OnEnable() {
  if (tvar::Engine* engine = GetEngine()) shownFrame_ = engine->FrameCount();
}

void csUIShow::OnUpdate() {
  auto* input = GetEngine()->Service<tvar::IInput>();
  if (!input || !input->BackKeyDown()) return;
  // A back key press in the frame that enabled the screen is ignored; otherwise the press that led
  // here could also close it. Later presses close one layer at a time: help, then tip, then the
  // screen.
  if (shownFrame_ == GetEngine()->FrameCount()) return;
  if (objHelp->ActiveSelf())
    ButtonHelpClose();
  else if (objTip->ActiveSelf())
    ButtonTipClose();
  else
    ButtonClose();
}

void csUIShow::ActionOne(const tvar::ui::PointerEventData& data) {
  SceneObject* placed = Placed();
  if (!placed) return;
  const float dx = data.delta.x;
  const float dy = data.delta.y;
  tvar::Transform& t = placed->transform;
  // A floor model slides along its forward and right axes, a wall model along up and right, so it
  // stays in its plane. A floor drag of (10, 4) gives -4 forward and -10 right, times fMoveSpeed.
  // The engine notices the changed position at the next size swap and works out the seat again.
  Vec3 v = user().iChoiceInstallType == 0 ? t.Forward() * -dy : t.Up() * dy;
  v = v + t.Right() * -dx;
  v = v * fMoveSpeed;
  t.SetPosition(t.Position() + v);
}

void csUIShow::ActionTwo(const PointerList* data) {
  if (!csGenObject || !data || data->size() < 2) return;
  SceneObject* placed = Placed();
  if (!placed || user().iChoiceInstallType != 0) return;
  const tvar::Vec2 d0 = (*data)[0]->delta;
  const tvar::Vec2 d1 = (*data)[1]->delta;
  // The turn follows the mean horizontal movement of two pointers: 6 and 2 give 4, while 5 and -5
  // cancel out. Only the yaw changes, and wall models are excluded above.
  const float mx = (d0.x + d1.x) * 0.5f;
  Vec3 e = placed->transform.EulerAngles();
  placed->transform.SetEulerAngles({e.x, e.y - mx * fRotSpeed, e.z});
}
