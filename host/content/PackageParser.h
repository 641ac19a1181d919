#pragma once
// Turns the bytes of a content package (binary glTF 2.0) into a ContentPackage. Input is
// untrusted: whatever the bytes, the answer is a package or an error, never a crash or a read
// outside the given bytes.
//
// Safety rules, on top of the limits in ContentOptions:
// - Nothing outside the bytes is read. The glTF reader's file-system callbacks refuse every
//   request, and a package whose buffer or image names anything but an embedded data: URI (or
//   nothing, for the BIN chunk) is refused as a whole.
// - Images are PNG or JPEG (by signature) within the dimension limits; anything else refuses
//   the package.
// - Every index, offset and length in the JSON is checked before it is used; the node graph
//   must be a forest (no node with two parents, no cycle).
// - Extensions that the package requires are refused (none is supported).
//
// What a package becomes: for each root node of its scene (the default scene, else the
// first, else every node without a parent) one detached template of the same name and
// hierarchy: local transforms; a MeshRenderer with the node's mesh and materials; a BoxVolume
// from extras.box {size: [x, y, z], center: [x, y, z]}; a VideoPlayer from extras.video
// {clip, loop}; a hidden object for extras.shown == false. glTF's right-handed space becomes
// the engine's left-handed one by mirroring x (positions, normals, translations, rotations,
// box centres); triangles keep their index order.
// Thread: any; no shared state.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "host/content/ContentOptions.h"
#include "host/content/ContentPackage.h"

namespace tvar::host {

struct PackageParseResult {
  std::unique_ptr<ContentPackage> package;  // none on failure
  std::string error;                        // why, on failure
  // Requests the glTF reader made to the (refusing) file-system callbacks: each one is a file
  // that the package tried to reach and did not get.
  int fileSystemRequests = 0;
};

PackageParseResult ParsePackage(std::span<const std::uint8_t> bytes,
                                const ContentOptions& options = {});

}  // namespace tvar::host
