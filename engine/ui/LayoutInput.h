#pragma once
// Layout inputs: the fields that UI layouts read (rectangles, layout group and element
// settings) are private and written through setters that move the engine's layout revision
// on when a value really changes, so that layouts are redone then and only then (see
// RebuildLayout in LayoutGroup.h). Writing the value a field already has changes nothing;
// that is what lets a layout pass that lands where it already was count as settled.

#include <type_traits>

#include "engine/Component.h"

namespace tvar::ui {

// Moves the layout revision of the component's engine on; nothing for a template's component
// (instantiating the template moves it).
void MarkLayoutChanged(const Component& component);

// Stores value in field, marking the layouts changed when it differs.
template <class T>
void SetLayoutInput(const Component& owner, T& field, const std::type_identity_t<T>& value) {
  if (field == value) return;
  field = value;
  MarkLayoutChanged(owner);
}

}  // namespace tvar::ui
