#pragma once
// The catalogue screen (screen 1): a row of four product-line tabs and a scrolling list of
// model cards of the selected line. A card makes its model the user choice and opens the 3D
// preview (screen 3); another tab, or a swipe across the list (csUIMainMove), slides the old
// list out and the new one in (ShowList_Co); the settings button opens screen 2; the back
// button and the device back key open the quit dialog, or return to the AR screen (4) when
// the user came from there to change the model.
//
// Two list containers (listContent) take turns: outside a slide exactly the one at iViewList
// is shown; during a slide both are. Each holds one card per model of the model dictionary,
// made once by Init and afterwards only shown, hidden and refilled, so browsing creates and
// destroys no scene objects.
//
// The screen controller calls Init once at start-up (after the data hub has built the model
// dictionary) and Active on every switch to screen 1. The screen leaves by hiding its own
// object and calling csUIManager::MenuChoice. Frame thread only.
//
// Limits (authored data): listTap holds four tabs in the order of the catalogue asset's
// product-line list, which holds at least four entries; listContent holds two containers;
// every card template carries a csUIButtonContent and a button on its root.

#include <vector>

#include "catalogue/ContentBase.h"
#include "data/Common.h"
#include "platform/Scene.h"
#include "platform/Ui.h"

class csUIMainMove;
class csUIMainTapButton;

class csUIMain : public tvar::Reflected<csUIMain> {
 public:
  static void Describe(tvar::TypeTable<csUIMain>& t);

  // The help overlay is still due in this run: Active shows it until ButtonHelpClose has run
  // once. Never stored, so every start shows it again.
  bool isFirst = true;
  tvar::Ref<tvar::SceneObject> objHelp;
  // The quit dialog, with ButtonQuitClose and ButtonQuitOk.
  tvar::Ref<tvar::SceneObject> objQuit;
  // Lies over the screen's buttons while a slide runs, so that none can be clicked.
  tvar::Ref<tvar::SceneObject> objNoClick;
  // The selected tab: index into the catalogue asset's product-line list and into listTap.
  // Kept across visits.
  int iType = 1;
  // The models of the list filled last, in display order; card k shows listInfo[k]. The
  // records belong to the data hub, which keeps them (and their addresses) for the run.
  std::vector<const Common::ContentInfo*> listInfo;
  // The four tabs, tab 0 first.
  std::vector<tvar::Ref<csUIMainTapButton>> listTap;
  // The container on screen: 0 or 1.
  int iViewList = 0;
  // The two list containers.
  std::vector<ContentBase> listContent;
  tvar::Ref<::csUIMainMove> csUIMainMove;

  // Seconds a slide lasts: it ends in its first step after more than this has passed.
  static constexpr float kSlideSeconds = 0.3f;

  // Hands the swipe tracker this screen, labels the tabs with the product lines' names and
  // unselects them, makes the cards of both containers (hidden; container j rests one width
  // to the right per index), and hides the screen.
  void Init();
  // Shows the screen: the help overlay while isFirst, the quit dialog and the no-click overlay
  // hidden, the selected tab and its list from the top; writes 1 under "FIRST".
  void Active();
  // Unselects every tab, then selects tab iType.
  void ShowTap();
  // Shows container iListIndex with the models of tab iType's product line, ordered by
  // iShorOrder (ties keep the model dictionary's order), the other cards hidden, scrolled to
  // the top.
  void ShowList(int iListIndex);

  // Tab iIndex clicked: nothing for the selected tab; otherwise it becomes the selected tab
  // and the slide starts (+1 towards a later tab, -1 towards an earlier one).
  void ButtonTap(int iIndex);
  // Hides the screen; screen 2.
  void ButtonSetting();
  // The quit dialog; or, when the user came from the AR screen (isReturn), back there.
  void ButtonBack();
  void ButtonHelpClose();
  void ButtonQuitClose();
  // Quits the app.
  void ButtonQuitOk();
  // Card iIndex clicked: its model becomes the user choice (isMain set), the screen hides and
  // the preview opens. Logs "ButtonContent: <model code>".
  void ButtonContent(int iIndex);
  // From the swipe tracker: -1 the next tab (up to tab 3), +1 the previous one (down to tab
  // 0). Refused while the no-click overlay is shown, that is while a slide runs.
  void TapMove(int iDir);

  // The slide to the newly selected tab, started by ButtonTap as a task of this screen; its
  // first step runs inside StartTask. The incoming container starts one width to the side of
  // the view (right for +1) and both move by lerp(current x, target x, seconds since the start)
  // each frame, so the lists move fast and ease in; the first step after 0.3 s puts the
  // incoming list exactly at x = 0, hides the outgoing one where it is and makes the incoming
  // one iViewList. Hiding the screen stops the task where it is; Active then settles the
  // containers.
  tvar::FrameTask ShowList_Co(int iMoveDir);

 protected:
  // The device back key while the screen is shown.
  void OnUpdate() override;
};
