#include "data/CatalogueJson.h"

#include <nlohmann/json.hpp>

#include "data/csData.h"

namespace {

using nlohmann::ordered_json;

ordered_json Dimensions(const Common::SizeDetail& d) {
  ordered_json j = ordered_json::object();
  j["w"] = d.w;
  j["d"] = d.d;
  j["h"] = d.h;
  return j;
}

}  // namespace

std::string CatalogueToJson(const csData& hub) {
  ordered_json models = ordered_json::array();
  for (const auto& [code, info] : hub.dicContent) {
    ordered_json m = ordered_json::object();
    m["sModel"] = info.sModel;
    m["sName"] = info.sName;
    m["iShorOrder"] = info.iShorOrder;
    m["eType"] = Common::ContentTypeName(info.eType);
    m["sDetail"] = info.sDetail;
    m["iInstallDefault"] = info.iInstallDefault;
    ordered_json sizes = ordered_json::array();
    if (info.listSize)
      for (const auto& s : *info.listSize) {
        ordered_json sj = ordered_json::object();
        sj["iSize"] = s.iSize;
        sj["sSizeStand"] = Dimensions(s.sSizeStand);
        sj["sSizeWall"] = Dimensions(s.sSizeWall);
        sj["sDetail"] = s.sDetail;
        sizes.push_back(std::move(sj));
      }
    m["listSize"] = std::move(sizes);
    models.push_back(std::move(m));
  }
  ordered_json doc = ordered_json::object();
  doc["models"] = std::move(models);
  doc["texts"] = hub.listLangauge;
  return doc.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}
