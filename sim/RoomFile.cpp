/*
 * Turns untrusted room text into a Room, or into one error message and an empty Room. ReadRoomFile
 * loads the bytes with a size limit and passes them to ParseRoom, which parses the JSON, builds a
 * default box from the given size and overwrites it field by field. A Reader carries the file name
 * and the first error through these steps; its methods return false on failure so that callers can
 * chain them and stop. The size has to be read first, since walls, openings, furniture and camera
 * are checked against it. ParseRoomSize is separate and handles only the command-line size text.
 */
#include "sim/RoomFile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>

#include "sim/PlaneGeometry.h"

namespace tvar::sim {

namespace {

using Json = nlohmann::json;
constexpr size_t kMaxRoomFileBytes = size_t{1} << 20;

// Feature density of each material kind: what tracking finds to lock onto.
struct MaterialKind {
  const char* name;
  float features;
  Vec3 colour;
};
// Room files may name only these kinds. The wood and paint rows repeat the values used by
// BuildBoxRoom, so naming the default kind for a floor or wall changes nothing.
constexpr MaterialKind kMaterials[] = {
    {"wood", 40, {0.55f, 0.38f, 0.24f}},   {"paint", 6, {0.86f, 0.84f, 0.79f}},
    {"fabric", 30, {0.35f, 0.38f, 0.44f}}, {"carpet", 30, {0.50f, 0.46f, 0.40f}},
    {"tile", 15, {0.80f, 0.80f, 0.78f}},   {"metal", 4, {0.60f, 0.62f, 0.65f}},
    {"glass", 0, {0.75f, 0.85f, 0.95f}},
};

// Six significant digits hide float rounding in messages: 4.2f widened to double prints as 4.2,
// not 4.19999980926514.
std::string Num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// Exact, case-sensitive match. The result points into the static table, so it stays valid; null
// means an unknown kind.
const MaterialKind* FindMaterial(const std::string& name) {
  for (auto& m : kMaterials)
    if (name == m.name) return &m;
  return nullptr;
}

// Walks a room document, remembering the path of the field being read for messages. The first
// error stops the reading.
class Reader {
 public:
  explicit Reader(std::string file) : file_(std::move(file)) {}

  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }

  // Keeps the first message and ignores later ones, so an outer caller can't hide the real cause.
  // It returns false in both cases, which lets a check end with `return Fail(...)`. An empty field
  // leaves only the file name in front of the text.
  bool Fail(const std::string& field, const std::string& what) {
    if (error_.empty()) error_ = file_ + ": " + (field.empty() ? "" : field + ": ") + what;
    return false;
  }

  // Only these keys may appear in an object (typos are errors, not silently ignored).
  bool Keys(const Json& j, const std::string& field, std::initializer_list<const char*> allowed) {
    // Needed before the field readers: find on a JSON value that is not an object reports the key
    // as absent, so a wrong type would otherwise look like an object with no fields.
    if (!j.is_object()) return Fail(field, "expects an object {...}");
    for (auto it = j.begin(); it != j.end(); ++it) {
      bool ok = false;
      for (const char* k : allowed)
        ok = ok || it.key() == k;
      if (!ok) {
        std::string list;
        for (const char* k : allowed)
          list += (list.empty() ? "" : ", ") + std::string(k);
        return Fail(Join(field, it.key()), "unknown field (expected one of: " + list + ")");
      }
    }
    return true;
  }

  // "size" and "width" give "size.width"; at the top level, where the parent is empty, the key
  // stands alone.
  static std::string Join(const std::string& a, const std::string& b) {
    return a.empty() ? b : a + "." + b;
  }

