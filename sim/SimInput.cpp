/*
 * Turns injected events into per-frame input state. The injection methods only append to one
 * queue; Advance applies it to the finger list and then rebuilds the touches and pointer flags
 * from that list. What the IInput getters return therefore stays fixed until the next Advance. A
 * released finger keeps its entry for one frame, so that its end can be reported before it is
 * erased.
 */
#include "sim/SimInput.h"

#include <algorithm>
#include <set>

namespace tvar::sim {

void SimInput::FingerDown(int id, Vec2 position) {
  queue_.push_back({Kind::Down, id, position, {}});
}

void SimInput::FingerMove(int id, Vec2 position) {
  queue_.push_back({Kind::Move, id, position, {}});
}

void SimInput::FingerUp(int id) {
  queue_.push_back({Kind::Up, id, {}, {}});
}

void SimInput::PressBack() {
  queue_.push_back({Kind::Back, 0, {}});
}

void SimInput::SetDeviceOrientation(DeviceOrientation o) {
  queue_.push_back({Kind::Orient, 0, {}, o});
}

SimInput::Finger* SimInput::Find(int id) {
  for (auto& f : fingers_)
    if (f.id == id) return &f;
  return nullptr;
}

void SimInput::Advance() {
  // Fingers that ended in the previous frame are gone now.
  std::erase_if(fingers_, [](const Finger& f) { return f.ended; });
  // Has to follow the erase: the primary id is kept while the ended finger is still listed, which
  // lets PointerUp be reported for it.
  if (primary_ && !Find(*primary_)) primary_.reset();
  for (auto& f : fingers_) {
    f.frameStart = f.position;
    f.began = false;
  }
  backDown_ = false;

  // One transition per finger per frame; what follows it waits, keeping its order.
  std::set<int> blocked;
  bool backBlocked = false;
  std::deque<Event> later;
  for (Event& e : queue_) {
    switch (e.kind) {
      case Kind::Down: {
        // An id stays blocked for the rest of the loop, so its later events keep their order.
        // Down, move and up queued together give Began now, then Ended at the moved position next
        // frame.
        if (blocked.count(e.id)) {
          later.push_back(e);
          break;
        }
        if (Find(e.id)) break;  // already held
        if (fingers_.empty()) primary_ = e.id;
        fingers_.push_back({e.id, e.position, e.position, true, false});
        blocked.insert(e.id);
        break;
      }
      case Kind::Move: {
        if (blocked.count(e.id)) {
          later.push_back(e);
          break;
        }
        if (Finger* f = Find(e.id)) f->position = e.position;
        break;
      }
      case Kind::Up: {
        if (blocked.count(e.id)) {
          later.push_back(e);
          break;
        }
        if (Finger* f = Find(e.id)) {
          f->ended = true;
          blocked.insert(e.id);
        }
        break;
      }
      case Kind::Back:
        if (backBlocked) {
          later.push_back(e);
        } else {
          backDown_ = true;
          backBlocked = true;
        }
        break;
      // Orientation changes are not held back; the last one queued wins.
      case Kind::Orient:
        orientation_ = e.orientation;
        break;
    }
  }
  queue_ = std::move(later);

  touches_.clear();
  pointerDown_ = pointerUp_ = pointerHeld_ = false;
  for (auto& f : fingers_) {
    Touch t;
    t.fingerId = f.id;
    t.position = f.position;
    if (f.began) {
      t.phase = TouchPhase::Began;
      t.deltaPosition = {};
    } else {
      t.deltaPosition = f.position - f.frameStart;
      // Ended is tested first, so a finger that moved and lifted in one frame reports Ended with
      // its delta.
      t.phase = f.ended                      ? TouchPhase::Ended
                : f.position != f.frameStart ? TouchPhase::Moved
                                             : TouchPhase::Stationary;
    }
    touches_.push_back(t);
    if (primary_ && *primary_ == f.id) {
      pointerDown_ = f.began;
      pointerUp_ = f.ended;
      pointerHeld_ = !f.ended;
      pointerPosition_ = f.position;
    }
  }
}

}  // namespace tvar::sim
