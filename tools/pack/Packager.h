#pragma once
// Builds the content packages of the catalogue from the authored data: one binary glTF per
// offered model, with a stand and a wall template per offered size at true scale (metres).
//
// What a template holds (root named "<diagonal><code>_Stand_Prefab" or "..._Wall_Prefab"):
// - extras.box on the root: the set's outer box from the size table (millimetres / 1000),
//   centred on the root's origin, so the placement code can seat it by half its height or
//   depth;
// - "Body": the panel; "Image": the screen picture (an embedded PNG, self-lit); "Video" on the
//   flagship models (sort order 10): a screen-sized part with extras.video;
// - "Stand" (a base plate and a neck) or "WallMount" (a bracket behind the panel).
// The front of every model faces +z.
//
// Connection boxes: for models whose stand columns are narrower than the panel (QH and Q7 in
// the shipped table), those columns describe a separate connection box, not a set on its
// stand. Such models are wall-only: their packages hold wall templates only.
//
// Thumbnails: with --thumbnails, each model's catalogue picture is drawn from the package just
// built, through the real package loader and renderer (see IThumbnailRenderer below).
// Thread: any.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tvar::pack {

struct SizeRow {
  int line = 0;  // in the file, 1-based, for messages
  std::string model;
  int inch = 0;
  double standW = 0, standD = 0, standH = 0;  // millimetres
  double wallW = 0, wallD = 0, wallH = 0;
  int installDefault = 0;  // 0 stand, 1 wall
  int sortOrder = 0;
};

struct Offer {
  std::string model;
  std::vector<int> sizes;  // the whitelist: offered diagonals
};

// The size table (header line, then 15 comma-separated fields per row, text after the last
// line feed not read). False with a message naming the file and line on a malformed row.
bool ReadSizeTable(const std::string& text, const std::string& path, std::vector<SizeRow>& rows,
                   std::string& error);
// The thumbnail list of the catalogue asset (first entry per model wins).
bool ReadOffers(const std::string& jsonText, const std::string& path, std::vector<Offer>& offers,
                std::string& error);

enum class Mount { Stand, Wall };

struct TemplatePlan {
  std::string name;
  Mount mount = Mount::Stand;
  int inch = 0;
  double boxW = 0, boxH = 0, boxD = 0;        // metres
  double panelW = 0, panelH = 0, panelD = 0;  // metres
};

struct ModelPlan {
  std::string code;
  std::string fileName;  // lower-case code
  bool wallOnly = false;
  bool video = false;
  std::vector<TemplatePlan> templates;
  // The default installation type, from the model's last row as the app reads it.
  Mount defaultMount = Mount::Stand;
};

// One plan per model that is both in the table and offered, in the order of the table's first
// rows; only offered sizes, in row order.
std::vector<ModelPlan> PlanPackages(const std::vector<SizeRow>& rows,
                                    const std::vector<Offer>& offers);

struct PackOptions {
  // The screen picture's size in pixels (the shipped packages use 256 x 144).
  int pictureWidth = 256;
  int pictureHeight = 144;
};

// The package file of one model.
std::vector<std::uint8_t> BuildPackage(const ModelPlan& plan, const PackOptions& options = {});

// The model's screen picture (RGBA8, rows top to bottom): a drawn landscape whose mood and
// ridges follow the code (tools/pack/Picture.cpp). Deterministic.
std::vector<std::uint8_t> MakePicture(const std::string& code, int width, int height);

// --- thumbnails ---

// The picture on a catalogue card (assets/scenes/templates/Card.json): 460 x 300 canvas
// units, one pixel each at the canvas's reference resolution. The raw image stretches its
// texture, so a thumbnail keeps this aspect.
inline constexpr int kThumbnailWidth = 460;
inline constexpr int kThumbnailHeight = 300;

struct ThumbnailRequest {
  std::string code;
  // Template names in order of preference: the default installation type at the first
  // offered size, then the other type at that size.
  std::vector<std::string> templates;
  int width = kThumbnailWidth;
  int height = kThumbnailHeight;
};

struct ThumbnailResult {
  std::vector<std::uint8_t> png;  // the encoded image
  std::string templateName;       // the template that was drawn
  std::string error;              // why there is no image; empty on success
  bool ok() const { return error.empty(); }
};

// What the thumbnail of one planned model shows.
ThumbnailRequest PlanThumbnail(const ModelPlan& plan, int width = kThumbnailWidth,
                               int height = kThumbnailHeight);

// Draws a model's thumbnail from the bytes of its package. The implementation needs a GL
// context and lives in its own library (tools/pack/ThumbnailRenderer.h), so that packing alone
// needs no display.
class IThumbnailRenderer {
 public:
  virtual ~IThumbnailRenderer() = default;
  virtual ThumbnailResult Render(std::span<const std::uint8_t> package,
                                 const ThumbnailRequest& request) = 0;
};
// Called once, only when thumbnails are asked for: a renderer, or none with `error` set.
using ThumbnailRendererFactory =
    std::function<std::unique_ptr<IThumbnailRenderer>(std::string& error)>;

// tvar-pack --data DIR --out OUT [--thumbnails THUMBS [--thumbnail-size WxH]]
// Reads DIR/size_table.csv and DIR/catalogue.json, writes OUT/<code in lower case> for every
// offered model and, with --thumbnails, THUMBS/<code>.png drawn from that package by the
// renderer that `thumbnails` makes. Returns the process exit code: 0; 1 for a runtime failure
// (a file that cannot be written, no renderer, a model that cannot be drawn); 2 for bad usage
// or bad data. Messages go to stderr.
int RunPack(int argc, char** argv, const ThumbnailRendererFactory& thumbnails = {});

}  // namespace tvar::pack
