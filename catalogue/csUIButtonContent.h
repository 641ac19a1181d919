#pragma once
// A model card of the catalogue list: the thumbnail, the display name, the detail line and the
// offered screen sizes of one model. The catalogue screen makes the cards from its card
// template once, at start-up, adds the click listener to the button on the card's root and
// refills the cards whenever it shows a list; a hidden card keeps what it showed last.

#include "data/Common.h"
#include "platform/Scene.h"
#include "platform/Ui.h"

class csUIMain;

class csUIButtonContent : public tvar::Reflected<csUIButtonContent> {
 public:
  static void Describe(tvar::TypeTable<csUIButtonContent>& t);

  // The catalogue screen, given by Init.
  tvar::Ref<::csUIMain> csUIMain;
  // Scene data (the card template):
  tvar::Ref<tvar::ui::RawImage> rawPicture;
  tvar::Ref<tvar::ui::Text> textModel;
  tvar::Ref<tvar::ui::Text> textNameDetail;
  tvar::Ref<tvar::ui::Text> textNameSize;

  // Stores the screen; nothing else.
  void Init(::csUIMain* main);
  // Shows the model: its name (not its code), its detail line, its sizes in the order of the
  // size table joined by "/" ("75/65/55"; a single size alone) and its thumbnail, or no
  // texture for a model without one.
  void Active(const Common::ContentInfo& contentInfo);

  // The size text of a model: the diagonals of listSize joined by "/"; empty without sizes.
  static std::string SizeText(const Common::ContentInfo& contentInfo);
};
