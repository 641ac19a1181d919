#pragma once
// Grid layout: the children in cells of cellSize with spacing between them, filled from
// startCorner along startAxis (rows first by default). The column count is constraintCount
// (FixedColumnCount), follows from the row count (FixedRowCount), or is as many as fit in the
// width (Flexible, at least one). The block of cells sits inside the padding by
// childAlignment. See LayoutGroup.h for when it runs and how it sizes itself.

#include "engine/ui/LayoutGroup.h"

namespace tvar::ui {

enum class Corner { UpperLeft, UpperRight, LowerLeft, LowerRight };
enum class GridConstraint { Flexible, FixedColumnCount, FixedRowCount };
std::span<const EnumName<Corner>> UiEnumNames(Corner);
std::span<const EnumName<GridConstraint>> UiEnumNames(GridConstraint);

class GridLayoutGroup : public Reflected<GridLayoutGroup, LayoutGroup> {
 public:
  static void Describe(TypeTable<GridLayoutGroup>& t);

  Vec2 cellSize{100, 100};
  Vec2 spacing;
  Corner startCorner = Corner::UpperLeft;
  Axis startAxis = Axis::Horizontal;
  GridConstraint constraint = GridConstraint::Flexible;
  int constraintCount = 2;

  Vec2 PreferredSize() const override;

 protected:
  void SetChildren() override;

 private:
  // Columns for n children at the current width (Flexible) or by the constraint.
  int Columns(int n, float width) const;
};

}  // namespace tvar::ui
