// The update step visits only behaviours whose type has an OnUpdate of its own (or inherits
// one from a class between it and Behaviour); the rest still start, enable and run tasks.

#include <gtest/gtest.h>

#include "engine/Engine.h"

namespace tvar {
namespace {

// No each-frame step: a card's button or label.
class Quiet : public Reflected<Quiet> {
 public:
  static void Describe(TypeTable<Quiet>& t) { t.Name("Quiet"); }
  int starts = 0;

 protected:
  void OnStart() override { ++starts; }
};

class Ticking : public Reflected<Ticking> {
 public:
  static void Describe(TypeTable<Ticking>& t) { t.Name("Ticking"); }
  int updates = 0;

 protected:
  void OnUpdate() override { ++updates; }
};

// A behaviour type that gets its each-frame step from the class it derives from.
class TickingBase : public Behaviour {
 public:
  int updates = 0;

 protected:
  void OnUpdate() override { ++updates; }
};
class InheritsTicking : public Reflected<InheritsTicking, TickingBase> {
 public:
  static void Describe(TypeTable<InheritsTicking>& t) { t.Name("InheritsTicking"); }
};

// Not a behaviour at all.
class Plain : public Reflected<Plain, Component> {
 public:
  static void Describe(TypeTable<Plain>& t) { t.Name("Plain"); }
};

TEST(UpdateList, HoldsOnlyBehavioursWithAnEachFrameStep) {
  Engine engine;
  SceneObject* o = engine.CreateObject("O");
  auto* quiet = o->AddComponent<Quiet>();
  auto* ticking = o->AddComponent<Ticking>();
  auto* inherits = o->AddComponent<InheritsTicking>();
  o->AddComponent<Plain>();
  // Copies of a template full of quiet behaviours add nothing to the list.
  auto tmpl = SceneObject::CreateTemplate("Card");
  for (int i = 0; i < 3; ++i)
    tmpl->CreateChild("Part")->AddComponent<Quiet>();
  for (int i = 0; i < 10; ++i)
    engine.Instantiate(*tmpl);

  engine.RunFrames(3);
  EXPECT_EQ(engine.UpdatedBehaviourCount(), 2u);
  EXPECT_EQ(ticking->updates, 3);
  EXPECT_EQ(inherits->updates, 3);
  EXPECT_EQ(quiet->starts, 1) << "a behaviour left out of the update list still starts";

  // Hidden and shown again, the updating ones go on.
  o->SetActive(false);
  engine.RunFrames(2);
  o->SetActive(true);
  engine.RunFrames(2);
  EXPECT_EQ(ticking->updates, 5);
  EXPECT_EQ(inherits->updates, 5);
  engine.Destroy(o);
  engine.RunFrames(1);
  EXPECT_EQ(engine.UpdatedBehaviourCount(), 0u);
}

}  // namespace
}  // namespace tvar
