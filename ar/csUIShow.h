#pragma once
// The AR screen (screen 4), shown over the camera view while the user places a model. The
// screen controller owns two instances, one per orientation (portrait and landscape), both on
// the persistent interface; it shows the one that matches the device and hands it the one that
// was showing, whose visible state the new one takes over. Every placement engine registers
// with both instances when it starts (SetGenObject), so both follow every state change.
//
// What the screen does:
//   - one guide page per engine state code 0 to 3 (none for 100, placed);
//   - taps on the camera view (the element named "BackInput") go to the engine;
//   - the model code, the installation type and one size button per size of the model, in
//     reverse record order (button i stands for size record n - 1 - i), the chosen one marked;
//   - a size button swaps the placed model in place;
//   - help and tip panels, reset (the AR scene reloaded), and the ways out: change model
//     (catalogue), change installation type (preview), close (preview), screenshot (share);
//   - one- and two-pointer gestures on its touch area move and turn the placed model.
//
// The back key closes help first, then the tip panel, then the screen (ButtonClose). One key
// press moves the app one step: an instance that was shown during this frame does not also act
// on this frame's key (the screen the key left, or the instance that took over on a turn,
// already had it).
//
// Gestures (ActionOne, ActionTwo) change only the placed instance's position or yaw: no plane
// test, no limits. Stand: one finger slides it on the floor (up drag = away from the viewer,
// right drag = to the viewer's right), two fingers moving sideways together turn it (right =
// decreasing yaw). Wall: one finger slides it in the wall plane; two fingers do nothing.

#include <memory>
#include <vector>

#include "catalogue/csUIButtonChoice.h"
#include "data/Common.h"
#include "platform/Scene.h"
#include "platform/Ui.h"
#include "preview/csUIMultiMove.h"

class csGenObject;

class csUIShow : public tvar::Reflected<csUIShow>, public tvar::ui::IPointerClickHandler {
 public:
  static void Describe(tvar::TypeTable<csUIShow>& t);

  // The first two held pointers, as the tracker hands them over.
  using PointerList = ::csUIMultiMove::PointerList;

  // Scene data:
  // Full-screen backdrop: black on a fresh entry, clear once an engine registers.
  tvar::Ref<tvar::ui::Image> imageBack;
  tvar::Ref<tvar::SceneObject> objHelp;
  // Help pages: 0 for the stand installation, 1 for the wall.
  std::vector<tvar::Ref<tvar::SceneObject>> listHelpSub;
  tvar::Ref<tvar::SceneObject> objScanGuide;
  // Guide pages 0 to 3, one per state code.
  std::vector<tvar::Ref<tvar::SceneObject>> listScanGuideSub;
  // The screenshot button; shown once a model is placed.
  tvar::Ref<tvar::SceneObject> objButtonCapture;
  tvar::Ref<tvar::ui::Text> textModel;
  tvar::Ref<tvar::ui::Text> textInstallType;
  tvar::Ref<tvar::ui::GridLayoutGroup> gridTvSize;
  // One size button: its root carries a choice button and a button.
  tvar::TemplateRef preButton;
  // Size buttons made so far, in creation order; never destroyed, surplus ones hidden.
  std::vector<tvar::Ref<csUIButtonChoice>> listButton;
  // The touch area; shown only while a model is placed.
  tvar::Ref<::csUIMultiMove> csUIMultiMove;
  // World units of movement per pixel of one-finger drag.
  float fMoveSpeed = 0.001f;
  // Degrees of yaw per pixel of mean horizontal two-finger movement.
  float fRotSpeed = 0.001f;
  tvar::Ref<tvar::SceneObject> objTip;
  tvar::Ref<tvar::ui::ScrollRect> scrollTip;
  // The engine of the current AR scene; none until the first one registers, and none again
  // once it is destroyed.
  tvar::Ref<::csGenObject> csGenObject;
  // 0: Active computes the size buttons' cell size; any other value keeps the authored one.
  int iOrinetation = 0;

  // Text ids of the installation type names.
  static constexpr size_t kTextStand = 60;
  static constexpr size_t kTextWall = 61;
  // The guide page of a fresh entry (scanning).
  static constexpr int kGuideScanning = 1;

  // The data hub's user choice.
  Common::UserInfo& user() const;

  // Once at start-up: hides the screen and hands the gesture handlers to the tracker.
  void Init();
  // Shows this instance. isReset: a fresh entry (from the catalogue or the preview); otherwise
  // prev (this instance or the other orientation's) hands over its panels, backdrop and
  // screenshot button, and the guide page follows the engine's state.
  void Active(bool isReset, tvar::Ref<csUIShow> prev);
  // Called by each new engine on start: follow its states, clear the backdrop.
  void SetGenObject(::csGenObject* engine);
  // The state callback: the guide page of the engine's state; at 100 the screenshot button
  // and the touch area.
  void SetStateUpdate();
  // Shows guide page iState (0 to 3) and hides the others; other codes show none.
  void ViewScanGuide(int iState);
  // The model code and the chosen size's highlight.
  void SetTvSize();
  // Size button iIndex: the size record n - 1 - iIndex becomes the choice and the placed
  // model is swapped; nothing when it is the chosen one.
  void ButtonChangeSize(int iIndex);
  // A click on the camera view ("BackInput") goes to the engine with the first touch.
  void OnPointerClick(tvar::ui::PointerEventData& data) override;
  void ButtonHelp();
  void ButtonHelpClose();
  void ButtonTip();
  void ButtonTipClose();
  void ButtonReset();
  void ButtonChangeModel();
  void ButtonChangeType();
  void ButtonClose();
  void ButtonScreenshot();

  // Gesture handlers (the tracker's callbacks).
  void ActionOne(const tvar::ui::PointerEventData& data);
  void ActionTwo(const PointerList* data);

 protected:
  void OnEnable() override;
  void OnUpdate() override;

 private:
  // The model record of the choice, or null.
  const Common::ContentInfo* ChosenModel() const;
  int SizeCount() const;
  // The registered engine's placed instance, or null.
  tvar::SceneObject* Placed() const;
  void ShowTracker(bool shown);

  // The frame in which this instance was last shown; the back key of that frame is not ours.
  std::uint64_t shownFrame_ = ~std::uint64_t{0};
};
