#pragma once
// The catalogue asset (CommonData) as the app ships it: a JSON file under assets/,
//
//   {"listLanguageData":    [{"iUid": 0, "sName": "English"}, ...],
//    "listTypeData":        [{"eType": "AURELIN", "sName": "Aurelin OLED"}, ...],
//    "listContentThumnail": [{"sModel": "QH", "texThumbnail": "thumbnails/QH.png",
//                             "listSize": [55, 65]}, ...]}
//
// Field names are those of the records. A missing key keeps the record's default; an unknown
// key, a value of the wrong kind, an integer outside int32 or an unknown product-line name is
// an error that names the file and the JSON path ("listContentThumnail[3].listSize[1]").
// Thumbnail images are loaded through the load context; an image that cannot be loaded (a new
// model whose thumbnail tvar-pack has not rendered yet) is none, and one warning line names
// how many and the first of them.

#include <string>
#include <string_view>

#include "data/Common.h"
#include "platform/Scene.h"

// The scene-data reader of csData.dataContent: the value is the asset path of the JSON file
// (null: an empty catalogue). Empty string on success; `out` is left as it was on failure.
std::string ReadCatalogueAsset(const tvar::Value& value, tvar::LoadContext& ctx, CommonData& out);

// Parses the JSON text of a catalogue asset read from `path` (used in messages). Images are
// loaded through ctx when it is given and are none otherwise. Empty string on success; `out`
// is left as it was on failure.
std::string ParseCatalogueJson(std::string_view json, const std::string& path,
                               tvar::LoadContext* ctx, CommonData& out);
