// Scene data from real files in a temporary assets folder: fields of every kind, references
// resolved after the hierarchy, templates cached and instantiated, includes, asset folders,
// and every kind of authoring error naming the file, the object path and the field.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/PngCodec.h"
#include "engine/SceneData.h"
#include "engine/SceneObject.h"
#include "engine/Texture.h"
#include "tests/support/TempDir.h"

namespace tvar {
namespace {

// A component with a single integer, used as the target of component references. Giving each
// Marker its own iTag lets a test tell which one a path led to, or which one a copy holds.
class Marker : public Reflected<Marker, Component> {
 public:
  static void Describe(TypeTable<Marker>& t) { t.Name("Marker").Field("iTag", &Marker::iTag); }
  int iTag = 0;
};

class Probe : public Reflected<Probe> {
 public:
  // The strings are the keys the JSON must use: "Probe" is matched by a component's "type" and the
  // others by the members of "fields". Renaming one breaks the scenes written below and the error
  // texts that quote it.
  static void Describe(TypeTable<Probe>& t) {
    t.Name("Probe")
        .Field("iCount", &Probe::iCount)
        .Field("fSpeed", &Probe::fSpeed)
        .Field("isOn", &Probe::isOn)
        .Field("sLabel", &Probe::sLabel)
        .Field("vec2Size", &Probe::vec2Size)
        .Field("pos", &Probe::pos)
        .Field("listValues", &Probe::listValues)
        .Field("objTarget", &Probe::objTarget)
        .Field("marker", &Probe::marker)
        .Field("tmpl", &Probe::tmpl)
        .Field("table", &Probe::table)
        .Field("image", &Probe::image)
        .FieldWith("listeners", [](Probe& p, const Value& v, LoadContext&) {
          // A custom setter reports failure through its return value, where an empty string means
          // success. The text needs no file, object or field name, because the loader puts those
          // in front: "Root: Probe.listeners: expects an array".
          if (!v.IsArray()) return std::string("expects an array");
          p.listeners = v;
          return std::string();
        });
  }

  int iCount = 0;
  float fSpeed = 1;
  bool isOn = false;
  std::string sLabel;
  Vec2 vec2Size;
  Vec3 pos;
  std::vector<int> listValues;
  Ref<SceneObject> objTarget;
  Ref<Marker> marker;
  TemplateRef tmpl;
  std::shared_ptr<const TextAsset> table;
  std::shared_ptr<Texture> image;
  // Holds the authored JSON itself, not a converted type, so the test can look at member order and
  // at the difference between an integer and a fraction.
  Value listeners;

  // What the fields were when the lifecycle began.
  bool targetSetAtCreate = false;
  // Starts at -1 so that an OnCreate that did not run can be told from one that ran while iCount
  // was still 0.
  int countAtCreate = -1;
  // Shared by every Probe in the process, whichever engine or scene it belongs to. It therefore
  // outlives a single test, and a test that compares it needs the reset in SetUp.
  static inline int creates = 0;

 protected:
  // Copies what the fields hold at this moment. Looking at them after the load could not show
  // whether they were set before or after the lifecycle began; these copies can.
  void OnCreate() override {
    targetSetAtCreate = static_cast<bool>(objTarget);
    countAtCreate = iCount;
    ++creates;
  }
};

TypeRegistry Types() {
  TypeRegistry t;
  t.Register<Probe>();
  t.Register<Marker>();
  return t;
}

// Byte i of the pixels is i * 7, cut to eight bits, and alpha is not treated apart. Byte 7, the
// alpha of the second pixel, is therefore 49, the value the field test looks for after decoding.
std::string PngBytes(int w, int h) {
  Texture t(w, h);
  for (size_t i = 0; i < t.pixels.size(); ++i)
    t.pixels[i] = static_cast<std::uint8_t>(i * 7);
  PngEncoded e = EncodePng(t);
  return std::string(e.bytes.begin(), e.bytes.end());
}

class SceneDataTest : public testing::Test {
 protected:
  // Runs before each TEST_F on a new fixture object, so folder, engine and loader start empty.
  // Only the static counter would carry over, hence the reset. Files can be written after the
  // loader is created, since it is given the folder and not a list of files.
  void SetUp() override {
    Probe::creates = 0;
    SceneDataOptions o;
    o.assetsDir = dir.Path();
    data = SceneData::Create(engine, Types(), o);
  }
  void Write(const std::string& rel, const std::string& text) { dir.Write(rel, text); }
  // Gives null both when no object is at the path and when the object lacks the component, so a
  // failed ASSERT_NE on the result does not tell which of the two was missing.
  template <class T>
  T* On(const char* path) {
    SceneObject* o = engine.FindObject(path);
    return o ? o->GetComponent<T>() : nullptr;
  }
  const std::vector<std::string>& Errors() const { return engine.AuthoringErrors(); }

