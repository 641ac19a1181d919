/*
 * Turns a size table and a JSON catalogue into one binary glTF file per offered model and, on
 * request, a PNG thumbnail of each. RunPack drives it: ReadSizeTable and ReadOffers check the two
 * texts, PlanPackages joins them into plans with lengths in metres, and BuildPackage turns each
 * plan into bytes that WriteAtomically stores. All input is checked before a folder is made or a
 * file written, but a failure in the writing loop leaves the files of earlier models in place.
 * PlanThumbnail composes template names anew instead of looking them up, so its suffixes must stay
 * equal to those in PlanPackages.
 */
#include "tools/pack/Packager.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tools/pack/GlbWriter.h"

namespace tvar::pack {

namespace {

// Keeps empty pieces, so field numbers stay fixed: "a,,b" gives "a", "" and "b". The result has at
// least one piece, even for empty text, and text that ends in the separator gives an empty last
// piece, which ReadSizeTable relies on. There is no quoting.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    size_t next = s.find(sep, at);
    out.push_back(s.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) return out;
    at = next + 1;
  }
}

// Also strips the carriage return that a CRLF file leaves on the last field of a row, since lines
// are split at the line feed alone.
std::string Trim(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
    s.pop_back();
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
    ++i;
  return s.substr(i);
}

