#pragma once
// A localised text: sits on a text element with a fixed text id and shows that row of the
// language table in the user's current language. It refreshes whenever it is shown and on the
// screen controller's broadcast "SetLangaugeText", so a text that was hidden during a language
// change shows the new language as soon as it is shown again.
//
// The table writes a comma inside a text as "##" and a line break as the two characters
// backslash and n; this component turns them back. Code that reads text rows directly gets
// them raw.
//
// A text id outside the text rows is an authoring error: start-up checks the ids of every
// scene and template against the table (CheckTextId) and stops before the first frame. An id
// that is wrong all the same at run time is logged once, as an error line, and the text is
// left as it is; the run goes on. So is a language index outside the row (a stored language
// that the catalogue no longer offers), with one warning line.

#include <cstdint>
#include <string>

#include "platform/Scene.h"
#include "platform/Ui.h"

class csData;

class csLocal : public tvar::Reflected<csLocal> {
 public:
  static void Describe(tvar::TypeTable<csLocal>& t);

  // The text id shown (scene data).
  std::int32_t iIndex = 0;
  // The text element on the same scene object.
  tvar::Ref<tvar::ui::Text> text;

  // Shows row iIndex for the hub's current language, with "\n" and "##" turned back. Does
  // nothing while there is no data hub or no text element.
  void SetLangaugeText();

  // What is wrong with a text id for the hub's text rows ("text id 140 is not a row of
  // assets/data/language_table.csv (140 text rows)"); empty when it is a row.
  static std::string CheckTextId(const csData& hub, std::int32_t iIndex);

 protected:
  void OnCreate() override;
  void OnEnable() override;

 private:
  bool indexReported_ = false;
  bool languageReported_ = false;
};
