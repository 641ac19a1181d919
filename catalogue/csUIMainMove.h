#pragma once
// The catalogue's swipe tracker: turns a quick, long, nearly horizontal swipe of the primary
// pointer over the list into a tab change (csUIMain::TapMove). Each frame while it is shown:
//   1. the pointer went down: fTime = 0, and a press inside the list area records vec2First;
//   2. the pointer is held: fTime += the frame time (also in the frame of the press);
//   3. the pointer went up with fTime < 0.5 s, inside the list area, more than 150 units from
//      vec2First, along a direction n with |n.x| > 0.9: TapMove(-1) for a finger that moved
//      left (the next tab), TapMove(+1) for one that moved right (the previous tab).
// Every comparison is strict: 0.5 s, 150 units and |n.x| = 0.9 are no swipe. Points are the
// pointer's screen position in rectMain's local coordinates (canvas units, origin at its
// pivot); the list area is local y below rectMain's height / 2 - 165, which with a centred
// pivot leaves out a band of 165 units along the top edge.
//
// A press inside the top band records no start point: vec2First keeps the start of the last
// press that fell in the list area ((0, 0) before any), and a release after such a press is
// measured from there, as the steps above say.
//
// It reads IInput directly, not pointer events, so overlays do not stop it; csUIMain::TapMove
// refuses swipes while a slide runs. It must sit where it runs only while the catalogue
// screen is shown (on the screen's own object in the shipped scene).

#include "platform/Scene.h"
#include "platform/Ui.h"

class csUIMain;

class csUIMainMove : public tvar::Reflected<csUIMainMove> {
 public:
  static void Describe(tvar::TypeTable<csUIMainMove>& t);

  // Given by Init.
  tvar::Ref<::csUIMain> csUIMain;
  // The rectangle of the screen's own object, found by Init.
  tvar::Ref<tvar::ui::UIRect> rectMain;
  // Seconds the primary pointer has been held in the current press.
  float fTime = 0;
  // Start of the current swipe in rectMain's local coordinates.
  tvar::Vec2 vec2First{0, 0};

  // Stores the screen and looks up the rectangle on its object.
  void Init(::csUIMain* main);

  static constexpr float kMaxSeconds = 0.5f;
  static constexpr float kMinDistance = 150;
  static constexpr float kMinHorizontal = 0.9f;
  static constexpr float kTopBand = 165;

 protected:
  void OnUpdate() override;

 private:
  // The pointer's screen position in rectMain's local coordinates; false when the conversion
  // fails (no rectangle, or not on a canvas).
  bool LocalPoint(tvar::Vec2 screen, tvar::Vec2& local) const;
  bool InListArea(tvar::Vec2 local) const;
};