// True only when the whole trimmed field is an integer that fits an int: "12.5" fails because
// parsing stops at the point. The plus sign is dropped first because from_chars does not accept
// one. On false, out may already hold the leading digits, so callers must not use it.
bool ToInt(const std::string& field, int& out) {
  std::string t = Trim(field);
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  auto r = std::from_chars(t.data(), t.data() + t.size(), out);
  return !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// Unlike ToInt, this takes no leading plus sign. Zero passes and negative values fail. from_chars
// ignores the locale, so the decimal separator is a point on every machine.
bool ToNumber(const std::string& field, double& out) {
  std::string t = Trim(field);
  auto r = std::from_chars(t.data(), t.data() + t.size(), out);
  return !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size() && out >= 0;
}

std::string Lower(std::string s) {
  for (char& c : s)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The table is in millimetres and glTF in metres; PlanPackages converts here, so everything after
// it works in metres.
double Mm(double millimetres) {
  return millimetres / 1000.0;
}
// Rounded to micrometres, so that the file holds 0.017 rather than 0.017000000000000015.
double Um(double metres) {
  return std::round(metres * 1e6) / 1e6;
}

}  // namespace

// Stops at the first bad row. Rows read before it are already in the output vector, so a caller
// has to discard the vector when this returns false.
bool ReadSizeTable(const std::string& text, const std::string& path, std::vector<SizeRow>& rows,
                   std::string& error) {
  std::vector<std::string> lines = Split(text, '\n');
  // Line 0 is the header; every later line is a row, the last one too when no line feed ends
  // it (the app reads the table the same way). An empty piece after a final line feed is none.
  for (size_t i = 1; i < lines.size(); ++i) {
    // Only an empty last piece is skipped. A blank line in the middle counts as a row with one
    // field and is reported as an error.
    if (i + 1 == lines.size() && lines[i].empty()) break;
    std::vector<std::string> f = Split(lines[i], ',');
    const std::string where = path + ":" + std::to_string(i + 1) + ": ";
    // Extra fields after the fifteenth are ignored. Fields 0, 2, 3, 4 and 12 are not read.
    if (f.size() < 15) {
      error = where + "a row needs 15 fields, has " + std::to_string(f.size());
      return false;
    }
    SizeRow r;
    r.line = int(i + 1);
    r.model = f[1];
    static const char* names[] = {"diagonal",   "stand width", "stand depth", "stand height",
                                  "wall width", "wall depth",  "wall height"};
    // The order is that of fields 6 to 11: width, depth, height, first for the stand and then for
    // the wall. Depth comes before height here, while the boxes built later list width, height,
    // depth. The names array has the diagonal in front, hence names[k + 1] for dims[k].
    double* dims[] = {&r.standW, &r.standD, &r.standH, &r.wallW, &r.wallD, &r.wallH};
    if (!ToInt(f[5], r.inch) || r.inch <= 0) {
      error = where + "the " + names[0] + " is not a positive whole number";
      return false;
    }
    for (int k = 0; k < 6; ++k)
      if (!ToNumber(f[6 + size_t(k)], *dims[k])) {
        error = where + "the " + names[k + 1] + " is not a number of millimetres";
        return false;
      }
    if (!ToInt(f[13], r.installDefault) || (r.installDefault != 0 && r.installDefault != 1)) {
      error = where + "the default installation type is not 0 (stand) or 1 (wall)";
      return false;
    }
    if (!ToInt(f[14], r.sortOrder)) {
      error = where + "the sort order is not a whole number";
      return false;
    }
    rows.push_back(std::move(r));
  }
  return true;
}

// Offers are appended in the order of the list, and on false the vector may hold the entries
// before the bad one.
bool ReadOffers(const std::string& jsonText, const std::string& path, std::vector<Offer>& offers,
                std::string& error) {
  // The last argument turns exceptions off, so malformed text comes back as a discarded value and
  // is reported like other bad data.
  nlohmann::json doc = nlohmann::json::parse(jsonText, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    error = path + ": not a JSON object";
    return false;
  }
  // The key is spelled as the data file has it; correcting the spelling here would make the lookup
  // fail.
  auto list = doc.find("listContentThumnail");
  if (list == doc.end() || !list->is_array()) {
    error = path + ": listContentThumnail is missing";
    return false;
  }
  for (size_t i = 0; i < list->size(); ++i) {
    const auto& e = (*list)[i];
    const std::string where = path + ": listContentThumnail[" + std::to_string(i) + "]: ";
    if (!e.is_object() || !e.contains("sModel") || !e["sModel"].is_string() ||
        !e.contains("listSize") || !e["listSize"].is_array()) {
      error = where + "needs sModel and listSize";
      return false;
    }
    Offer o;
    o.model = e["sModel"].get<std::string>();
    for (const auto& s : e["listSize"]) {
      if (!s.is_number_integer()) {
        error = where + "listSize holds a value that is not a whole number";
        return false;
      }
      o.sizes.push_back(s.get<int>());
    }
    // A repeated model is still checked in full before it is dropped, so a malformed duplicate
    // fails the whole read. Its sizes are not merged into the first entry.
    bool known = std::any_of(offers.begin(), offers.end(),
                             [&](const Offer& x) { return x.model == o.model; });
    if (!known) offers.push_back(std::move(o));
  }
  return true;
}

// Joins rows to offers by exact, case-sensitive model code. Models without an accepted row get no
// plan, so each plan returned has at least one template.
std::vector<ModelPlan> PlanPackages(const std::vector<SizeRow>& rows,
                                    const std::vector<Offer>& offers) {
  std::vector<ModelPlan> plans;
  auto offerOf = [&](const std::string& model) -> const Offer* {
    for (const Offer& o : offers)
      if (o.model == model) return &o;
    return nullptr;
  };
  for (const SizeRow& r : rows) {
    const Offer* offer = offerOf(r.model);
    // A row whose size is not offered is skipped before it can touch the plan, so it has no say in
    // wallOnly, video or the default mount.
    if (!offer || std::find(offer->sizes.begin(), offer->sizes.end(), r.inch) == offer->sizes.end())
      continue;
    auto it = std::find_if(plans.begin(), plans.end(),
                           [&](const ModelPlan& p) { return p.code == r.model; });
    if (it == plans.end()) {
      // The values follow the field order of ModelPlan; defaultMount comes last and is set further
      // down. push_back can move the vector's storage, which makes the old iterator invalid, so it
      // is taken again on the next line.
      plans.push_back({r.model, Lower(r.model), false, false, {}});
      it = plans.end() - 1;
    }
    ModelPlan& plan = *it;
    // Stand columns narrower than the panel describe a separate connection box.
    if (r.standW < r.wallW) plan.wallOnly = true;
    // One row with sort order 10 switches video on for all sizes of the model, whereas the default
    // mount is overwritten by each accepted row, so the last one decides.
    plan.video = plan.video || r.sortOrder == 10;
    plan.defaultMount = r.installDefault == 1 ? Mount::Wall : Mount::Stand;

    const std::string base = std::to_string(r.inch) + r.model;
    TemplatePlan panel;
    panel.inch = r.inch;
    panel.panelW = Mm(r.wallW);
    panel.panelH = Mm(r.wallH);
    // The wall depth includes the bracket; the panel takes three quarters of it.
    panel.panelD = Mm(r.wallD) * 0.75;
    // With a wall depth of 80 mm the panel is 60 mm deep, and the other 20 mm are left for the
    // bracket that BuildPackage adds. A stand template is made only if this row's stand columns
    // are at least as wide as the panel.
    if (r.standW >= r.wallW) {
      TemplatePlan stand = panel;
      stand.name = base + "_Stand_Prefab";
      stand.mount = Mount::Stand;
      stand.boxW = Mm(r.standW);
      stand.boxH = Mm(r.standH);
      stand.boxD = Mm(r.standD);
      // Keeps the panel inside the outer box of the stand. BuildPackage depends on it: the gap
      // below the panel, box height less panel height, cannot become negative.
      stand.panelH = std::min(stand.panelH, stand.boxH);
      stand.panelD = std::min(stand.panelD, stand.boxD);
      plan.templates.push_back(stand);
    }
    TemplatePlan wall = panel;
    wall.name = base + "_Wall_Prefab";
    wall.mount = Mount::Wall;
    wall.boxW = Mm(r.wallW);
    wall.boxH = Mm(r.wallH);
    wall.boxD = Mm(r.wallD);
    plan.templates.push_back(wall);
  }
  // This waits until all rows are seen because a narrow row may come late. If the 55 inch row
  // gives a stand template and the 65 inch row then proves narrower than its panel, the 55 inch
  // stand has to go as well.
  for (ModelPlan& p : plans)
    if (p.wallOnly)
      std::erase_if(p.templates, [](const TemplatePlan& t) { return t.mount == Mount::Stand; });
  return plans;
}

ThumbnailRequest PlanThumbnail(const ModelPlan& plan, int width, int height) {
  ThumbnailRequest request;
  request.code = plan.code;
  request.width = width;
  request.height = height;
  // Returns a request without template names; front() below is undefined on an empty vector.
  if (plan.templates.empty()) return request;
  // Every accepted row adds at least its wall template, so the first template is at the
  // first offered size.
  const std::string base = std::to_string(plan.templates.front().inch) + plan.code;
  const char* stand = "_Stand_Prefab";
  const char* wall = "_Wall_Prefab";
  const bool wallFirst = plan.defaultMount == Mount::Wall;
  // For code Q8, first size 55 and a wall default, the names are 55Q8_Wall_Prefab and then
  // 55Q8_Stand_Prefab. Both are listed even for a wall-only model, whose package has no stand
  // template.
  request.templates = {base + (wallFirst ? wall : stand), base + (wallFirst ? stand : wall)};
  return request;
}

namespace {

// Edge length 1, centred on the origin, so a node's scale is directly the part's size in metres.
// The 24 vertices are not shared between faces, since each face needs its own normal at a corner.
MeshData UnitBox() {
  MeshData m;
  m.name = "Box";
  // Six faces, four corners each, counter-clockwise seen from outside.
  const Float3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Float3& n : normals) {
    // u must not be parallel to n, or the cross product below would be zero. For n = (1, 0, 0), u
    // is (0, 1, 0) and v comes out as (0, 0, 1).
    Float3 u = std::fabs(n[1]) > 0 ? Float3{1, 0, 0} : Float3{0, 1, 0};
    // v = n x u, so that (u, v, n) is right-handed and the corners run counter-clockwise.
    Float3 v{n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
    auto base = std::uint16_t(m.positions.size());
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (auto& c : corners) {
      m.positions.push_back({0.5f * (n[0] + c[0] * u[0] + c[1] * v[0]),
                             0.5f * (n[1] + c[0] * u[1] + c[1] * v[1]),
                             0.5f * (n[2] + c[0] * u[2] + c[1] * v[2])});
      m.normals.push_back(n);
      // The second coordinate is flipped because glTF counts it from the top of the image: the
      // lower corners, c[1] = -1, get 1.
      m.uvs.push_back({(c[0] + 1) * 0.5f, (1 - c[1]) * 0.5f});
    }
    // Two triangles per face along the diagonal from corner 0 to corner 2. base moves the indices
    // on to this face's four vertices, from 0 for the first face to 20 for the last.
    for (int i : {0, 1, 2, 0, 2, 3})
      m.indices.push_back(std::uint16_t(base + i));
  }
  return m;
}

// A square of side 1 in the xy plane that faces +z and has no back face. Nodes scale it in x and y
// and leave z at 1.
MeshData UnitQuad(std::string name) {
  MeshData m;
  m.name = std::move(name);
  m.positions = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
  m.normals.assign(4, {0, 0, 1});
  m.uvs = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};  // (0, 0) is the image's top left
  m.indices = {0, 1, 2, 0, 2, 3};
  return m;
}

std::string BoxExtras(const TemplatePlan& t, const std::string& code) {
  // ordered_json keeps the members in the order written here, which keeps the output bytes the
  // same from run to run. The size is width, height, depth, and the centre is zero because
  // BuildPackage arranges the parts around the root's origin.
  nlohmann::ordered_json e = {
      {"box", {{"size", {Um(t.boxW), Um(t.boxH), Um(t.boxD)}}, {"center", {0, 0, 0}}}},
      {"model", code},
      {"inch", t.inch},
      {"mount", t.mount == Mount::Stand ? "stand" : "wall"}};
  return e.dump();
}

}  // namespace

