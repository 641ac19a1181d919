/*
 * Turns each file of a share request into a worker job that obtains PNG bytes, writes them to the
 * share folder and starts the configured command on the result. Open checks each file separately,
 * so a bad one is skipped and the others still go out. Started commands are remembered by process
 * id and collected later by Reap, so no job waits for one to finish.
 */
#include "host/capture/FolderShareSheet.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "engine/Log.h"
#include "host/capture/PhotoFiles.h"

// Handed to posix_spawnp so that the command inherits this process's environment.
extern char** environ;

namespace tvar::host {

FolderShareSheet::FolderShareSheet(MediaWorker& worker, std::string shareFolder,
                                   std::vector<std::string> command, ICapture* png)
    : worker_(worker), dir_(std::move(shareFolder)), command_(std::move(command)), png_(png) {}

FolderShareSheet::~FolderShareSheet() {
  // Queued jobs use this object's members, so they must finish before it goes; after that Reap can
  // touch children_ from this thread.
  worker_.Drain();
  Reap();
}

std::vector<std::string> FolderShareSheet::SplitCommand(const std::string& line) {
  std::vector<std::string> words;
  std::string cur;
  for (char c : line) {
    if (c == ' ' || c == '\t') {
      // The test drops empty words, so runs of separators count as one: "a", two spaces, "b" gives
      // two words.
      if (!cur.empty()) words.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) words.push_back(std::move(cur));
  return words;
}

void FolderShareSheet::Open(ShareRequest request) {
  if (request.Files().empty()) {
    Log::Warning("share: nothing to share");
    return;
  }
  for (const ShareRequest::File& f : request.Files()) {
    if (!f.texture) {
      Log::Error("share: no picture for " + f.name);
      continue;
    }
    if (!IsPlainFileName(f.name)) {
      Log::Error("share: \"" + f.name + "\" is not a plain file name");
      continue;
    }
    // Asked here, on the frame thread: the capture's encoding (if it makes one) is posted
    // before the job below, which then finds the bytes ready.
    PngBytes encoded = png_ ? png_->EncodeToPNG(f.texture) : PngBytes{};
    worker_.Post([this, texture = f.texture, name = f.name, encoded = std::move(encoded)] {
      Reap();
      PngEncoded own;
      if (!encoded.valid()) {
        ++ownEncodings_;
        own = WritePng(*texture);
      }
      const std::vector<std::uint8_t>& bytes = encoded.valid() ? encoded.get() : own.bytes;
      if (bytes.empty()) {
        // The capture logged why its encoding failed.
        worker_.Note(LogKind::Error, "share: not shared: PNG encoding failed" +
                                         (own.error.empty() ? std::string() : ": " + own.error));
        return;
      }
      FileWriteResult r = WriteReplacing(dir_, name, bytes);
      if (!r.ok) {
        worker_.Note(LogKind::Error, "share: not shared: " + r.error);
        return;
      }
      Hand(r.path);
    });
  }
}

void FolderShareSheet::Hand(const std::string& path) {
  if (command_.empty()) {
    worker_.Note(LogKind::Log, "share: " + path + " ready (no share command configured)");
    return;
  }
  std::vector<std::string> words = command_;
  // The path is added before the pointers are taken, since growing the vector afterwards could
  // move the strings and leave argv dangling.
  words.push_back(path);
  std::vector<char*> argv;
  for (std::string& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The error comes back as the return value, not in errno, and argv must end with a null pointer.
  const int err = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (err != 0) {
    worker_.Note(LogKind::Error, "share: " + path + " written, but " + command_[0] +
                                     " could not be started: " + std::strerror(err));
    return;
  }
  children_.push_back(pid);
  worker_.Note(LogKind::Log, "share: " + path + " handed to " + command_[0]);
}

void FolderShareSheet::Reap() {
  for (std::size_t i = 0; i < children_.size();) {
    int status = 0;
    const pid_t r = ::waitpid(children_[i], &status, WNOHANG);
    // WNOHANG returns 0 for a child still running, which stays listed. ECHILD means there is no
    // such child left to wait for, so its id is dropped too. The index moves on only when nothing
    // was erased.
    if (r == children_[i] || (r < 0 && errno == ECHILD))
      children_.erase(children_.begin() + static_cast<long>(i));
    else
      ++i;
  }
}

}  // namespace tvar::host