  // Members are destroyed in reverse order: the loader pointer is released first, then the engine
  // it was created with, and the folder goes last. Keep this order when adding members.
  test::TempDir dir;
  Engine engine;
  std::shared_ptr<SceneData> data;
};

TEST_F(SceneDataTest, SetsFieldsOfEveryKindBeforeTheLifecycleStarts) {
  Write("scenes/Main.json", R"({"scene": "Main", "objects": [
    {"name": "Root",
     "transform": {"position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2]},
     "components": [{"type": "Probe", "fields": {
        "iCount": 7, "fSpeed": 2.5, "isOn": true, "sLabel": "언어 선택", "vec2Size": [10, 20.5],
        "pos": [1, -2, 3.25], "listValues": [3, 1, 2],
        "objTarget": "@Root/Later/Leaf", "marker": "@Other",
        "table": "data/table.csv", "image": "img/dot.png",
        "listeners": [{"target": "@Root", "call": "ButtonTap", "args": [2, "x", true, 0.5]}]}}],
     "children": [{"name": "Later", "active": false, "children": [{"name": "Leaf"}]}]},
    {"name": "Other", "components": [{"type": "Marker", "enabled": false, "fields": {"iTag": 42}}]}
  ]})");
  Write("data/table.csv", "a,b\n1,2\n");
  Write("img/dot.png", PngBytes(3, 2));

  std::string name;
  // Registering already builds the scene once to check it, so the files it refers to must be on
  // disk by now. The next lines pin down that this build leaves no trace: no OnCreate call and no
  // root object in the engine.
  ASSERT_TRUE(data->RegisterSceneFile("Main.json", &name));
  EXPECT_EQ(name, "Main");
  EXPECT_EQ(Probe::creates, 0) << "the registration check runs no lifecycle";
  EXPECT_EQ(engine.RootCount(), 0u);
  ASSERT_TRUE(engine.LoadSceneNow("Main"));
  EXPECT_TRUE(Errors().empty());

  Probe* p = On<Probe>("Root");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->iCount, 7);
  EXPECT_FLOAT_EQ(p->fSpeed, 2.5f);
  EXPECT_TRUE(p->isOn);
  EXPECT_EQ(p->sLabel, "언어 선택");
  EXPECT_EQ(p->vec2Size, Vec2(10, 20.5f));
  EXPECT_EQ(p->pos, Vec3(1, -2, 3.25f));
  EXPECT_EQ(p->listValues, (std::vector<int>{3, 1, 2}));
  // Both references point forwards in the file: they exist only because fields are set
  // after the whole hierarchy was built.
  EXPECT_EQ(p->objTarget.Get(), engine.FindObject("Root/Later/Leaf"));
  // Other's Marker is authored as disabled and Leaf sits below an inactive object. Both references
  // resolve all the same, so neither state hides a target from the lookup.
  EXPECT_EQ(p->marker.Get(), On<Marker>("Other"));
  EXPECT_TRUE(p->targetSetAtCreate);
  EXPECT_EQ(p->countAtCreate, 7);
  ASSERT_TRUE(p->table);
  EXPECT_EQ(p->table->text, "a,b\n1,2\n");
  // The path of a text asset is the form used in messages, with "assets/" in front and not the
  // temporary folder, while the name of an image is the path exactly as authored.
  EXPECT_EQ(p->table->path, "assets/data/table.csv");
  ASSERT_TRUE(p->image);
  EXPECT_EQ(p->image->width, 3);
  EXPECT_EQ(p->image->height, 2);
  EXPECT_EQ(p->image->pixels[7], 49);
  EXPECT_EQ(p->image->name, "img/dot.png");

  // The listener list reaches the field as the JSON it was, members in authored order.
  ASSERT_TRUE(p->listeners.IsArray());
  const Value& l = p->listeners.AsArray().at(0);
  ASSERT_TRUE(l.IsObject());
  ASSERT_EQ(l.AsObject().size(), 3u);
  EXPECT_EQ(l.AsObject()[0].first, "target");
  EXPECT_EQ(l.AsObject()[1].first, "call");
  EXPECT_EQ(l.Find("call")->AsString(), "ButtonTap");
  const Value::Array& args = l.Find("args")->AsArray();
  ASSERT_EQ(args.size(), 4u);
  // Numbers keep their authored kind: 2 stays an integer and 0.5 does not become one. A listener's
  // arguments would lose this if the list went through a single numeric type.
  EXPECT_TRUE(args[0].IsInt());
  EXPECT_EQ(args[0].AsInt(), 2);
  EXPECT_EQ(args[1].AsString(), "x");
  EXPECT_TRUE(args[2].AsBool());
  EXPECT_FALSE(args[3].IsInt());
  EXPECT_DOUBLE_EQ(args[3].AsNumber(), 0.5);

