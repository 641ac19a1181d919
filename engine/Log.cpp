#include "engine/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace tvar {

namespace {

struct Entry {
  LogKind kind;
  std::string message;
};

struct LogState {
  std::recursive_mutex mutex;
  std::vector<std::pair<Log::CallbackId, Log::Callback>> callbacks;
  Log::CallbackId nextId = 1;
  bool echo = true;
  std::FILE* file = nullptr;
  bool delivering = false;
  std::deque<Entry> pending;
};

LogState& State() {
  static LogState state;
  return state;
}

void Deliver(LogState& s, const Entry& e) {
  if (s.echo) {
    if (e.kind == LogKind::Log)
      std::fprintf(stderr, "%s\n", e.message.c_str());
    else
      std::fprintf(stderr, "[%s] %s\n", LogKindName(e.kind), e.message.c_str());
  }
  if (s.file) {
    std::fprintf(s.file, "%s\t%s\n", LogKindName(e.kind), e.message.c_str());
    std::fflush(s.file);
  }
  // Copy: a callback may add or remove callbacks.
  auto callbacks = s.callbacks;
  for (auto& [id, cb] : callbacks) cb(e.message, {}, e.kind);
}

// Opens path for appending: only a regular file (a FIFO would block, a device is no log), made
// when missing. A file that does not end with a line feed gets one first, so that the first new
// line is not glued onto its last. Null, with the reason in why, otherwise.
std::FILE* OpenLogFile(const std::string& path, std::string& why) {
  const int flags = O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int fd = ::open(path.c_str(), O_RDWR | flags, 0644);
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_WRONLY | flags, 0644);
  if (fd < 0) {
    why = std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "not a regular file";
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  char last = '\n';
  if (st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') {
    if (::write(fd, "\n", 1) != 1) {
      why = std::strerror(errno);
      ::close(fd);
      return nullptr;
    }
  }
  std::FILE* file = ::fdopen(fd, "a");
  if (!file) {
    why = std::strerror(errno);
    ::close(fd);
  }
  return file;
}

}  // namespace

const char* LogKindName(LogKind kind) {
  switch (kind) {
    case LogKind::Log: return "Log";
    case LogKind::Warning: return "Warning";
    case LogKind::Error: return "Error";
    case LogKind::Assert: return "Assert";
    case LogKind::Exception: return "Exception";
  }
  return "Log";
}

void Log::Write(LogKind kind, std::string_view message) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.pending.push_back({kind, std::string(message)});
  if (s.delivering) return;  // the outer Write delivers it after the current line
  s.delivering = true;
  while (!s.pending.empty()) {
    Entry e = std::move(s.pending.front());
    s.pending.pop_front();
    Deliver(s, e);
  }
  s.delivering = false;
}

Log::CallbackId Log::AddCallback(Callback callback) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  CallbackId id = s.nextId++;
  s.callbacks.emplace_back(id, std::move(callback));
  return id;
}

void Log::RemoveCallback(CallbackId id) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.callbacks, [id](auto& p) { return p.first == id; });
}

void Log::SetEchoToStderr(bool on) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.echo = on;
}

bool Log::OpenFile(const std::string& path) {
  std::string why;
  std::FILE* file = OpenLogFile(path, why);
  LogState& s = State();
  {
    std::lock_guard lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = file;
    if (s.file) return true;
  }
  Error("cannot open log file " + path + ": " + why);
  return false;
}

void Log::CloseFile() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
}

}  // namespace tvar
