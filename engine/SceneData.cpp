/*
 * Builds scenes and object templates from JSON files and serves the text and PNG assets their
 * fields name. A request goes through ResolveAssetPath to a file, through LoadDoc to a parsed
 * document kept in Impl, and from there to a Build, which first creates objects and components and
 * queues the components, then has SetFields fill them in. Field readers call back into the Build
 * as their LoadContext, which searches the Build's own roots or goes to the SceneData caches, so
 * setting one field may start a nested template Build. The prefetch methods fill two side stores
 * by file-system path; the loaders look there first and read the file themselves when nothing is
 * waiting.
 */
#include "engine/SceneData.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <thread>

#include "engine/FilePrefetch.h"
#include "engine/ImagePrefetch.h"
#include "engine/Json.h"
#include "engine/Log.h"
#include "engine/PngCodec.h"
#include "engine/SceneObject.h"
#include "engine/Texture.h"

namespace tvar {

namespace {

// Roots have depth 0 and the test is "greater than", so depths 0 to 64 are accepted and an object
// at depth 65 is refused.
constexpr int kMaxObjectDepth = 64;  // nesting of scene objects
// The count includes the outermost file: with a scene file on the chain, 15 includes can nest
// below it and the 16th is refused.
constexpr size_t kMaxIncludes = 16;  // nesting of included files

// A scene-data file read and parsed, kept for the run.
struct Doc {
  std::string path;     // asset path, "scenes/Main.json"
  std::string display;  // for messages, "assets/scenes/Main.json"
  Value root;
};
using DocPtr = std::shared_ptr<const Doc>;

// Takes the size by seeking to the end, so that a file over the cap is refused before memory is
// set aside for it. A file of exactly maxBytes passes.
bool ReadWholeFile(const std::string& fsPath, size_t maxBytes, std::string& out,
                   std::string& error) {
  std::ifstream in(fsPath, std::ios::binary);
  if (!in) {
    error = std::string("cannot read: ") + std::strerror(errno);
    return false;
  }
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  // tellg gives -1 on failure. This has to be tested before the cast below, which would turn -1
  // into a huge size and report the wrong reason.
  if (size < 0) {
    error = "cannot read";
    return false;
  }
  if (static_cast<std::uint64_t>(size) > maxBytes) {
    error = "the file is over the size cap of " + std::to_string(maxBytes) + " bytes";
    return false;
  }
  in.seekg(0, std::ios::beg);
  out.assign(static_cast<size_t>(size), '\0');
  // An empty file skips the read and succeeds with empty text. A file that became shorter since it
  // was measured fails here, because read() sets the stream's fail state when it gets fewer bytes
  // than asked.
  if (size > 0 && !in.read(out.data(), size)) {
    error = "cannot read";
    return false;
  }
  return true;
}

// A scene-data file read and parsed, on whichever thread; messages are made by the caller,
// which knows how the file is named.
struct DocText {
  bool read = false;
  std::string readError;  // why it could not be read
  JsonParse parsed;
};

// Works from its arguments alone and touches no loader state, which is what lets
// PrefetchSceneFiles run it on worker threads. When the read fails, `parsed` keeps its default
// value, so look at `read` first.
DocText ReadAndParse(const std::string& fsPath, size_t maxBytes) {
  DocText d;
  std::string text;
  d.read = ReadWholeFile(fsPath, maxBytes, text, d.readError);
  if (d.read) d.parsed = ParseJson(text);
  return d;
}

// A '/' is refused because object paths join names with it and ResolveObject splits them at it: an
// object named "A/B" could not be told from a child B of A.
bool ValidName(const Value& v) {
  return v.IsString() && !v.AsString().empty() && v.AsString().find('/') == std::string::npos;
}

// Leaves out the separator when there is no location: ("UI/Title", "expects a bool") gives
// "UI/Title: expects a bool", and ("", "expects a bool") gives just "expects a bool".
std::string Join(const std::string& where, const std::string& what) {
  return where.empty() ? what : where + ": " + what;
}

// Checks the length and the kinds before writing, so `out` is untouched on failure: [1, 2] and [1,
// 2, "3"] both give false.
bool ReadVec3(const Value& v, Vec3& out) {
  if (!v.IsArray() || v.AsArray().size() != 3) return false;
  for (auto& e : v.AsArray())
    if (!e.IsNumber()) return false;
  auto& a = v.AsArray();
  out = {float(a[0].AsNumber()), float(a[1].AsNumber()), float(a[2].AsNumber())};
  return true;
}

enum class BuildMode {
  Live,      // into the engine's scene (inside a creation batch)
  Check,     // under a detached container, thrown away: errors only
  Template,  // one detached root, kept as a template
};

}  // namespace

struct SceneData::Impl {
  Impl(SceneData& o, Engine& e, TypeRegistry t, SceneDataOptions opt)
      : owner(o), engine(e), types(std::move(t)), options(std::move(opt)) {
    // Normalises the overrides once so that lookups can use plain string operations: "data"
    // becomes "data/", which keeps it from matching "database/x.csv", and a folder "/srv/x//"
    // becomes "/srv/x". The size test leaves the folder "/" whole. An empty prefix stays empty,
    // and FindOverride skips it.
    for (auto& [prefix, dir] : options.overrides) {
      if (!prefix.empty() && prefix.back() != '/') prefix += '/';
      while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    }
  }