  SceneObject* root = engine.FindObject("Root");
  EXPECT_EQ(root->transform.localPosition, Vec3(1, 2, 3));
  EXPECT_EQ(root->transform.localScale, Vec3(2, 2, 2));
  Vec3 fwd = root->transform.Forward();  // a yaw of 90 turns forward onto +x
  EXPECT_NEAR(fwd.x, 1, 1e-5);
  EXPECT_NEAR(fwd.z, 0, 1e-5);
  // Only Later is authored inactive. Leaf keeps its own flag set, and is inactive in the hierarchy
  // purely because of its parent, so the loader must not copy the parent's state down to children.
  EXPECT_FALSE(engine.FindObject("Root/Later")->ActiveSelf());
  EXPECT_TRUE(engine.FindObject("Root/Later/Leaf")->ActiveSelf());
  EXPECT_FALSE(engine.FindObject("Root/Later/Leaf")->ActiveInHierarchy());
  Marker* m = On<Marker>("Other");
  EXPECT_EQ(m->iTag, 42);
  EXPECT_FALSE(m->Enabled());
}

TEST_F(SceneDataTest, EveryLoadOfTheSceneBuildsItAfresh) {
  Write("scenes/A.json", R"({"scene": "A", "objects": [{"name": "RootA",
      "components": [{"type": "Probe", "fields": {"objTarget": "@RootA"}}]}]})");
  Write("scenes/B.json", R"({"scene": "B", "objects": [{"name": "RootB"}]})");
  ASSERT_TRUE(data->RegisterSceneFile("A.json"));
  ASSERT_TRUE(data->RegisterSceneFile("B.json"));
  ASSERT_TRUE(engine.LoadSceneNow("A"));
  // A Ref, unlike the plain pointer used for the second build, can be tested after its target is
  // gone: it turns false once the object is destroyed. That is what the check after the reload
  // relies on.
  Ref<Probe> first = On<Probe>("RootA");
  ASSERT_TRUE(first);
  // The switch is requested here and looked for only after a Frame, in contrast to LoadSceneNow,
  // whose result the tests use straight away.
  engine.LoadScene("B");
  engine.Frame();
  EXPECT_EQ(engine.FindObject("RootA"), nullptr);
  EXPECT_NE(engine.FindObject("RootB"), nullptr);
  engine.LoadScene("A");
  engine.Frame();
  Probe* second = On<Probe>("RootA");
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(first) << "the first build's objects went with the load of B";
  EXPECT_EQ(second->objTarget.Get(), engine.FindObject("RootA"));
  // One call for each of the two loads of A. The check builds made at registration add nothing,
  // and B has no Probe.
  EXPECT_EQ(Probe::creates, 2);
}