  // A number field in [lo, hi]; absent leaves `out` as it is unless required.
  bool Number(const Json& obj, const std::string& field, const char* key, float lo, float hi,
              float& out, bool required = false) {
    std::string f = Join(field, key);
    auto it = obj.find(key);
    if (it == obj.end()) return required ? Fail(f, "is missing") : true;
    return NumberValue(*it, f, lo, hi, out);
  }
  // Separate from Number so that Vector can check array elements, which have an index instead of a
  // key. The range is tested on the double, before narrowing, and `out` is written only when the
  // value is accepted.
  bool NumberValue(const Json& v, const std::string& f, float lo, float hi, float& out) {
    if (!v.is_number()) return Fail(f, "expects a number");
    double d = v.get<double>();
    if (!std::isfinite(d) || d < lo || d > hi)
      return Fail(f, "expects a number from " + Num(lo) + " to " + Num(hi) + ", not " + Num(d));
    out = float(d);
    return true;
  }
  // `out` must have room for n floats. Elements are stored one at a time, so a bad third element
  // leaves the first two already written; callers give up the whole room in that case.
  bool Vector(const Json& obj, const std::string& field, const char* key, size_t n, float lo,
              float hi, float* out, const char* shape, bool required = false) {
    std::string f = Join(field, key);
    auto it = obj.find(key);
    if (it == obj.end()) return required ? Fail(f, "is missing") : true;
    if (!it->is_array() || it->size() != n) return Fail(f, std::string("expects ") + shape);
    // The index becomes part of the path, as in "furniture[1].size[2]".
    for (size_t i = 0; i < n; ++i)
      if (!NumberValue((*it)[i], f + "[" + std::to_string(i) + "]", lo, hi, out[i])) return false;
    return true;
  }
  bool String(const Json& obj, const std::string& field, const char* key, std::string& out,
              bool required = false) {
    std::string f = Join(field, key);
    auto it = obj.find(key);
    if (it == obj.end()) return required ? Fail(f, "is missing") : true;
    // Refusing an empty text lets MaterialFields read an empty `kind` as an absent field.
    if (!it->is_string() || it->get<std::string>().empty()) return Fail(f, "expects a text");
    out = it->get<std::string>();
    if (out.size() > 200) return Fail(f, "is longer than 200 characters");
    return true;
  }
  bool Bool(const Json& obj, const std::string& field, const char* key, bool& out) {
    auto it = obj.find(key);
    if (it == obj.end()) return true;
    if (!it->is_boolean()) return Fail(Join(field, key), "expects true or false");
    out = it->get<bool>();
    return true;
  }
  // "#RRGGBB".
  bool Colour(const Json& obj, const std::string& field, const char* key, Vec3& out) {
    std::string f = Join(field, key);
    auto it = obj.find(key);
    if (it == obj.end()) return true;
    // A value of another type becomes an empty string and fails the length test below, so it gets
    // the same message as a malformed colour.
    std::string s = it->is_string() ? it->get<std::string>() : std::string();
    unsigned rgb = 0;
    bool ok = s.size() == 7 && s[0] == '#';
    if (ok) {
      // The end pointer has to be checked as well as the error code: for "#12G456" the conversion
      // stops at G and reports success with only 0x12 read.
      auto [p, ec] = std::from_chars(s.data() + 1, s.data() + 7, rgb, 16);
      ok = ec == std::errc() && p == s.data() + 7;
    }
    if (!ok) return Fail(f, "expects a colour \"#RRGGBB\"");
    // "#8C6A4A" gives 140, 106 and 74, stored as about 0.549, 0.416 and 0.290.
    out = {float((rgb >> 16) & 0xff) / 255.0f, float((rgb >> 8) & 0xff) / 255.0f,
           float(rgb & 0xff) / 255.0f};
    return true;
  }
  // {"material": "wood", "colour": "#8C6A4A"}: the kind sets the feature density and a colour
  // that "colour" may replace.
  bool Material(const Json& obj, const std::string& field, const char* key, RoomMaterial& out) {
    auto it = obj.find(key);
    if (it == obj.end()) return true;
    std::string f = Join(field, key);
    if (!Keys(*it, f, {"material", "colour"})) return false;
    return MaterialFields(*it, f, out);
  }
  // Shared by surfaces, whose fields sit in a nested object, and furniture, whose "material" and
  // "colour" stand beside its other keys. That is why the key check is left to the callers.
  bool MaterialFields(const Json& j, const std::string& f, RoomMaterial& out) {
    std::string kind;
    if (!String(j, f, "material", kind)) return false;
    if (!kind.empty()) {
      const MaterialKind* m = FindMaterial(kind);
      if (!m) {
        std::string list;
        for (auto& k : kMaterials)
          list += (list.empty() ? "" : ", ") + std::string(k.name);
        return Fail(Join(f, "material"),
                    "unknown material \"" + kind + "\" (one of: " + list + ")");
      }
      // Replaces the colour too, so "colour" must be read after it or it would be lost. Without a
      // kind, the caller's default material stays and only its colour may change.
      out = {m->name, m->colour, m->features};
    }
    return Colour(j, f, "colour", out.colour);
  }

