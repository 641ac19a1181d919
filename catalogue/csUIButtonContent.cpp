/*
 * Fills a catalogue card from one ContentInfo; Active overwrites all four widgets, so a card can
 * be reused.
 */
#include "catalogue/csUIButtonContent.h"

#include <string>

#include "catalogue/csUIMain.h"

void csUIButtonContent::Describe(tvar::TypeTable<csUIButtonContent>& t) {
  t.Name("csUIButtonContent")
      .Field("rawPicture", &csUIButtonContent::rawPicture)
      .Field("textModel", &csUIButtonContent::textModel)
      .Field("textNameDetail", &csUIButtonContent::textNameDetail)
      .Field("textNameSize", &csUIButtonContent::textNameSize);
}

// Plain csUIMain names the member here, so the class needs the leading ::.
void csUIButtonContent::Init(::csUIMain* main) {
  csUIMain = main;
}

std::string csUIButtonContent::SizeText(const Common::ContentInfo& contentInfo) {
  std::string s;
  if (contentInfo.listSize)
    for (const Common::ContentInfoSize& size : *contentInfo.listSize) {
      s += std::to_string(size.iSize);
      s += '/';
    }
  // Sizes 43 and 55 build "43/55/", cut here to "43/55"; a null or empty list skips pop_back,
  // which is undefined on an empty string.
  if (!s.empty()) s.pop_back();
  return s;
}

void csUIButtonContent::Active(const Common::ContentInfo& contentInfo) {
  textModel->SetText(contentInfo.sName);
  textNameDetail->SetText(contentInfo.sDetail);
  textNameSize->SetText(SizeText(contentInfo));
  rawPicture->texture = contentInfo.texThumbnail;
}
