/*
 * Turns the catalogue's JSON text into CommonData. ReadCatalogueAsset loads the text,
 * ParseCatalogueJson parses it, and CatalogueReader checks and copies it element by element. An
 * unknown key or a value of the wrong kind ends the load with a message naming the place, while an
 * absent key is accepted and leaves its default. Both entry functions return an empty string on
 * success, and the caller's data is replaced only then. A thumbnail that cannot be loaded is no
 * error: it becomes a null texture and is counted for one warning.
 */
#include "data/CatalogueAsset.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/Content.h"
#include "platform/Log.h"

namespace {

using tvar::Value;

// Names the fraction so that 1.5 in an integer field reads "expects an integer, got a number with
// a fraction".
const char* KindOf(const Value& v) {
  if (v.IsNumber() && !v.IsInt()) return "a number with a fraction";
  return v.KindName();
}

// Walks the document; the first error wins and stops the walk.
class CatalogueReader {
 public:
  CatalogueReader(const std::string& path, tvar::LoadContext* ctx) : path_(path), ctx_(ctx) {}

  // The lists may come in any order, and a list that is absent stays as it was in out.
  bool Read(const Value& doc, CommonData& out) {
    if (!doc.IsObject()) return Fail("(top level)", Expected("an object", doc));
    for (auto& [key, value] : doc.AsObject()) {
      if (key == "listLanguageData") {
        if (!List(value, key, out.listLanguageData, &CatalogueReader::Language)) return false;
      } else if (key == "listTypeData") {
        if (!List(value, key, out.listTypeData, &CatalogueReader::Type)) return false;
      } else if (key == "listContentThumnail") {
        if (!List(value, key, out.listContentThumnail, &CatalogueReader::Thumbnail)) return false;
      } else {
        return Fail(key, "unknown key");
      }
    }
    return true;
  }

  const std::string& Error() const { return error_; }
  int ImagesWanted() const { return imagesWanted_; }
  const std::vector<std::string>& ImagesMissing() const { return imagesMissing_; }

 private:
  // Returns false so that a check can record its message and leave in one statement. A wrong kind
  // in the third product line is reported as "<path>: listTypeData[2].eType: expects a string, got
  // ...".
  bool Fail(const std::string& where, const std::string& what) {
    error_ = path_ + ": " + where + ": " + what;
    return false;
  }
  static std::string Expected(const char* kind, const Value& j) {
    return std::string("expects ") + kind + ", got " + KindOf(j);
  }

  // Reads an array of objects, passing each item to the given member function. The element readers
  // call AsObject without a check of their own because the kind is tested here.
  template <class E>
  bool List(const Value& j, const std::string& where, std::vector<E>& out,
            bool (CatalogueReader::*element)(const Value&, const std::string&, E&)) {
    if (!j.IsArray()) return Fail(where, Expected("an array", j));
    const Value::Array& items = j.AsArray();
    // Filled apart from out, so a bad element leaves out unchanged.
    std::vector<E> list;
    list.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      std::string at = where + "[" + std::to_string(i) + "]";
      if (!items[i].IsObject()) return Fail(at, Expected("an object", items[i]));
      // Value-initialised, so keys absent from the object keep the member defaults.
      E e{};
      if (!(this->*element)(items[i], at, e)) return false;
      list.push_back(std::move(e));
    }
    out = std::move(list);
    return true;
  }

  bool String(const Value& j, const std::string& where, std::string& out) {
    if (!j.IsString()) return Fail(where, Expected("a string", j));
    out = j.AsString();
    return true;
  }

  bool Int32(const Value& j, const std::string& where, std::int32_t& out) {
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    if (j.IsInt()) {
      const std::int64_t v = j.AsInt();
      // Checked before the cast: 3000000000 is above 2147483647 and is refused instead of being
      // narrowed to another number.
      if (v < kMin || v > kMax) return Fail(where, "outside the int32 range");
      out = static_cast<std::int32_t>(v);
      return true;
    }
    // A whole number beyond int64 arrives as a double.
    if (j.IsNumber() && std::trunc(j.AsNumber()) == j.AsNumber())
      return Fail(where, "outside the int32 range");
    return Fail(where, Expected("an integer", j));
  }

  bool Language(const Value& j, const std::string& at, Common::LanguageInfo& out) {
    for (auto& [key, value] : j.AsObject()) {
      std::string where = at + "." + key;
      if (key == "iUid") {
        if (!Int32(value, where, out.iUid)) return false;
      } else if (key == "sName") {
        if (!String(value, where, out.sName)) return false;
      } else {
        return Fail(where, "unknown key");
      }
    }
    return true;
  }

