/*
 * Checks where grid and vertical list layouts put their children and what size they give the
 * object they sit on. A test builds a small tree under the canvas, sets the group's fields, runs
 * one frame so the layout takes effect, then compares rectangles. Positions are read as distances
 * from the parent's top-left corner, so expected values add up from padding, cell or row sizes and
 * spacing. Two of the tests then change something and run a second frame.
 */
#include <gtest/gtest.h>

#include "tests/engine_ui/UiFixture.h"

namespace tvar::ui::test {
namespace {

class LayoutTest : public UiTest {
 protected:
  // A content rectangle pinned to the canvas's top-left corner, pivot at its top.
  SceneObject* Content(float width) {
    // The height of 10 is a placeholder that the layout group replaces; with the pivot at the top,
    // the content grows downwards.
    return Element("Content", nullptr, {0, 0}, {width, 10}, {0, 1}, {0, 1});
  }
  static Vec2 TopLeftOf(SceneObject* child, SceneObject* parent) {
    ui::Rect p = parent->GetComponent<UIRect>()->WorldRect();
    ui::Rect c = child->GetComponent<UIRect>()->WorldRect();
    // World y points up, so y is subtracted the other way round to give a positive distance
    // downwards.
    return {c.xMin() - p.xMin(), p.yMax() - c.yMax()};  // distance from the parent's top-left
  }
};

TEST_F(LayoutTest, GridPlacesShownChildrenInRowsAndSizesTheContent) {
  struct Case {
    const char* name;
    GridConstraint constraint;
    int count;
    float width;
    int children;
    std::vector<int> hidden;
    // The expected columns. Width 370 less the left padding of 20 leaves 350: three cells and two
    // gaps take 320, a fourth would need 430. Width 240 leaves 220, where two cells take 210.
    int columns;
  } cases[] = {
      {"flexible: three columns fit", GridConstraint::Flexible, 0, 370, 7, {2}, 3},
      {"flexible: exactly two fit", GridConstraint::Flexible, 0, 240, 5, {}, 2},
      {"fixed two columns in a wide grid", GridConstraint::FixedColumnCount, 2, 1000, 5, {0, 4}, 2},
      {"one child", GridConstraint::Flexible, 0, 370, 1, {}, 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    SceneObject* content = Content(c.width);
    auto* grid = content->AddComponent<GridLayoutGroup>();
    grid->SetCellSize({100, 50});
    grid->SetSpacing({10, 5});
    grid->SetPadding({20, 0, 30, 0});
    grid->SetConstraint(c.constraint);
    grid->SetConstraintCount(c.count);
    std::vector<SceneObject*> kids;
    for (int i = 0; i < c.children; ++i) {
      kids.push_back(Element("Cell" + std::to_string(i), content, {0, 0}, {1, 1}));
      for (int h : c.hidden)
        if (h == i) kids.back()->SetActive(false);
    }
    engine.RunFrames(1);  // laid out in the event step
    int shown = 0;
    for (int i = 0; i < c.children; ++i) {
      SCOPED_TRACE(i);
      UIRect* r = kids[static_cast<size_t>(i)]->GetComponent<UIRect>();
      // A hidden child takes no cell, so the count of shown ones stays put: with child 2 hidden,
      // child 3 is expected in column 2 of row 0, at x = 240.
      if (!kids[static_cast<size_t>(i)]->ActiveSelf()) continue;
      int col = shown % c.columns, row = shown / c.columns;
      Vec2 tl = TopLeftOf(kids[static_cast<size_t>(i)], content);
      EXPECT_NEAR(tl.x, 20 + 110 * col, 1e-3f);
      EXPECT_NEAR(tl.y, 30 + 55 * row, 1e-3f);
      EXPECT_NEAR(r->WorldRect().width, 100, 1e-3f);
      EXPECT_NEAR(r->WorldRect().height, 50, 1e-3f);
      ++shown;
    }
    // Division rounded up, so a part-filled last row counts: 5 shown in 2 columns give 3 rows.
    int rows = (shown + c.columns - 1) / c.columns;
    // There is one gap fewer than there are rows: 3 rows need 30 + 150 + 10 = 190.
    EXPECT_NEAR(content->GetComponent<UIRect>()->WorldRect().height,
                30 + 50 * rows + 5 * (rows - 1), 1e-3f);
    engine.Destroy(content);
  }
}

TEST_F(LayoutTest, ChangingCellSizeRelaysTheSizeButtons) {
  // The AR screen's size buttons: an 800-wide grid, cell width 800 / n for n of 4 or more.
  SceneObject* gridObj = Element("Grid", nullptr, {0, -800}, {800, 80});
  auto* grid = gridObj->AddComponent<GridLayoutGroup>();
  // The grid leaves its own height as set here, instead of fitting it to the rows.
  grid->SetVerticalFit(FitMode::Unconstrained);
  for (int i = 0; i < 5; ++i)
    Element("B" + std::to_string(i), gridObj, {0, 0}, {10, 10});
  // Five cells of 160 fill the 800 exactly, so the last must not wrap; if it did, it would lie at
  // x = 0, y = 80.
  grid->SetCellSize({800.0f / 5, 80});
  engine.RunFrames(1);
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    Vec2 tl = TopLeftOf(gridObj->Child(i), gridObj);
    EXPECT_NEAR(tl.x, 160.0f * static_cast<float>(i), 1e-3f);
    EXPECT_NEAR(tl.y, 0, 1e-3f);
  }
  EXPECT_NEAR(gridObj->GetComponent<UIRect>()->SizeDelta().y, 80, 1e-3f);
  // The cell size is the sole change before the next frame. Five cells now take 725, still one
  // row, with the fifth at x = 580.
  grid->SetCellSize({145, 80});
  engine.RunFrames(1);
  EXPECT_NEAR(TopLeftOf(gridObj->Child(4), gridObj).x, 145 * 4, 1e-3f);
}

TEST_F(LayoutTest, VerticalListStacksShownChildrenWithSpacing) {
  SceneObject* content = Content(500);
  auto* list = content->AddComponent<VerticalLayoutGroup>();
  list->SetSpacing(10);
  list->SetPadding({0, 0, 5, 15});
  list->SetChildControlWidth(true);
  list->SetChildForceExpandWidth(true);
  list->SetChildForceExpandHeight(false);
  float heights[] = {100, 50, 999, 70};
  std::vector<SceneObject*> kids;
  for (int i = 0; i < 4; ++i)
    kids.push_back(Element("Row" + std::to_string(i), content, {0, 0}, {30, heights[i]}));
  kids[2]->SetActive(false);
  engine.RunFrames(1);
  // Tops follow from padding and the rows before: 5, then 5 + 100 + 10 = 115, then 115 + 50 + 10 =
  // 175. The -1 belongs to the hidden row and is not read.
  float wantTop[] = {5, 115, -1, 175};
  for (int i : {0, 1, 3}) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(TopLeftOf(kids[static_cast<size_t>(i)], content).y, wantTop[i], 1e-3f);
    EXPECT_NEAR(kids[static_cast<size_t>(i)]->GetComponent<UIRect>()->WorldRect().width, 500,
                1e-3f);
    EXPECT_NEAR(kids[static_cast<size_t>(i)]->GetComponent<UIRect>()->WorldRect().height,
                heights[i], 1e-3f);
  }
  EXPECT_NEAR(content->GetComponent<UIRect>()->WorldRect().height, 5 + 100 + 50 + 70 + 20 + 15,
              1e-3f);
  // A row shown later joins the list in its place on the next frame.
  kids[2]->SetActive(true);
  engine.RunFrames(1);
  // The shown row takes the place at 175, which pushes the last one down by its height of 999 and
  // one gap.
  EXPECT_NEAR(TopLeftOf(kids[3], content).y, 175 + 999 + 10, 1e-3f);
}

TEST_F(LayoutTest, VerticalListControlsHeightsFromPreferredSizes) {
  SceneObject* content = Content(400);
  auto* list = content->AddComponent<VerticalLayoutGroup>();
  list->SetChildControlHeight(true);
  list->SetChildForceExpandHeight(false);
  SceneObject* a = Element("A", content, {0, 0}, {30, 10});
  a->AddComponent<LayoutElement>()->SetPreferredHeight(120);
  SceneObject* b = Element("B", content, {0, 0}, {30, 10});
  // A grid inside the list: its preferred height counts (two rows of 40).
  auto* inner = b->AddComponent<GridLayoutGroup>();
  // The fixed count gives two columns although B is just 30 wide, less than one cell of 50.
  inner->SetConstraint(GridConstraint::FixedColumnCount);
  inner->SetConstraintCount(2);
  inner->SetCellSize({50, 40});
  for (int i = 0; i < 3; ++i)
    Element("C" + std::to_string(i), b, {0, 0}, {1, 1});
  engine.RunFrames(1);
  EXPECT_NEAR(a->GetComponent<UIRect>()->WorldRect().height, 120, 1e-3f);
  EXPECT_NEAR(b->GetComponent<UIRect>()->WorldRect().height, 80, 1e-3f);
  EXPECT_NEAR(TopLeftOf(b, content).y, 120, 1e-3f);
  // 120 for A and 80 for B, with no spacing set; a single frame settles both the inner grid and
  // the outer list.
  EXPECT_NEAR(content->GetComponent<UIRect>()->WorldRect().height, 200, 1e-3f);
  EXPECT_NEAR(TopLeftOf(b->Child(2), b).y, 40, 1e-3f);
}

}  // namespace
}  // namespace tvar::ui::test
