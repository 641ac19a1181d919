/*
 * Places children in equal cells and computes the size that a grid of them prefers. PreferredSize
 * and SetChildren each derive column and row counts from the constraint, and Span turns counts
 * into lengths. The Flexible counts depend on the rectangle's current size, so a fitted width has
 * to be applied before the rows are counted.
 */
#include "engine/ui/GridLayoutGroup.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace tvar::ui {

std::span<const EnumName<Corner>> UiEnumNames(Corner) {
  static constexpr EnumName<Corner> n[] = {{"UpperLeft", Corner::UpperLeft},
                                           {"UpperRight", Corner::UpperRight},
                                           {"LowerLeft", Corner::LowerLeft},
                                           {"LowerRight", Corner::LowerRight}};
  return n;
}
std::span<const EnumName<GridConstraint>> UiEnumNames(GridConstraint) {
  static constexpr EnumName<GridConstraint> n[] = {
      {"Flexible", GridConstraint::Flexible},
      {"FixedColumnCount", GridConstraint::FixedColumnCount},
      {"FixedRowCount", GridConstraint::FixedRowCount}};
  return n;
}

void GridLayoutGroup::Describe(TypeTable<GridLayoutGroup>& t) {
  t.Name("GridLayoutGroup")
      .Field("cellSize", &GridLayoutGroup::cellSize_)
      .Field("spacing", &GridLayoutGroup::spacing_)
      .Field("startCorner", &GridLayoutGroup::startCorner_)
      .Field("startAxis", &GridLayoutGroup::startAxis_)
      .Field("constraint", &GridLayoutGroup::constraint_)
      .Field("constraintCount", &GridLayoutGroup::constraintCount_);
  DescribeLayoutGroup(t);
}

namespace {
// Division rounded up: 7 children over 3 columns need (7 + 2) / 3 = 3 rows.
int CeilDiv(int n, int d) {
  return d <= 0 ? n : (n + d - 1) / d;
}
// How many cells of `cell` with `spacing` fit into `space`; at least one.
int CellsThatFit(float space, float cell, float spacing) {
  // Dividing by a zero or negative step would give no usable count. INT_MAX stands for no limit,
  // and the callers cap it by the number of children.
  if (cell + spacing <= 0) return INT_MAX;
  // The last cell has no spacing after it, so one spacing is added to the space: 320 with cells of
  // 100 and spacing 10 gives 330 / 110 = 3. The 0.001 keeps rounding errors from losing a cell
  // that fits exactly.
  return std::max(1, static_cast<int>(std::floor((space + spacing + 0.001f) / (cell + spacing))));
}
// Length of a row of cells with gaps only between them: 3 cells of 100 with spacing 10 take 320.
float Span(int cells, float cell, float spacing) {
  return cells <= 0 ? 0.0f
                    : static_cast<float>(cells) * cell + static_cast<float>(cells - 1) * spacing;
}
}  // namespace

int GridLayoutGroup::Columns(int n, float width) const {
  int count = std::max(1, constraintCount_);
  switch (constraint_) {
    case GridConstraint::FixedColumnCount:
      return count;
    case GridConstraint::FixedRowCount:
      return std::max(1, CeilDiv(n, count));
    default:
      return CellsThatFit(width - Padding().Horizontal(), cellSize_.x, spacing_.x);
  }
}