// Materials, meshes and nodes refer to each other by the index each Add call returns, so things
// are added before whatever uses them: texture, material, mesh, child nodes, parent node, root.
// The templates share one set of meshes and differ only in node scales and offsets.
std::vector<std::uint8_t> BuildPackage(const ModelPlan& plan, const PackOptions& options) {
  GlbWriter w;
  const int pictureW = options.pictureWidth, pictureH = options.pictureHeight;
  std::vector<std::uint8_t> picture =
      EncodeJpeg(pictureW, pictureH, MakePicture(plan.code, pictureW, pictureH));
  int pictureTex = w.AddImageTexture(plan.fileName + "_picture", picture, "image/jpeg");

  int body = w.AddMaterial({"Body", {0.04, 0.04, 0.045, 1}, -1, {0, 0, 0}, -1, 0.6, 0.35});
  int metal = w.AddMaterial({"Stand", {0.55, 0.56, 0.58, 1}, -1, {0, 0, 0}, -1, 0.5, 0.35});
  int mount = w.AddMaterial({"Mount", {0.1, 0.1, 0.1, 1}, -1, {0, 0, 0}, -1, 0.2, 0.6});
  int pictureMat =
      // A dark glass whose light is the picture itself: it shows the picture's own colours
      // under any lighting, with the glass's highlight on top.
      w.AddMaterial({"Picture", {0.06, 0.06, 0.06, 1}, pictureTex, {1, 1, 1}, pictureTex, 0, 0.5});
  int videoMat = w.AddMaterial({"VideoScreen", {0, 0, 0, 1}, -1, {0, 0, 0}, -1, 0, 0.3});

  // A mesh carries a single material, so the same box is added three times, once for each
  // material.
  MeshData box = UnitBox();
  box.material = body;
  int bodyMesh = w.AddMesh(box);
  box.material = metal;
  int standMesh = w.AddMesh(box);
  box.material = mount;
  int mountMesh = w.AddMesh(box);
  MeshData quad = UnitQuad("Screen");
  quad.material = pictureMat;
  int pictureMesh = w.AddMesh(quad);
  quad.material = videoMat;
  int videoMesh = w.AddMesh(quad);

  const nlohmann::ordered_json videoExtras = {
      {"video", {{"clip", "video/" + plan.fileName + ".mp4"}, {"loop", true}}}};
  // Computed offsets and sizes are rounded to whole micrometres here. The gaps of 0.0003 and
  // 0.0004 used below are 300 and 400 micrometres, so they survive the rounding.
  auto v3 = [](double x, double y, double z) { return Double3{Um(x), Um(y), Um(z)}; };

  for (const TemplatePlan& t : plan.templates) {
    const double W = t.boxW, H = t.boxH, D = t.boxD;
    const double pw = t.panelW, ph = t.panelH, pd = t.panelD;
    std::vector<int> kids;
    double panelY = 0, panelZ = 0, panelFront = 0;
    if (t.mount == Mount::Stand) {
      // With a box 0.8 high and a panel 0.7 high this is 0.05, which puts the panel's top edge at
      // 0.4, the top of the box. In depth the panel stays centred on the origin.
      panelY = H / 2 - ph / 2;  // the panel on top, the stand below it
      panelFront = pd / 2;
    } else {
      // For a box 0.08 deep and a panel 0.06 deep, the front is at 0.0395, the panel's centre at
      // 0.0095 and its back at -0.0205. The 0.0005 held back leaves room for the picture and video
      // planes, at most 0.0004 in front of the panel, inside the box.
      panelFront = D / 2 - 0.0005;  // the box's front, less room for the picture
      panelZ = panelFront - pd / 2;
    }
    kids.push_back(w.AddNode({"Body", v3(0, panelY, panelZ), v3(pw, ph, pd), bodyMesh, {}, {}}));

    // A 16:9 picture of the diagonal, inside the panel's outline, just in front of it.
    const double diag = t.inch * 0.0254;
    // sqrt(337) is the diagonal of a 16 by 9 rectangle. For 55 inches the diagonal is 1.397 m, the
    // width about 1.218 m and the height about 0.685 m. The height is taken from the width after
    // its limit, so a narrow panel shrinks the picture in proportion.
    const double sw = std::min(diag * 16 / std::sqrt(337.0), pw * 0.98);
    const double sh = std::min(sw * 9 / 16, ph * 0.98);
    kids.push_back(w.AddNode(
        {"Image", v3(0, panelY, panelFront + 0.0003), v3(sw, sh, 1), pictureMesh, {}, {}}));
    // The video plane has the picture's size and lies 0.1 mm in front of it; the separate depths
    // keep the two surfaces from flickering through each other.
    if (plan.video)
      kids.push_back(w.AddNode({"Video",
                                v3(0, panelY, panelFront + 0.0004),
                                v3(sw, sh, 1),
                                videoMesh,
                                {},
                                videoExtras.dump()}));

    if (t.mount == Mount::Stand) {
      const double gap = H - ph;  // below the panel
      // The plate takes half the gap, at most 20 mm. A gap of 0.1 gives a plate of 0.02 and a neck
      // of 0.08; a gap of 0.03 gives 0.015 each. With no gap the lower bound still yields a 2 mm
      // plate.
      const double plate = std::min(0.02, std::max(gap, 0.004) * 0.5);
      std::vector<int> parts;
      parts.push_back(w.AddNode(
          {"Base", v3(0, -H / 2 + plate / 2, 0), v3(W * 0.36, plate, D), standMesh, {}, {}}));
      const double neckH = gap - plate;
      // Without a gap neckH is negative, and a negative scale would mirror the box. Below a
      // millimetre the neck is left out and the plate stands alone.
      if (neckH > 0.001) {
        const double neckD = std::min(0.05, D * 0.3);
        // The neck spans from the top of the plate to the panel's lower edge and sits behind the
        // middle of the panel by a quarter of its depth.
        parts.push_back(w.AddNode({"Neck",
                                   v3(0, -H / 2 + plate + neckH / 2, -std::min(pd, D) / 4),
                                   v3(std::min(0.08, W * 0.1), neckH, neckD),
                                   standMesh,
                                   {},
                                   {}}));
      }
      // A group without a mesh. Its scale has to stay 1, since a parent's scale multiplies the
      // sizes and offsets of its children; the same holds for the root below.
      kids.push_back(w.AddNode({"Stand", {0, 0, 0}, {1, 1, 1}, -1, parts, {}}));
    } else {
      // Fills the depth behind the panel. With a box of 0.08 and a panel of 0.06 the bracket is
      // 0.0195 deep and reaches from -0.04 to -0.0205, exactly the panel's back.
      const double md = D - pd - 0.0005;
      kids.push_back(w.AddNode(
          {"WallMount", v3(0, 0, -D / 2 + md / 2), v3(pw * 0.4, ph * 0.4, md), mountMesh, {}, {}}));
    }
    int root = w.AddNode({t.name, {0, 0, 0}, {1, 1, 1}, -1, kids, BoxExtras(t, plan.code)});
    w.AddRoot(root);
  }
  return w.Finish();
}

