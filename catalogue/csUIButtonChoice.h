#pragma once
// A button of a set of mutually exclusive options that marks the one in force. The owner
// builds the buttons from its own template, writes the labels, adds its click listener to
// each button, and shows the current choice by DeActive on every button, then Active on the
// chosen one. The chosen button takes no clicks until it is released again by DeActive.

#include <string>
#include <vector>

#include "platform/Scene.h"
#include "platform/Ui.h"

class csUIButtonChoice : public tvar::Reflected<csUIButtonChoice> {
 public:
  static void Describe(tvar::TypeTable<csUIButtonChoice>& t);

  // The widget's button: Active disables it, DeActive enables it.
  tvar::Ref<tvar::ui::Button> buttonThis;
  tvar::Ref<tvar::ui::Text> textInner;
  tvar::Ref<tvar::ui::Image> imageBack;
  // Entry 0: the not-chosen background; entry 1: the chosen one. At least two entries.
  std::vector<tvar::ui::Sprite> listBack;
  // Optional check mark; a template may have none.
  tvar::Ref<tvar::ui::Image> imageCheck;

  void Init(std::string sName);
  void Active();
  void DeActive();
};