 private:
  std::string file_;
  std::string error_;
};

// The pointer refers into r.surfaces and holds only while that vector is not changed; ReadOpenings
// adds to the openings alone.
const RoomSurface* FindSurface(const Room& r, const std::string& name) {
  for (auto& s : r.surfaces)
    if (s.name == name) return &s;
  return nullptr;
}

// Needs the room's surfaces and size in place. Openings are added one by one, so after a failure
// the room holds those read so far, and ParseRoom must discard it.
bool ReadOpenings(Reader& rd, const Json& doc, Room& room) {
  auto it = doc.find("openings");
  if (it == doc.end()) return true;
  if (!it->is_array()) return rd.Fail("openings", "expects an array [...]");
  room.openings.clear();
  for (size_t i = 0; i < it->size(); ++i) {
    const Json& j = (*it)[i];
    std::string f = "openings[" + std::to_string(i) + "]";
    if (!rd.Keys(j, f, {"kind", "wall", "offset", "width", "height", "sill", "colour"}))
      return false;
    RoomOpening o;
    std::string wall;
    float offset = 0, sill = 0;
    if (!rd.String(j, f, "kind", o.kind, true) || !rd.String(j, f, "wall", wall, true))
      return false;
    if (o.kind != "door" && o.kind != "window")
      return rd.Fail(f + ".kind", "expects \"door\" or \"window\"");
    const RoomSurface* s = FindSurface(room, wall);
    // "floor" and "ceiling" are found by name as well; the alignment test is what rules them out.
    if (!s || s->alignment != PlaneAlignment::Vertical)
      return rd.Fail(f + ".wall", "expects \"north\", \"south\", \"east\" or \"west\"");
    if (!rd.Number(j, f, "width", 0.2f, 10, o.width, true) ||
        !rd.Number(j, f, "height", 0.2f, 10, o.height, true) ||
        !rd.Number(j, f, "offset", -15, 15, offset) || !rd.Number(j, f, "sill", 0, 10, sill))
      return false;
    // Tests for the key, not its value, so even a sill of 0 is refused. For a door `sill`
    // therefore stays 0 and the door starts at the floor.
    if (o.kind == "door" && j.contains("sill")) return rd.Fail(f + ".sill", "a door has no sill");
    o.material = o.kind == "door" ? RoomMaterial{"wood", {0.93f, 0.92f, 0.88f}, 0}
                                  : RoomMaterial{"glass", {0.75f, 0.85f, 0.95f}, 0};
    if (!rd.Colour(j, f, "colour", o.material.colour)) return false;
    // Measures the wall in its own plane, so the same code serves walls along x and along z.
    PlaneBasis b = PlaneBasis::For(s->normal, s->polygon.front());
    float wallLength = 0, h = room.size.y;
    Vec2 lo, hi;
    Bounds(b.To2d(s->polygon), &lo, &hi);
    wallLength = hi.x - lo.x;
    // On a 4.2 m wall a 1.6 m window may move at most 2.1 - 0.8 = 1.3 m from the middle. The small
    // slack lets an opening that exactly reaches the corner survive float rounding.
    if (std::fabs(offset) + o.width / 2 > wallLength / 2 + 1e-4f)
      return rd.Fail(f, "does not fit on the " + wall + " wall (" + Num(wallLength) +
                            " m long): |offset| + width / 2 must be at most half its length");
    if (sill + o.height > h + 1e-4f)
      return rd.Fail(f, "is taller than the room: sill + height must be at most the height");
    // Centre along the wall, seen from inside the room (offset to the right), at its height.
    float u = (lo.x + hi.x) / 2 + offset;
    Vec3 base = b.To3d({u, 0});
    o.wall = wall;
    // Only x and z come from the wall's plane. The height is set directly: a sill of 0.9 and a
    // height of 1.2 put the centre at y = 1.5.
    o.centre = {base.x, sill + o.height / 2, base.z};
    room.openings.push_back(o);
  }
  return true;
}

// Appends the listed pieces after checking each against the room's size, which must be set
// already. Pieces are not checked against one another.
bool ReadFurniture(Reader& rd, const Json& doc, Room& room) {
  auto it = doc.find("furniture");
  if (it == doc.end()) return true;
  if (!it->is_array()) return rd.Fail("furniture", "expects an array [...]");
  for (size_t i = 0; i < it->size(); ++i) {
    const Json& j = (*it)[i];
    std::string f = "furniture[" + std::to_string(i) + "]";
    if (!rd.Keys(j, f,
                 {"kind", "name", "position", "size", "yaw", "material", "colour", "detectTop"}))
      return false;
    RoomFurniture p;
    if (!rd.String(j, f, "kind", p.kind, true)) return false;
    // The defaults that depend on the kind are set before the optional fields are read, because an
    // absent field leaves its variable untouched. A table thus has a detectable top unless
    // "detectTop" says otherwise.
    p.name = p.kind;
    bool isTable = p.kind == "table";
    p.material = p.kind == "sofa" ? RoomMaterial{"fabric", {0.35f, 0.38f, 0.44f}, 30}
                                  : RoomMaterial{"wood", {0.45f, 0.30f, 0.19f}, 40};
    p.detectTop = isTable;
    float pos[2] = {0, 0}, size[3] = {0, 0, 0};
    if (!rd.String(j, f, "name", p.name) ||
        !rd.Vector(j, f, "position", 2, -50, 50, pos, "[x, z] in metres (the footprint's centre)",
                   true) ||
        !rd.Vector(j, f, "size", 3, 0.05f, 10, size, "[width, height, depth] in metres", true) ||
        !rd.Number(j, f, "yaw", -360, 360, p.yaw) || !rd.MaterialFields(j, f, p.material) ||
        !rd.Bool(j, f, "detectTop", p.detectTop))
      return false;
    p.position = {pos[0], 0, pos[1]};
    p.size = {size[0], size[1], size[2]};
    if (p.size.y > room.size.y) return rd.Fail(f + ".size", "is taller than the room");
    // Tests the four turned corners. The floor is a convex rectangle, so if all four lie on it the
    // whole footprint does. A 2.1 x 0.9 sofa at yaw 90 reaches 0.45 along x; centred at -2.05 in a
    // 5 m room it just touches the wall, and the 1 mm slack allows for rounding.
    Quat q = Quat::Euler(0, p.yaw, 0);
    for (float sx : {-0.5f, 0.5f})
      for (float sz : {-0.5f, 0.5f}) {
        Vec3 c = p.position + q * Vec3{sx * p.size.x, 0, sz * p.size.z};
        if (std::fabs(c.x) > room.size.x / 2 + 1e-3f || std::fabs(c.z) > room.size.z / 2 + 1e-3f)
          return rd.Fail(f, "stands outside the room (its footprint must lie on the floor)");
      }
    room.furniture.push_back(p);
  }
  return true;
}

}  // namespace

