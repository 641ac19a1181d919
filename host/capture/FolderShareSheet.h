#pragma once
// The desktop share sheet: each file of a share is encoded on the capture worker, written into
// the share folder under its name (replacing the previous share's file atomically), and, when a
// share command is configured, handed to it: the command's words followed by the file's path,
// started directly (no shell, so nothing in a name or path is interpreted). Each share is
// logged as one line. No command is configured by default.
//
// Thread: Open on the frame thread; the work on the worker.

#include <sys/types.h>
#include <string>
#include <vector>

#include "engine/PngWriter.h"
#include "host/capture/MediaWorker.h"
#include "platform/Share.h"

namespace tvar::host {

class FolderShareSheet final : public IShareSheet {
 public:
  // command: program and its first arguments, or empty for none.
  FolderShareSheet(MediaWorker& worker, std::string shareFolder, std::vector<std::string> command);
  // Does not wait for share commands still running; reaps those that have ended.
  ~FolderShareSheet() override;

  void Open(ShareRequest request) override;

  const std::string& Folder() const { return dir_; }
  // Splits a configured command line into words at spaces and tabs (no quoting, no shell).
  static std::vector<std::string> SplitCommand(const std::string& line);

 private:
  void Hand(const std::string& path);  // on the worker
  void Reap();                         // on the worker, or at destruction

  MediaWorker& worker_;
  std::string dir_;
  std::vector<std::string> command_;
  std::vector<pid_t> children_;  // the worker's only
};

}  // namespace tvar::host
