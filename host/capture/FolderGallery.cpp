/*
 * Checks the album and file names on the calling thread, then leaves the wait for the PNG bytes
 * and the write to a worker job, which reports through the worker's notes.
 */
#include "host/capture/FolderGallery.h"

#include "engine/Log.h"
#include "host/capture/PhotoFiles.h"

namespace tvar::host {

void FolderGallery::SaveImageToGallery(PngBytes png, const std::string& album,
                                       const std::string& fileName) {
  // Album and file names become path parts: each must be one plain name.
  if (!IsPlainFileName(album) || !IsPlainFileName(fileName)) {
    Log::Error("gallery: not saved: \"" + album + "/" + fileName +
               "\" is not an album and a file name");
    return;
  }
  // get() blocks until the encoding is done, so it is called inside the job. The job owns copies
  // of the names, as the caller's strings may be gone by then.
  worker_.Post([this, png = std::move(png), dir = AlbumFolder(album), fileName] {
    const std::vector<std::uint8_t>& bytes = png.get();
    if (bytes.empty()) {
      worker_.Note(LogKind::Error, "gallery: not saved: " + fileName + " has no PNG data");
      return;
    }
    FileWriteResult r = SaveWithoutReplacing(dir, fileName, bytes);
    if (r.ok)
      worker_.Note(LogKind::Log, "gallery: saved " + r.path);
    else
      worker_.Note(LogKind::Error, "gallery: not saved: " + r.error);
  });
}

}  // namespace tvar::host
