#include "preview/csContent.h"

#include <vector>

void csContent::Describe(tvar::TypeTable<csContent>& t) {
  t.Name("csContent")
      .Field("objImage", &csContent::objImage)
      .Field("videoPlayer", &csContent::videoPlayer)
      .Op("Init", &csContent::Init)
      .Op("Play", &csContent::Play)
      .Op("Stop", &csContent::Stop);
}

void csContent::Init(bool isView) {
  // The model's own object and its shown descendants, parent before children, children in
  // their stored order. Hidden objects, and what lies beneath them, are not seen.
  std::vector<tvar::SceneObject*> shown;
  std::vector<tvar::SceneObject*> stack{Owner()};
  while (!stack.empty()) {
    tvar::SceneObject* o = stack.back();
    stack.pop_back();
    if (!o->IsAlive() || !o->ActiveInHierarchy()) continue;
    shown.push_back(o);
    for (size_t i = o->ChildCount(); i-- > 0;)
      stack.push_back(o->Child(i));
  }

  for (tvar::SceneObject* o : shown) {
    if (o->Name() == "Image") objImage = o;
    if (o->Name() == "Video") videoPlayer = o->GetComponent<tvar::VideoPlayer>();
  }

  if (tvar::SceneObject* image = objImage.Get()) {
    // The picture's own copy: other objects that share the material keep theirs.
    if (auto* renderer = image->GetComponent<tvar::MeshRenderer>()) {
      if (tvar::Material* material = renderer->GetMaterial()) {
        material->SetShader("Standard (Specular setup)");
        material->EnableKeyword("_EMISSION");
        material->SetFloat("_Glossiness", 0.5f);
      }
    }
    image->SetActive(isView);
  }
  if (tvar::VideoPlayer* player = videoPlayer.Get()) player->Owner()->SetActive(false);
}

void csContent::Play() {
  if (tvar::SceneObject* image = objImage.Get()) image->SetActive(false);
  if (tvar::VideoPlayer* player = videoPlayer.Get()) {
    player->Owner()->SetActive(true);
    player->Play();
  }
}

void csContent::Stop() {
  if (tvar::SceneObject* image = objImage.Get()) image->SetActive(true);
  if (tvar::VideoPlayer* player = videoPlayer.Get()) {
    player->Owner()->SetActive(false);
    player->Stop();
  }
}
