// Layouts run only when something they read has changed. Every kind of change must reach the
// layout exactly as a pass in every frame put it: frame by frame after the change, and in the
// same step when the caller asks with RebuildLayout. A UI at rest runs no pass at all.

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/Engine.h"
#include "platform/Ui.h"
#include "tests/support/FixedTextMeasurer.h"

namespace tvar::ui::test {
namespace {

constexpr const char* kLongLabel = "A line of label text long enough to wrap onto a second one";

// Where every object under the canvas lies (hidden ones too), in pre-order.
struct Placement {
  std::string name;
  Rect world;
  bool operator==(const Placement&) const = default;
};
using Snapshot = std::vector<Placement>;

void PrintTo(const Placement& p, std::ostream* os) {
  *os << p.name << " (" << p.world.x << ", " << p.world.y << ") " << p.world.width << " x "
      << p.world.height;
}

void Collect(const SceneObject* o, Snapshot& out) {
  if (!o->IsAlive()) return;
  if (const UIRect* r = o->GetComponent<UIRect>()) out.push_back({o->Name(), r->WorldRect()});
  for (size_t i = 0; i < o->ChildCount(); ++i)
    Collect(o->Child(i), out);
}

UIRect* RectOf(SceneObject* o) {
  return o->GetComponent<UIRect>();
}

// A list as the screens build them, on a 1080 x 2340 canvas at scale 1: a vertical list across
// the top whose width follows the canvas, sizing its rows by a wrapped text, a layout element,
// a flexible grid and a row's own height; one row hidden. With EveryFrame::Pass every frame
// (and every RebuildLayout) runs a pass whatever changed: the reference.
enum class EveryFrame { OnlyOnChange, Pass };

class ListScene {
 public:
  explicit ListScene(EveryFrame everyFrame) : everyFrame_(everyFrame) {
    UiSystem::Install(engine);
    canvasObj = engine.CreateObject("Canvas");
    canvas = canvasObj->AddComponent<Canvas>();
    canvas->SetScreenSize({1080, 2340});
    content = Element("Content", canvasObj, {0, 0}, {-80, 10});
    RectOf(content)->SetAnchors({0, 1}, {1, 1});
    RectOf(content)->SetPivot({0, 1});
    list = content->AddComponent<VerticalLayoutGroup>();
    list->SetSpacing(10);
    list->SetPadding({10, 10, 20, 20});
    list->SetChildControlWidth(true);
    list->SetChildControlHeight(true);
    list->SetChildForceExpandHeight(false);

    label = Element("Label", content, {0, 0}, {10, 10})->AddComponent<Text>();
    label->SetText(kLongLabel);
    fixed = Element("Fixed", content, {0, 0}, {10, 10})->AddComponent<LayoutElement>();
    fixed->SetPreferredHeight(100);
    SceneObject* gridRow = Element("Grid", content, {0, 0}, {10, 10});
    grid = gridRow->AddComponent<GridLayoutGroup>();
    grid->SetCellSize({200, 50});
    grid->SetSpacing({10, 10});
    for (int i = 0; i < 7; ++i)
      Element("Cell" + std::to_string(i), gridRow, {0, 0}, {1, 1});
    plain = Element("Plain", content, {0, 0}, {30, 70});
    hidden = Element("Hidden", content, {0, 0}, {30, 40});
    hidden->SetActive(false);

    row = SceneObject::CreateTemplate("Extra");
    row->AddComponent<UIRect>();
    row->AddComponent<LayoutElement>()->SetPreferredHeight(55);
    Frames(5);
  }

  // A shown object with a UIRect: point anchors and pivot at the centre.
  SceneObject* Element(const std::string& name, SceneObject* parent, Vec2 pos, Vec2 size) {
    SceneObject* o = engine.CreateObject(name, parent);
    UIRect* r = o->AddComponent<UIRect>();
    r->SetAnchoredPosition(pos);
    r->SetSizeDelta(size);
    return o;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      if (everyFrame_ == EveryFrame::Pass) engine.MarkLayoutChanged();
      engine.Frame();
    }
  }
  void Rebuild() {
    if (everyFrame_ == EveryFrame::Pass) engine.MarkLayoutChanged();
    RebuildLayout(*canvasObj);
  }
  Snapshot Now() const {
    Snapshot s;
    Collect(canvasObj, s);
    return s;
  }
  std::uint64_t Passes() { return UiSystem::Of(engine).LayoutPassCount(); }

  tvar::test::FixedTextMeasurer measurer{{300, 150}};  // outlives the engine
  Engine engine;
  SceneObject* canvasObj = nullptr;
  Canvas* canvas = nullptr;
  SceneObject* content = nullptr;
  VerticalLayoutGroup* list = nullptr;
  Text* label = nullptr;
  LayoutElement* fixed = nullptr;
  GridLayoutGroup* grid = nullptr;
  SceneObject* plain = nullptr;
  SceneObject* hidden = nullptr;
  std::unique_ptr<SceneObject> row;

