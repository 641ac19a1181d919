#include "preview/csUIView.h"

#include "data/csData.h"

void csUIView::Describe(tvar::TypeTable<csUIView>& t) {
  t.Name("csUIView").Op("Init", &csUIView::Init).Op("Active", &csUIView::Active);
}

void csUIView::Init() { Owner()->SetActive(false); }

// The start of the preview's activation: the screen shows, and entering from anywhere but the
// AR and share screens resets the size and the installation type of the choice. The download,
// the size and type lists and the model view follow with the preview itself.
void csUIView::Active(bool isReset) {
  Owner()->SetActive(true);
  if (!csData::instance) return;
  Common::UserInfo& user = csData::instance->userSetting;
  if (user.isViewFirst) user.isViewFirst = false;
  if (isReset) {
    user.iChoiceSize = 0;
    if (const Common::ContentInfo* model = csData::instance->dicContent.Find(user.sChoiceModel))
      user.iChoiceInstallType = model->iInstallDefault;
  }
}
