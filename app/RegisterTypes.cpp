/*
 * Fills the type registry that scene data is built from, in two halves: the engine's components
 * and the system's behaviours. Session::Prepare runs both on one registry and then moves it into
 * SceneData::Create, before the first scene file is registered. A type has to be added by then,
 * because the caller's registry is given up at that point.
 */
#include "app/RegisterTypes.h"

#include "ar/csGenObject.h"
#include "ar/csUIShow.h"
#include "catalogue/csUIButtonChoice.h"
#include "catalogue/csUIButtonContent.h"
#include "catalogue/csUIMain.h"
#include "catalogue/csUIMainMove.h"
#include "catalogue/csUIMainTapButton.h"
#include "catalogue/csUISetting.h"
#include "data/RegisterDataTypes.h"
#include "diagnostics/RegisterDiagnosticsTypes.h"
#include "engine/AudioSource.h"
#include "engine/ar/ArComponents.h"
#include "engine/scene3d/BoxVolume.h"
#include "engine/scene3d/Camera.h"
#include "engine/scene3d/FloorShadow.h"
#include "engine/scene3d/Light.h"
#include "engine/scene3d/MeshRenderer.h"
#include "engine/scene3d/VideoPlayer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/VerticalLayoutGroup.h"
#include "flow/csUIManager.h"
#include "flow/csUITitle.h"
#include "preview/Rotate.h"
#include "preview/csContent.h"
#include "preview/csUIMultiMove.h"
#include "preview/csUIView.h"
#include "share/csUIShare.h"

namespace tvar::app {

void RegisterEngineTypes(TypeRegistry& r) {
  r.Register<ui::Canvas>();
  r.Register<ui::UIRect>();
  r.Register<ui::Text>();
  r.Register<ui::Image>();
  r.Register<ui::RawImage>();
  r.Register<ui::Button>();
  r.Register<ui::Dropdown>();
  r.Register<ui::GridLayoutGroup>();
  r.Register<ui::VerticalLayoutGroup>();
  r.Register<ui::LayoutElement>();
  r.Register<ui::ScrollRect>();
  r.Register<ui::RectMask2D>();
  r.Register<ui::EventSystem>();
  r.Register<BoxVolume>();
  r.Register<Camera>();
  r.Register<MeshRenderer>();
  r.Register<VideoPlayer>();
  r.Register<AudioSource>();
  r.Register<Light>();
  r.Register<FloorShadow>();
  // The AR components are listed in their own function, so this half is complete only with that
  // call.
  RegisterArTypes(r);
}

void RegisterSystemTypes(TypeRegistry& r) {
  // Data and diagnostics types also come from their own functions and share the same registry as
  // the behaviours below.
  RegisterDataTypes(r);
  RegisterDiagnosticsTypes(r);
  r.Register<csUIManager>();
  r.Register<csUITitle>();
  r.Register<csUIButtonChoice>();
  r.Register<csUIMain>();
  r.Register<csUIMainMove>();
  r.Register<csUIMainTapButton>();
  r.Register<csUIButtonContent>();
  // Session's ApplyConfiguration names this type and its field sWebUrl as strings to put the
  // command line's web address in, so a rename here has to be made there too.
  r.Register<csUISetting>();
  r.Register<csUIView>();
  r.Register<csContent>();
  r.Register<csUIMultiMove>();
  r.Register<Rotate>();
  r.Register<csUIShow>();
  // GenObjectProbe searches the engine for this type; with none in the scene it reports no state
  // and no placed box, and the AR view gets no contact shadow.
  r.Register<csGenObject>();
  r.Register<csUIShare>();
}

}  // namespace tvar::app
