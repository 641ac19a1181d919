#pragma once
// Scene data: scenes and object templates authored as JSON files under assets/scenes/.
//
// An object:
//   {"name": "Title",                        required; not empty, no '/'
//    "active": false,                         optional, default true (the shown flag)
//    "transform": {"position": [x, y, z], "rotation": [x, y, z] (Euler degrees),
//                  "scale": [x, y, z]},       optional, each part optional
//    "components": [{"type": "UIRect", "enabled": true, "fields": {"size": [10, 20]}}, ...],
//    "children": [ ...objects... ],
//    "note": "why the object is arranged so"}  optional, for the author; not read
// or an inclusion of another file's object in its place (a way to split a big file):
//   {"include": "ui/Portrait.json", "name": "Portrait", "active": false}
// where the included file is {"object": {...one object...}}; "name" and "active" override the
// included object's own and are optional.
//
// A scene file is {"scene": "Main", "objects": [...the root objects...]}; a template file is
// {"template": {...one object...}}. Scene, template and included files are named by their path
// under assets/scenes/ ("Main.json", "templates/Card.json").
//
// Components are found by type name in the TypeRegistry and created with their defaults; each
// field listed under "fields" is handed, converted to a tvar::Value, to the reader of the field
// of that name in the type's table (TypeTable.h) -- the loader knows no component type. Values
// that are references:
//   "@UI/Portrait/Title"   an object of the same file, by path from the file's roots (a scene's
//                          root names; in a template, starting with the template root's name).
//                          A component reference takes that object's first component of the
//                          field's type. References are resolved after the whole hierarchy of
//                          the file exists (pass 1 builds objects and components, pass 2 sets
//                          the fields), so they may point forwards. They never reach objects of
//                          other files or of the running scene.
//   "templates/Card.json"  an object template: loaded once, cached and kept for the run (a
//                          template may refer to itself). "@Path" names an inactive object of
//                          the same file used as a template.
//   "data/size_table.csv", "sprites/back.png"
//                          assets by path under assets/ (text as read; images are PNG), cached
//                          for the run. A path prefix may be read from another folder
//                          (SceneDataOptions::overrides, e.g. "data/" from --data DIR). Paths
//                          never leave their folder: absolute paths, "..", "." and empty parts
//                          and backslashes are refused.
//
// Errors: a missing file, malformed JSON (named with its line and column), an unknown key, an
// unknown component type, an unknown field, a field of the wrong kind and a bad reference are
// each reported through Engine::ReportAuthoringError as one line that names the file, the
// object path and the field:
//   assets/scenes/Main.json: UI/Portrait/Title: csUITitle.listLogoPosY: expects an array
// Loading goes on after an error so that one run reports every error; the app then exits 2.
//
// Thread: the frame thread only. The loader must outlive every use of the templates and
// textures it handed out (the engine keeps it alive through the builders it registered).

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Engine.h"
#include "engine/TypeTable.h"
#include "engine/Value.h"

namespace tvar {

class Component;
class SceneObject;
class Texture;
struct TextAsset;

// Whether a registered scene is built once, detached, to find its errors at registration.
enum class SceneCheck { OnRegister, WhenLoaded };

struct SceneDataOptions {
  // The assets folder; every asset path is relative to it.
  std::string assetsDir;
  // An asset path that starts with the prefix (ending in '/') is read from the folder instead:
  // {"data/", "/home/me/tvdata"}. The longest matching prefix wins.
  std::vector<std::pair<std::string, std::string>> overrides;
  // How files under assetsDir are named in messages: "assets/scenes/Main.json".
  std::string displayRoot = "assets";
  // Builds every registered scene once, detached from the engine (no lifecycle calls), at
  // registration, so that its errors are found at start-up and not when it is first loaded.
  bool checkOnRegister = true;
  // Field values that replace the files' own for every component of a type, applied after
  // the file's fields: configuration given on the command line ({"csData", "sBaseUrl", url}).
  struct FieldOverride {
    std::string type;
    std::string field;
    Value value;
  };
  std::vector<FieldOverride> fieldOverrides;
  // Called for every component of every build (scenes, their check builds, templates) once
  // its fields are set, with the file as messages name it and the object's path: the place
  // for checks that need more than the file ("text id 140 is not a row of the table").
  std::function<void(const std::string& file, const std::string& objectPath, const Component&)>
      onComponentBuilt;
  // Largest scene-data or text file read.
  std::size_t maxFileBytes = std::size_t{16} << 20;
};

class SceneData : public std::enable_shared_from_this<SceneData> {
 public:
  // `engine` receives the errors and the scenes; it must outlive the loader's use.
  static std::shared_ptr<SceneData> Create(Engine& engine, TypeRegistry types,
                                           SceneDataOptions options);
  ~SceneData();
  SceneData(const SceneData&) = delete;
  SceneData& operator=(const SceneData&) = delete;

  // Reads a scene file (path under assets/scenes/) and registers its scene with the engine
  // under the name the file gives (set into *sceneName). Returns false when any error was
  // reported (reading, parsing, and with checkOnRegister every error of the scene's build);
  // a file that parsed is registered even so. Each load of the scene builds it from the
  // parsed file; its errors are reported again on every build.
  // checkMode WhenLoaded skips the check build for a scene that is loaded at once anyway (its
  // real build reports the same errors), so start-up reads its assets only once.
  bool RegisterSceneFile(const std::string& file, std::string* sceneName = nullptr,
                         SceneCheck checkMode = SceneCheck::OnRegister);
  // The builder of an already registered-or-read scene file, for engine.RegisterScene; it
  // keeps this loader alive. Errors in reading the file are reported on each call.
  Engine::SceneBuilder SceneBuilderFor(const std::string& file);

  // A template (path under assets/scenes/), built on first use and cached for the run, with
  // its errors reported once. Null when the file cannot be read or is not a template file.
  const SceneObject* LoadTemplate(const std::string& file);

  // Assets by path under assets/, cached for the run. Null with the reason in *error.
  std::shared_ptr<const TextAsset> LoadText(const std::string& path, std::string* error);
  std::shared_ptr<Texture> LoadTexture(const std::string& path, std::string* error);
  // Starts decoding every PNG file under the assets folder on worker threads, so that the
  // images the scenes load come decoded instead of being decoded on the frame thread.
  void PrefetchImages();
  // Starts reading and parsing every scene-data file under assets/scenes/ on worker threads,
  // so that loading a scene builds from files parsed in parallel. Errors are reported when a
  // file is loaded, as without it.
  void PrefetchSceneFiles();

  // The file-system path of an asset path with the overrides applied; empty, with the reason
  // in *error, for a path that would leave its folder.
  std::string ResolveAssetPath(const std::string& path, std::string* error) const;
  // How an asset path is named in messages: "assets/scenes/Main.json", or the overriding
  // folder's path.
  std::string DisplayName(const std::string& path) const;

  // Errors this loader has reported so far.
  std::size_t ErrorCount() const;

  struct Impl;

 private:
  SceneData(Engine& engine, TypeRegistry types, SceneDataOptions options);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tvar