  // The error count is kept here beside the report to the engine; RegisterSceneFile compares it
  // before and after its work to learn whether anything went wrong.
  void Report(const std::string& message) {
    ++errors;
    engine.ReportAuthoringError(message);
  }

  // Reads and parses a file under assets/scenes/, once. Null with the reason (naming the file)
  // in `error`.
  DocPtr LoadDoc(const std::string& file, std::string& error);
  void BuildScene(const DocPtr& doc, BuildMode mode, Engine* target);

  SceneData& owner;
  Engine& engine;
  TypeRegistry types;
  SceneDataOptions options;
  size_t errors = 0;
  // Holds successfully parsed files, so a file included in several places is parsed once. A file
  // that failed is not entered, and the next request tries it again.
  std::map<std::string, DocPtr> docs;                             // by asset path
  std::map<std::string, std::unique_ptr<SceneObject>> templates;  // null: failed to load
  std::map<std::string, std::shared_ptr<const TextAsset>> texts;
  std::map<std::string, std::shared_ptr<Texture>> textures;
  ImagePrefetch prefetch;           // images decoded ahead, by file-system path
  FilePrefetch<DocText> docsAhead;  // scene-data files parsed ahead, by file-system path
};

namespace {

// One build of one file (a scene, or a template) with the files it includes.
class Build final : public LoadContext {
 public:
  Build(SceneData::Impl& impl, BuildMode mode, Engine* engine)
      : impl_(impl), mode_(mode), engine_(engine) {
    // The container stands in for the engine as the owner of a check's roots, and it goes away
    // together with this Build.
    if (mode_ == BuildMode::Check) container_ = SceneObject::CreateTemplate("(check)");
  }

  // Pass 1: the object (and its subtree) from an entry; null when it could not be made.
  // `parentPath` is the parent's object path ("" for a root); `label` locates an entry that
  // has no usable name yet ("objects[2]", "UI/Portrait: children[0]").
  SceneObject* BuildObject(const Value& e, SceneObject* parent, const std::string& parentPath,
                           const DocPtr& doc, int depth, const std::string& label,
                           const Value* nameOverride = nullptr,
                           const Value* activeOverride = nullptr);
  // Pass 2: every listed field of every component made in pass 1.
  void SetFields();

  void PushFile(const std::string& path) { files_.push_back(path); }
  std::unique_ptr<SceneObject> TakeTemplateRoot() { return std::move(templateRoot_); }
  SceneObject* TemplateRoot() const { return templateRoot_.get(); }

  // LoadContext
  SceneObject* ResolveObject(const std::string& path) override {
    if (path.size() < 2 || path[0] != '@') return nullptr;
    std::string_view p = std::string_view(path).substr(1);
    size_t slash = p.find('/');
    std::string_view head = p.substr(0, slash);
    for (SceneObject* r : roots_)
      if (r->IsAlive() && r->Name() == head)
        return slash == std::string_view::npos ? r : r->FindChild(p.substr(slash + 1));
    return nullptr;
  }
  // The leading '@' decides: with it the path names an object of this build, without it a template
  // file under assets/scenes/, which may be loaded and built at this point.
  const SceneObject* ResolveTemplate(const std::string& path) override {
    if (!path.empty() && path[0] == '@') return ResolveObject(path);
    return impl_.owner.LoadTemplate(path);
  }
  std::shared_ptr<const TextAsset> LoadText(const std::string& path, std::string* error) override {
    return impl_.owner.LoadText(path, error);
  }
  std::shared_ptr<Texture> LoadTexture(const std::string& path, std::string* error) override {
    return impl_.owner.LoadTexture(path, error);
  }

