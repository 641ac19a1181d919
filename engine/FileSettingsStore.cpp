#include "engine/FileSettingsStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
      for (int k = 0; k < 8; ++k)
        c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char ch : data)
    crc = table[(crc ^ ch) & 0xFF] ^ (crc >> 8);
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

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

// The file a chain of symbolic links ends at (it need not exist); the path itself when it is
// no link, or when the chain is too long to be anything but a loop.
std::filesystem::path ResolveLinks(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  fs::path p = path;
  for (int hops = 0; hops < 16; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec))) return p;
    fs::path next = fs::read_symlink(p, ec);
    if (ec) return p;
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  return path;
}

}  // namespace

// Reads a settings file: only a regular file (a FIFO would block start-up, a device would read
// without end), and only up to kMaxFileBytes. False, with one log line, otherwise.
bool FileSettingsStore::ReadSmallRegularFile(const std::string& path, std::string& text) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT)
      Log::Info("settings: no file at " + path + "; starting with empty settings");
    else
      Log::Warning("settings: cannot read " + path + ": " + std::strerror(errno) +
                   "; starting with empty settings");
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    Log::Warning("settings: " + path + " is not a regular file; starting with empty settings");
    return false;
  }
  text.clear();
  char chunk[4096];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(chunk, static_cast<size_t>(n));
    if (text.size() > kMaxFileBytes) break;
  }
  ::close(fd);
  if (text.size() > kMaxFileBytes) {
    Log::Warning("settings: " + path + " is larger than " + std::to_string(kMaxFileBytes) +
                 " bytes; starting with empty settings");
    text.clear();
    return false;
  }
  return true;
}

std::string FileSettingsStore::DefaultPath() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    return std::string(xdg) + "/tvar/settings.txt";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.config/tvar/settings.txt";
  return "tvar-settings.txt";
}

FileSettingsStore::FileSettingsStore(std::string path) : path_(std::move(path)) {
  Read();
}

FileSettingsStore::~FileSettingsStore() {
  if (writer_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;  // the writer writes what is pending first
    }
    wake_.notify_one();
    writer_.join();
  }
  Poll();
}

int FileSettingsStore::GetInt(std::string_view key, int fallback) const {
  auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

bool FileSettingsStore::HasKey(std::string_view key) const {
  return values_.find(key) != values_.end();
}

void FileSettingsStore::SetInt(std::string_view key, int value) {
  if (!ValidKey(key)) {
    Log::Error("settings: the key \"" + std::string(key) + "\" cannot be stored");
    return;
  }
  values_[std::string(key)] = value;
  std::string text = Snapshot();
  {
    std::lock_guard lock(mutex_);
    pending_ = std::move(text);
    if (!writer_.joinable()) writer_ = std::thread([this] { WriterLoop(); });
  }
  wake_.notify_one();
  Poll();
}

bool FileSettingsStore::LastWriteOk() {
  Flush();
  std::lock_guard lock(mutex_);
  return lastWriteOk_;
}

void FileSettingsStore::Flush() {
  {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return !pending_ && !writing_; });
  }
  Poll();
}

void FileSettingsStore::Poll() {
  if (!hasNotes_.load(std::memory_order_acquire)) return;
  std::vector<std::string> notes;
  {
    std::lock_guard lock(mutex_);
    notes.swap(notes_);
    hasNotes_ = false;
  }
  for (const std::string& n : notes)
    Log::Error(n);
}

void FileSettingsStore::Note(std::string message) {
  std::lock_guard lock(mutex_);
  notes_.push_back(std::move(message));
  hasNotes_ = true;
}

void FileSettingsStore::WriterLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return pending_ || stop_; });
    if (!pending_) break;  // stopped with nothing left
    std::string text = std::move(*pending_);
    pending_.reset();
    writing_ = true;
    lock.unlock();
    const bool ok = Write(text);
    lock.lock();
    writing_ = false;
    lastWriteOk_ = ok;
    if (!pending_) idle_.notify_all();
  }
  idle_.notify_all();
}

