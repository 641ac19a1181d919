#pragma once
// The loaded catalogue as JSON, for `tvar --print-catalogue` and for checking authored data:
//
//   {"models": [{"sModel", "sName", "iShorOrder", "eType" (its name), "sDetail",
//                "iInstallDefault", "listSize": [{"iSize", "sSizeStand": {"w", "d", "h"},
//                                                 "sSizeWall": {"w", "d", "h"}, "sDetail"}]}],
//    "texts": [[text for language 0, ...], ...]}
//
// Models in the dictionary's order, keys in the order above, texts as stored (listLangauge).
// Written with an indent of two blanks and no final line feed. Bytes that are not UTF-8 are
// written as U+FFFD instead of failing.

#include <string>

class csData;

std::string CatalogueToJson(const csData& hub);
