/*
 * Works out two default folders from the environment, the account's home and the desktop's
 * user-dirs.dirs file, without creating or checking them. A setting that cannot be used gives way
 * to a default under home.
 */
#include "host/capture/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace tvar::host {

namespace {

std::string Home() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  // A relative path counts as unset, as does an empty value.
  return v && *v == '/' ? std::string(v) : fallback;
}

}  // namespace

std::string UserPicturesFolder() {
  const std::string home = Home();
  std::ifstream in(EnvOr("XDG_CONFIG_HOME", home + "/.config") + "/user-dirs.dirs");
  // Lines look like: XDG_PICTURES_DIR="$HOME/Pictures"
  const std::string key = "XDG_PICTURES_DIR=\"";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) != 0) continue;
    const std::size_t end = line.rfind('"');
    // The key is 18 characters long. An empty value has its closing quote at 18, and with no
    // closing quote rfind finds the key's own at 17.
    if (end <= key.size()) break;
    std::string v = line.substr(key.size(), end - key.size());
    if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
    // A pictures folder equal to home means "none set" by convention.
    if (!v.empty() && v[0] == '/' && v != home && v != home + "/") return v;
    break;
  }
  return home + "/Pictures";
}

std::string UserShareFolder() {
  return EnvOr("XDG_CACHE_HOME", Home() + "/.cache") + "/tvar/share";
}

}  // namespace tvar::host
