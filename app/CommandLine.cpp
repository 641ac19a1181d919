#include "app/CommandLine.h"

#include <charconv>
#include <cmath>

namespace tvar::app {

namespace {

bool ToInt(const std::string& s, int& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

bool ToDouble(const std::string& s, double& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

}  // namespace

const char* UsageText() {
  return "usage: tvar [--headless] [--scenario FILE] [--data DIR] [--room FILE]\n"
         "            [--content-url URL] [--stats-url URL] [--web-url URL] [--settings FILE]\n"
         "            [--gallery DIR] [--share-dir DIR] [--log FILE] [--console|--no-console]\n"
         "            [--display WxH] [--safe-top PX] [--fixed-step S] [--max-seconds S]\n"
         "            [--permissions granted|denied|ask] [--frames-out DIR [--frames-every N]]\n"
         "            [--assets DIR] [--summary]\n"
         "       tvar --print-catalogue [--data DIR]\n";
}

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
  ParseResult r;
  Options& o = r.options;
  auto fail = [&](std::string msg) {
    r.error = std::move(msg);
    return r;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--print-catalogue") {
      o.printCatalogue = true;
    } else if (a == "--summary") {
      o.summary = true;
    } else if (a == "--console") {
      o.console = true;
    } else if (a == "--no-console") {
      o.console = false;
    } else if (a == "--scenario" || a == "--data" || a == "--room" || a == "--content-url" ||
               a == "--stats-url" || a == "--web-url" || a == "--settings" || a == "--gallery" ||
               a == "--share-dir" || a == "--log" || a == "--frames-out" || a == "--assets" ||
               a == "--permissions") {
      if (!value(v) || v.empty()) return fail(a + " needs a value");
      if (a == "--scenario") o.scenario = v;
      else if (a == "--data") o.dataDir = v;
      else if (a == "--room") o.room = v;
      else if (a == "--content-url") o.contentUrl = v;
      else if (a == "--stats-url") o.statsUrl = v;
      else if (a == "--web-url") o.webUrl = v;
      else if (a == "--settings") o.settings = v;
      else if (a == "--gallery") o.gallery = v;
      else if (a == "--share-dir") o.shareDir = v;
      else if (a == "--log") o.logFile = v;
      else if (a == "--frames-out") o.framesOut = v;
      else if (a == "--assets") o.assetsDir = v;
      else {
        if (v != "granted" && v != "denied" && v != "ask")
          return fail("--permissions must be granted, denied or ask, not " + v);
        o.permissions = v;
      }
    } else if (a == "--display") {
      if (!value(v)) return fail("--display needs WxH");
      size_t x = v.find('x');
      int w = 0, h = 0;
      if (x == std::string::npos || !ToInt(v.substr(0, x), w) || !ToInt(v.substr(x + 1), h) ||
          w < 64 || h < 64 || w > 8192 || h > 8192)
        return fail("--display must be WxH between 64 and 8192, not " + v);
      o.displayWidth = w;
      o.displayHeight = h;
    } else if (a == "--safe-top") {
      int px = 0;
      if (!value(v) || !ToInt(v, px) || px < 0 || px > 1000)
        return fail("--safe-top must be a pixel count from 0 to 1000");
      o.safeTop = px;
    } else if (a == "--frames-every") {
      int n = 0;
      if (!value(v) || !ToInt(v, n) || n < 1) return fail("--frames-every must be 1 or more");
      o.framesEvery = n;
    } else if (a == "--fixed-step") {
      double s = 0;
      if (!value(v) || !ToDouble(v, s) || s <= 0 || s > 1)
        return fail("--fixed-step must be seconds above 0 and at most 1");
      o.fixedStep = s;
    } else if (a == "--max-seconds") {
      double s = 0;
      if (!value(v) || !ToDouble(v, s) || s < 0 || s > 86400)
        return fail("--max-seconds must be seconds from 0 to 86400");
      o.maxSeconds = s;
    } else {
      return fail("unknown argument " + a);
    }
  }
  if (!o.framesOut.empty() && !o.headless)
    return fail("--frames-out is for headless runs");
  return r;
}

}  // namespace tvar::app
