#pragma once
// The multi-pointer tracker of one touch area (the UI rectangle it sits on, where gestures
// count). It keeps the pointers that went down on the area and are still held on it, and once
// per frame hands them to its owner:
//   - exactly one held: actionOne(that record), then actionTwo(no list);
//   - two or more held: actionTwo([first, second]) in table order, later ones ignored;
//   - none held: actionTwo(no list).
// So actionTwo runs in every frame in which the tracker runs (its owner ends a pinch there),
// and actionOne at most once, before it. The tracker does no gesture arithmetic.
//
// The pointer table keeps insertion order, except that an insertion after removals takes the
// place of the most recently removed entry (freed places are reused last-freed first); with no
// free place the entry goes to the end. Pressing F1, F2, F3, releasing F1 and pressing F4 gives
// F4, F2, F3; releasing F2 then gives F4, F3.
//
// The stored records are the event system's own per-pointer records (shared, not copied): the
// event system brings them up to date each frame, so a record read during the step shows this
// frame's position and delta, whether the frame's events came before or after the step.
//
// Events arrive only while the area is shown and the step runs only while it is shown; hiding
// the area does not clear the table. The area (or a child) must be a raycast target, and no
// nearer object above it may take the down events. Callbacks may hide or destroy anything,
// this tracker included: the step works on a snapshot and stops once its object is gone.
//
//   multiMove->Init([this](PointerEventData& d) { ActionOne(d); },
//                   [this](const csUIMultiMove::PointerList* list) { ActionTwo(list); });

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Scene.h"
#include "platform/Ui.h"

class csUIMultiMove : public tvar::Reflected<csUIMultiMove>,
                      public tvar::ui::IPointerDownHandler,
                      public tvar::ui::IPointerUpHandler,
                      public tvar::ui::IPointerExitHandler,
                      public tvar::ui::IDragHandler {
 public:
  static void Describe(tvar::TypeTable<csUIMultiMove>& t);

  // A live pointer record: the event system's own, current in each frame while held.
  using PointerRecord = std::shared_ptr<tvar::ui::PointerEventData>;
  // The first two held pointers, in table order.
  using PointerList = std::vector<PointerRecord>;
  using ActionOne = std::function<void(tvar::ui::PointerEventData& data)>;
  // Called with null for "no list".
  using ActionTwo = std::function<void(const PointerList* data)>;

  // The pointer table: pointer id to record, in the order described above. A freed place is
  // an empty slot until an insertion takes it.
  class PointerTable {
   public:
    // Adds id -> record; false (and no change) when the id is already there.
    bool Add(int id, PointerRecord record);
    // Removes the id's entry; false when there is none.
    bool Remove(int id);
    // Replaces the id's record in its place; false when there is none.
    bool Replace(int id, PointerRecord record);
    const PointerRecord* Find(int id) const;
    int Count() const { return count_; }
    // The ids in table order.
    std::vector<int> Ids() const;

   private:
    struct Entry {
      int id;
      PointerRecord record;
    };
    std::vector<std::optional<Entry>> slots_;
    std::vector<size_t> freed_;  // freed slots, the most recent last
    int count_ = 0;
  };

  ActionOne actionOne;
  ActionTwo actionTwo;
  PointerTable dicPointerData;

  // Stores both callbacks, replacing earlier ones; either may be empty.
  void Init(ActionOne one, ActionTwo two);

  void OnPointerDown(tvar::ui::PointerEventData& data) override;
  void OnPointerUp(tvar::ui::PointerEventData& data) override;
  void OnPointerExit(tvar::ui::PointerEventData& data) override;
  void OnDrag(tvar::ui::PointerEventData& data) override;

 protected:
  void OnUpdate() override;
};
