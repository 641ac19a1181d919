#pragma once
// The desktop share sheet: each file of a share is encoded as PNG, written on the capture
// worker into the share folder under its name (replacing the previous share's file
// atomically), and, when a share command is configured, handed to it: the command's words
// followed by the file's path, started directly (no shell, so nothing in a name or path is
// interpreted). Each share is logged as one line. No command is configured by default.
//
// The PNG comes from the capture when one is given: a photo it encoded for the gallery is not
// encoded again (FrameCapture keeps those bytes), so the shared file is the gallery's file,
// byte for byte. Without one, the sheet encodes on the worker itself, with the same writer.
//
// Thread: Open on the frame thread; the work on the worker.

#include <sys/types.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/PngWriter.h"
#include "host/capture/MediaWorker.h"
#include "platform/Capture.h"
#include "platform/Share.h"

namespace tvar::host {

class FolderShareSheet final : public IShareSheet {
 public:
  // command: program and its first arguments, or empty for none. png: the capture whose
  // EncodeToPNG makes the files' bytes, or null; its encoding must run on `worker` (or another
  // thread that never waits for this sheet's jobs), ahead of the job that writes them.
  FolderShareSheet(MediaWorker& worker, std::string shareFolder, std::vector<std::string> command,
                   ICapture* png = nullptr);
  // Does not wait for share commands still running; reaps those that have ended.
  ~FolderShareSheet() override;

  void Open(ShareRequest request) override;

  const std::string& Folder() const { return dir_; }
  // Files this sheet encoded itself (none while the capture gives the bytes).
  int OwnEncodings() const { return ownEncodings_.load(); }
  // Splits a configured command line into words at spaces and tabs (no quoting, no shell).
  static std::vector<std::string> SplitCommand(const std::string& line);

 private:
  void Hand(const std::string& path);  // on the worker
  void Reap();                         // on the worker, or at destruction

  MediaWorker& worker_;
  std::string dir_;
  std::vector<std::string> command_;
  ICapture* png_;
  std::atomic<int> ownEncodings_{0};
  std::vector<pid_t> children_;  // the worker's only
};

}  // namespace tvar::host
