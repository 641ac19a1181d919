#pragma once
// What the loader tests share: a content service whose requests the test finishes by hand,
// packages built with tvar-pack's code for made-up models, and a hub holding those models.

#include <memory>
#include <string>
#include <vector>

#include "host/content/PackageParser.h"
#include "platform/Content.h"
#include "tests/support/DataHubFixture.h"
#include "tools/pack/Packager.h"

namespace tvar::test {

class ScriptedRequest final : public IPackageRequest {
 public:
  float Progress() const override { return progress; }
  bool IsDone() const override { return done; }
  bool IsNetworkError() const override { return networkError; }
  std::string ErrorText() const override { return errorText; }
  std::unique_ptr<IContentPackage> TakePackage() override { return std::move(package); }

  float progress = 0;
  bool done = false;
  bool networkError = false;
  std::string errorText;
  std::unique_ptr<IContentPackage> package;
};

class ScriptedContentService final : public IContentService {
 public:
  std::shared_ptr<IPackageRequest> Request(const std::string& url) override {
    urls.push_back(url);
    auto r = std::make_shared<ScriptedRequest>();
    requests.push_back(r);
    return r;
  }
  void ReclaimMemory() override { ++reclaims; }

  ScriptedRequest& Last() { return *requests.back(); }
  std::vector<std::string> urls;
  std::vector<std::shared_ptr<ScriptedRequest>> requests;
  int reclaims = 0;
};

// A made-up model at the given diagonals, with the table's usual proportions.
// Sort order 10 marks a flagship, whose package has a video part.
inline std::vector<pack::SizeRow> PackRows(const std::string& model, std::vector<int> inches,
                                           int sortOrder = 20) {
  std::vector<pack::SizeRow> rows;
  for (int inch : inches) {
    pack::SizeRow r;
    r.model = model;
    r.inch = inch;
    r.wallW = r.standW = inch * 22.3;
    r.wallH = inch * 12.8;
    r.standH = r.wallH + 60;
    r.wallD = 30;
    r.standD = 250;
    r.sortOrder = sortOrder;
    rows.push_back(r);
  }
  return rows;
}

// The package of `model` as tvar-pack builds it, without the templates named in `drop`.
inline std::vector<std::uint8_t> PackageBytes(const std::string& model, std::vector<int> inches,
                                              const std::vector<std::string>& drop = {},
                                              int sortOrder = 20) {
  std::vector<pack::ModelPlan> plans =
      pack::PlanPackages(PackRows(model, inches, sortOrder), {{model, inches}});
  pack::ModelPlan& plan = plans.at(0);
  std::erase_if(plan.templates, [&](const pack::TemplatePlan& t) {
    return std::find(drop.begin(), drop.end(), t.name) != drop.end();
  });
  return pack::BuildPackage(plan);
}

inline std::unique_ptr<IContentPackage> MakePackage(const std::string& model,
                                                    std::vector<int> inches,
                                                    const std::vector<std::string>& drop = {},
                                                    int sortOrder = 20) {
  host::PackageParseResult r = host::ParsePackage(PackageBytes(model, inches, drop, sortOrder));
  EXPECT_TRUE(r.package) << r.error;
  return std::move(r.package);
}

// A hub whose dictionary holds each model at each of `inches`, in the order given.
inline HubSetup HubWith(const std::vector<std::string>& models, std::vector<int> inches) {
  HubSetup s;
  std::vector<Common::ContentInfoThumnail> thumbs;
  std::string table = std::string(kSizeHeader) + "\n";
  int no = 1;
  for (const std::string& m : models) {
    thumbs.push_back(Thumb(m, inches));
    for (int inch : inches) {
      SizeRow r;
      r.no = std::to_string(no++);
      r.model = m;
      r.name = m + " Name";
      r.inch = std::to_string(inch);
      table += r.Csv() + "\n";
    }
  }
  s.catalogue = Catalogue(std::move(thumbs));
  s.sizeTable = table;
  return s;
}

// Everything a load reported, with the frame it came in.
struct LoadRecord {
  std::vector<std::pair<std::uint64_t, float>> progress;
  std::vector<std::pair<std::uint64_t, int>> codes;
  std::vector<float> Values() const {
    std::vector<float> v;
    for (auto& p : progress)
      v.push_back(p.second);
    return v;
  }
};

}  // namespace tvar::test
