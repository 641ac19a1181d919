// The choice report of the data hub: SendChoiceModel.
#include <cstdio>

#include "data/csData.h"
#include "platform/Log.h"
#include "platform/Http.h"

namespace {

// A JSON string literal: quote, backslash and control characters escaped; other bytes as
// they are (the model codes are UTF-8 text).
void AppendJsonString(std::string& out, const std::string& s) {
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// The record's public fields by name, in declaration order, without white space.
std::string ToJson(const csData::Data& d) {
  std::string out = "{\"Model\":";
  AppendJsonString(out, d.Model);
  out += ",\"Size\":" + std::to_string(d.Size) + ",\"Type\":" + std::to_string(d.Type) + "}";
  return out;
}

// Byte-wise form escaping: a space and the reserved characters below, and every byte outside
// 32..126, become "%" and two lower-case hex digits; all other bytes stay.
std::string FormEscape(const std::string& text) {
  static constexpr std::string_view kReserved = "@&;:<>=?\"'/\\!#%+$,{}|^[]`";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if (c == ' ' || c < 32 || c > 126 ||
        kReserved.find(static_cast<char>(c)) != std::string_view::npos) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

void csData::SendChoiceModel() {
  const Data data(userSetting.sChoiceModel, userSetting.iChoiceSize,
                  userSetting.iChoiceInstallType);
  const std::string json = ToJson(data);
  tvar::Log::Info(json);
  tvar::IHttpClient* http = GetEngine() ? GetEngine()->Service<tvar::IHttpClient>() : nullptr;
  if (!http) {
    tvar::Log::Error("SendChoiceModel: no HTTP client is registered with the engine");
    return;
  }
  http->PostText(sServerUrl, FormEscape(json), "application/x-www-form-urlencoded");
}
