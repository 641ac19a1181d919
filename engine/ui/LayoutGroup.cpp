/*
 * Measures layout elements and runs the groups that place them. RunLayoutGroups goes down the
 * shown tree and calls SetLayout on each enabled group, which fits its own rectangle and then lets
 * SetChildren of the concrete type place the children. A parent is laid out before its children,
 * so a nested group works from the size it has just been given.
 */
#include "engine/ui/LayoutGroup.h"

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/UiSystem.h"

namespace tvar::ui {

void MarkLayoutChanged(const Component& component) {
  if (Engine* e = component.GetEngine()) e->MarkLayoutChanged();
}

std::span<const EnumName<FitMode>> UiEnumNames(FitMode) {
  static constexpr EnumName<FitMode> n[] = {{"Unconstrained", FitMode::Unconstrained},
                                            {"PreferredSize", FitMode::PreferredSize}};
  return n;
}
std::span<const EnumName<Axis>> UiEnumNames(Axis) {
  static constexpr EnumName<Axis> n[] = {{"Horizontal", Axis::Horizontal},
                                         {"Vertical", Axis::Vertical}};
  return n;
}

void LayoutElement::Describe(TypeTable<LayoutElement>& t) {
  t.Name("LayoutElement")
      .Field("ignoreLayout", &LayoutElement::ignoreLayout_)
      .Field("preferredWidth", &LayoutElement::preferredWidth_)
      .Field("preferredHeight", &LayoutElement::preferredHeight_)
      .Field("flexibleWidth", &LayoutElement::flexibleWidth_)
      .Field("flexibleHeight", &LayoutElement::flexibleHeight_);
}

namespace {
// A disabled LayoutElement counts as absent, so neither its sizes nor its ignoreLayout apply.
LayoutElement* ActiveElement(const SceneObject* o) {
  LayoutElement* le = o->GetComponent<LayoutElement>();
  return le && le->Enabled() ? le : nullptr;
}
LayoutGroup* ActiveGroup(const SceneObject* o) {
  for (LayoutGroup* g : o->GetComponents<LayoutGroup>())
    if (g->Enabled()) return g;
  return nullptr;
}
}  // namespace

// Collects the direct children in sibling order, leaving out hidden ones so that they take no
// space. It tests a child's own active flag, so a hidden ancestor does not change the result.
std::vector<UIRect*> LayoutGroup::LayoutChildren() const {
  std::vector<UIRect*> out;
  const SceneObject* o = Owner();
  for (size_t i = 0; i < o->ChildCount(); ++i) {
    SceneObject* ch = o->Child(i);
    if (!ch->IsAlive() || !ch->ActiveSelf()) continue;
    UIRect* r = ch->GetComponent<UIRect>();
    if (!r) continue;
    if (LayoutElement* le = ActiveElement(ch); le && le->IgnoreLayout()) continue;
    out.push_back(r);
  }
  return out;
}

UIRect* LayoutGroup::OwnRect() const {
  return Owner()->GetComponent<UIRect>();
}

void LayoutGroup::SetLayout() {
  UIRect* r = OwnRect();
  if (!r) return;
  if (horizontalFit_ == FitMode::PreferredSize)
    r->SetSizeWithCurrentAnchors(Axis::Horizontal, PreferredSize().x);
  // The height may depend on the width just set (a flexible grid's column count).
  if (verticalFit_ == FitMode::PreferredSize)
    r->SetSizeWithCurrentAnchors(Axis::Vertical, PreferredSize().y);
  // Comes last because GetStartOffset reads the rectangle's size, which the fits above may have
  // changed.
  SetChildren();
}

Vec2 LayoutGroup::AlignmentFractions() const {
  // The alignment values run in rows of three: 5 is column 2 and row 1, giving (1, 0.5), the right
  // edge at middle height.
  int a = static_cast<int>(childAlignment_);
  int column = a % 3, row = a / 3;
  return {static_cast<float>(column) * 0.5f, static_cast<float>(row) * 0.5f};
}

// Distance from the left or top edge to the content. For a width of 400, paddings of 10 and
// content of 320, the surplus is 60, so centred content starts at 10 + 30 = 40. Content that is
// too large makes the surplus negative and, unless aligned to the start, moves it back past the
// padding.
float LayoutGroup::GetStartOffset(Axis axis, float requiredSpaceWithoutPadding) const {
  UIRect* r = OwnRect();
  Vec2 size = r ? r->WorldRect().size() : Vec2{};
  bool h = axis == Axis::Horizontal;
  float required = requiredSpaceWithoutPadding + (h ? padding_.Horizontal() : padding_.Vertical());
  float available = h ? size.x : size.y;
  float surplus = available - required;
  Vec2 align = AlignmentFractions();
  float alignment = h ? align.x : align.y;
  return (h ? padding_.left : padding_.top) + surplus * alignment;
}

void LayoutGroup::SetChildAlongAxis(UIRect& child, Axis axis, float pos, float size) {
  child.SetInsetAndSizeFromParentEdge(axis == Axis::Horizontal ? Edge::Left : Edge::Top, pos, size);
}

// Moves the child along the axis and keeps the size it has now.
void LayoutGroup::SetChildAlongAxis(UIRect& child, Axis axis, float pos) {
  Vec2 size = child.WorldRect().size();
  SetChildAlongAxis(child, axis, pos, axis == Axis::Horizontal ? size.x : size.y);
}

// Each axis is settled on its own: a LayoutElement value first, then an enabled group, then an
// enabled text, and otherwise the current size. An element can thus fix its width and still take
// its height from its text.
Vec2 LayoutPreferredSize(const UIRect& rect) {
  const SceneObject* o = rect.Owner();
  Vec2 current = rect.WorldRect().size();
  LayoutElement* le = ActiveElement(o);
  LayoutGroup* g = ActiveGroup(o);
  Text* t = o->GetComponent<Text>();
  if (t && !t->Enabled()) t = nullptr;
  // Text fields are not layout inputs with setters: the runtime remembers what it measured.
  if (t && !g)
    if (Engine* e = t->GetEngine())
      if (UiSystem* ui = UiSystem::Find(*e)) ui->NoteMeasuredText(*t);
  Vec2 out = current;
  // Zero is a real override; only negative values fall through to the next source.
  if (le && le->PreferredWidth() >= 0)
    out.x = le->PreferredWidth();
  else if (g)
    out.x = g->PreferredSize().x;
  else if (t)
    out.x = t->PreferredSize().x;
  // The text height is measured at the rectangle's current width and not at out.x, so a new width
  // affects it only once it has been set.
  if (le && le->PreferredHeight() >= 0)
    out.y = le->PreferredHeight();
  else if (g)
    out.y = g->PreferredSize().y;
  else if (t)
    out.y = t->PreferredSize(current.x).y;
  return out;
}

// An unset value of -1 and a missing element both give 0, meaning no share of the spare room.
float LayoutFlexible(const UIRect& rect, Axis axis) {
  LayoutElement* le = ActiveElement(rect.Owner());
  if (!le) return 0;
  float f = axis == Axis::Horizontal ? le->FlexibleWidth() : le->FlexibleHeight();
  return f > 0 ? f : 0;
}

// Stops at a hidden object, so nothing below it is laid out.
void RunLayoutGroups(SceneObject& root) {
  if (!root.IsAlive() || !root.ActiveInHierarchy()) return;
  // No list is built per object: a pass walks the shown UI as it is.
  for (auto& c : root.Components())
    if (auto* g = c->As<LayoutGroup>(); g && c->IsAlive() && g->Enabled()) g->SetLayout();
  for (size_t i = 0; i < root.ChildCount(); ++i)
    RunLayoutGroups(*root.Child(i));
}

// Goes through the UI runtime when the engine has one, and otherwise runs the groups directly.
void RebuildLayout(SceneObject& root) {
  Engine* e = root.GetEngine();
  if (UiSystem* ui = e ? UiSystem::Find(*e) : nullptr)
    ui->RebuildLayout(root);
  else
    RunLayoutGroups(root);
}

}  // namespace tvar::ui
