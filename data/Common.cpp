/*
 * Converts product lines to names and back through one shared table.
 */
#include "data/Common.h"

namespace Common {

namespace {
// Order must follow the enum values, which serve as indexes: MOROVA is 2, so kNames[2].
constexpr const char* kNames[] = {"AURELIN", "VANTIX", "MOROVA", "SELQUA", "NONE"};
}

const char* ContentTypeName(ContentType t) {
  auto i = static_cast<int>(t);
  return i >= 0 && i <= 4 ? kNames[i] : "NONE";
}

bool ContentTypeFromName(std::string_view name, ContentType& out) {
  for (int i = 0; i <= 4; ++i)
    if (name == kNames[i]) {
      out = static_cast<ContentType>(i);
      return true;
    }
  return false;
}

}  // namespace Common