TEST_F(SceneDataTest, TemplatesAreLoadedOnceAndCopiesGetTheirOwnReferences) {
  // The template's own Probe names the file being loaded. Resolving that field has to give back
  // the template under construction; starting another load of the file would never come to an end.
  Write("scenes/templates/Card.json", R"({"template": {"name": "Card",
      "components": [{"type": "Probe", "fields": {
          "objTarget": "@Card/Label", "marker": "@Card/Label", "tmpl": "templates/Card.json"}}],
      "children": [{"name": "Label", "components": [{"type": "Marker", "fields": {"iTag": 5}}]}]}})");
  Write("scenes/Main.json", R"({"scene": "Main", "objects": [{"name": "Holder",
      "components": [{"type": "Probe", "fields": {"tmpl": "templates/Card.json"}}]}]})");

  const SceneObject* t = data->LoadTemplate("templates/Card.json");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(data->LoadTemplate("templates/Card.json"), t);
  std::filesystem::remove(dir.Path() + "/scenes/templates/Card.json");
  EXPECT_EQ(data->LoadTemplate("templates/Card.json"), t) << "kept for the run, not read again";

  // The paths inside a template start at its own root, "@Card", not at any scene object. They
  // resolve within the template, so the template's references lead to its own Label.
  const SceneObject* tLabel = t->FindChild("Label");
  Probe* tp = t->GetComponent<Probe>();
  ASSERT_NE(tp, nullptr);
  EXPECT_EQ(tp->objTarget.Get(), tLabel);
  EXPECT_EQ(tp->marker.Get(), tLabel->GetComponent<Marker>());
  EXPECT_EQ(tp->tmpl.get(), t) << "a template may refer to itself";
  EXPECT_FALSE(t->ActiveInHierarchy());
  EXPECT_EQ(Probe::creates, 0) << "templates get no lifecycle calls";

  ASSERT_TRUE(data->RegisterSceneFile("Main.json"));
  ASSERT_TRUE(engine.LoadSceneNow("Main"));
  EXPECT_EQ(On<Probe>("Holder")->tmpl.get(), t);

  // One copy is made without a parent and one below Holder, so the loop shows that rewiring the
  // references does not depend on where the copy is placed.
  SceneObject* a = engine.Instantiate(*t);
  SceneObject* b = engine.Instantiate(*t, engine.FindObject("Holder"));
  for (SceneObject* copy : {a, b}) {
    Probe* p = copy->GetComponent<Probe>();
    SceneObject* label = copy->FindChild("Label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(p->objTarget.Get(), label);
    EXPECT_EQ(p->marker.Get(), label->GetComponent<Marker>());
    EXPECT_EQ(label->GetComponent<Marker>()->iTag, 5);
    // The two kinds of reference behave differently here. objTarget and marker pointed inside the
    // template and now point inside the copy, while tmpl still names the template, even though
    // that template is the very root that was copied.
    EXPECT_EQ(p->tmpl.get(), t);
  }
  EXPECT_NE(a->FindChild("Label"), b->FindChild("Label"));
  EXPECT_EQ(tp->objTarget.Get(), tLabel) << "the template keeps its own references";
  EXPECT_EQ(Probe::creates, 3);  // Holder and the two copies
}

TEST_F(SceneDataTest, IncludedFilesBecomePartOfTheHierarchy) {
  // The references use the paths the objects have in the finished scene. The root is called PanelX
  // here but is reached as "@Root/Panel/Button", because the including entry renames it to Panel.
  // "@Root/M" lies outside this file and comes after the include, so it can resolve only once the
  // whole scene is built.
  Write("scenes/ui/Panel.json", R"({"object": {"name": "PanelX",
      "components": [{"type": "Probe", "fields": {"objTarget": "@Root/Panel/Button",
                                                   "marker": "@Root/M"}}],
      "children": [{"name": "Button"}]}})");
  Write("scenes/Main.json", R"({"scene": "Main", "objects": [{"name": "Root", "children": [
      {"include": "ui/Panel.json", "name": "Panel", "active": false},
      {"name": "M", "components": [{"type": "Marker"}]}]}]})");
  ASSERT_TRUE(data->RegisterSceneFile("Main.json"));
  ASSERT_TRUE(engine.LoadSceneNow("Main"));
  SceneObject* panel = engine.FindObject("Root/Panel");
  ASSERT_NE(panel, nullptr);
  // The name and the active flag come from the including entry and win over the included file: it
  // says PanelX and does not mention a flag, yet the object is found as Panel and is inactive.
  EXPECT_FALSE(panel->ActiveSelf());
  Probe* p = panel->GetComponent<Probe>();
  EXPECT_EQ(p->objTarget.Get(), engine.FindObject("Root/Panel/Button"));
  EXPECT_EQ(p->marker.Get(), On<Marker>("Root/M"));
}

TEST_F(SceneDataTest, PrefixOverridesReadFromAnotherFolder) {
  test::TempDir other;
  other.Write("table.csv", "from the data folder\n");
  // The same relative path exists in both folders with different text, so the text that comes back
  // shows which folder was read.
  Write("data/table.csv", "from the assets folder\n");
  SceneDataOptions o;
  o.assetsDir = dir.Path();
  // The folder stands in for the leading "data" part: "data/table.csv" becomes the other folder
  // plus "/table.csv". The extra slash at the end is deliberate, as the path expected below has no
  // doubled slash.
  o.overrides = {{"data", other.Path() + "/"}};
  auto d = SceneData::Create(engine, Types(), o);
  std::string err;
  auto t = d->LoadText("data/table.csv", &err);
  ASSERT_TRUE(t) << err;
  EXPECT_EQ(t->text, "from the data folder\n");
  EXPECT_EQ(t->path, other.Path() + "/table.csv");
  // Comparing the pointers, not the texts, is what shows the caching: a second read would give
  // equal text in another object.
  EXPECT_EQ(d->LoadText("data/table.csv", &err), t) << "cached";
  // A path with a different first part is untouched by the override and still resolves below the
  // assets folder.
  EXPECT_EQ(d->ResolveAssetPath("scenes/Main.json", &err), dir.Path() + "/scenes/Main.json");
}

