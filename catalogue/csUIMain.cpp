/*
 * Builds the card pools, fills one container at a time from the data hub's dictionary and animates
 * the change between the two. ShowList rebuilds listInfo, and a card click looks its model up in
 * that same list, so clicks match the cards only while the visible container is the one filled
 * last. ButtonTap, also reached from TapMove, starts ShowList_Co, which changes iViewList only
 * once the slide has finished; Active relies on this to settle an interrupted slide. Init must run
 * before Active, which refills the cards made there.
 */
#include "catalogue/csUIMain.h"

#include <algorithm>
#include <string>

#include "catalogue/csUIButtonContent.h"
#include "catalogue/csUIMainMove.h"
#include "catalogue/csUIMainTapButton.h"
#include "data/csData.h"
#include "flow/csUIManager.h"
#include "platform/Application.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Settings.h"

void csUIMain::Describe(tvar::TypeTable<csUIMain>& t) {
  t.Name("csUIMain")
      .Field("isFirst", &csUIMain::isFirst)
      .Field("objHelp", &csUIMain::objHelp)
      .Field("objQuit", &csUIMain::objQuit)
      .Field("objNoClick", &csUIMain::objNoClick)
      .Field("iType", &csUIMain::iType)
      .Field("listTap", &csUIMain::listTap)
      .Field("iViewList", &csUIMain::iViewList)
      .Field("listContent", &csUIMain::listContent)
      .Field("csUIMainMove", &csUIMain::csUIMainMove)
      .Op("Init", &csUIMain::Init)
      .Op("Active", &csUIMain::Active)
      .Op("ShowTap", &csUIMain::ShowTap)
      .Op("ShowList", &csUIMain::ShowList)
      .Op("ButtonTap", &csUIMain::ButtonTap)
      .Op("ButtonSetting", &csUIMain::ButtonSetting)
      .Op("ButtonBack", &csUIMain::ButtonBack)
      .Op("ButtonHelpClose", &csUIMain::ButtonHelpClose)
      .Op("ButtonQuitClose", &csUIMain::ButtonQuitClose)
      .Op("ButtonQuitOk", &csUIMain::ButtonQuitOk)
      .Op("ButtonContent", &csUIMain::ButtonContent)
      .Op("TapMove", &csUIMain::TapMove);
}

namespace {

// The clamp keeps a long frame from overshooting: any t above 1 gives b. Lerp(100, 0, 0.25) is 75.
float Lerp(float a, float b, float t) {
  return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}

// The position is set as a pair, so callers pass the y they want to keep.
void SetX(tvar::ui::UIRect& rect, float x, float y) {
  rect.SetAnchoredPosition({x, y});
}

}  // namespace

void csUIMain::Init() {
  if (csUIMainMove) csUIMainMove->Init(this);
  const std::vector<Common::TypeInfo>* types = csData::GetTypeData();
  for (size_t i = 0; i < listTap.size(); ++i) {
    // Tabs without a matching product line keep the label they already have.
    if (types && i < types->size()) listTap[i]->SetName((*types)[i].sName);
    listTap[i]->DeActive();
  }

  // Without a data hub the count is 0: no cards are made and the lists stay empty.
  const size_t models = csData::instance ? csData::instance->dicContent.Size() : 0;
  tvar::Engine& engine = *GetEngine();
  // The click listeners outlive this call, so they hold a handle and test it before use.
  tvar::Ref<csUIMain> self = this;
  for (size_t j = 0; j < listContent.size(); ++j) {
    ContentBase& content = listContent[j];
    tvar::SceneObject* parent = content.scrollContent->content->Owner();
    content.listButtonContent.reserve(models);
    for (size_t k = 0; k < models; ++k) {
      tvar::SceneObject* card = engine.Instantiate(*content.objButtonContent.get(), parent);
      auto* button = card->GetComponent<csUIButtonContent>();
      button->Init(this);
      // The index is a place in the list, not a model. ButtonContent resolves it through listInfo
      // at the click, so refilling a card needs no new listener.
      const int index = static_cast<int>(k);
      card->GetComponent<tvar::ui::Button>()->onClick.AddListener([self, index] {
        if (self) self->ButtonContent(index);
      });
      card->SetActive(false);
      content.listButtonContent.emplace_back(button);
    }
    tvar::ui::UIRect& rect = *content.rectList;
    rect.Owner()->SetActive(false);
    // With a width of 1080, container 0 rests at x = 0 and container 1 at x = 1080.
    SetX(rect, rect.rect().width * static_cast<float>(j), rect.AnchoredPosition().y);
  }
  Owner()->SetActive(false);
}

