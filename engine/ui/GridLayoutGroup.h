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

  Vec2 CellSize() const { return cellSize_; }
  void SetCellSize(Vec2 v) { SetLayoutInput(*this, cellSize_, v); }
  Vec2 Spacing() const { return spacing_; }
  void SetSpacing(Vec2 v) { SetLayoutInput(*this, spacing_, v); }
  Corner StartCorner() const { return startCorner_; }
  void SetStartCorner(Corner v) { SetLayoutInput(*this, startCorner_, v); }
  Axis StartAxis() const { return startAxis_; }
  void SetStartAxis(Axis v) { SetLayoutInput(*this, startAxis_, v); }
  GridConstraint Constraint() const { return constraint_; }
  void SetConstraint(GridConstraint v) { SetLayoutInput(*this, constraint_, v); }
  int ConstraintCount() const { return constraintCount_; }
  void SetConstraintCount(int v) { SetLayoutInput(*this, constraintCount_, v); }

  Vec2 PreferredSize() const override;

 protected:
  void SetChildren() override;

 private:
  Vec2 cellSize_{100, 100};
  Vec2 spacing_;
  Corner startCorner_ = Corner::UpperLeft;
  Axis startAxis_ = Axis::Horizontal;
  GridConstraint constraint_ = GridConstraint::Flexible;
  int constraintCount_ = 2;

  // Columns for n children at the current width (Flexible) or by the constraint.
  int Columns(int n, float width) const;
};

}  // namespace tvar::ui