TEST_F(SceneDataTest, AssetPathsNeverLeaveTheirFolder) {
  // The list covers an empty path, an absolute one, ".." at the start and in the middle, an empty
  // part between slashes, "." at the start and at the end, and a backslash. The rule works on the
  // text of the path, so "data/." is refused even though it would not leave the folder.
  for (const char* bad :
       {"", "/etc/passwd", "../x.csv", "data/../../x", "data//x", "./x", "data\\x", "data/."}) {
    SCOPED_TRACE(bad);
    std::string err;
    // A refused path is reported as an empty string with the reason in err. LoadText goes by the
    // same rule and returns null.
    EXPECT_EQ(data->ResolveAssetPath(bad, &err), "");
    EXPECT_NE(err.find("asset path"), std::string::npos);
    EXPECT_EQ(data->LoadText(bad, &err), nullptr);
  }
}

// --- errors ---

struct LoadResult {
  // The return value of RegisterSceneFile. It is kept beside the messages so that a test can
  // demand both a failed result and the exact list.
  bool ok;
  std::vector<std::string> errors;
};

// A fresh engine and loader over an assets folder.
struct Fresh {
  // The folder is only borrowed: its path is copied into the options, and the caller's TempDir
  // must stay alive for as long as files are read through this loader.
  explicit Fresh(const test::TempDir& dir) {
    SceneDataOptions o;
    o.assetsDir = dir.Path();
    data = SceneData::Create(engine, Types(), o);
  }
  // Declared before data, so the engine exists when the constructor body hands it to Create, and
  // is destroyed after the loader pointer is released.
  Engine engine;
  std::shared_ptr<SceneData> data;
};

// Registers assets/scenes/Bad.json holding `objects` in a fresh engine and loader.
LoadResult LoadBad(const std::string& objects, const test::TempDir& dir) {
  // The text is pasted between the brackets as it stands, so it must be a valid list of JSON
  // values; otherwise the case would test the parser and not the loader's own checks.
  dir.Write("scenes/Bad.json", R"({"scene": "Bad", "objects": [)" + objects + "]}");
  Fresh f(dir);
  bool ok = f.data->RegisterSceneFile("Bad.json");
  // The loader's count and the engine's list must agree. The engine is new and has no other source
  // of scene errors here, so a difference would mean an error was counted but not reported, or the
  // reverse.
  EXPECT_EQ(f.data->ErrorCount(), f.engine.AuthoringErrors().size());
  // The messages are returned by value because the engine that owns the list is destroyed when
  // this function returns.
  return {ok, f.engine.AuthoringErrors()};
}

// The argument is any JSON value, not necessarily an object: passing "[1]" is how the case for a
// "fields" entry of the wrong kind is made.
std::string Root(const std::string& fields) {
  return R"({"name": "Root", "components": [{"type": "Probe", "fields": )" + fields + "}]}";
}

