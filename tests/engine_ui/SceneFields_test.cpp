/*
 * Checks that component fields can be set from scene data, and that the button and dropdown
 * listeners described there run. Values go through SetField, which finds the field in the
 * component's type table and returns an error text, empty on success. Paths in the values are
 * resolved by SceneContext, so an object named by an "@" path must exist before the field is set.
 * Listener tests then tap, click or choose, and read what the Receiver on the target recorded.
 */
#include <gtest/gtest.h>

#include <map>

#include "engine/Log.h"
#include "tests/engine_ui/UiFixture.h"

namespace tvar::ui::test {
namespace {

// Resolves "@path" against the engine's scene; images are made up, named by their path.
class SceneContext final : public LoadContext {
 public:
  // Keeps a reference, so the engine must outlive this context.
  explicit SceneContext(Engine& e) : engine_(e) {}
  SceneObject* ResolveObject(const std::string& path) override {
    // A path without the leading "@" resolves to no object; the rest, such as "Canvas/Main", is
    // looked up from the scene's root.
    if (path.empty() || path[0] != '@') return nullptr;
    return engine_.FindObject(path.substr(1));
  }
  const SceneObject* ResolveTemplate(const std::string&) override { return nullptr; }
  std::shared_ptr<const TextAsset> LoadText(const std::string&, std::string* error) override {
    *error = "no text assets here";
    return nullptr;
  }
  std::shared_ptr<Texture> LoadTexture(const std::string& path, std::string* error) override {
    // The one path that fails, so a test can check that a load error reaches the caller.
    if (path == "missing.png") {
      *error = "no such file";
      return nullptr;
    }
    // The lookup inserts an empty entry for a new path, which is filled below; asking again for
    // the same path returns the same texture.
    auto& t = textures_[path];
    if (!t) {
      t = std::make_shared<Texture>(8, 8);
      t->name = path;
    }
    return t;
  }