Vec2 GridLayoutGroup::PreferredSize() const {
  int n = static_cast<int>(LayoutChildren().size());
  int count = std::max(1, constraintCount_);
  int prefColumns = 0;
  switch (constraint_) {
    case GridConstraint::FixedColumnCount:
      prefColumns = count;
      break;
    case GridConstraint::FixedRowCount:
      prefColumns = CeilDiv(n, count);
      break;
    default:
      // Without a constraint the preferred width aims at a square block: 10 children ask for 4
      // columns.
      prefColumns = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(n))));
  }
  int rows = 0;
  if (constraint_ == GridConstraint::FixedRowCount) {
    rows = count;
  } else {
    // Rows follow from the width the rectangle has now and not from prefColumns, so the preferred
    // height is right only after the width has been set.
    UIRect* r = OwnRect();
    float width = r ? r->WorldRect().width : 0;
    int cols = constraint_ == GridConstraint::FixedColumnCount ? count : Columns(n, width);
    // The cap keeps an INT_MAX column count from overflowing in CeilDiv. The lower bound of 1
    // gives 0 rows for 0 children.
    cols = std::min(cols, std::max(n, 1));
    rows = CeilDiv(n, cols);
  }
  return {Padding().Horizontal() + Span(prefColumns, cellSize_.x, spacing_.x),
          Padding().Vertical() + Span(rows, cellSize_.y, spacing_.y)};
}

void GridLayoutGroup::SetChildren() {
  UIRect* own = OwnRect();
  if (!own) return;
  std::vector<UIRect*> children = LayoutChildren();
  int n = static_cast<int>(children.size());
  if (n == 0) return;
  Vec2 size = own->WorldRect().size();

  int cellCountX = 1, cellCountY = 1;
  int count = std::max(1, constraintCount_);
  if (constraint_ == GridConstraint::FixedColumnCount) {
    cellCountX = count;
    cellCountY = std::max(1, CeilDiv(n, cellCountX));
  } else if (constraint_ == GridConstraint::FixedRowCount) {
    cellCountY = count;
    cellCountX = std::max(1, CeilDiv(n, cellCountY));
  } else {
    cellCountX = CellsThatFit(size.x - Padding().Horizontal(), cellSize_.x, spacing_.x);
    cellCountY = CellsThatFit(size.y - Padding().Vertical(), cellSize_.y, spacing_.y);
  }

  // Relies on the order of Corner: odd values are the right corners, and values from 2 up are the
  // lower ones.
  int cornerX = static_cast<int>(startCorner_) % 2;
  int cornerY = static_cast<int>(startCorner_) / 2;
  // perMainAxis is how many children go in before the next line starts; actualX and actualY are
  // the cells really used. If 5 columns fit but there are 3 children, the block is 3 by 1, and
  // alignment works on that instead of on empty cells.
  int perMainAxis = 0, actualX = 0, actualY = 0;
  if (startAxis_ == Axis::Horizontal) {
    perMainAxis = std::min(cellCountX, n);
    actualX = std::clamp(cellCountX, 1, n);
    actualY = std::clamp(cellCountY, 1, CeilDiv(n, perMainAxis));
  } else {
    perMainAxis = std::min(cellCountY, n);
    actualY = std::clamp(cellCountY, 1, n);
    actualX = std::clamp(cellCountX, 1, CeilDiv(n, perMainAxis));
  }
  float startX = GetStartOffset(Axis::Horizontal, Span(actualX, cellSize_.x, spacing_.x));
  float startY = GetStartOffset(Axis::Vertical, Span(actualY, cellSize_.y, spacing_.y));
  for (int i = 0; i < n; ++i) {
    int px = 0, py = 0;
    if (startAxis_ == Axis::Horizontal) {
      // With 3 per row, child 4 lands in column 1 of row 1.
      px = i % perMainAxis;
      py = i / perMainAxis;
    } else {
      px = i / perMainAxis;
      py = i % perMainAxis;
    }
    // Counts from the far side for a right or lower start corner: in 3 columns, column 0 becomes
    // 2.
    if (cornerX == 1) px = actualX - 1 - px;
    if (cornerY == 1) py = actualY - 1 - py;
    SetChildAlongAxis(*children[i], Axis::Horizontal,
                      startX + (cellSize_.x + spacing_.x) * static_cast<float>(px), cellSize_.x);
    SetChildAlongAxis(*children[i], Axis::Vertical,
                      startY + (cellSize_.y + spacing_.y) * static_cast<float>(py), cellSize_.y);
  }
}

}  // namespace tvar::ui
