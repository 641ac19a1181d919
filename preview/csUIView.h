#pragma once
// The 3D preview screen (screen 3): the chosen model turned, tilted, panned and zoomed in a
// render view, with a name line, a dimension text, a size dropdown and an installation-type
// dropdown, a hint overlay, a help panel and, while the model's content package downloads, a
// download overlay with a progress bar and a percentage.
//
// The screen controller calls Init once at start-up and Active(isReset) on every switch to
// screen 3: isReset is true unless the preview is entered from the AR or share screen, and
// resets the size index to 0 and the installation type to the model's default. Active starts
// Active_Co, whose first step runs inside Active: a model whose package is loaded is on show
// before Active returns; otherwise the package is downloaded with the overlay shown, and the
// lists and the model follow once the loader reports its completion code (any code: after a
// failure the overlay goes, the lists are filled and no model is shown). The screen leaves by
// destroying its model instance, hiding its own object and calling MenuChoice: into AR (4),
// or on close to the catalogue (1) when isMain, else back to AR (4).
//
// Model view (GenObejct): one instance of the chosen template under the pitch pivot trRotX,
// scaled to 2 units wide, the camera camRender back at (0, 0, -10) in its parent's space with
// the field of view fZoomMax, pan limits 0.7 x the template's box. Gestures (ActionOne,
// ActionTwo) come from the tracker csUIMultiMove on the render view's touch area: one finger
// turns and tilts while zoomed out (field of view >= fZoomMax - 1) and pans the camera against
// the finger while zoomed in; two fingers pinch-zoom, and a quick close drifts the camera back
// toward rest. Camera, pivot, render target and lights are scene data; the code assumes the
// camera faces the pivot from its rest position.
//
// Hiding the screen ends Active_Co; a download that is running goes on in the data hub and
// its callbacks still write iStateDownload and fStateDownload (through a handle, so they are
// harmless once this screen is gone). Frame thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "data/Common.h"
#include "platform/Render.h"
#include "platform/Scene.h"
#include "platform/Ui.h"
#include "preview/csUIMultiMove.h"

class csUIView : public tvar::Reflected<csUIView> {
 public:
  static void Describe(tvar::TypeTable<csUIView>& t);

  // --- fields, in their declared order (scene data gives the references) ---

  // Hint overlay: shown at every Active, hidden by the first gesture.
  tvar::Ref<tvar::SceneObject> objHelp_0;
  // Help panel: shown on the first preview of the run and by ButtonHelp.
  tvar::Ref<tvar::SceneObject> objHelp_1;
  tvar::Ref<tvar::ui::Text> textName;
  // Dimension text: several rich-text lines.
  tvar::Ref<tvar::ui::Text> textSize;
  // Size labels of the chosen model; entry i labels size index i.
  std::vector<std::string> listSize;
  tvar::Ref<tvar::ui::Dropdown> dropdownSize;
  tvar::Ref<tvar::ui::Dropdown> dropdownType;
  // The tracker on the render view's touch area.
  tvar::Ref<::csUIMultiMove> csUIMultiMove;
  float fMoveSpeed = 0.001f;  // camera units per pixel while zoomed in
  float fMoveLimitX = 1;      // set by each model generation
  float fMoveLimitY = 1;
  float fRotSpeed = 0.001f;                 // degrees per pixel
  float fZoomMin = 4;                       // field of view, degrees (most zoomed in)
  float fZoomMax = 15;                      // the view starts here
  float fZoomSpeed = 0.001f;                // degrees per pixel of finger distance
  float fRotLimit = 65;                     // largest tilt either way, degrees
  tvar::Ref<tvar::ui::UIRect> rectRender;   // not used by the code
  tvar::Ref<tvar::ui::RawImage> rawRender;  // shows camRender's texture (scene data)
  tvar::Ref<tvar::SceneObject> trRotX;      // pitch pivot, parent of the model instance
  tvar::Ref<tvar::Camera> camRender;
  // Root of the current model instance; none before the first generation and once destroyed.
  tvar::Ref<tvar::SceneObject> trGen;
  // -1 while a download runs, else the loader's completion code.
  std::int32_t iStateDownload = 0;
  // Progress as the loader reports it (may exceed 1; shown clamped).
  float fStateDownload = 0;
  tvar::Ref<tvar::SceneObject> objDownload;
  tvar::Ref<tvar::ui::Image> imageDownloadProgress;
  tvar::Ref<tvar::ui::Text> textDownloadProgress;
  // Pinch baseline: the finger distance of the previous frame of a pinch, 0 outside one.
  float fDistanceStandard = 0;

  // The data hub's user choice. Requires a live data hub.
  Common::UserInfo& user() const;

  // --- operations ---

  // Hides the screen and its overlays, and hands ActionOne and ActionTwo to the tracker.
  void Init();
  void Active(bool isReset);

  void ButtonIntoAR();
  void ButtonHelp();
  void ButtonHelpClose();
  void ButtonClose();

  // Selects size index iIndex (a valid entry position of the size dropdown).
  void SetSize(int iIndex);
  // Selects the first size whose label is contained in objButton's name.
  void SetSizeThis(tvar::SceneObject* objButton);
  // The type dropdown's listener; iIndex is the chosen entry's position.
  void SetType(int iIndex);

  void SetInfo();
  void SetDropdownType();
  void SetDropdownSize();
  // Replaces the model instance with one of the chosen size and type and resets the view.
  void GenObejct();

  // The gestures, called by the tracker once per frame.
  void ActionOne(tvar::ui::PointerEventData& data);
  void ActionTwo(const ::csUIMultiMove::PointerList* data);

  // Text ids of the installation-type labels.
  static constexpr int kTextStand = 60;
  static constexpr int kTextWall = 61;
  // The camera's rest position in its parent's space.
  static constexpr tvar::Vec3 kCameraRest{0, 0, -10};

  // "<b>{0}inch ({1}cm)</b>", the centimetres computed in single precision.
  static std::string SizeLabel(std::int32_t iSize);
  // "{0}%" of a progress already clamped to at most 1.
  static std::string ProgressText(float progress);

 protected:
  void OnUpdate() override;

 private:
  tvar::FrameTask Active_Co();
  // The chosen model record, or null.
  const Common::ContentInfo* ChosenModel() const;
  // The chosen model's size record at the size index, or null.
  const Common::ContentInfoSize* ChosenSize() const;
  // The language table's text in the current language, raw; empty when absent.
  std::string LanguageText(int id) const;
  bool HasModel() const { return static_cast<bool>(trGen); }
};