RoomResult ParseRoom(std::string_view text, const std::string& file) {
  RoomResult out;
  Json doc;
  try {
    doc = Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    // The position is a byte offset; people read lines and columns.
    size_t at = std::min(e.byte, text.size());
    size_t line = 1, col = 1;
    for (size_t i = 0; i + 1 < at; ++i) {
      if (text[i] == '\n') {
        ++line;
        col = 1;
      } else {
        ++col;
      }
    }
    std::string what = e.what();
    // Drops the library's own prefix, which repeats the position in another form.
    size_t cut = what.find("syntax error");
    out.error = file + ":" + std::to_string(line) + ":" + std::to_string(col) + ": " +
                (cut == std::string::npos ? what : what.substr(cut));
    return out;
  }
  Reader rd(file);
  // Used for failure and success alike. On failure it returns a fresh Room, so nothing read so far
  // gets out.
  auto finish = [&]() -> RoomResult {
    if (rd.Failed()) return {Room{}, rd.Error()};
    return out;
  };
  if (!rd.Keys(doc, "",
               {"name", "size", "floor", "walls", "ceiling", "openings", "furniture", "camera",
                "detection"}))
    return finish();
  std::string name;
  if (!rd.String(doc, "", "name", name, true)) return finish();
  auto size = doc.find("size");
  if (size == doc.end()) {
    rd.Fail("size", "is missing");
    return finish();
  }
  float w = 0, d = 0, h = 0;
  if (!rd.Keys(*size, "size", {"width", "depth", "height"}) ||
      !rd.Number(*size, "size", "width", 1, 30, w, true) ||
      !rd.Number(*size, "size", "depth", 1, 30, d, true) ||
      !rd.Number(*size, "size", "height", 2, 10, h, true))
    return finish();
  // The size is known to be in range here. The box supplies a value for whatever the file leaves
  // out, such as materials and the camera pose.
  Room room = BuildBoxRoom(w, d, h, name);
  room.file = file;
  room.openings.clear();  // a room file lists its own

  // Relies on BuildBoxRoom's order: floor, ceiling, then north as the first of the walls. One
  // "walls" material covers all four.
  RoomMaterial floor = room.surfaces[0].material, walls = room.surfaces[2].material,
               ceiling = room.surfaces[1].material;
  if (!rd.Material(doc, "", "floor", floor) || !rd.Material(doc, "", "walls", walls) ||
      !rd.Material(doc, "", "ceiling", ceiling))
    return finish();
  for (RoomSurface& s : room.surfaces)
    s.material = s.name == "floor" ? floor : s.name == "ceiling" ? ceiling : walls;

  if (!ReadOpenings(rd, doc, room) || !ReadFurniture(rd, doc, room)) return finish();

  if (auto cam = doc.find("camera"); cam != doc.end()) {
    // Starts from the box's camera so that a missing position keeps it; the test below then runs
    // on either one.
    float p[3] = {room.cameraPosition.x, room.cameraPosition.y, room.cameraPosition.z};
    if (!rd.Keys(*cam, "camera", {"position", "yaw", "pitch", "roll", "fieldOfView"}) ||
        !rd.Vector(*cam, "camera", "position", 3, -50, 50, p, "[x, y, z] in metres") ||
        !rd.Number(*cam, "camera", "yaw", -360, 360, room.cameraYaw) ||
        !rd.Number(*cam, "camera", "pitch", -90, 90, room.cameraPitch) ||
        !rd.Number(*cam, "camera", "roll", -180, 180, room.cameraRoll) ||
        !rd.Number(*cam, "camera", "fieldOfView", 30, 120, room.fieldOfView))
      return finish();
    room.cameraPosition = {p[0], p[1], p[2]};
    // A camera exactly on a wall, the floor or the ceiling counts as outside.
    if (std::fabs(p[0]) >= w / 2 || std::fabs(p[2]) >= d / 2 || p[1] <= 0 || p[1] >= h) {
      rd.Fail("camera.position", "is outside the room");
      return finish();
    }
  }
  if (auto det = doc.find("detection"); det != doc.end()) {
    DetectionTuning& t = room.detection;
    // Just these four values can be set from a file; the other tuning fields keep their defaults.
    if (!rd.Keys(*det, "detection", {"floorDwell", "wallDwell", "ceilingDwell", "range"}) ||
        !rd.Number(*det, "detection", "floorDwell", 0, 30, t.floorDwell) ||
        !rd.Number(*det, "detection", "wallDwell", 0, 30, t.wallDwell) ||
        !rd.Number(*det, "detection", "ceilingDwell", 0, 60, t.ceilingDwell) ||
        !rd.Number(*det, "detection", "range", 0.5f, 20, t.range))
      return finish();
  }
  out.room = std::move(room);
  return finish();
}

