#include "host/capture/PhotoFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tvar::host {

namespace {

namespace fs = std::filesystem;

std::string Why(int err) {
  return std::strerror(err);
}

FileWriteResult Fail(const std::string& what, int err) {
  FileWriteResult r;
  r.error = what + ": " + Why(err);
  return r;
}

// The folder exists (made if needed) and is a folder.
bool EnsureFolder(const std::string& dir, std::string* error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    *error = "cannot make the folder " + dir + ": " + ec.message();
    return false;
  }
  if (!fs::is_directory(dir, ec)) {
    *error = dir + " is not a folder";
    return false;
  }
  return true;
}

void SyncFolder(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Writes the bytes into a new temporary file in dir and flushes it; returns its path, or an
// error with the temporary file already removed.
FileWriteResult WriteTemporary(const std::string& dir, const std::string& name,
                               std::span<const std::uint8_t> bytes) {
  std::string tmp = dir + "/." + name + ".XXXXXX";
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return Fail("cannot write in " + dir, errno);
  // mkostemp makes the file private; a photo is an ordinary file (the umask still applies).
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  int err = 0;
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (err) {
    ::unlink(tmp.c_str());
    return Fail("cannot write " + dir + "/" + name, err);
  }
  FileWriteResult r;
  r.ok = true;
  r.path = tmp;
  return r;
}

// Moves tmp to target unless target exists. 0, or the errno (EEXIST when the name is taken).
int MoveIfFree(const std::string& tmp, const std::string& target) {
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // The file system cannot rename without replacing: a hard link fails on a taken name too.
  if (::link(tmp.c_str(), target.c_str()) != 0) return errno;
  ::unlink(tmp.c_str());
  return 0;
}

std::string Numbered(const std::string& name, int n) {
  if (n == 1) return name;
  const std::size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  return stem + "-" + std::to_string(n) + ext;
}

}  // namespace

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name.size() > 200 || name == "." || name == "..") return false;
  if (name[0] == '.') return false;
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

namespace {

// The checks both writers make, then the bytes in a temporary file in dir: a result whose path
// is the temporary file, or the reason why there is none.
FileWriteResult CheckedTemporary(const std::string& dir, const std::string& name,
                                 std::span<const std::uint8_t> bytes) {
  FileWriteResult r;
  if (!IsPlainFileName(name)) {
    r.error = "\"" + name + "\" is not a plain file name";
    return r;
  }
  if (!EnsureFolder(dir, &r.error)) return r;
  return WriteTemporary(dir, name, bytes);
}

}  // namespace

FileWriteResult SaveWithoutReplacing(const std::string& dir, const std::string& name,
                                     std::span<const std::uint8_t> bytes) {
  FileWriteResult r;
  FileWriteResult tmp = CheckedTemporary(dir, name, bytes);
  if (!tmp.ok) return tmp;
  constexpr int kMaxNumber = 10000;
  for (int n = 1; n <= kMaxNumber; ++n) {
    const std::string target = dir + "/" + Numbered(name, n);
    const int err = MoveIfFree(tmp.path, target);
    if (err == EEXIST) continue;
    if (err != 0) {
      ::unlink(tmp.path.c_str());
      return Fail("cannot save " + target, err);
    }
    SyncFolder(dir);
    r.ok = true;
    r.path = target;
    return r;
  }
  ::unlink(tmp.path.c_str());
  r.error = "cannot save " + dir + "/" + name + ": " + std::to_string(kMaxNumber) +
            " files of that name exist";
  return r;
}

FileWriteResult WriteReplacing(const std::string& dir, const std::string& name,
                               std::span<const std::uint8_t> bytes) {
  FileWriteResult r;
  FileWriteResult tmp = CheckedTemporary(dir, name, bytes);
  if (!tmp.ok) return tmp;
  const std::string target = dir + "/" + name;
  if (::rename(tmp.path.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.path.c_str());
    return Fail("cannot write " + target, err);
  }
  SyncFolder(dir);
  r.ok = true;
  r.path = target;
  return r;
}

}  // namespace tvar::host