TEST(SceneDataErrors, EachErrorNamesTheFileTheObjectAndTheField) {
  test::TempDir dir;
  // The file exists and can be read, so the error for it comes from the PNG decoder and differs
  // from the "cannot read" of a missing asset.
  dir.Write("img/bad.png", "not an image");
  const std::string f = "assets/scenes/Bad.json: ";
  // An object is named by its path once its name is known, and by its index before that, as in
  // "objects[0]". Indexes count from zero: in [1, "2"] the bad element is [1]. A missing template
  // gives two errors, first one for the template file and then one for the field that asked for
  // it, while a missing text asset or include gives a single error that contains the file's own
  // message.
  struct Case {
    std::string objects;
    std::vector<std::string> expected;  // every error, in order
  } cases[] = {
      {Root(R"({"iCount": "7"})"), {f + "Root: Probe.iCount: expects an integer"}},
      {Root(R"({"iCount": 7.5})"), {f + "Root: Probe.iCount: expects an integer"}},
      {Root(R"({"listValues": 3})"), {f + "Root: Probe.listValues: expects an array"}},
      {Root(R"({"listValues": [1, "2"]})"), {f + "Root: Probe.listValues: [1] expects an integer"}},
      {Root(R"({"vec2Size": [1]})"), {f + "Root: Probe.vec2Size: expects [x, y]"}},
      {Root(R"({"isOn": null})"), {f + "Root: Probe.isOn: expects a bool"}},
      {Root(R"({"iCuont": 1})"), {f + "Root: Probe.iCuont: unknown field"}},
      {Root(R"({"objTarget": "@Root/Missing"})"),
       {f + "Root: Probe.objTarget: no object at @Root/Missing"}},
      {Root(R"({"objTarget": "@Nowhere"})"), {f + "Root: Probe.objTarget: no object at @Nowhere"}},
      {Root(R"({"objTarget": 3})"), {f + "Root: Probe.objTarget: expects an object path"}},
      {Root(R"({"marker": "@Root"})"),
       {f + "Root: Probe.marker: the object at @Root has no component of the field's type"}},
      {Root(R"({"tmpl": "templates/None.json"})"),
       {"assets/scenes/templates/None.json: cannot read: No such file or directory",
        f + "Root: Probe.tmpl: no template at templates/None.json"}},
      {Root(R"({"table": "data/none.csv"})"),
       {f + "Root: Probe.table: assets/data/none.csv: cannot read: No such file or directory"}},
      {Root(R"({"table": "../secret.txt"})"),
       {f + "Root: Probe.table: asset path \"../secret.txt\": empty, \".\" and \"..\" parts are "
            "refused"}},
      {Root(R"({"image": "img/bad.png"})"),
       {f + "Root: Probe.image: assets/img/bad.png: PNG: not a PNG file"}},
      {Root(R"({"listeners": {}})"), {f + "Root: Probe.listeners: expects an array"}},
      {Root(R"([1])"), {f + "Root: Probe: fields: expects an object"}},
      {R"({"name": "Root", "components": [{"type": "Nope"}]})",
       {f + "Root: unknown component type \"Nope\""}},
      {R"({"name": "Root", "components": [{"fields": {}}]})",
       {f + "Root: components[0]: type: expects a type name"}},
      {R"({"name": "Root", "components": [{"type": "Marker", "feilds": {}}]})",
       {f + "Root: Marker: unknown key \"feilds\""}},
      {R"({"name": "Root", "compnents": []})", {f + "Root: unknown key \"compnents\""}},
      {R"({"components": []})", {f + "objects[0]: name: expects a non-empty string without '/'"}},
      {R"({"name": "A/B"})", {f + "objects[0]: name: expects a non-empty string without '/'"}},
      {R"({"name": "Root", "active": "yes"})", {f + "Root: active: expects a bool"}},
      {R"({"name": "Root", "note": 3})", {f + "Root: note: expects a string"}},
      {R"({"name": "Root", "transform": {"position": [1, 2]}})",
       {f + "Root: transform.position: expects [x, y, z]"}},
      {R"({"name": "Root", "transform": {"pivot": [1, 2, 3]}})",
       {f + "Root: transform: unknown key \"pivot\""}},
      {R"({"name": "Root", "children": [5]})",
       {f + "Root: children[0]: expects an object, got an integer"}},
      {R"({"name": "Root", "children": [{"name": "Child", "components": [{"type": "Probe",
           "fields": {"iCount": true}}]}]})",
       {f + "Root/Child: Probe.iCount: expects an integer"}},
      {R"({"name": "Root", "children": [{"include": "Bad.json"}]})",
       {f + "Root: children[0]: include: Bad.json includes itself"}},
      {R"({"name": "Root", "children": [{"include": "none.json"}]})",
       {f + "Root: children[0]: include: assets/scenes/none.json: cannot read: No such file or "
            "directory"}},
  };
  // All cases share one folder, and each overwrites Bad.json. LoadBad makes a new engine and
  // loader every time, so no message or cached file is carried from one case to the next.
  for (auto& c : cases) {
    SCOPED_TRACE(c.objects);
    LoadResult r = LoadBad(c.objects, dir);
    EXPECT_FALSE(r.ok);
    // The whole list is compared, so an additional follow-up error fails the case just as a
    // missing or reworded one does.
    EXPECT_EQ(r.errors, c.expected);
  }
}

TEST(SceneDataErrors, OneLoadReportsEveryErrorAndEachBuildReportsItsOwn) {
  test::TempDir dir;
  // Three separate mistakes: a string for iCount, the unknown field "nope", and the unknown type
  // "Missing". Finding the first must not stop the loader from checking the rest of the object.
  dir.Write("scenes/Bad.json", R"({"scene": "Bad", "objects": [
      {"name": "Root", "components": [{"type": "Probe", "fields": {"iCount": "x", "nope": 1}},
                                      {"type": "Missing"}]}]})");
  Fresh f(dir);
  EXPECT_FALSE(f.data->RegisterSceneFile("Bad.json"));
  ASSERT_EQ(f.engine.AuthoringErrors().size(), 3u);
  EXPECT_TRUE(f.engine.HasScene("Bad")) << "a file that parsed is registered";
  f.engine.LoadSceneNow("Bad");
  // The load builds the scene again and reports the same three errors after those of the check
  // build, so 3 + 3 = 6. The list is not cleared or freed of duplicates in between.
  EXPECT_EQ(f.engine.AuthoringErrors().size(), 6u);
}