 private:
  EveryFrame everyFrame_;
};

TEST(LayoutAtRest, RunsNoPassWhateverTheFramesDo) {
  ListScene s(EveryFrame::OnlyOnChange);
  const Snapshot before = s.Now();
  const std::uint64_t passes = s.Passes();
  s.Frames(30);
  // The other callers: a scroll view or code that needs the rectangles, and the draw list.
  RebuildLayout(*s.content);
  std::vector<DrawItem> items;
  CollectDrawLists(s.engine, items);
  EXPECT_FALSE(items.empty());
  EXPECT_EQ(s.Passes(), passes);
  EXPECT_EQ(s.Now(), before);
  // Writing the values the fields already hold is no change either.
  RectOf(s.plain)->SetSizeDelta(RectOf(s.plain)->SizeDelta());
  s.grid->SetCellSize(s.grid->CellSize());
  s.label->SetText(kLongLabel);
  s.canvas->SetScreenSize({1080, 2340});
  s.Frames(5);
  EXPECT_EQ(s.Passes(), passes);
  // The same scene with a pass in every frame lies in the same place.
  ListScene old(EveryFrame::Pass);
  old.Frames(30);
  EXPECT_EQ(old.Now(), before);
}

struct Change {
  const char* name;
  void (*apply)(ListScene& t);
};

const std::vector<Change>& Changes() {
  static const std::vector<Change> changes = {
      // Rectangles.
      {"list width (size delta)",
       [](ListScene& t) {
         RectOf(t.content)->SetSizeDelta({-500, 10});
       }},
      {"list width (anchors)",
       [](ListScene& t) {
         RectOf(t.content)->SetAnchorMax({0.5f, 1});
       }},
      {"list width (offsets)",
       [](ListScene& t) {
         RectOf(t.content)->SetOffsetMax({-300, 0});
       }},
      {"row height",
       [](ListScene& t) {
         RectOf(t.plain)->SetSizeDelta({30, 90});
       }},
      {"row pivot",
       [](ListScene& t) {
         RectOf(t.plain)->SetPivot({0, 0});
       }},
      {"row moved by code",
       [](ListScene& t) {
         RectOf(t.plain)->SetAnchoredPosition({40, -30});
       }},
      {"row sized along an edge",
       [](ListScene& t) { RectOf(t.plain)->SetInsetAndSizeFromParentEdge(Edge::Bottom, 5, 20); }},
      // The hierarchy.
      {"row hidden", [](ListScene& t) { t.plain->SetActive(false); }},
      {"row shown", [](ListScene& t) { t.hidden->SetActive(true); }},
      {"rows reordered", [](ListScene& t) { t.plain->SetSiblingIndex(0); }},
      {"row added",
       [](ListScene& t) {
         t.engine.CreateObject("New", t.content)->AddComponent<UIRect>();
         t.content->Child(t.content->ChildCount() - 1)->SetSiblingIndex(0);
       }},
      {"row instantiated", [](ListScene& t) { t.engine.Instantiate(*t.row, t.content); }},
      {"row destroyed", [](ListScene& t) { t.engine.Destroy(t.fixed->Owner()); }},
      {"row moved to another parent",
       [](ListScene& t) { t.fixed->Owner()->SetParent(t.canvasObj); }},
      {"grid cell hidden", [](ListScene& t) { t.grid->Owner()->Child(0)->SetActive(false); }},
      // Layout element and group settings.
      {"preferred height", [](ListScene& t) { t.fixed->SetPreferredHeight(160); }},
      {"ignores layout", [](ListScene& t) { t.fixed->SetIgnoreLayout(true); }},
      {"layout element disabled",
       [](ListScene& t) {
         t.fixed->SetIgnoreLayout(true);
         t.Frames(1);
         t.fixed->SetEnabled(false);  // the row takes part again
       }},
      {"layout element added",
       [](ListScene& t) {
         LayoutElement* e = t.plain->AddComponent<LayoutElement>();
         e->SetIgnoreLayout(true);
       }},
      {"list spacing", [](ListScene& t) { t.list->SetSpacing(25); }},
      {"list padding",
       [](ListScene& t) {
         t.list->SetPadding({40, 0, 5, 5});
       }},
      {"list fits its width",
       [](ListScene& t) { t.list->SetHorizontalFit(FitMode::PreferredSize); }},
      {"list controls widths again",
       [](ListScene& t) {
         t.list->SetChildControlWidth(false);
         RectOf(t.plain)->SetSizeDelta({30, 70});
         t.Frames(1);
         t.list->SetChildControlWidth(true);
       }},
      {"list alignment",
       [](ListScene& t) {
         t.list->SetChildControlWidth(false);
         RectOf(t.plain)->SetSizeDelta({30, 70});
         t.Frames(1);
         t.list->SetChildAlignment(TextAlign::UpperRight);
       }},
      {"grid cell size",
       [](ListScene& t) {
         t.grid->SetCellSize({300, 60});
       }},
      {"grid spacing",
       [](ListScene& t) {
         t.grid->SetSpacing({40, 0});
       }},
      {"grid columns fixed",
       [](ListScene& t) {
         t.grid->SetConstraint(GridConstraint::FixedColumnCount);
         t.grid->SetConstraintCount(2);
       }},
      {"grid start corner", [](ListScene& t) { t.grid->SetStartCorner(Corner::LowerRight); }},
      {"grid start axis", [](ListScene& t) { t.grid->SetStartAxis(Axis::Vertical); }},
      {"grid disabled, the list sizes its row by its rectangle",
       [](ListScene& t) {
         t.grid->SetEnabled(false);
         t.Frames(1);
         RectOf(t.grid->Owner())->SetSizeDelta({10, 300});
       }},
      // Texts that the list sizes a row by.
      {"text string", [](ListScene& t) { t.label->SetText("Short"); }},
      {"text font size", [](ListScene& t) { t.label->fontSize = 60; }},
      {"text line spacing", [](ListScene& t) { t.label->lineSpacing = 1.5f; }},
      {"text no longer wraps",
       [](ListScene& t) { t.label->horizontalOverflow = HorizontalWrapMode::Overflow; }},
      {"text tags shown as written",
       [](ListScene& t) {
         // 46 characters fit one line of the list; with the tags shown they need two.
         t.label->SetText("<b>" + std::string(46, 'x') + "</b>");
         t.Frames(1);
         t.label->richText = false;
       }},
      {"text changed while disabled, then enabled",
       [](ListScene& t) {
         t.label->SetEnabled(false);
         t.Frames(1);
         t.label->SetText("Short");
         t.Frames(1);
         t.label->SetEnabled(true);
       }},
      {"text added to a row",
       [](ListScene& t) { t.plain->AddComponent<Text>()->SetText(kLongLabel); }},
      {"text measurer arrives",
       [](ListScene& t) { t.engine.SetService<ITextMeasurer>(&t.measurer); }},
      // The screen.
      {"screen narrower",
       [](ListScene& t) {
         t.canvas->SetScreenSize({800, 2340});
       }},
      {"screen turned",
       [](ListScene& t) {
         t.canvas->SetScreenSize({2340, 1080});
       }},
      {"canvas scale",
       [](ListScene& t) {
         t.canvas->uiScaleMode = ScaleMode::ConstantPixelSize;
         t.canvas->scaleFactor = 2;
       }},
  };
  return changes;
}

enum class Ask { NextFrames, SameStep };

class LayoutChange : public ::testing::TestWithParam<std::tuple<size_t, Ask>> {};

TEST_P(LayoutChange, LaysOutAsAPassInEveryFrameDid) {
  const auto [index, ask] = GetParam();
  const Change& c = Changes()[index];
  ListScene now(EveryFrame::OnlyOnChange), old(EveryFrame::Pass);
  ASSERT_EQ(now.Now(), old.Now());
  const std::uint64_t passes = now.Passes();
  c.apply(now);
  c.apply(old);
  const Snapshot unlaid = now.Now();
  if (ask == Ask::SameStep) {
    now.Rebuild();  // what a caller that needs the rectangles at once does
    old.Rebuild();
    EXPECT_EQ(now.Now(), old.Now()) << "in the same step";
  }
  for (int frame = 1; frame <= 4; ++frame) {
    now.Frames(1);
    old.Frames(1);
    EXPECT_EQ(now.Now(), old.Now()) << "frame " << frame << " after the change";
  }
  EXPECT_NE(unlaid, old.Now()) << "the change needs a layout pass, so a missed mark would show";
  EXPECT_GT(now.Passes(), passes);
  // Then it rests again.
  const std::uint64_t after = now.Passes();
  now.Frames(10);
  EXPECT_EQ(now.Passes(), after);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, LayoutChange,
                         ::testing::Combine(::testing::Range(size_t{0}, Changes().size()),
                                            ::testing::Values(Ask::NextFrames, Ask::SameStep)),
                         [](const ::testing::TestParamInfo<LayoutChange::ParamType>& param) {
                           std::string name = Changes()[std::get<0>(param.param)].name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name + (std::get<1>(param.param) == Ask::SameStep
                                              ? "_SameStep"
                                              : "_NextFrames");
                         });

}  // namespace
}  // namespace tvar::ui::test
