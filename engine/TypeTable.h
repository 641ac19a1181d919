#pragma once
// Per-type tables of fields and named operations. Every component type declares its fields and
// operations once, in a static Describe() next to the class:
//
//   void csUIMain::Describe(TypeTable<csUIMain>& t) {
//     t.Name("csUIMain").Field("objHelp", &csUIMain::objHelp).Op("ButtonTap",
//     &csUIMain::ButtonTap);
//   }
//
// The same table serves scene-data loading (fields by name), broadcasts and button listeners
// (operations by name), and template instantiation (references inside a copied hierarchy are
// moved to the copy).

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/Value.h"

namespace tvar {

class Component;
class SceneObject;
struct TextAsset;
class Texture;

// Maps objects of a template hierarchy to their copies while instantiating.
class CloneMap {
 public:
  void Add(const Object* from, Object* to) { map_[from] = to; }
  // The copy of `from`, or `from` itself when it lies outside the copied hierarchy.
  template <class T>
  T* Map(T* from) const {
    auto it = map_.find(from);
    return it == map_.end() ? from : static_cast<T*>(it->second);
  }

 private:
  std::unordered_map<const Object*, Object*> map_;
};

// What scene data gives a field setter to resolve paths. Implemented by the scene-data loader.
class LoadContext {
 public:
  virtual ~LoadContext() = default;
  // "@UI/Portrait/Title": an object of the scene or template being loaded; null if absent.
  virtual SceneObject* ResolveObject(const std::string& path) = 0;
  // An object template (a scene-data template or a package template) by asset path.
  virtual const SceneObject* ResolveTemplate(const std::string& path) = 0;
  // A text asset by path under assets/; null (with the reason in *error) if unreadable.
  virtual std::shared_ptr<const TextAsset> LoadText(const std::string& path,
                                                    std::string* error) = 0;
  // An image by path under assets/; null (with the reason in *error) if unreadable.
  virtual std::shared_ptr<Texture> LoadTexture(const std::string& path, std::string* error) = 0;
};

// Reads a Value into a field of type T. Specialise for new field types.
// Read returns an empty string on success, or what was wrong ("expects an integer").
template <class T, class Enable = void>
struct FieldCodec;

template <>
struct FieldCodec<bool> {
  static std::string Read(const Value& v, LoadContext&, bool& out) {
    if (!v.IsBool()) return "expects a bool";
    out = v.AsBool();
    return {};
  }
};
template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static std::string Read(const Value& v, LoadContext&, T& out) {
    if (!v.IsInt()) return "expects an integer";
    out = static_cast<T>(v.AsInt());
    return {};
  }
};
template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static std::string Read(const Value& v, LoadContext&, T& out) {
    if (!v.IsNumber()) return "expects a number";
    out = static_cast<T>(v.AsNumber());
    return {};
  }
};
template <>
struct FieldCodec<std::string> {
  static std::string Read(const Value& v, LoadContext&, std::string& out) {
    if (!v.IsString()) return "expects a string";
    out = v.AsString();
    return {};
  }
};
template <>
struct FieldCodec<Vec2> {
  static std::string Read(const Value& v, LoadContext&, Vec2& out) {
    if (!v.IsArray() || v.AsArray().size() != 2 || !v.AsArray()[0].IsNumber() ||
        !v.AsArray()[1].IsNumber())
      return "expects [x, y]";
    out = {float(v.AsArray()[0].AsNumber()), float(v.AsArray()[1].AsNumber())};
    return {};
  }
};
template <>
struct FieldCodec<Vec3> {
  static std::string Read(const Value& v, LoadContext&, Vec3& out) {
    if (!v.IsArray() || v.AsArray().size() != 3) return "expects [x, y, z]";
    for (auto& e : v.AsArray())
      if (!e.IsNumber()) return "expects [x, y, z]";
    auto& a = v.AsArray();
    out = {float(a[0].AsNumber()), float(a[1].AsNumber()), float(a[2].AsNumber())};
    return {};
  }
};
template <class E>
struct FieldCodec<std::vector<E>> {
  static std::string Read(const Value& v, LoadContext& ctx, std::vector<E>& out) {
    if (!v.IsArray()) return "expects an array";
    out.clear();
    for (size_t i = 0; i < v.AsArray().size(); ++i) {
      E e{};
      std::string err = FieldCodec<E>::Read(v.AsArray()[i], ctx, e);
      if (!err.empty()) return "[" + std::to_string(i) + "] " + err;
      out.push_back(std::move(e));
    }
    return {};
  }
  static void Remap(std::vector<E>& v, const CloneMap& map) {
    if constexpr (requires(E & e) { FieldCodec<E>::Remap(e, map); })
      for (auto& e : v)
        FieldCodec<E>::Remap(e, map);
  }
};

// Asset fields: a path under assets/ ("data/size_table.csv", "sprites/button.png").
template <>
struct FieldCodec<std::shared_ptr<const TextAsset>> {
  static std::string Read(const Value& v, LoadContext& ctx, std::shared_ptr<const TextAsset>& out) {
    if (v.IsNull()) {
      out = nullptr;
      return {};
    }
    if (!v.IsString()) return "expects an asset path";
    std::string err;
    out = ctx.LoadText(v.AsString(), &err);
    return out ? std::string() : err;
  }
};
template <>
struct FieldCodec<std::shared_ptr<Texture>> {
  static std::string Read(const Value& v, LoadContext& ctx, std::shared_ptr<Texture>& out) {
    if (v.IsNull()) {
      out = nullptr;
      return {};
    }
    if (!v.IsString()) return "expects an image path";
    std::string err;
    out = ctx.LoadTexture(v.AsString(), &err);
    return out ? std::string() : err;
  }
};

