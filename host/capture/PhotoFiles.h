#pragma once
// Writing photo files safely: into a temporary file in the target folder, flushed to the disk,
// then renamed into place, so that a crash or a full disk never leaves half a PNG under a
// photo's name. Used by the gallery and the share folder on the capture worker.

#include <cstdint>
#include <span>
#include <string>

namespace tvar::host {

struct FileWriteResult {
  bool ok = false;
  std::string path;   // the file written (its final name), when ok
  std::string error;  // one line: what failed, where and why (strerror), when not ok
};

// Whether name can be one file name inside a folder: not empty, not "." or "..", no '/', no
// NUL, no leading '.' (hidden, and the temporary files' own prefix), at most 200 bytes.
bool IsPlainFileName(const std::string& name);

// Saves bytes as dir/name (the folder is made when missing) and never replaces a file: when
// the name is taken (two photos in the same millisecond) the file becomes "stem-2.ext",
// "stem-3.ext" and so on, each claimed atomically, so two savers never get the same name. On
// failure the temporary file is removed and every earlier file stays as it was.
FileWriteResult SaveWithoutReplacing(const std::string& dir, const std::string& name,
                                     std::span<const std::uint8_t> bytes);

// Writes bytes as dir/name, replacing that file atomically (readers see the old or the new
// file, never a part). For hand-over files such as the share sheet's "Image.png".
FileWriteResult WriteReplacing(const std::string& dir, const std::string& name,
                               std::span<const std::uint8_t> bytes);

}  // namespace tvar::host
