/*
 * Builds a JSON tree from the hub's model dictionary and text rows, then has WriteJson turn it
 * into text. The hub is only read, and the tree holds its own values until it is written.
 * Thumbnails and stand or wall templates are left out, so loading or evicting a package does not
 * change the result.
 */
#include "data/CatalogueJson.h"

#include "data/csData.h"
#include "platform/Scene.h"

namespace {

using tvar::Value;

Value Dimensions(const Common::SizeDetail& d) {
  return Value(Value::Object{{"w", d.w}, {"d", d.d}, {"h", d.h}});
}

}  // namespace

std::string CatalogueToJson(const csData& hub) {
  Value::Array models;
  for (const auto& [code, info] : hub.dicContent) {
    // Stays empty when the model has no size list, so "listSize" is written as [] rather than
    // dropped.
    Value::Array sizes;
    if (info.listSize)
      for (const auto& s : *info.listSize)
        sizes.emplace_back(Value::Object{{"iSize", s.iSize},
                                         {"sSizeStand", Dimensions(s.sSizeStand)},
                                         {"sSizeWall", Dimensions(s.sSizeWall)},
                                         {"sDetail", s.sDetail}});
    models.emplace_back(Value::Object{{"sModel", info.sModel},
                                      {"sName", info.sName},
                                      {"iShorOrder", info.iShorOrder},
                                      {"eType", Common::ContentTypeName(info.eType)},
                                      {"sDetail", info.sDetail},
                                      {"iInstallDefault", info.iInstallDefault},
                                      {"listSize", std::move(sizes)}});
  }
  Value::Array texts;
  for (const auto& row : hub.listLangauge) {
    Value::Array r(row.begin(), row.end());
    texts.emplace_back(std::move(r));
  }
  Value doc(Value::Object{{"models", std::move(models)}, {"texts", std::move(texts)}});
  return tvar::WriteJson(doc, 2);
}