void csUIMain::Active() {
  Owner()->SetActive(true);
  objHelp->SetActive(isFirst);
  objQuit->SetActive(false);
  objNoClick->SetActive(false);
  // A slide cut short by leaving the screen left both containers shown and the incoming one
  // part of the way in: only the container at iViewList stays, at rest.
  for (size_t j = 0; j < listContent.size(); ++j) {
    tvar::ui::UIRect& rect = *listContent[j].rectList;
    if (static_cast<int>(j) == iViewList)
      SetX(rect, 0, rect.AnchoredPosition().y);
    else
      rect.Owner()->SetActive(false);
  }
  ShowTap();
  // Also shows the container's object. After a slide that was cut short, iViewList still names the
  // old container, which is filled here with the newly selected line.
  ShowList(iViewList);
  if (auto* settings = GetEngine()->Service<tvar::ISettingsStore>()) settings->SetInt("FIRST", 1);
}

void csUIMain::ShowTap() {
  for (auto& tab : listTap)
    tab->DeActive();
  if (iType >= 0 && static_cast<size_t>(iType) < listTap.size())
    listTap[static_cast<size_t>(iType)]->Active();
}

void csUIMain::ShowList(int iListIndex) {
  // at() throws for an index outside the list; a negative one becomes a huge size_t and throws
  // too.
  ContentBase& content = listContent.at(static_cast<size_t>(iListIndex));
  content.rectList->Owner()->SetActive(true);

  // Cleared before the checks, so a missing hub or an iType without a product line gives an empty
  // list and hides every card.
  listInfo.clear();
  const std::vector<Common::TypeInfo>* types = csData::GetTypeData();
  if (csData::instance && types && iType >= 0 && static_cast<size_t>(iType) < types->size()) {
    const Common::ContentType line = (*types)[static_cast<size_t>(iType)].eType;
    for (const auto& [code, info] : csData::instance->dicContent)
      if (info.eType == line) listInfo.push_back(&info);
    // Orders 2, 1, 1 for models A, B, C give B, C, A: B and C tie and keep their dictionary order.
    std::stable_sort(listInfo.begin(), listInfo.end(),
                     [](const Common::ContentInfo* a, const Common::ContentInfo* b) {
                       return a->iShorOrder < b->iShorOrder;
                     });
  }

  std::vector<tvar::Ref<csUIButtonContent>>& cards = content.listButtonContent;
  // The cards were counted once in Init; the smaller size keeps both indexes in range if the two
  // counts differ.
  const size_t shown = std::min(listInfo.size(), cards.size());
  for (size_t k = 0; k < shown; ++k) {
    cards[k]->Owner()->SetActive(true);
    cards[k]->Active(*listInfo[k]);
  }
  for (size_t k = shown; k < cards.size(); ++k)
    cards[k]->Owner()->SetActive(false);

  // Stops the scrolling before the jump to the top, so that leftover motion does not carry the
  // refilled list away from it.
  content.scrollContent->StopMovement();
  content.scrollContent->content->SetAnchoredPosition({0, 0});
}

void csUIMain::ButtonTap(int iIndex) {
  if (iIndex == iType) return;
  const int old = iType;
  // Set before the task starts, because its first step runs inside StartTask and calls ShowTap and
  // ShowList, which both read iType. Going from tab 1 to tab 3 passes +1.
  iType = iIndex;
  StartTask(ShowList_Co(iIndex > old ? +1 : -1));
}