  bool Type(const Value& j, const std::string& at, Common::TypeInfo& out) {
    for (auto& [key, value] : j.AsObject()) {
      std::string where = at + "." + key;
      if (key == "eType") {
        std::string name;
        if (!String(value, where, name)) return false;
        // The product line is written as a name in the file; one that does not convert stops the
        // load.
        if (!Common::ContentTypeFromName(name, out.eType))
          return Fail(
              where,
              "\"" + name + "\" is not a product line (AURELIN, VANTIX, MOROVA, SELQUA, NONE)");
      } else if (key == "sName") {
        if (!String(value, where, out.sName)) return false;
      } else {
        return Fail(where, "unknown key");
      }
    }
    return true;
  }

  bool Thumbnail(const Value& j, const std::string& at, Common::ContentInfoThumnail& out) {
    for (auto& [key, value] : j.AsObject()) {
      std::string where = at + "." + key;
      if (key == "sModel") {
        if (!String(value, where, out.sModel)) return false;
      } else if (key == "texThumbnail") {
        // An explicit null means the model has no thumbnail, so it counts as neither wanted nor
        // missing.
        if (value.IsNull()) {
          out.texThumbnail = nullptr;
          continue;
        }
        std::string image;
        if (!String(value, where, image)) return false;
        // May be null after a failed load; reading goes on, and LoadImage keeps the name for the
        // warning.
        out.texThumbnail = LoadImage(image);
      } else if (key == "listSize") {
        if (!value.IsArray()) return Fail(where, Expected("an array", value));
        const Value::Array& inches = value.AsArray();
        // The sizes keep the order of the array; an empty array gives a model without sizes.
        out.listSize.clear();
        for (size_t i = 0; i < inches.size(); ++i) {
          std::int32_t inch = 0;
          if (!Int32(inches[i], where + "[" + std::to_string(i) + "]", inch)) return false;
          out.listSize.push_back(inch);
        }
      } else {
        return Fail(where, "unknown key");
      }
    }
    return true;
  }

  std::shared_ptr<tvar::Texture> LoadImage(const std::string& image) {
    // Without a load context images are skipped and not counted, so the text can be parsed alone
    // without a warning.
    if (!ctx_) return nullptr;
    ++imagesWanted_;
    std::string err;
    auto tex = ctx_->LoadTexture(image, &err);
    if (!tex) imagesMissing_.push_back(image + (err.empty() ? "" : " (" + err + ")"));
    return tex;
  }

  // A reference, so the path string must outlive the reader. ParseCatalogueJson meets this with
  // its own parameter.
  const std::string& path_;
  tvar::LoadContext* ctx_;
  std::string error_;
  int imagesWanted_ = 0;
  std::vector<std::string> imagesMissing_;
};

}  // namespace

std::string ParseCatalogueJson(std::string_view text, const std::string& path,
                               tvar::LoadContext* ctx, CommonData& out) {
  tvar::JsonParse doc = tvar::ParseJson(text);
  if (!doc.ok()) return doc.Message(path);  // names the line and column
  // Read into a local object and moved to out at the end, so any error leaves the caller's data as
  // it was.
  CommonData data;
  CatalogueReader reader(path, ctx);
  if (!reader.Read(doc.value, data)) return reader.Error();
  // One line covers all failed images: with 3 of 40 missing it gives both numbers and names only
  // the first.
  if (!reader.ImagesMissing().empty())
    tvar::Log::Warning(
        path + ": " + std::to_string(reader.ImagesMissing().size()) + " of " +
        std::to_string(reader.ImagesWanted()) +
        " thumbnail images not loaded, shown as none; first: " + reader.ImagesMissing().front());
  out = std::move(data);
  return {};
}

std::string ReadCatalogueAsset(const tvar::Value& value, tvar::LoadContext& ctx, CommonData& out) {
  // A null value is a valid empty catalogue: it clears out and reports success.
  if (value.IsNull()) {
    out = CommonData{};
    return {};
  }
  if (!value.IsString()) return "expects the asset path of a catalogue file";
  std::string err;
  auto asset = ctx.LoadText(value.AsString(), &err);
  if (!asset) return err.empty() ? "cannot read " + value.AsString() : err;
  // Messages name the path the loaded asset reports, or the requested one when it reports none.
  return ParseCatalogueJson(asset->text, asset->path.empty() ? value.AsString() : asset->path, &ctx,
                            out);
}