 private:
  // A component waiting for pass 2. The object owns the component; `fields` points into the parsed
  // document and is null when the entry has no usable fields.
  struct Pending {
    Component* component;
    const Value* fields;
    DocPtr doc;  // keeps `fields` alive
    std::string objectPath;
  };

  void Report(const DocPtr& doc, const std::string& where, const std::string& what) {
    impl_.Report(doc->display + ": " + Join(where, what));
  }
  // Makes a parentless object and records it in roots_, where ResolveObject looks.
  SceneObject* CreateRoot(const std::string& name);
  SceneObject* BuildInclude(const Value& e, SceneObject* parent, const std::string& parentPath,
                            const DocPtr& doc, int depth, const std::string& label);
  void ReadTransform(const Value& t, SceneObject& o, const DocPtr& doc, const std::string& path);
  void ReadComponents(const Value& list, SceneObject& o, const DocPtr& doc,
                      const std::string& path);

  SceneData::Impl& impl_;
  BuildMode mode_;
  Engine* engine_;
  std::unique_ptr<SceneObject> container_;
  std::unique_ptr<SceneObject> templateRoot_;
  // Not owning. In Template mode the pointer stays good after TakeTemplateRoot, since moving the
  // unique_ptr does not move the object.
  std::vector<SceneObject*> roots_;
  std::vector<Pending> pending_;
  std::vector<std::string> files_;  // the include chain, outermost first
};

// The build modes differ in who owns a root: the engine (Live), the throwaway container (Check) or
// templateRoot_ (Template). Everything below a root is made the same way in all three, so a check
// goes through the same parsing steps as a real build.
SceneObject* Build::CreateRoot(const std::string& name) {
  SceneObject* o = nullptr;
  switch (mode_) {
    case BuildMode::Live:
      o = engine_->CreateObject(name);
      break;
    case BuildMode::Check:
      o = container_->CreateChild(name);
      break;
    case BuildMode::Template:
      templateRoot_ = SceneObject::CreateTemplate(name);
      o = templateRoot_.get();
      break;
  }
  roots_.push_back(o);
  return o;
}

// Puts another file's object in the place of entry `e`. A bad name or active is reported and
// dropped, so the included object's own value applies; a problem with the file itself gives null
// and leaves the object out.
SceneObject* Build::BuildInclude(const Value& e, SceneObject* parent, const std::string& parentPath,
                                 const DocPtr& doc, int depth, const std::string& label) {
  for (auto& [k, v] : e.AsObject())
    if (k != "include" && k != "name" && k != "active")
      Report(doc, label, "include: unknown key \"" + k + "\" (an include takes name and active)");
  const Value& inc = *e.Find("include");
  if (!inc.IsString()) {
    Report(doc, label, "include: expects a file path");
    return nullptr;
  }
  const Value* name = e.Find("name");
  if (name && !ValidName(*name)) {
    Report(doc, label, "name: expects a non-empty string without '/'");
    name = nullptr;
  }
  const Value* active = e.Find("active");
  if (active && !active->IsBool()) {
    Report(doc, label, "active: expects a bool");
    active = nullptr;
  }
  std::string error;
  // LoadDoc returns its error instead of reporting it, so that the message can name the place of
  // the include in the outer file.
  DocPtr inner = impl_.LoadDoc(inc.AsString(), error);
  if (!inner) {
    Report(doc, label, "include: " + error);
    return nullptr;
  }
  // Looks at the files now open, not at those seen before: Main including A including Main is
  // refused, while two sibling entries may include the same file, because it is taken off the
  // chain after each use.
  if (std::find(files_.begin(), files_.end(), inner->path) != files_.end()) {
    Report(doc, label, "include: " + inc.AsString() + " includes itself");
    return nullptr;
  }
  if (files_.size() >= kMaxIncludes) {
    Report(doc, label, "include: files nested deeper than " + std::to_string(kMaxIncludes));
    return nullptr;
  }
  const Value& top = inner->root;
  const Value* object = top.Find("object");
  if (!top.IsObject() || top.AsObject().size() != 1 || !object || !object->IsObject()) {
    // Reported against the included file, since that is the one to be corrected; the errors above
    // name the including file.
    impl_.Report(inner->display + ": an included file is {\"object\": {...}}");
    return nullptr;
  }
  files_.push_back(inner->path);
  // The depth is passed on unchanged because an include adds no object level. A chain of files
  // that hold nothing but includes is therefore bounded by kMaxIncludes, not by kMaxObjectDepth.
  // From here messages name the inner file, with the outer label until the object's name is known.
  SceneObject* o = BuildObject(*object, parent, parentPath, inner, depth, label, name, active);
  files_.pop_back();
  return o;
}

// Makes one object and then its children, depth first. Entry problems found before the object is
// created give null and drop the subtree; later ones are reported and the object is kept, so that
// one run finds as many errors as it can.
SceneObject* Build::BuildObject(const Value& e, SceneObject* parent, const std::string& parentPath,
                                const DocPtr& doc, int depth, const std::string& label,
                                const Value* nameOverride, const Value* activeOverride) {
  if (depth > kMaxObjectDepth) {
    Report(doc, label, "objects nested deeper than " + std::to_string(kMaxObjectDepth));
    return nullptr;
  }
  if (!e.IsObject()) {
    Report(doc, label, "expects an object, got " + std::string(e.KindName()));
    return nullptr;
  }
  // Tested before the name, because an include entry may lack one and take it from the included
  // file.
  if (e.Find("include")) return BuildInclude(e, parent, parentPath, doc, depth, label);

  const Value* name = nameOverride ? nameOverride : e.Find("name");
  if (!name || !ValidName(*name)) {
    Report(doc, label, "name: expects a non-empty string without '/'");
    return nullptr;
  }
  const std::string& n = name->AsString();
  // For example, parent path "UI" and name "Title" give "UI/Title"; a root's path is its bare
  // name. Messages use this path from here on instead of the label.
  std::string path = parentPath.empty() ? n : parentPath + "/" + n;
  for (auto& [k, v] : e.AsObject())
    if (k == "note") {
      if (!v.IsString()) Report(doc, path, "note: expects a string");
    } else if (k != "name" && k != "active" && k != "transform" && k != "components" &&
               k != "children") {
      Report(doc, path, "unknown key \"" + k + "\"");
    }

  // A null parent means a root, whose owner depends on the build mode.
  SceneObject* o = parent ? parent->CreateChild(n) : CreateRoot(n);
  // The override replaces the file's value completely: with "active": true on the include, an
  // included object that says false stays active, because its own value is not looked at.
  const Value* active = activeOverride ? activeOverride : e.Find("active");
  if (active) {
    if (!active->IsBool())
      Report(doc, path, "active: expects a bool");
    else if (!active->AsBool())
      o->SetActive(false);
  }
  if (const Value* t = e.Find("transform")) ReadTransform(*t, *o, doc, path);
  if (const Value* c = e.Find("components")) ReadComponents(*c, *o, doc, path);
  if (const Value* ch = e.Find("children")) {
    if (!ch->IsArray()) {
      Report(doc, path, "children: expects an array");
    } else {
      // The result is ignored on purpose: a child that could not be made has already been
      // reported, and its siblings are still built. The index in the label locates a child that
      // has no valid name.
      for (size_t i = 0; i < ch->AsArray().size(); ++i)
        BuildObject(ch->AsArray()[i], o, path, doc, depth + 1,
                    path + ": children[" + std::to_string(i) + "]");
    }
  }
  return o;
}

// Handles the parts independently: a malformed rotation is reported and keeps its default, while
// position and scale from the same entry still apply.
void Build::ReadTransform(const Value& t, SceneObject& o, const DocPtr& doc,
                          const std::string& path) {
  if (!t.IsObject()) {
    Report(doc, path, "transform: expects an object");
    return;
  }
  for (auto& [k, v] : t.AsObject()) {
    Vec3 x;
    if (k != "position" && k != "rotation" && k != "scale") {
      Report(doc, path, "transform: unknown key \"" + k + "\"");
    } else if (!ReadVec3(v, x)) {
      Report(doc, path, "transform." + k + ": expects [x, y, z]");
    } else if (k == "position") {
      o.transform.localPosition = x;
    } else if (k == "rotation") {
      o.transform.localRotation = Quat::Euler(x);
    } else {
      o.transform.localScale = x;
    }
  }
}

// Attaches the components in file order and queues them for SetFields. No field is read here,
// because a field may refer to an object that comes later in the file.
void Build::ReadComponents(const Value& list, SceneObject& o, const DocPtr& doc,
                           const std::string& path) {
  if (!list.IsArray()) {
    Report(doc, path, "components: expects an array");
    return;
  }
  for (size_t i = 0; i < list.AsArray().size(); ++i) {
    const Value& c = list.AsArray()[i];
    std::string where = "components[" + std::to_string(i) + "]";
    if (!c.IsObject()) {
      Report(doc, path, where + ": expects an object");
      continue;
    }
    const Value* type = c.Find("type");
    if (!type || !type->IsString()) {
      Report(doc, path, where + ": type: expects a type name");
      continue;
    }
    const TypeInfo* info = impl_.types.Find(type->AsString());
    if (!info) {
      // A bad entry is skipped alone, and the remaining components are still created.
      Report(doc, path, "unknown component type \"" + type->AsString() + "\"");
      continue;
    }
    for (auto& [k, v] : c.AsObject())
      if (k != "type" && k != "fields" && k != "enabled")
        Report(doc, path, info->name + ": unknown key \"" + k + "\"");
    std::unique_ptr<Component> comp = info->create();
    // The flag is set before AddComponent, so the component is attached with its enabled state
    // already decided.
    if (const Value* en = c.Find("enabled")) {
      if (!en->IsBool())
        Report(doc, path, info->name + ": enabled: expects a bool");
      else
        comp->SetEnabled(en->AsBool());
    }
    Component* raw = o.AddComponent(std::move(comp));
    const Value* f = c.Find("fields");
    // Bad fields are dropped, but the component is still queued with a null pointer, because pass
    // 2 also applies the command-line overrides and calls onComponentBuilt for it.
    if (f && !f->IsObject()) {
      Report(doc, path, info->name + ": fields: expects an object");
      f = nullptr;
    }
    pending_.push_back({raw, f, doc, path});
  }
}

// Must run after the whole hierarchy exists, so that "@" references can point forwards. A reader
// may load a template and so start another Build; that one has its own pending_ list, and the list
// walked here does not grow meanwhile.
void Build::SetFields() {
  for (auto& p : pending_) {
    const TypeInfo& type = p.component->Type();
    if (p.fields) {
      for (auto& [k, v] : p.fields->AsObject()) {
        const FieldInfo* f = type.FindField(k);
        if (!f) {
          Report(p.doc, p.objectPath, type.name + "." + k + ": unknown field");
          continue;
        }
        // The reader converts and stores the value and returns an error text, empty on success.
        // `*this` is the LoadContext through which it resolves references and loads assets.
        std::string err = f->read(*p.component, v, *this);
        if (!err.empty()) Report(p.doc, p.objectPath, type.name + "." + k + ": " + std::move(err));
      }
    }
    // Configuration from the command line replaces what the file gives.
    for (auto& o : impl_.options.fieldOverrides) {
      if (o.type != type.name) continue;
      const FieldInfo* f = type.FindField(o.field);
      if (!f) {
        Report(p.doc, p.objectPath, type.name + "." + o.field + ": unknown field (override)");
        continue;
      }
      std::string err = f->read(*p.component, o.value, *this);
      if (!err.empty())
        Report(p.doc, p.objectPath, type.name + "." + o.field + " (override): " + std::move(err));
    }
    // Called after the overrides, so the callback sees the final values, and also for a component
    // some of whose fields failed.
    if (impl_.options.onComponentBuilt)
      impl_.options.onComponentBuilt(p.doc->display, p.objectPath, *p.component);
  }
}

// The scene name and the list of root objects of a scene file; false (reported) when the file
// is not a scene file (*objects stays null when there is nothing to build).
bool SceneTop(SceneData::Impl& impl, const Doc& doc, bool report, std::string* name,
              const Value::Array** objects) {
  auto fail = [&](const std::string& what) {
    if (report) impl.Report(doc.display + ": " + what);
    return false;
  };
  const Value& top = doc.root;
  if (!top.IsObject()) return fail("a scene file is {\"scene\": NAME, \"objects\": [...]}");
  // An unknown key makes the result false but does not stop the work: the name and objects are
  // still handed out and the scene can be built. The other errors return at once and leave both
  // outputs unset.
  bool ok = true;
  for (auto& [k, v] : top.AsObject())
    if (k != "scene" && k != "objects") ok = fail("unknown key \"" + k + "\"");
  const Value* n = top.Find("scene");
  if (!n || !n->IsString() || n->AsString().empty()) return fail("scene: expects the scene's name");
  const Value* o = top.Find("objects");
  if (!o || !o->IsArray()) return fail("objects: expects an array");
  *name = n->AsString();
  *objects = &o->AsArray();
  return ok;
}

}  // namespace

// Errors are handed back rather than reported, since the callers know the context. The cache key
// is the asset path, so "Main.json" is kept as "scenes/Main.json".
DocPtr SceneData::Impl::LoadDoc(const std::string& file, std::string& error) {
  std::string path = "scenes/" + file;
  if (auto it = docs.find(path); it != docs.end()) return it->second;
  std::string why;
  std::string fsPath = owner.ResolveAssetPath(path, &why);
  std::string display = owner.DisplayName(path);
  if (fsPath.empty()) {
    error = why;
    return nullptr;
  }
  // Uses the copy parsed ahead when there is one, else reads the file now. Read and parse errors
  // found on a worker travel inside the DocText and come out here, as they would from a direct
  // read.
  std::optional<DocText> ahead = docsAhead.Take(fsPath);
  DocText text = ahead ? std::move(*ahead) : ReadAndParse(fsPath, options.maxFileBytes);
  if (!text.read) {
    error = display + ": " + text.readError;
    return nullptr;
  }
  if (!text.parsed.ok()) {
    error = text.parsed.Message(display);
    return nullptr;
  }
  auto doc = std::make_shared<Doc>();
  doc->path = path;
  doc->display = display;
  doc->root = std::move(text.parsed.value);
  docs[path] = doc;
  return doc;
}

// One complete build of a scene. `target` is the engine in Live mode and null for a check, which
// then opens no batch.
void SceneData::Impl::BuildScene(const DocPtr& doc, BuildMode mode, Engine* target) {
  std::string name;
  const Value::Array* objects = nullptr;
  SceneTop(*this, *doc, /*report=*/true, &name, &objects);
  // Leaves before BeginBatch, so the batch calls stay paired. `objects` points into the document,
  // which `doc` keeps alive for the whole build.
  if (!objects) return;
  Build b(*this, mode, target);
  b.PushFile(doc->path);
  if (target) target->BeginBatch();
  for (size_t i = 0; i < objects->size(); ++i)
    b.BuildObject((*objects)[i], nullptr, "", doc, 0, "objects[" + std::to_string(i) + "]");
  // Kept inside the batch, so that the batch closes on components whose fields are set.
  b.SetFields();
  if (target) target->EndBatch();
}

SceneData::SceneData(Engine& engine, TypeRegistry types, SceneDataOptions options)
    : impl_(std::make_unique<Impl>(*this, engine, std::move(types), std::move(options))) {}

// Defined here because unique_ptr needs the complete Impl to destroy it, and the header only
// declares that type.
SceneData::~SceneData() = default;

std::shared_ptr<SceneData> SceneData::Create(Engine& engine, TypeRegistry types,
                                             SceneDataOptions options) {
  // The constructor is private, so make_shared cannot reach it. Ownership by a shared_ptr is
  // required: SceneBuilderFor calls shared_from_this.
  return std::shared_ptr<SceneData>(new SceneData(engine, std::move(types), std::move(options)));
}

bool SceneData::RegisterSceneFile(const std::string& file, std::string* sceneName,
                                  SceneCheck checkMode) {
  // Snapshot for the result: with 3 errors before and 1 found in the check, 4 differs from 3 and
  // the call returns false, though the scene is registered.
  size_t before = impl_->errors;
  std::string error;
  DocPtr doc = impl_->LoadDoc(file, error);
  if (!doc) {
    impl_->Report(error);
    return false;
  }
  std::string name;
  const Value::Array* objects = nullptr;
  // With the check, the check's build reports what is wrong with the file's top level.
  bool check = impl_->options.checkOnRegister && checkMode == SceneCheck::OnRegister;
  SceneTop(*impl_, *doc, /*report=*/!check, &name, &objects);
  // The check loads templates, texts and textures through the same caches as a live build, so what
  // it loaded is ready for the later one.
  if (check) impl_->BuildScene(doc, BuildMode::Check, nullptr);
  // Without an object list there is nothing to build, and the scene is not registered.
  if (!objects) return false;
  if (sceneName) *sceneName = name;
  impl_->engine.RegisterScene(name, SceneBuilderFor(file));
  return impl_->errors == before;
}

Engine::SceneBuilder SceneData::SceneBuilderFor(const std::string& file) {
  std::shared_ptr<SceneData> self = shared_from_this();
  // Captures the shared pointer, which keeps the loader and its caches alive as long as the
  // builder, and the file name by value. The document normally comes from the cache, so a reload
  // builds again without parsing again.
  return [self, file](Engine& engine) {
    std::string error;
    DocPtr doc = self->impl_->LoadDoc(file, error);
    if (!doc) {
      self->impl_->Report(error);
      return;
    }
    self->impl_->BuildScene(doc, BuildMode::Live, &engine);
  };
}

// A failure is stored as a null entry, so later requests return null without reading the file or
// reporting again.
const SceneObject* SceneData::LoadTemplate(const std::string& file) {
  std::string key = "scenes/" + file;
  if (auto it = impl_->templates.find(key); it != impl_->templates.end()) return it->second.get();
  std::string error;
  DocPtr doc = impl_->LoadDoc(file, error);
  if (!doc) {
    impl_->Report(error);
    impl_->templates[key] = nullptr;
    return nullptr;
  }
  const Value& top = doc->root;
  const Value* entry = top.Find("template");
  if (!top.IsObject() || top.AsObject().size() != 1 || !entry || !entry->IsObject()) {
    impl_->Report(doc->display + ": a template file is {\"template\": {...one object...}}");
    impl_->templates[key] = nullptr;
    return nullptr;
  }
  Build b(*impl_, BuildMode::Template, nullptr);
  b.PushFile(doc->path);
  b.BuildObject(*entry, nullptr, "", doc, 0, "template");
  // The raw pointer is taken before ownership moves into the cache below, and it stays valid
  // because the cache keeps the object.
  SceneObject* root = b.TemplateRoot();
  // Cached before its fields are set, so that fields inside it (or inside templates it
  // refers to) may refer back to it.
  impl_->templates[key] = b.TakeTemplateRoot();
  if (root) b.SetFields();
  return root;
}

// Caches successes only; after a failure the next call tries the file again. The reason goes to
// the caller, who must report it for it to be counted.
std::shared_ptr<const TextAsset> SceneData::LoadText(const std::string& path, std::string* error) {
  if (auto it = impl_->texts.find(path); it != impl_->texts.end()) return it->second;
  std::string why;
  std::string fsPath = ResolveAssetPath(path, &why);
  if (fsPath.empty()) {
    if (error) *error = why;
    return nullptr;
  }
  auto asset = std::make_shared<TextAsset>();
  asset->path = DisplayName(path);
  if (!ReadWholeFile(fsPath, impl_->options.maxFileBytes, asset->text, why)) {
    if (error) *error = asset->path + ": " + why;
    return nullptr;
  }
  impl_->texts[path] = asset;
  return asset;
}

std::shared_ptr<Texture> SceneData::LoadTexture(const std::string& path, std::string* error) {
  if (auto it = impl_->textures.find(path); it != impl_->textures.end()) return it->second;
  std::string why;
  std::string fsPath = ResolveAssetPath(path, &why);
  if (fsPath.empty()) {
    if (error) *error = why;
    return nullptr;
  }
  // The store is keyed by the resolved path, which is why ResolvedAssets puts its files through
  // ResolveAssetPath too. A decoding error from the worker is handed on as if the file had been
  // read here.
  std::optional<PngDecoded> ahead = impl_->prefetch.Take(fsPath);
  PngDecoded png = ahead ? std::move(*ahead) : ReadPngFile(fsPath);
  if (!png) {
    if (error) *error = DisplayName(path) + ": " + png.error;
    return nullptr;
  }
  auto tex = std::make_shared<Texture>(std::move(*png.image));
  tex->name = path;
  impl_->textures[path] = tex;
  return tex;
}

namespace {
// The asset paths ("sprites/card.png") of the files with this extension under assets/ folder
// `under` ("" for all of assets/), resolved as the loaders resolve them (overrides included).
std::vector<std::string> ResolvedAssets(const SceneData& sd, const std::string& assetsDir,
                                        const std::string& under, const char* extension) {
  namespace fs = std::filesystem;
  // The walk covers assetsDir alone. A file found there under an overridden prefix is listed by
  // its path in the overriding folder; one that exists just in that folder is not listed and is
  // read when it is asked for.
  std::vector<std::string> files;
  std::error_code ec;
  const fs::path root = assetsDir;
  for (fs::recursive_directory_iterator it(root / under, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path().extension() != extension) continue;
    // Lexical: the walk's paths all lie under root, and a canonical form would cost a
    // readlink for every part of every path.
    std::string resolved =
        sd.ResolveAssetPath(it->path().lexically_relative(root).generic_string(), nullptr);
    if (!resolved.empty()) files.push_back(std::move(resolved));
  }
  return files;
}
}  // namespace

void SceneData::PrefetchImages() {
  impl_->prefetch.Start(ResolvedAssets(*this, impl_->options.assetsDir, "", ".png"),
                        PrefetchWorkers());
}

void SceneData::PrefetchSceneFiles() {
  std::vector<std::string> files =
      ResolvedAssets(*this, impl_->options.assetsDir, "scenes", ".json");
  // The largest first: they take longest, and the small ones fill in around them.
  std::error_code ec;
  // Sizes are taken once, before sorting, instead of in each comparison. A file whose size cannot
  // be read gets the largest uintmax_t value and so sorts first.
  std::vector<std::pair<std::uintmax_t, std::string>> bySize;
  for (std::string& f : files)
    bySize.emplace_back(std::filesystem::file_size(f, ec), std::move(f));
  std::sort(bySize.begin(), bySize.end(), [](auto& a, auto& b) { return a.first > b.first; });
  files.clear();
  for (auto& [size, f] : bySize)
    files.push_back(std::move(f));
  // Copied so that the lambda run by the workers holds its own value and does not refer to the
  // loader's options.
  const size_t maxBytes = impl_->options.maxFileBytes;
  impl_->docsAhead.Start(std::move(files), PrefetchWorkers(),
                         [maxBytes](const std::string& f) { return ReadAndParse(f, maxBytes); });
}

namespace {
// The longest override whose prefix starts `path`, or null.
const std::pair<std::string, std::string>* FindOverride(const SceneDataOptions& o,
                                                        const std::string& path) {
  // With the prefixes "data/" and "data/maps/", the path "data/maps/a.csv" takes the second. The
  // comparison is strict, so of two equal prefixes the first listed wins.
  const std::pair<std::string, std::string>* best = nullptr;
  for (auto& ov : o.overrides)
    if (!ov.first.empty() && path.starts_with(ov.first) &&
        (!best || ov.first.size() > best->first.size()))
      best = &ov;
  return best;
}
}  // namespace

// Checks the text of the path first and applies overrides afterwards, so the same refusals hold
// for the assets folder and the overriding ones. It does not look at the disk: a path that
// resolves may still name no file.
std::string SceneData::ResolveAssetPath(const std::string& path, std::string* error) const {
  auto fail = [&](const std::string& why) {
    if (error) *error = "asset path \"" + path + "\": " + why;
    return std::string();
  };
  if (path.empty()) return fail("empty");
  if (path[0] == '/') return fail("absolute paths are refused");
  if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos)
    return fail("backslashes and NUL are refused");
  size_t start = 0;
  // The "<=" lets the empty part after a trailing slash be seen: for "data/" the second round
  // starts at 5, the length, finds an empty part and refuses the path. "a//b" is refused for its
  // empty middle part.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string_view part = std::string_view(path).substr(
        start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..")
      return fail("empty, \".\" and \"..\" parts are refused");
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  // With "data/" mapped to "/srv/x", the path "data/a.csv" leaves the rest "a.csv" and becomes
  // "/srv/x/a.csv".
  if (auto* ov = FindOverride(impl_->options, path)) {
    std::string rest = path.substr(ov->first.size());
    if (rest.empty()) return fail("names a folder");
    return ov->second + "/" + rest;
  }
  const std::string& root = impl_->options.assetsDir;
  return root.empty() ? path : root + "/" + path;
}

// Picks the override as ResolveAssetPath does, so a message names the folder really read. It does
// no checks of its own, which lets LoadDoc call it before it knows whether the path was accepted.
std::string SceneData::DisplayName(const std::string& path) const {
  if (auto* ov = FindOverride(impl_->options, path))
    return ov->second + "/" + path.substr(ov->first.size());
  const std::string& root = impl_->options.displayRoot;
  return root.empty() ? path : root + "/" + path;
}

// Counts reports, not distinct mistakes: a scene built twice adds its own errors twice, and an
// error handed back in a string counts when a caller passes it to Impl::Report.
size_t SceneData::ErrorCount() const {
  return impl_->errors;
}

}  // namespace tvar
