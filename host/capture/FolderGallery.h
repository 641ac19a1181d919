#pragma once
// The desktop gallery: one folder per album under a pictures folder (the user's XDG pictures
// folder, or --gallery DIR). Saves run on the capture worker, after the encoding they wait for;
// each is logged as one line ("gallery: saved PATH" or "gallery: not saved: WHY"). A save never
// replaces a photo (PhotoFiles.h says how), and a failure removes its temporary file and loses
// no earlier photo.
//
// Thread: SaveImageToGallery on the frame thread; the work on the worker.

#include <string>

#include "host/capture/MediaWorker.h"
#include "platform/Gallery.h"

namespace tvar::host {

class FolderGallery final : public IGallery {
 public:
  FolderGallery(MediaWorker& worker, std::string picturesFolder)
      : worker_(worker), root_(std::move(picturesFolder)) {}

  void SaveImageToGallery(PngBytes png, const std::string& album,
                          const std::string& fileName) override;

  const std::string& PicturesFolder() const { return root_; }
  // The folder of an album.
  std::string AlbumFolder(const std::string& album) const { return root_ + "/" + album; }

 private:
  MediaWorker& worker_;
  std::string root_;
};

}  // namespace tvar::host
