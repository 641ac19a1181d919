#include "engine/FileSettingsStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/Log.h"

namespace tvar {

namespace {

constexpr const char* kHeader = "tvar-settings 1";

std::uint32_t Crc32(std::string_view data) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char ch : data) crc = table[(crc ^ ch) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

bool ValidKey(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key)
    if (c == '=' || c == '\n' || c == '\r' || c == '\0') return false;
  return true;
}

bool ParseInt(std::string_view s, int& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::string FileSettingsStore::DefaultPath() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    return std::string(xdg) + "/tvar/settings.txt";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.config/tvar/settings.txt";
  return "tvar-settings.txt";
}

FileSettingsStore::FileSettingsStore(std::string path) : path_(std::move(path)) { Read(); }

int FileSettingsStore::GetInt(std::string_view key, int fallback) const {
  auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

bool FileSettingsStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void FileSettingsStore::SetInt(std::string_view key, int value) {
  if (!ValidKey(key)) {
    Log::Error("settings: the key \"" + std::string(key) + "\" cannot be stored");
    return;
  }
  values_[std::string(key)] = value;
  lastWriteOk_ = Write();
}

void FileSettingsStore::Read() {
  values_.clear();
  std::ifstream in(path_, std::ios::binary);
  if (!in) {
    Log::Info("settings: no file at " + path_ + "; starting with empty settings");
    return;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();

  auto corrupt = [&](const std::string& why) {
    values_.clear();
    Log::Warning("settings: " + path_ + " is unreadable (" + why +
                 "); starting with empty settings");
  };

  // The last line is "end <count> <crc hex>" over every byte before it.
  if (text.empty() || text.back() != '\n') return corrupt("torn: no final line");
  size_t lastStart = text.rfind('\n', text.size() - 2);
  lastStart = lastStart == std::string::npos ? 0 : lastStart + 1;
  std::string_view body(text.data(), lastStart);
  std::string_view last(text.data() + lastStart, text.size() - lastStart - 1);

  unsigned count = 0;
  std::uint32_t crc = 0;
  {
    std::string lastLine(last);
    char tail = 0;
    if (std::sscanf(lastLine.c_str(), "end %u %8x%c", &count, &crc, &tail) != 2)
      return corrupt("torn: no end line");
  }
  if (Crc32(body) != crc) return corrupt("checksum mismatch");

  std::vector<std::string_view> lines;
  for (size_t pos = 0; pos < body.size();) {
    size_t nl = body.find('\n', pos);
    lines.push_back(body.substr(pos, nl - pos));
    pos = nl + 1;
  }
  if (lines.empty() || lines[0] != kHeader) return corrupt("unknown header");
  if (lines.size() - 1 != count) return corrupt("entry count mismatch");
  for (size_t i = 1; i < lines.size(); ++i) {
    size_t eq = lines[i].rfind('=');
    int v = 0;
    if (eq == std::string_view::npos || eq == 0 || !ParseInt(lines[i].substr(eq + 1), v))
      return corrupt("bad entry on line " + std::to_string(i + 1));
    values_[std::string(lines[i].substr(0, eq))] = v;
  }
}

bool FileSettingsStore::Write() {
  std::string body = std::string(kHeader) + "\n";
  for (auto& [k, v] : values_) body += k + "=" + std::to_string(v) + "\n";
  char end[64];
  std::snprintf(end, sizeof end, "end %zu %08x\n", values_.size(), Crc32(body));
  std::string text = body + end;

  namespace fs = std::filesystem;
  fs::path target(path_);
  fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code ec;
  fs::create_directories(dir, ec);
  fs::path tmp = dir / (target.filename().string() + ".tmp-" + std::to_string(::getpid()));

  auto fail = [&](const char* what) {
    Log::Error(std::string("settings: cannot write ") + path_ + ": " + what + ": " +
               std::strerror(errno));
    ::unlink(tmp.c_str());
    return false;
  };
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("open");
  bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) return fail("write");
  if (::rename(tmp.c_str(), target.c_str()) != 0) return fail("rename");
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace tvar
