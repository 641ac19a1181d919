/*
 * Keeps a list of options with a selected index, and builds the open list from ordinary scene
 * objects under the root canvas. Show creates a blocker over the whole canvas and then a list with
 * one row per option; a click on a row leads to Choose, a click on the blocker to Hide. The
 * references list_ and blocker_ hold the open parts until Hide clears them. The methods that
 * change options or value clamp the index and refresh the caption, while data read from a scene
 * waits for OnCreate to do both.
 */
#include "engine/ui/Dropdown.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIRect.h"

namespace tvar::ui {

void Dropdown::Describe(TypeTable<Dropdown>& t) {
  t.Name("Dropdown")
      .FieldWith("options",
                 [](Dropdown& d, const tvar::Value& v, LoadContext& ctx) -> std::string {
                   // Read into a temporary, so a failed read leaves the current options as they
                   // were.
                   std::vector<OptionData> o;
                   if (auto err = FieldCodec<std::vector<OptionData>>::Read(v, ctx, o);
                       !err.empty())
                     return err;
                   d.options_ = std::move(o);
                   return {};
                 })
      // Kept as written until the object is created, so "value" may come before "options".
      .FieldWith("value",
                 [](Dropdown& d, const tvar::Value& v, LoadContext&) -> std::string {
                   if (!v.IsInt()) return "expects an integer";
                   d.value_ = static_cast<int>(v.AsInt());
                   return {};
                 })
      .Field("captionText", &Dropdown::captionText)
      .Field("captionImage", &Dropdown::captionImage)
      .Field("onValueChanged", &Dropdown::onValueChanged)
      .Field("itemHeight", &Dropdown::itemHeight)
      .Field("itemFontSize", &Dropdown::itemFontSize)
      .Field("listColor", &Dropdown::listColor)
      .Field("itemColor", &Dropdown::itemColor)
      .Field("itemSelectedColor", &Dropdown::itemSelectedColor)
      .Field("itemTextColor", &Dropdown::itemTextColor)
      .Field("listSprite", &Dropdown::listSprite)
      .Field("itemSprite", &Dropdown::itemSprite)
      .Op("Show", &Dropdown::Show)
      .Op("Hide", &Dropdown::Hide)
      .Op("Choose", &Dropdown::Choose);
  DescribeSelectable(t);
}

int Dropdown::Clamped(int v) const {
  // An empty list would give std::clamp an upper bound of -1, below its lower one. With 3 options,
  // 7 becomes 2 and -1 becomes 0.
  if (options_.empty()) return 0;
  return std::clamp(v, 0, static_cast<int>(options_.size()) - 1);
}

int Dropdown::Value() const {
  return Clamped(value_);
}

void Dropdown::Set(int value, bool notify) {
  int v = Clamped(value);
  // Compared after clamping: with 3 options and the last one selected, setting 9 gives 2 again and
  // calls no listener.
  int old = Value();
  value_ = v;
  RefreshShownValue();
  // Listeners run last, when the value and the caption are already the new ones.
  if (notify && v != old) onValueChanged.Invoke(v);
}

void Dropdown::SetValue(int value) {
  Set(value, true);
}
void Dropdown::SetValueWithoutNotify(int value) {
  Set(value, false);
}

void Dropdown::SetOptions(std::vector<OptionData> options) {
  options_ = std::move(options);
  // A shorter list can leave the index past its end. Going from 5 options to 2 turns index 4 into
  // 1, without calling onValueChanged.
  value_ = Clamped(value_);
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
  for (auto& s : texts)
    options_.push_back({s, {}});
  value_ = Clamped(value_);
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<OptionData>& options) {
  options_.insert(options_.end(), options.begin(), options.end());
  value_ = Clamped(value_);
  RefreshShownValue();
}

void Dropdown::ClearOptions() {
  options_.clear();
  value_ = 0;
  RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
  const OptionData* o = options_.empty() ? nullptr : &options_[static_cast<size_t>(Value())];
  if (Text* t = captionText.Get()) t->SetText(o ? o->text : std::string());
  if (Image* img = captionImage.Get()) {
    img->sprite = o ? o->image : Sprite{};
    // An option without a picture, or an empty list, switches the caption image off.
    img->SetEnabled(static_cast<bool>(img->sprite));
  }
}

void Dropdown::Choose(int index) {
  if (!IsInteractable()) return;
  // Hiding first means that listeners run with the popup already given up, not still referenced by
  // this dropdown.
  Hide();
  SetValue(index);
}

void Dropdown::OnCreate() {
  value_ = Clamped(value_);
  RefreshShownValue();
}

void Dropdown::OnPointerClick(PointerEventData&) {
  if (!IsInteractable()) return;
  if (IsExpanded())
    Hide();
  else
    Show();
}

namespace {
UIRect* AddRect(SceneObject* o, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 pos, Vec2 size) {
  UIRect* r = o->AddComponent<UIRect>();
  r->SetAnchors(anchorMin, anchorMax);
  r->SetPivot(pivot);
  r->SetAnchoredPosition(pos);
  r->SetSizeDelta(size);
  return r;
}
}  // namespace

void Dropdown::Show() {
  // A second list while one is open would overwrite the references to the first, and Hide could no
  // longer reach it.
  if (IsExpanded() || !IsInteractable()) return;
  Canvas* root = Canvas::RootCanvasOf(Owner());
  UIRect* own = Owner()->GetComponent<UIRect>();
  if (!root || !own) return;
  SceneObject* canvasObj = root->Owner();
  Rect dr = own->WorldRect();
  Vec2 canvasSize = root->Size();
  // A height of zero or less means rows as tall as the dropdown itself.
  float ih = itemHeight > 0 ? itemHeight : dr.height;
  float listH = ih * static_cast<float>(options_.size());
  // Falls back to the caption's font size, then to 40 when there is no caption.
  float fontSize = itemFontSize > 0 ? itemFontSize : (captionText ? captionText->fontSize : 40.0f);

  // Created before the list, since later siblings are drawn over earlier ones and the rows must
  // lie on top.
  SceneObject* blocker = canvasObj->CreateChild("Blocker");
  AddRect(blocker, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  blocker->AddComponent<Image>()->color = Color::Clear();
  blocker->AddComponent<DropdownBlocker>()->dropdown = this;
  *blocker_ = blocker;

  // Below the dropdown, or above it when only that fits.
  bool above = dr.yMin() - listH < 0 && dr.yMax() + listH <= canvasSize.y;
  SceneObject* list = canvasObj->CreateChild("Dropdown List");
  // The pivot is the list's bottom edge when it opens upwards and its top edge otherwise, so it
  // touches the dropdown either way. Four rows of 60 make 240: for a dropdown from y 100 to 160,
  // opening below would reach -140, so the list takes 160 to 400 if the canvas is at least 400
  // high.
  AddRect(list, {0, 0}, {0, 0}, {0, above ? 0.0f : 1.0f}, {dr.x, above ? dr.yMax() : dr.yMin()},
          {dr.width, listH});
  Image* back = list->AddComponent<Image>();
  back->color = listColor;
  back->sprite = listSprite;
  // A sprite with a border is a nine-slice frame: its corners keep their size however long
  // the list is (stretched whole, they would blur into an ellipse).
  back->type = listSprite.border.IsZero() ? ImageType::Simple : ImageType::Sliced;
  *list_ = list;

  for (size_t i = 0; i < options_.size(); ++i) {
    SceneObject* item = list->CreateChild("Item " + std::to_string(i) + ": " + options_[i].text);
    // Anchored to the list's top edge and stretched over its width; with rows of 60, row 2 begins
    // 120 below the top.
    AddRect(item, {0, 1}, {1, 1}, {0.5f, 1}, {0, -ih * static_cast<float>(i)}, {0, ih});
    Image* img = item->AddComponent<Image>();
    img->color = static_cast<int>(i) == Value() ? itemSelectedColor : itemColor;
    img->sprite = itemSprite;
    img->type = itemSprite.border.IsZero() ? ImageType::Simple : ImageType::Sliced;
    auto* di = item->AddComponent<DropdownItem>();
    di->dropdown = this;
    // The row carries its position rather than its text, so options with equal texts stay
    // distinct.
    di->index = static_cast<int>(i);
    SceneObject* label = item->CreateChild("Item Label");
    UIRect* lr = AddRect(label, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    // Both offsets inset the label by 20 units, leaving 260 of a row 300 wide.
    lr->SetOffsetMin({20, 0});
    lr->SetOffsetMax({-20, 0});
    Text* text = label->AddComponent<Text>();
    text->SetText(options_[i].text);
    text->fontSize = fontSize;
    text->color = itemTextColor;
    text->alignment = TextAlign::MiddleLeft;
  }
}

namespace {
// Destroys an object of the open list unless its parent is being destroyed already (then it
// goes with it, and destroying it here would edit a child list that is being walked).
void DestroyPopupPart(Ref<SceneObject>& ref) {
  SceneObject* o = ref.Get();
  // Cleared on every path, even when the object is left to go with its parent, so a repeated Hide
  // finds nothing to do.
  ref = nullptr;
  if (!o) return;
  SceneObject* parent = o->Parent();
  Engine* e = o->GetEngine();
  if (!e || (parent && !parent->IsAlive())) return;
  e->Destroy(o);
}
}  // namespace

void Dropdown::Hide() {
  DestroyPopupPart(*list_);
  DestroyPopupPart(*blocker_);
}

void Dropdown::OnDisable() {
  Selectable::OnDisable();
  // The popup hangs under the canvas, not under this object, so it has to be removed explicitly
  // here and in OnDestroy.
  Hide();
}

void Dropdown::OnDestroy() {
  Hide();
}

void DropdownItem::Describe(TypeTable<DropdownItem>& t) {
  t.Name("DropdownItem")
      .Field("dropdown", &DropdownItem::dropdown)
      .Field("index", &DropdownItem::index);
}

void DropdownItem::OnPointerClick(PointerEventData&) {
  if (Dropdown* d = dropdown.Get()) d->Choose(index);
}

void DropdownBlocker::Describe(TypeTable<DropdownBlocker>& t) {
  t.Name("DropdownBlocker").Field("dropdown", &DropdownBlocker::dropdown);
}

void DropdownBlocker::OnPointerClick(PointerEventData&) {
  // Closes the list without touching the value, unlike a click on a row.
  if (Dropdown* d = dropdown.Get()) d->Hide();
}

}  // namespace tvar::ui