// Ref fields: from a path "@A/B"; for a component type, the first such component on that
// object. Ref<SceneObject> and Ref<Component types> are specialised in SceneObject.h, where
// both are complete.
template <class T>
struct RefFieldCodec;

// Field and operation records of one type.
struct FieldInfo {
  std::string name;
  std::function<std::string(Component&, const Value&, LoadContext&)> read;
  std::function<void(Component&, const CloneMap&)> remap;  // empty when no refs inside
};

struct OpInfo {
  std::string name;
  // Empty string on success, else why the call could not be made (argument count or kinds).
  std::function<std::string(Component&, std::span<const Value>)> call;
};

class TypeInfo {
 public:
  std::string name;
  std::function<std::unique_ptr<Component>()> create;
  std::vector<FieldInfo> fields;
  std::vector<OpInfo> ops;

  const FieldInfo* FindField(std::string_view n) const {
    for (auto& f : fields)
      if (f.name == n) return &f;
    return nullptr;
  }
  const OpInfo* FindOp(std::string_view n) const {
    for (auto& o : ops)
      if (o.name == n) return &o;
    return nullptr;
  }
};

namespace detail {
template <class A>
bool ArgFrom(const Value& v, A& out) {
  if constexpr (std::is_same_v<A, bool>) {
    if (!v.IsBool()) return false;
    out = v.AsBool();
  } else if constexpr (std::is_integral_v<A>) {
    if (!v.IsInt()) return false;
    out = static_cast<A>(v.AsInt());
  } else if constexpr (std::is_floating_point_v<A>) {
    if (!v.IsNumber()) return false;
    out = static_cast<A>(v.AsNumber());
  } else if constexpr (std::is_same_v<A, std::string>) {
    if (!v.IsString()) return false;
    out = v.AsString();
  } else if constexpr (std::is_same_v<A, Value>) {
    out = v;
  } else {
    static_assert(sizeof(A) == 0, "operation argument type not supported");
  }
  return true;
}
}  // namespace detail

template <class T>
class TypeTable {
 public:
  explicit TypeTable(TypeInfo& info) : info_(info) {}

  TypeTable& Name(std::string name) {
    info_.name = std::move(name);
    return *this;
  }

  template <class M>
  TypeTable& Field(std::string name, M T::*member) {
    FieldInfo f;
    f.name = std::move(name);
    f.read = [member](Component& c, const Value& v, LoadContext& ctx) {
      return FieldCodec<M>::Read(v, ctx, static_cast<T&>(c).*member);
    };
    if constexpr (requires(M & m, const CloneMap& map) { FieldCodec<M>::Remap(m, map); })
      f.remap = [member](Component& c, const CloneMap& map) {
        FieldCodec<M>::Remap(static_cast<T&>(c).*member, map);
      };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // A field with a custom reader (for records whose members are read by name, or enums).
  TypeTable& FieldWith(std::string name,
                       std::function<std::string(T&, const Value&, LoadContext&)> read,
                       std::function<void(T&, const CloneMap&)> remap = {}) {
    FieldInfo f;
    f.name = std::move(name);
    f.read = [read](Component& c, const Value& v, LoadContext& ctx) {
      return read(static_cast<T&>(c), v, ctx);
    };
    if (remap)
      f.remap = [remap](Component& c, const CloneMap& map) { remap(static_cast<T&>(c), map); };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  template <class R, class... A>
  TypeTable& Op(std::string name, R (T::*fn)(A...)) {
    info_.ops.push_back({std::move(name), [fn](Component& c, std::span<const Value> args) {
                           return Call<R, A...>(static_cast<T&>(c), fn, args,
                                                std::index_sequence_for<A...>{});
                         }});
    return *this;
  }

 private:
  template <class R, class... A, size_t... I>
  static std::string Call(T& self, R (T::*fn)(A...), std::span<const Value> args,
                          std::index_sequence<I...>) {
    if (args.size() != sizeof...(A))
      return "expects " + std::to_string(sizeof...(A)) + " argument(s), got " +
             std::to_string(args.size());
    std::tuple<std::decay_t<A>...> vals;
    bool ok = (detail::ArgFrom(args[I], std::get<I>(vals)) && ...);
    if (!ok) return "argument of the wrong kind";
    (self.*fn)(std::get<I>(vals)...);
    return {};
  }

  TypeInfo& info_;
};

// The table of T, built once on first use from T::Describe.
template <class T>
const TypeInfo& TypeOf() {
  static const TypeInfo info = [] {
    TypeInfo i;
    i.create = [] { return std::unique_ptr<Component>(new T()); };
    TypeTable<T> table(i);
    T::Describe(table);
    return i;
  }();
  return info;
}

// Scene data finds component types by name here. The app registers every type it may load.
class TypeRegistry {
 public:
  template <class T>
  void Register() {
    const TypeInfo& info = TypeOf<T>();
    types_[info.name] = &info;
  }
  const TypeInfo* Find(std::string_view name) const {
    auto it = types_.find(std::string(name));
    return it == types_.end() ? nullptr : it->second;
  }

 private:
  std::unordered_map<std::string, const TypeInfo*> types_;
};

}  // namespace tvar