namespace {

// Binary mode keeps the bytes as they are, carriage returns included. An empty file counts as read
// and gives empty text; false means only that the file could not be opened.
bool ReadText(const std::filesystem::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

int Usage() {
  std::cerr
      << "usage: tvar-pack --data DIR --out OUT [--thumbnails THUMBS [--thumbnail-size WxH]]\n"
         "  reads DIR/size_table.csv and DIR/catalogue.json (DIR is the tables' folder,\n"
         "  assets/data, the same as tvar --data) and writes one\n"
         "  content package per offered model to OUT/<model code in lower case>;\n"
         "  with --thumbnails, also renders each model from its package into\n"
         "  THUMBS/<model code>.png (default size "
      << kThumbnailWidth << "x" << kThumbnailHeight << ", the picture of a catalogue card)\n";
  // The exit code for bad usage, so that RunPack can return this call directly.
  return 2;
}

// "460x300" -> 460, 300; each side 16 to 4096 pixels.
bool ParseSize(const std::string& text, int& width, int& height) {
  // Splits at the first x, so "460x300x2" fails on its second half. On false, width and height may
  // have been changed already.
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  if (!ToInt(text.substr(0, x), width) || !ToInt(text.substr(x + 1), height)) return false;
  return width >= 16 && width <= 4096 && height >= 16 && height <= 4096;
}

// Model codes become file names: letters and digits only, so that no code names a path.
bool IsPlainCode(const std::string& code) {
  return !code.empty() && code.size() <= 16 && std::all_of(code.begin(), code.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
  });
}

// Writes through a temporary file in the same folder, so that a reader never sees half a file.
bool WriteAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  namespace fs = std::filesystem;
  // A rename replaces the target in one step only within one file system, which the shared folder
  // ensures. The inner block closes the stream, and so flushes it, before the rename.
  const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".tmp");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
      std::cerr << "tvar-pack: cannot write " << temp.string() << "\n";
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    std::cerr << "tvar-pack: cannot write " << target.string() << ": " << ec.message() << "\n";
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

