/*
 * Pointer events edit a slot table, and the per-frame update reads its first two occupied slots to
 * choose which callbacks run. Up and exit both remove an entry and a drag only refreshes an
 * existing one, so a finger that slides off the area is ignored until it goes down again.
 */
#include "preview/csUIMultiMove.h"

#include <utility>

void csUIMultiMove::Describe(tvar::TypeTable<csUIMultiMove>& t) {
  t.Name("csUIMultiMove");
}

bool csUIMultiMove::PointerTable::Add(int id, PointerRecord record) {
  if (Find(id)) return false;
  if (freed_.empty()) {
    slots_.push_back(Entry{id, std::move(record)});
  } else {
    // The index comes from Remove, which has already emptied this slot, so no live entry is
    // overwritten.
    slots_[freed_.back()] = Entry{id, std::move(record)};
    freed_.pop_back();
  }
  ++count_;
  return true;
}

bool csUIMultiMove::PointerTable::Remove(int id) {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i] && slots_[i]->id == id) {
      // Emptied, not erased: erasing would shift later entries and make the indices in freed_
      // wrong.
      slots_[i].reset();
      freed_.push_back(i);
      --count_;
      return true;
    }
  }
  return false;
}

bool csUIMultiMove::PointerTable::Replace(int id, PointerRecord record) {
  for (auto& slot : slots_) {
    if (slot && slot->id == id) {
      slot->record = std::move(record);
      return true;
    }
  }
  return false;
}

const csUIMultiMove::PointerRecord* csUIMultiMove::PointerTable::Find(int id) const {
  for (const auto& slot : slots_)
    if (slot && slot->id == id) return &slot->record;
  return nullptr;
}

std::vector<int> csUIMultiMove::PointerTable::Ids() const {
  std::vector<int> ids;
  ids.reserve(static_cast<size_t>(count_));
  for (const auto& slot : slots_)
    if (slot) ids.push_back(slot->id);
  return ids;
}

void csUIMultiMove::Init(ActionOne one, ActionTwo two) {
  actionOne = std::move(one);
  actionTwo = std::move(two);
}

void csUIMultiMove::OnPointerDown(tvar::ui::PointerEventData& data) {
  dicPointerData.Add(data.pointerId, data.Share());
}

void csUIMultiMove::OnPointerUp(tvar::ui::PointerEventData& data) {
  // After an exit the entry is already gone, and this Remove changes nothing.
  dicPointerData.Remove(data.pointerId);
}

void csUIMultiMove::OnPointerExit(tvar::ui::PointerEventData& data) {
  dicPointerData.Remove(data.pointerId);
}

void csUIMultiMove::OnDrag(tvar::ui::PointerEventData& data) {
  dicPointerData.Replace(data.pointerId, data.Share());
}

void csUIMultiMove::OnUpdate() {
  const std::vector<int> ids = dicPointerData.Ids();
  // Copies of the callbacks: a callback may call Init or destroy this tracker.
  const ActionOne one = actionOne;
  const ActionTwo two = actionTwo;
  if (ids.size() == 1) {
    // A copy of the shared pointer, so the record outlives a callback that changes the table.
    PointerRecord record = *dicPointerData.Find(ids[0]);
    if (one) one(*record);
    // actionOne may have destroyed this tracker, so it is checked before the second call.
    if (two && IsAlive()) two(nullptr);
  } else if (ids.size() >= 2) {
    const PointerList list{*dicPointerData.Find(ids[0]), *dicPointerData.Find(ids[1])};
    if (two) two(&list);
  } else if (two) {
    two(nullptr);
  }
}