tvar::FrameTask csUIMain::ShowList_Co(int iMoveDir) {
  const float dir = static_cast<float>(iMoveDir);
  objNoClick->SetActive(true);
  ShowTap();
  const int iViewListNext = iViewList == 0 ? 1 : 0;
  ShowList(iViewListNext);
  // Handles, not references into listContent: the task outlives this step.
  tvar::Ref<tvar::ui::UIRect> next = listContent[static_cast<size_t>(iViewListNext)].rectList;
  tvar::Ref<tvar::ui::UIRect> current = listContent[static_cast<size_t>(iViewList)].rectList;
  // Both containers are moved along the incoming one's y.
  const float fPosY = next->AnchoredPosition().y;
  const float fSizeX = next->rect().width;
  SetX(*next, fSizeX * dir, fPosY);
  float fTimer = 0;
  for (;;) {
    fTimer += DeltaTime();
    // The start value is the x reached so far, not the original one, so the steps compound. With a
    // width of 1000, direction +1 and frames of 0.02 s, x goes from 1000 to 980, then to 980 *
    // 0.96 = 940.8.
    SetX(*next, Lerp(next->AnchoredPosition().x, 0, fTimer), fPosY);
    SetX(*current, Lerp(current->AnchoredPosition().x, -fSizeX * dir, fTimer), fPosY);
    if (fTimer > kSlideSeconds) break;
    co_await tvar::NextFrame();
  }
  // Needed because the interpolation has not arrived when the loop ends: just after 0.3 s its
  // factor is only about 0.3.
  SetX(*next, 0, fPosY);
  current->Owner()->SetActive(false);
  iViewList = iViewListNext;
  objNoClick->SetActive(false);
}

void csUIMain::TapMove(int iDir) {
  if (objNoClick->ActiveSelf()) return;
  if (iDir == -1 && iType <= 2)
    ButtonTap(iType + 1);
  else if (iDir == +1 && iType > 0)
    ButtonTap(iType - 1);
}

void csUIMain::ButtonContent(int iIndex) {
  // A click on a card with no record behind it, or without a data hub, does nothing.
  if (iIndex < 0 || static_cast<size_t>(iIndex) >= listInfo.size() || !csData::instance) return;
  Common::UserInfo& user = csData::instance->userSetting;
  user.sChoiceModel = listInfo[static_cast<size_t>(iIndex)]->sModel;
  user.isMain = true;
  Owner()->SetActive(false);
  csUIManager::instance->MenuChoice(3);
}

void csUIMain::ButtonSetting() {
  Owner()->SetActive(false);
  csUIManager::instance->MenuChoice(2);
}

void csUIMain::ButtonBack() {
  // Without a data hub this counts as not returning, so the quit dialog opens.
  const bool isReturn = csData::instance && csData::instance->userSetting.isReturn;
  if (!isReturn) {
    objQuit->SetActive(true);
    return;
  }
  Owner()->SetActive(false);
  csUIManager::instance->MenuChoice(4);
}

void csUIMain::ButtonHelpClose() {
  isFirst = false;
  objHelp->SetActive(false);
}

void csUIMain::ButtonQuitClose() {
  objQuit->SetActive(false);
}

void csUIMain::ButtonQuitOk() {
  if (auto* application = GetEngine()->Service<tvar::IApplication>())
    application->Quit();
  else
    GetEngine()->Quit();
}

void csUIMain::OnUpdate() {
  const tvar::IInput* input = GetEngine()->Service<tvar::IInput>();
  if (!input || !input->BackKeyDown()) return;
  // One key press closes one layer: the quit dialog first, then the help overlay, and only then
  // does the key act as the screen's back button.
  if (objQuit->ActiveSelf())
    ButtonQuitClose();
  else if (objHelp->ActiveSelf())
    ButtonHelpClose();
  else
    ButtonBack();
}