bool MakeFolder(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) std::cerr << "tvar-pack: cannot create " << dir << ": " << ec.message() << "\n";
  // create_directories returns false for a folder that already exists, so success is judged by the
  // error code instead.
  return !ec;
}

}  // namespace

int RunPack(int argc, char** argv, const ThumbnailRendererFactory& thumbnails) {
  std::string dataDir, outDir, thumbDir;
  int thumbW = kThumbnailWidth, thumbH = kThumbnailHeight;
  bool sizeGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option given as the last argument has no value and falls through to the unknown argument
    // branch. When an option is repeated, the last value counts.
    if ((a == "--data" || a == "--out" || a == "--thumbnails") && i + 1 < argc) {
      (a == "--data" ? dataDir : a == "--out" ? outDir : thumbDir) = argv[++i];
    } else if (a == "--thumbnail-size" && i + 1 < argc) {
      if (!ParseSize(argv[++i], thumbW, thumbH)) {
        std::cerr << "tvar-pack: --thumbnail-size takes WxH, 16 to 4096 pixels each\n";
        return Usage();
      }
      sizeGiven = true;
    } else if (a == "--help" || a == "-h") {
      Usage();
      // Help that was asked for is a success, so the 2 from Usage is dropped.
      return 0;
    } else {
      std::cerr << "tvar-pack: unknown argument " << a << "\n";
      return Usage();
    }
  }
  // A thumbnail size without a thumbnail folder is treated as bad usage rather than ignored.
  if (dataDir.empty() || outDir.empty() || (sizeGiven && thumbDir.empty())) return Usage();

  namespace fs = std::filesystem;
  const fs::path tablePath = fs::path(dataDir) / "size_table.csv";
  const fs::path cataloguePath = fs::path(dataDir) / "catalogue.json";
  std::string table, catalogue, error;
  if (!ReadText(tablePath, table)) {
    std::cerr << "tvar-pack: cannot read " << tablePath.string() << "\n";
    return 2;
  }
  if (!ReadText(cataloguePath, catalogue)) {
    std::cerr << "tvar-pack: cannot read " << cataloguePath.string() << "\n";
    return 2;
  }
  std::vector<SizeRow> rows;
  std::vector<Offer> offers;
  if (!ReadSizeTable(table, tablePath.string(), rows, error) ||
      !ReadOffers(catalogue, cataloguePath.string(), offers, error)) {
    std::cerr << "tvar-pack: " << error << "\n";
    return 2;
  }
  const std::vector<ModelPlan> plans = PlanPackages(rows, offers);
  // All codes are checked before the first write, because each becomes part of a path: a code with
  // a slash or a dot would otherwise reach the file system.
  for (const ModelPlan& plan : plans)
    if (!IsPlainCode(plan.code)) {
      std::cerr << "tvar-pack: " << tablePath.string() << ": the model code \"" << plan.code
                << "\" is not letters and digits only\n";
      return 2;
    }

  // The renderer first: without one nothing is written.
  std::unique_ptr<IThumbnailRenderer> renderer;
  if (!thumbDir.empty()) {
    // An empty std::function throws when called, so it is tested first. The message below tells
    // the two cases apart: a factory that failed, or none at all.
    if (thumbnails) renderer = thumbnails(error);
    if (!renderer) {
      std::cerr << "tvar-pack: cannot render thumbnails: "
                << (thumbnails ? error : "this program has no renderer") << "\n";
      return 1;
    }
    if (!MakeFolder(thumbDir)) return 1;
  }
  if (!MakeFolder(outDir)) return 1;

  for (const ModelPlan& plan : plans) {
    std::vector<std::uint8_t> glb = BuildPackage(plan);
    if (!WriteAtomically(fs::path(outDir) / plan.fileName, glb)) return 1;
    std::cout << plan.fileName << ": " << plan.templates.size() << " templates, " << glb.size()
              << " bytes"
              << (plan.wallOnly ? " (wall only: connection box in the stand columns)" : "") << "\n";
    if (!renderer) continue;

    const ThumbnailRequest request = PlanThumbnail(plan, thumbW, thumbH);
    // The renderer gets the bytes in memory, the same ones just written, rather than reading the
    // file back.
    ThumbnailResult thumb = renderer->Render(glb, request);
    if (!thumb.ok()) {
      std::cerr << "tvar-pack: " << plan.code << ": no thumbnail: " << thumb.error << "\n";
      return 1;
    }
    // The thumbnail keeps the code's own letter case, while the package file uses the lower-case
    // name.
    if (!WriteAtomically(fs::path(thumbDir) / (plan.code + ".png"), thumb.png)) return 1;
    std::cout << plan.code << ".png: " << thumbW << " x " << thumbH << " from "
              << thumb.templateName << ", " << thumb.png.size() << " bytes\n";
  }
  return 0;
}

}  // namespace tvar::pack
