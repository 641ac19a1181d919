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
// Thread: any.

#include <cstdint>
#include <string>
#include <vector>

namespace tvar::pack {

struct SizeRow {
  int line = 0;  // in the file, 1-based, for messages
  std::string model;
  int inch = 0;
  double standW = 0, standD = 0, standH = 0;  // millimetres
  double wallW = 0, wallD = 0, wallH = 0;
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

// The model's screen picture: a gradient and a pattern derived from the code. Deterministic.
std::vector<std::uint8_t> MakePicture(const std::string& code, int width, int height);

// Reads DIR/assets/data/size_table.csv and catalogue.json, writes OUT/<code> for every model.
// Returns the process exit code (0, or 2 for bad usage or bad data, with a message on stderr).
int RunPack(int argc, char** argv);

}  // namespace tvar::pack
