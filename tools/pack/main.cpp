// tvar-pack --data DIR --out DIR [--thumbnails DIR [--thumbnail-size WxH]]: builds the content
// packages from the authored data and, when asked, renders the catalogue thumbnails from them.
// The GL context is made only for --thumbnails: packing alone needs no display.
#include "tools/pack/Packager.h"
#include "tools/pack/ThumbnailRenderer.h"

int main(int argc, char** argv) {
  return tvar::pack::RunPack(
      argc, argv, [](std::string& error) -> std::unique_ptr<tvar::pack::IThumbnailRenderer> {
        return tvar::pack::ThumbnailRenderer::CreateHeadless(error);
      });
}