 private:
  Engine& engine_;
  std::map<std::string, std::shared_ptr<Texture>> textures_;
};

// Sets a field through the component's type table, as scene data does.
std::string SetField(Component& c, const std::string& field, const tvar::Value& v,
                     LoadContext& ctx) {
  // The lookup goes by the component's own type, so a misspelled field name comes back as an error
  // text and the component is left alone.
  const FieldInfo* f = c.Type().FindField(field);
  if (!f) return "no field " + field;
  return f->read(c, v, ctx);
}

using Arr = tvar::Value::Array;
using Obj = tvar::Value::Object;

class SceneFieldsTest : public UiTest {
 protected:
  // The engine belongs to the base fixture, so it is built before this member and destroyed after
  // it.
  SceneContext ctx{engine};
};

TEST_F(SceneFieldsTest, ColoursSpritesAndEnumsRead) {
  Image* img = ImageRect("Img", nullptr, {0, 0}, {10, 10})->GetComponent<Image>();
  EXPECT_EQ(SetField(*img, "color", Arr{0.5, 0.25, 1, 0.75}, ctx), "");
  EXPECT_EQ(img->color, (Color{0.5f, 0.25f, 1, 0.75f}));
  // Three numbers are enough: alpha becomes 1 and does not keep the 0.75 set just before.
  EXPECT_EQ(SetField(*img, "color", Arr{1, 0, 0}, ctx), "");
  EXPECT_EQ(img->color, (Color{1, 0, 0, 1}));
  EXPECT_NE(SetField(*img, "color", Arr{1, 0}, ctx), "");
  EXPECT_NE(SetField(*img, "color", "red", ctx), "");

  // A sprite is given either as a plain texture path or as an object that adds a border.
  EXPECT_EQ(SetField(*img, "sprite", "sprites/back.png", ctx), "");
  ASSERT_TRUE(img->sprite);
  EXPECT_EQ(img->sprite.texture->name, "sprites/back.png");
  EXPECT_EQ(
      SetField(*img, "sprite", Obj{{"texture", "sprites/b.png"}, {"border", Arr{1, 2, 3, 4}}}, ctx),
      "");
  EXPECT_EQ(img->sprite.border, (SpriteBorder{1, 2, 3, 4}));
  // The loader's message comes back word for word as the field's error.
  EXPECT_EQ(SetField(*img, "sprite", "missing.png", ctx), "no such file");
  EXPECT_NE(SetField(*img, "sprite", Obj{{"texture", "a.png"}, {"border", Arr{1, 2}}}, ctx), "");

  EXPECT_EQ(SetField(*img, "type", "Filled", ctx), "");
  EXPECT_EQ(img->type, ImageType::Filled);
  // An enum also reads from its number: 2 gives Radial360.
  EXPECT_EQ(SetField(*img, "fillMethod", 2, ctx), "");
  EXPECT_EQ(img->fillMethod, FillMethod::Radial360);
  // An unknown name is refused with the list of accepted ones.
  EXPECT_EQ(SetField(*img, "type", "Tiled", ctx), "expects one of Simple, Sliced, Filled");
}

TEST_F(SceneFieldsTest, RectangleOffsetsApplyInAuthoredOrder) {
  UIRect* r = Fill("Frame", canvasObj)->GetComponent<UIRect>();
  EXPECT_EQ(SetField(*r, "offsetMin", Arr{10, 20}, ctx), "");
  EXPECT_EQ(SetField(*r, "offsetMax", Arr{-30, -40}, ctx), "");
  // Offsets move the corners of the stretched rectangle: the width is 1080 - 10 - 30 = 1040 and
  // the height 2340 - 20 - 40 = 2280.
  EXPECT_EQ(r->WorldRect(), (ui::Rect{10, 20, 1080 - 40, 2340 - 60}));
  EXPECT_NE(SetField(*r, "pivot", Arr{1}, ctx), "");
}

TEST_F(SceneFieldsTest, ButtonListenersCallOperationsOnTheirTarget) {
  // Created before the listeners are read, since reading them looks up "@Canvas/Main".
  SceneObject* screen = engine.CreateObject("Main", canvasObj);
  Receiver* receiver = screen->AddComponent<Receiver>();
  SceneObject* obj = ImageRect("Tab2", nullptr, {0, 0}, {200, 100});
  Button* button = obj->AddComponent<Button>();
  Arr listeners{Obj{{"target", "@Canvas/Main"}, {"call", "Tap"}, {"args", Arr{2}}},
                Obj{{"target", "@Canvas/Main"}, {"call", "Ping"}}};
  ASSERT_EQ(SetField(*button, "onClick", listeners, ctx), "");
  int codeClicks = 0;
  button->onClick.AddListener([&] { ++codeClicks; });
  Tap(CentreOf(obj));
  // The 2 comes from the listener's "args"; the second listener has none and calls Ping without an
  // argument.
  EXPECT_EQ(receiver->taps, (std::vector<int>{2}));
  EXPECT_EQ(receiver->pings, 1);
  EXPECT_EQ(codeClicks, 1);
  // Removing the code's listeners keeps the scene-data ones.
  button->onClick.RemoveAllListeners();
  Tap(CentreOf(obj));
  // The second tap still reaches the scene-data Ping, while the code's counter stays at 1.
  EXPECT_EQ(receiver->pings, 2);
  EXPECT_EQ(codeClicks, 1);
}

TEST_F(SceneFieldsTest, BadListenersAreErrorsOrLoggedCalls) {
  Button* button = ImageRect("B", nullptr, {0, 0}, {10, 10})->AddComponent<Button>();
  EXPECT_NE(SetField(*button, "onClick", Arr{Obj{{"target", "@Nowhere"}, {"call", "Tap"}}}, ctx),
            "");
  EXPECT_NE(SetField(*button, "onClick", Arr{Obj{{"call", "Tap"}}}, ctx), "");
  // The target exists and a call is named, so the unknown key "arg" is what makes this an error.
  EXPECT_NE(SetField(*button, "onClick",
                     Arr{Obj{{"target", "@Canvas"}, {"call", "Tap"}, {"arg", Arr{}}}}, ctx),
            "");
  // A call that names no operation of the target is logged when made, and the others run.
  SceneObject* screen = engine.CreateObject("Main", canvasObj);
  Receiver* receiver = screen->AddComponent<Receiver>();
  // Reading succeeds here: whether the operation exists and its arguments fit is checked when the
  // call is made.
  ASSERT_EQ(SetField(*button, "onClick",
                     Arr{Obj{{"target", "@Canvas/Main"}, {"call", "Nope"}},
                         Obj{{"target", "@Canvas/Main"}, {"call", "Tap"}, {"args", Arr{"x"}}},
                         Obj{{"target", "@Canvas/Main"}, {"call", "Ping"}}},
                     ctx),
            "");
  std::vector<std::string> errors;
  // Declared after the vector it writes to, so the callback is removed before the vector is
  // destroyed.
  ScopedLogCallback cb([&](std::string_view m, std::string_view, LogKind k) {
    if (k == LogKind::Error) errors.emplace_back(m);
  });
  EXPECT_TRUE(button->Click());
  EXPECT_EQ(receiver->pings, 1);
  // One error for the unknown operation and one for the text given as Tap's argument, in listener
  // order; Ping, last in the list, still ran.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("Nope"), std::string::npos);
  EXPECT_NE(errors[1].find("argument"), std::string::npos);
}

TEST_F(SceneFieldsTest, DropdownValueChangeListenerGetsTheValue) {
  SceneObject* screen = engine.CreateObject("Main", canvasObj);
  Receiver* receiver = screen->AddComponent<Receiver>();
  SceneObject* obj = ImageRect("Size", nullptr, {0, 0}, {200, 100});
  Text* caption = Fill("Label", obj)->AddComponent<Text>();
  // As the loader does: components first, fields next, then the lifecycle calls.
  engine.BeginBatch();
  Dropdown* d = obj->AddComponent<Dropdown>();
  ASSERT_EQ(SetField(*d, "value", 1, ctx), "");  // before the options: kept until created
  ASSERT_EQ(SetField(*d, "options", Arr{"43", Obj{{"text", "55"}}}, ctx), "");
  ASSERT_EQ(SetField(*d, "captionText", "@Canvas/Size/Label", ctx), "");
  ASSERT_EQ(
      SetField(*d, "onValueChanged", Arr{Obj{{"target", "@Canvas/Main"}, {"call", "Tap"}}}, ctx),
      "");
  engine.EndBatch();
  EXPECT_EQ(d->Value(), 1);
  // Value 1 picks the second option. The first option was given as a plain string, this one as an
  // object with a text.
  EXPECT_EQ(caption->GetText(), "55");
  d->Choose(0);
  // The listener has no "args", so Tap receives the chosen value. The single entry also shows that
  // the starting value of 1 did not call it.
  EXPECT_EQ(receiver->taps, (std::vector<int>{0}));
}

TEST_F(SceneFieldsTest, CopiesKeepSceneListenersAndDropCodeListeners) {
  // A template card: a button whose scene-data listener targets the card's own behaviour.
  auto tmpl = SceneObject::CreateTemplate("Card");
  UIRect* r = tmpl->AddComponent<UIRect>();
  r->SetSizeDelta({200, 100});
  tmpl->AddComponent<Image>();
  Button* b = tmpl->AddComponent<Button>();
  tmpl->AddComponent<Receiver>();
  // The target is the template itself, so that the copy's listener can be checked for pointing at
  // the copy instead.
  b->onClick.persistent.push_back({tmpl.get(), "Ping", {}, false});
  int codeClicks = 0;
  b->onClick.AddListener([&] { ++codeClicks; });

  SceneObject* card = engine.Instantiate(*tmpl, canvasObj);
  Button* cb = card->GetComponent<Button>();
  ASSERT_EQ(cb->onClick.PersistentCount(), 1u);
  // Listeners added by code are counted apart from the persistent ones, and the copy starts with
  // none.
  EXPECT_EQ(cb->onClick.ListenerCount(), 0u);
  // The target was redirected from the template to the card, so a tap on the card pings its own
  // Receiver.
  EXPECT_EQ(cb->onClick.persistent[0].target.Get(), card);
  engine.RunFrames(1);
  Tap(CentreOf(card));
  EXPECT_EQ(card->GetComponent<Receiver>()->pings, 1);
  EXPECT_EQ(codeClicks, 0);
}

TEST_F(SceneFieldsTest, EveryTypeIsRegisteredByName) {
  TypeRegistry registry;
  RegisterUiTypes(registry);
  for (const char* name :
       {"Canvas", "UIRect", "Text", "Image", "RawImage", "RectMask2D", "Button", "Dropdown",
        "GridLayoutGroup", "VerticalLayoutGroup", "LayoutElement", "ScrollRect", "EventSystem"}) {
    SCOPED_TRACE(name);
    const TypeInfo* info = registry.Find(name);
    ASSERT_NE(info, nullptr);
    auto c = info->create();
    // Compares addresses: a created component must report the very TypeInfo the registry holds, so
    // a field found through Type(), as SetField does, is the registered one.
    EXPECT_EQ(&c->Type(), info);
  }
}

}  // namespace
}  // namespace tvar::ui::test
