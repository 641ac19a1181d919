#pragma once
// The simulated device's input: fingers, the back key and the device orientation, injected by
// scenario scripts, tests or the window's mouse, and made visible one frame at a time.
//
// Injection queues an event; Advance() (step 2 of each frame, SimDevice.h) applies the queue
// in order, so an injected event is seen by the frame that follows it, never by a frame
// already running. Per frame and finger at most one transition is applied: the events after a
// finger's down or up in the same frame wait for the next frame, in order. So a down and an
// up injected together still give a frame with Began and then one with Ended.
//
// Phases, per finger and frame: Began in the frame it went down (delta 0); Moved when its
// position changed since the previous frame (several moves within a frame add up to one),
// Stationary when not; Ended in the frame after it went up (at its last position), after
// which it is gone. Touches() lists the fingers in the order they went down.
//
// The primary pointer is the first finger: the one that went down while no other finger was
// down. It stays primary until it goes up; a finger added while it is held never becomes
// primary. PointerPosition() keeps its last position after it went up.
//
// Thread: the frame thread (the window feeds it from its event pump on the same thread).

#include <deque>
#include <optional>
#include <vector>

#include "platform/Input.h"

namespace tvar::sim {

class SimInput final : public IInput {
 public:
  // --- injection ---
  // A finger touches the screen at a pixel point (origin lower-left, y up). A down for a
  // finger that is already held is ignored.
  void FingerDown(int id, Vec2 position);
  // A held finger moves to a pixel point; ignored for a finger that is not held.
  void FingerMove(int id, Vec2 position);
  // A held finger leaves the screen; ignored for a finger that is not held.
  void FingerUp(int id);
  // The back key (Escape) is pressed; BackKeyDown() holds for one frame.
  void PressBack();
  void SetDeviceOrientation(DeviceOrientation o);

  // Applies the queued events: once per frame, before anything reads the input.
  void Advance();

  // --- IInput ---
  const std::vector<Touch>& Touches() const override { return touches_; }
  bool PointerDown() const override { return pointerDown_; }
  bool PointerHeld() const override { return pointerHeld_; }
  bool PointerUp() const override { return pointerUp_; }
  Vec2 PointerPosition() const override { return pointerPosition_; }
  bool BackKeyDown() const override { return backDown_; }
  DeviceOrientation GetDeviceOrientation() const override { return orientation_; }

  // Events injected and not applied yet.
  size_t QueuedEvents() const { return queue_.size(); }

 private:
  enum class Kind { Down, Move, Up, Back, Orient };
  struct Event {
    Kind kind;
    int id = 0;
    Vec2 position;
    DeviceOrientation orientation = DeviceOrientation::Portrait;
  };
  struct Finger {
    int id;
    Vec2 position;
    Vec2 frameStart;  // position at the previous frame
    bool began = false;
    bool ended = false;
  };
  Finger* Find(int id);

  std::deque<Event> queue_;
  std::vector<Finger> fingers_;  // down order
  std::optional<int> primary_;
  std::vector<Touch> touches_;
  bool pointerDown_ = false;
  bool pointerHeld_ = false;
  bool pointerUp_ = false;
  Vec2 pointerPosition_;
  bool backDown_ = false;
  DeviceOrientation orientation_ = DeviceOrientation::Portrait;
};

}  // namespace tvar::sim