void FileSettingsStore::Read() {
  values_.clear();
  std::string text;
  if (!ReadSmallRegularFile(path_, text)) return;

  auto corrupt = [&](const std::string& why) {
    values_.clear();
    Log::Warning("settings: " + path_ + " is unreadable (" + why +
                 "); starting with empty settings");
  };

  // The app's own files end with "end <count> <crc hex>" over every byte before it and begin
  // with the header. A file without a check line that begins with the header is one of ours cut
  // short; one without either was written by hand.
  std::string_view all(text);
  std::string_view trimmed = all;
  if (!trimmed.empty() && trimmed.back() == '\n') trimmed.remove_suffix(1);
  const size_t lastBreak = trimmed.rfind('\n');
  std::string_view lastLine =
      lastBreak == std::string_view::npos ? trimmed : trimmed.substr(lastBreak + 1);
  const bool hasCheckLine = lastLine.rfind("end ", 0) == 0;
  const bool hasHeader = all.rfind(std::string(kHeader) + "\n", 0) == 0 || all == kHeader;
  if (!hasCheckLine && !hasHeader) return ReadHandWritten(all);
  if (!hasCheckLine) return corrupt("torn: no end line");

  if (text.empty() || text.back() != '\n') return corrupt("torn: no final line");
  size_t lastStart = text.rfind('\n', text.size() - 2);
  lastStart = lastStart == std::string::npos ? 0 : lastStart + 1;
  std::string_view body(text.data(), lastStart);
  std::string_view last(text.data() + lastStart, text.size() - lastStart - 1);

  unsigned count = 0;
  std::uint32_t crc = 0;
  {
    std::string lastText(last);
    char tail = 0;
    if (std::sscanf(lastText.c_str(), "end %u %8x%c", &count, &crc, &tail) != 2)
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

void FileSettingsStore::ReadHandWritten(std::string_view text) {
  // One "Key=integer" a line; blank lines and lines starting with '#' are skipped, spaces and
  // tabs around key and value are ignored, CRLF line ends and a missing final line feed are
  // accepted. A line that is none of these makes the whole file unreadable.
  std::map<std::string, int, std::less<>> read;
  int lineNumber = 0;
  for (size_t pos = 0; pos <= text.size();) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(pos, nl - pos);
    pos = nl + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    const size_t eq = line.find('=');
    int v = 0;
    const std::string_view key = eq == std::string_view::npos ? line : Trim(line.substr(0, eq));
    if (eq == std::string_view::npos || !ValidKey(key) || !ParseInt(Trim(line.substr(eq + 1)), v)) {
      Log::Warning("settings: " + path_ + " is unreadable (line " + std::to_string(lineNumber) +
                   " is not Key=integer); starting with empty settings");
      return;
    }
    read[std::string(key)] = v;
  }
  values_ = std::move(read);
  Log::Info("settings: " + path_ + " has no check line: read as written by hand (" +
            std::to_string(values_.size()) + " values)");
}

std::string FileSettingsStore::Snapshot() const {
  std::string body = std::string(kHeader) + "\n";
  for (auto& [k, v] : values_)
    body += k + "=" + std::to_string(v) + "\n";
  char end[64];
  std::snprintf(end, sizeof end, "end %zu %08x\n", values_.size(), Crc32(body));
  return body + end;
}

bool FileSettingsStore::Write(const std::string& text) {
  namespace fs = std::filesystem;
  // A symbolic link is written through: the file it names is replaced, the link stays.
  fs::path target = ResolveLinks(path_);
  fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");

  // The file as it is: a file that is not regular, or that the user made read-only, is left
  // alone; the values live on in memory for this run. An existing file keeps its mode.
  mode_t mode = 0600;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    const char* refusal = nullptr;
    if (!S_ISREG(st.st_mode))
      refusal = "is not a regular file";
    else if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)
      refusal = "is read-only";
    if (refusal) {
      if (!writeRefusalLogged_)
        Note("settings: " + path_ + " " + refusal +
             ": not written; changes are kept for this run only");
      writeRefusalLogged_ = true;
      return false;
    }
    mode = st.st_mode & 07777;
  }

  std::error_code ec;
  fs::create_directories(dir, ec);
  // An exclusive temporary file of an unpredictable name (mkostemp: O_CREAT | O_EXCL, so no
  // link is followed and no file of another is reused).
  std::string tmp = (dir / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  auto fail = [&](const char* what, bool created) {
    Note(std::string("settings: cannot write ") + path_ + ": " + what + ": " +
         std::strerror(errno));
    if (created) ::unlink(tmp.c_str());
    return false;
  };
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return fail("open", false);
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) return fail("write", true);
  if (::rename(tmp.c_str(), target.c_str()) != 0) return fail("rename", true);
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace tvar