TEST(SceneDataErrors, ErrorsInsideAnIncludedFileNameThatFile) {
  test::TempDir dir;
  dir.Write(
      "scenes/ui/Part.json",
      R"({"object": {"name": "Part", "components": [{"type": "Probe", "fields": {"x": 1}}]}})");
  LoadResult r = LoadBad(R"({"name": "Root", "children": [{"include": "ui/Part.json"}]})", dir);
  // The file is the included one, where the author has to look, but the object path is the one in
  // the whole scene, "Root/Part", not a path counted from the included file's root.
  EXPECT_EQ(r.errors, std::vector<std::string>{
                          "assets/scenes/ui/Part.json: Root/Part: Probe.x: unknown field"});
}

TEST(SceneDataErrors, MalformedJsonNamesTheLine) {
  struct Case {
    const char* text;
    const char* prefix;
  } cases[] = {
      {"{\"scene\": \"Main\",\n \"objects\": [\n  {\"name\": \"A\"},\n  {\"name\": \"B\",, }\n]}",
       "assets/scenes/Bad.json:4:"},
      {"{\"scene\": \"Main\",\n \"objects\": [{\"name\": \"unterminated}]}\n",
       "assets/scenes/Bad.json:2:"},
      {"\n\n\n\n\n{\"scene\": \"Main\"", "assets/scenes/Bad.json:6:"},
      {"", "assets/scenes/Bad.json:1:"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    test::TempDir dir;
    dir.Write("scenes/Bad.json", c.text);
    Fresh f(dir);
    EXPECT_FALSE(f.data->RegisterSceneFile("Bad.json"));
    ASSERT_EQ(f.engine.AuthoringErrors().size(), 1u);
    const std::string& e = f.engine.AuthoringErrors()[0];
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // message begins with the prefix. The text after the line number is left open.
    EXPECT_EQ(e.rfind(c.prefix, 0), 0u) << e;
    EXPECT_NE(e.find("malformed JSON"), std::string::npos) << e;
    // Unlike a file that parses but holds mistakes, a malformed one registers nothing, even where
    // its first line already gave the scene's name.
    EXPECT_FALSE(f.engine.HasScene("Main"));
  }
}

// Files parsed ahead on workers build the same scene and give the same errors, word for word,
// as files read when the scene asks for them.
TEST(SceneDataPrefetch, ScenesParsedAheadBuildAndFailAsFilesReadOnDemand) {
  struct Case {
    const char* name;
    const char* main;
    const char* part;  // scenes/ui/Part.json, or null for none
  } cases[] = {
      {"an include", R"({"scene": "Main", "objects": [{"name": "Root", "children": [
          {"include": "ui/Part.json"}]}]})",
       R"({"object": {"name": "Part", "children": [{"name": "Leaf"}]}})"},
      {"malformed include", R"({"scene": "Main", "objects": [{"name": "Root", "children": [
          {"include": "ui/Part.json"}]}]})",
       "{\"object\": {\"name\": \"Part\",,\n}}"},
      {"missing include", R"({"scene": "Main", "objects": [{"name": "Root", "children": [
          {"include": "ui/Gone.json"}]}]})",
       nullptr},
      {"malformed scene", "{\"scene\": \"Main\",\n\"objects\": [}", nullptr},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    dir.Write("scenes/Main.json", c.main);
    if (c.part) dir.Write("scenes/ui/Part.json", c.part);
    std::vector<std::string> errors[2];
    std::vector<std::string> names[2];
    // Run 0 reads files on demand and run 1 parses them ahead. The value also serves as the index
    // into errors and names, so the two results can be compared side by side.
    for (int ahead : {0, 1}) {
      Fresh f(dir);
      if (ahead) f.data->PrefetchSceneFiles();
      if (f.data->RegisterSceneFile("Main.json", nullptr, SceneCheck::WhenLoaded))
        f.engine.LoadSceneNow("Main");
      // Collected after both registering and loading, whether or not the load took place, so the
      // comparison covers errors from either step and their order.
      errors[ahead] = f.engine.AuthoringErrors();
      // Records which of the paths exist, as a simple picture of the hierarchy. A scene that
      // failed to build gives a shorter list.
      for (const char* path : {"Root", "Root/Part", "Root/Part/Leaf"})
        if (f.engine.FindObject(path)) names[ahead].push_back(path);
    }
    EXPECT_EQ(errors[1], errors[0]);
    EXPECT_EQ(names[1], names[0]);
    // Equal results alone would also come from two runs that both did nothing. The good case must
    // therefore have all three objects and no errors, and each other case must have reported
    // something.
    if (c.part && std::string(c.name) == "an include") {
      EXPECT_EQ(names[1].size(), 3u);
      EXPECT_TRUE(errors[1].empty());
    } else {
      EXPECT_FALSE(errors[1].empty());
    }
  }
}

