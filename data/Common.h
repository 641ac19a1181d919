#pragma once
// The plain records that the screens pass around: product lines, model and size records, the
// catalogue asset's lists, the user choice. They carry no behaviour beyond their defaults.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Content.h"
#include "platform/Scene.h"

namespace Common {

// The product line of a model.
enum class ContentType : std::int32_t { AURELIN = 0, VANTIX = 1, MOROVA = 2, SELQUA = 3, NONE = 4 };

const char* ContentTypeName(ContentType t);
// "AURELIN" ... "NONE"; false for any other text.
bool ContentTypeFromName(std::string_view name, ContentType& out);

// Outer dimensions as display strings in millimetres ("1,234").
struct SizeDetail {
  std::string w;
  std::string d;
  std::string h;
  SizeDetail() = default;
  SizeDetail(std::string w_, std::string d_, std::string h_)
      : w(std::move(w_)), d(std::move(d_)), h(std::move(h_)) {}
};

// One model at one screen size.
struct ContentInfoSize {
  std::int32_t iSize = 0;
  SizeDetail sSizeStand;
  // The model at this size on its stand; none until the model's package is loaded, none again
  // once the package is evicted.
  tvar::TemplateHandle objContentStand;
  SizeDetail sSizeWall;
  tvar::TemplateHandle objContentWall;
  std::string sDetail;  // "null" means no extra line
};

// One model, keyed by its code.
struct ContentInfo {
  std::string sModel;
  std::string sName;
  std::int32_t iShorOrder = 0;
  ContentType eType = ContentType::NONE;
  std::string sDetail;
  std::int32_t iInstallDefault = 0;
  // The sizes in the order of their rows; absent until the first size record.
  std::shared_ptr<std::vector<ContentInfoSize>> listSize;
  std::shared_ptr<tvar::Texture> texThumbnail;
};

struct ContentInfoThumnail {
  std::string sModel;
  std::shared_ptr<tvar::Texture> texThumbnail;
  std::vector<std::int32_t> listSize;  // offered diagonals in inches
};

struct LanguageInfo {
  std::int32_t iUid = 0;
  std::string sName;
};

struct TypeInfo {
  ContentType eType = ContentType::NONE;
  std::string sName;
};

// The user's choice in this run, plus the navigation flags of the preview and catalogue.
struct UserInfo {
  std::int32_t iLanguage = 0;
  std::string sChoiceModel;
  std::int32_t iChoiceSize = 0;
  std::int32_t iChoiceInstallType = 0;
  bool isViewFirst = true;
  bool isReturn = false;
  bool isMain = true;
};

}  // namespace Common

// The catalogue asset: languages, product lines and the thumbnail whitelist, in their order.
struct CommonData {
  std::vector<Common::LanguageInfo> listLanguageData;
  std::vector<Common::TypeInfo> listTypeData;
  std::vector<Common::ContentInfoThumnail> listContentThumnail;
};