RoomResult ReadRoomFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {Room{}, path + ": cannot read the room file"};
  // Asks for one byte more than allowed: getting it proves the file is too large without reading
  // the rest. A shorter file ends the read early, and gcount gives its true length.
  std::string text(kMaxRoomFileBytes + 1, '\0');
  in.read(text.data(), std::streamsize(text.size()));
  text.resize(size_t(in.gcount()));
  if (text.size() > kMaxRoomFileBytes)
    return {Room{}, path + ": the room file is larger than 1 MiB"};
  return ParseRoom(text, path);
}

bool ParseRoomSize(std::string_view text, float* width, float* depth, float* height,
                   std::string* error) {
  float v[3] = {0, 0, 0};
  size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    size_t end = text.find('x', pos);
    // The first two numbers must be followed by an x and the third must not. "5x4.2" fails at the
    // second number and "5x4x3x2" at the third.
    if ((i < 2) != (end != std::string_view::npos)) {
      *error = "--room-size must be WxDxH in metres, like 5x4.2x2.6, not " + std::string(text);
      return false;
    }
    std::string_view part =
        text.substr(pos, end == std::string_view::npos ? text.size() - pos : end - pos);
    // The whole part must be consumed, so "5m" is refused, as is an empty part. The outputs are
    // written only after all three numbers have passed.
    auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), v[i]);
    if (ec != std::errc() || p != part.data() + part.size() || !std::isfinite(v[i])) {
      *error = "--room-size must be WxDxH in metres, like 5x4.2x2.6, not " + std::string(text);
      return false;
    }
    pos = end + 1;
  }
  if (v[0] < 1 || v[0] > 30 || v[1] < 1 || v[1] > 30 || v[2] < 2 || v[2] > 10) {
    *error = "--room-size: width and depth must be 1 to 30 m and the height 2 to 10 m, not " +
             std::string(text);
    return false;
  }
  *width = v[0];
  *depth = v[1];
  *height = v[2];
  return true;
}

}  // namespace tvar::sim