TEST(SceneDataErrors, FilesOfTheWrongShapeAreErrors) {
  struct Case {
    const char* file;
    const char* text;
    // Chooses the entry point: true registers the file as a scene, false loads it as a template.
    // The first T.json case is a well-formed scene file, refused only because a template was asked
    // for.
    bool scene;
    const char* expected;
  } cases[] = {
      {"S.json", R"([1, 2])", true,
       "assets/scenes/S.json: a scene file is {\"scene\": NAME, \"objects\": [...]}"},
      {"S.json", R"({"scene": "", "objects": []})", true,
       "assets/scenes/S.json: scene: expects the scene's name"},
      {"S.json", R"({"scene": "S", "objects": {}})", true,
       "assets/scenes/S.json: objects: expects an array"},
      {"T.json", R"({"scene": "S", "objects": []})", false,
       "assets/scenes/T.json: a template file is {\"template\": {...one object...}}"},
      {"T.json", R"({"template": {"name": "T"}, "extra": 1})", false,
       "assets/scenes/T.json: a template file is {\"template\": {...one object...}}"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    test::TempDir dir;
    dir.Write(std::string("scenes/") + c.file, c.text);
    Fresh f(dir);
    if (c.scene)
      EXPECT_FALSE(f.data->RegisterSceneFile(c.file));
    else
      EXPECT_EQ(f.data->LoadTemplate(c.file), nullptr);
    // Exactly one message is expected. A key that is missing or one too many at the top of a
    // template file is answered with the expected shape, not with an error for each key.
    EXPECT_EQ(f.engine.AuthoringErrors(), std::vector<std::string>{c.expected});
  }
}

// Checks that need more than one file see every component of every build once its fields
// are set: the scene's check build, its real build and the templates it refers to.
TEST(SceneDataObserver, SeesEveryBuiltComponentWithItsFileAndPath) {
  test::TempDir dir;
  dir.Write("scenes/Main.json", R"({"scene": "Main", "objects": [
    {"name": "Root", "components": [{"type": "Marker", "fields": {"iTag": 3}},
                                    {"type": "Probe", "fields": {"tmpl": "templates/T.json"}}],
     "children": [{"name": "Child", "components": [{"type": "Marker", "fields": {"iTag": 4}}]}]}]})");
  dir.Write(
      "scenes/templates/T.json",
      R"({"template": {"name": "T", "components": [{"type": "Marker", "fields": {"iTag": 9}}]}})");
  Engine engine;
  std::vector<std::string> seen;
  SceneDataOptions o;
  o.assetsDir = dir.Path();
  o.onComponentBuilt = [&](const std::string& file, const std::string& path, const Component& c) {
    // The observer is called for Probes too, and the cast passes over them. Only the part after
    // the last slash is kept, so "assets/scenes/templates/T.json" becomes "T.json" in the list.
    if (auto* m = dynamic_cast<const Marker*>(&c))
      seen.push_back(file.substr(file.rfind('/') + 1) + " " + path + " " + std::to_string(m->iTag));
  };
  auto data = SceneData::Create(engine, Types(), o);
  ASSERT_TRUE(data->RegisterSceneFile("Main.json"));  // the check build
  engine.LoadSceneNow("Main");                        // the real build
  EXPECT_TRUE(engine.AuthoringErrors().empty());
  // The order follows the build: Root's Marker, then the template, loaded while Root's Probe gets
  // its tmpl field, then Child. The second build finds the template in the cache and adds only
  // Root and Child, which makes 3 + 2 entries.
  const std::vector<std::string> expected = {
      "Main.json Root 3", "T.json T 9",  // the template while Root's fields are set
      "Main.json Root/Child 4", "Main.json Root 3", "Main.json Root/Child 4"};
  EXPECT_EQ(seen, expected) << "the template is built once and cached";
}

}  // namespace
}  // namespace tvar
