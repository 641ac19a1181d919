// The data hub as a behaviour: the singleton rule, survival across scene loads, the console
// switch and the catalogue lookups.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/RegisterDataTypes.h"
#include "data/csData.h"
#include "data/csLocal.h"
#include "engine/Log.h"
#include "tests/support/DataHubFixture.h"

namespace tvar::test {
namespace {

// Counts the "Init" broadcasts that reach it.
class InitProbe : public Reflected<InitProbe> {
 public:
  // Registers Init under its name, which is how the hub's broadcast finds it; the method alone
  // would not be reached by text.
  static void Describe(TypeTable<InitProbe>& t) {
    t.Name("InitProbe").Op("Init", &InitProbe::Init);
  }
  void Init() { ++inits; }
  int inits = 0;
};

// Walks the live roots and counts the hubs beneath them, hidden ones too, so a second hub that was
// merely switched off would still be found. Roots already destroyed are skipped.
size_t CountHubs(const Engine& e) {
  size_t n = 0;
  for (size_t i = 0; i < e.RootCount(); ++i)
    if (e.Root(i)->IsAlive())
      n += e.Root(i)->GetComponentsInChildren<csData>(IncludeHidden::Yes).size();
  return n;
}

std::vector<std::string> Keys(const csData& hub) {
  std::vector<std::string> keys;
  for (auto& [k, v] : hub.dicContent)
    keys.push_back(k);
  return keys;
}

class DataHub : public DataHubFixture {};

TEST_F(DataHub, FirstHubRegistersLoadsAndSurvivesSceneLoads) {
  EXPECT_FALSE(csData::instance);
  csData* hub = MakeHub(HubSetup{});
  EXPECT_EQ(csData::instance.Get(), hub);
  EXPECT_EQ(Keys(*hub), (std::vector<std::string>{"AA"}));
  ASSERT_EQ(hub->listLangauge.size(), 1u);
  EXPECT_EQ(hub->listLangauge[0], (std::vector<std::string>{"Hello", "Annyeong"}));
  // The keep flag sits on the hub's scene object, and it is what carries the tables and the user's
  // choice through a scene change.
  EXPECT_TRUE(hub->Owner()->IsKeptOnLoad());
  EXPECT_TRUE(Errors().empty());
}

TEST_F(DataHub, InstanceReadsNoneOnceTheHubIsDestroyed) {
  csData* hub = MakeHub(HubSetup{});
  ASSERT_TRUE(csData::instance);
  engine.Destroy(hub->Owner());
  EXPECT_FALSE(csData::instance);
  // With no hub the static lookups answer null or false, so a caller must test the pointer before
  // using it.
  EXPECT_EQ(csData::GetLanguageData(), nullptr);
  EXPECT_EQ(csData::GetTypeData(), nullptr);
  EXPECT_EQ(csData::GetTypeDataName(Common::ContentType::AURELIN), nullptr);
  EXPECT_FALSE(csData::isCheck("AA", 55));
  EXPECT_EQ(csData::GetThumnail("AA"), nullptr);
}

TEST_F(DataHub, SecondHubDestroysItselfAndTouchesNothing) {
  auto console = engine.CreateObject("Console");
  auto* probe = console->AddComponent<InitProbe>();
  HubSetup firstSetup;
  firstSetup.isConsole = true;
  firstSetup.console = console;
  csData* first = MakeHub(firstSetup);
  ASSERT_EQ(probe->inits, 1);
  first->userSetting.sChoiceModel = "AA";
  first->userSetting.iLanguage = 1;

  HubSetup second;
  second.catalogue = Catalogue({Thumb("BB", {43})});
  SizeRow bb;
  bb.model = "BB";
  bb.inch = "43";
  second.sizeTable = SizeTable({bb});
  // Two rows against the first hub's one, so a table read by the second hub would show up in the
  // row count.
  second.languageTable = "h\n0,k,Other,Other2,\n1,k,More,More2,\n";
  second.isConsole = false;  // would hide the console if it ran its switch
  second.console = console;
  // The batch puts off the second hub's start until EndBatch, which leaves time to take the
  // references. hub2 itself is a plain pointer and must not be used after that; the references
  // read as none once their target is destroyed.
  engine.BeginBatch();
  csData* hub2 = AddHub(engine, second);
  Ref<csData> ref2 = hub2;
  Ref<SceneObject> obj2 = hub2->Owner();
  engine.EndBatch();

  EXPECT_FALSE(ref2) << "the second hub is gone";
  EXPECT_FALSE(obj2) << "with its scene object";
  EXPECT_EQ(csData::instance.Get(), first);
  EXPECT_EQ(Keys(*first), (std::vector<std::string>{"AA"}));
  EXPECT_EQ(first->listLangauge.size(), 1u);
  EXPECT_EQ(first->userSetting.sChoiceModel, "AA");
  EXPECT_EQ(first->userSetting.iLanguage, 1);
  EXPECT_TRUE(console->ActiveSelf()) << "the console switch did not run again";
  EXPECT_EQ(probe->inits, 1);
  EXPECT_EQ(CountHubs(engine), 1u);
}

TEST_F(DataHub, ReloadingTheFirstSceneKeepsOneHubWithItsData) {
  int builds = 0;
  engine.RegisterScene("Main", [&builds](Engine& e) {
    // Every later build carries other tables, to show that they are never read.
    HubSetup s;
    // The post-increment lets the first build, at 0, keep the default tables, while the second, at
    // 1, brings a size table with only BB.
    if (builds++ > 0) {
      SizeRow bb;
      bb.model = "BB";
      bb.inch = "43";
      s.catalogue = Catalogue({Thumb("AA", {55}), Thumb("BB", {43})});
      s.sizeTable = SizeTable({bb});
    }
    AddHub(e, s);
    e.CreateObject("UI");
  });
  engine.RegisterScene("ARDetect", [](Engine& e) { e.CreateObject("ARSession"); });

  ASSERT_TRUE(engine.LoadSceneNow("Main"));
  csData* hub = csData::instance.Get();
  ASSERT_NE(hub, nullptr);
  hub->userSetting.sChoiceModel = "AA";
  hub->userSetting.iChoiceSize = 1;
  hub->userSetting.isReturn = true;
  engine.RunFrames(2);

  engine.LoadScene("ARDetect");
  engine.RunFrames(1);
  EXPECT_EQ(engine.ActiveSceneName(), "ARDetect");
  EXPECT_EQ(csData::instance.Get(), hub) << "the hub survives the AR scene";
  EXPECT_EQ(engine.FindObject("UI"), nullptr);

  engine.LoadScene("Main");
  engine.RunFrames(2);
  // Shows that the scene builder ran again and added a second hub; without this, one surviving hub
  // would prove nothing about the singleton rule.
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(CountHubs(engine), 1u);
  EXPECT_EQ(csData::instance.Get(), hub);
  EXPECT_EQ(Keys(*hub), (std::vector<std::string>{"AA"}));
  EXPECT_EQ(hub->userSetting.sChoiceModel, "AA");
  EXPECT_EQ(hub->userSetting.iChoiceSize, 1);
  EXPECT_TRUE(hub->userSetting.isReturn);
  EXPECT_NE(engine.FindObject("UI"), nullptr);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(DataHub, ConsoleSwitchOffHidesTheOverlayAndSendsNothing) {
  SceneObject* console = engine.CreateObject("Console");
  auto* probe = console->AddComponent<InitProbe>();
  auto* childProbe = engine.CreateObject("Frame", console)->AddComponent<InitProbe>();
  HubSetup s;
  s.console = console;
  s.isConsole = false;
  MakeHub(s);
  EXPECT_FALSE(console->ActiveSelf());
  engine.RunFrames(3);
  // Showing the overlay by hand later must not make up for the broadcast that the switch left out.
  console->SetActive(true);
  engine.RunFrames(3);
  EXPECT_EQ(probe->inits, 0);
  EXPECT_EQ(childProbe->inits, 0);
}

TEST_F(DataHub, ConsoleSwitchOnShowsTheOverlayAndInitsWhatIsShownBeneathIt) {
  SceneObject* console = engine.CreateObject("Console");
  // Starts hidden, and a broadcast does not reach hidden objects, so the hub has to show the
  // console before it sends Init, or the counts would stay 0.
  console->SetActive(false);
  auto* probe = console->AddComponent<InitProbe>();
  auto* childProbe = engine.CreateObject("Frame", console)->AddComponent<InitProbe>();
  SceneObject* hidden = engine.CreateObject("Hidden", console);
  auto* hiddenProbe = hidden->AddComponent<InitProbe>();
  hidden->SetActive(false);
  HubSetup s;
  s.console = console;
  s.isConsole = true;
  MakeHub(s);
  EXPECT_TRUE(console->ActiveSelf());
  EXPECT_EQ(probe->inits, 1);
  EXPECT_EQ(childProbe->inits, 1);
  EXPECT_EQ(hiddenProbe->inits, 0);
}

TEST_F(DataHub, ConsoleSwitchOnWithoutReceiverIsLogged) {
  SceneObject* console = engine.CreateObject("Console");
  std::vector<std::string> errors;
  ScopedLogCallback capture([&](std::string_view m, std::string_view, LogKind k) {
    if (k == LogKind::Error) errors.emplace_back(m);
  });
  HubSetup s;
  s.console = console;
  s.isConsole = true;
  MakeHub(s);
  // The console has no component with an Init operation here, so the error comes from a broadcast
  // without a receiver. Only the operation's name in it is checked, not the wording.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Init"), std::string::npos) << errors[0];
}

TEST_F(DataHub, CatalogueLookups) {
  HubSetup s;
  // Added after the default records, which makes five. The lookup by product line gives the first
  // match, so this second VANTIX name is counted by GetTypeData but not returned by
  // GetTypeDataName.
  s.catalogue.listTypeData.push_back({Common::ContentType::VANTIX, "Second Vantix"});
  MakeHub(s);
  ASSERT_NE(csData::GetLanguageData(), nullptr);
  ASSERT_EQ(csData::GetLanguageData()->size(), 2u);
  EXPECT_EQ((*csData::GetLanguageData())[1].sName, "Korean");
  ASSERT_NE(csData::GetTypeData(), nullptr);
  EXPECT_EQ(csData::GetTypeData()->size(), 5u);
  const std::string* name = csData::GetTypeDataName(Common::ContentType::VANTIX);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(*name, "Vantix Mini LED") << "the first entry of that product line";
  // No record carries NONE, and a product line without a record gives a null pointer, not an empty
  // name.
  EXPECT_EQ(csData::GetTypeDataName(Common::ContentType::NONE), nullptr);
}

TEST_F(DataHub, FreshUserChoiceAndDefaults) {
  csData* hub = MakeHub(HubSetup{});
  const Common::UserInfo& u = hub->userSetting;
  EXPECT_EQ(u.iLanguage, 0);
  EXPECT_EQ(u.sChoiceModel, "");
  EXPECT_EQ(u.iChoiceSize, 0);
  EXPECT_EQ(u.iChoiceInstallType, 0);
  EXPECT_TRUE(u.isViewFirst);
  EXPECT_FALSE(u.isReturn);
  EXPECT_TRUE(u.isMain);
  EXPECT_TRUE(hub->isFirstShow);
  // Compares only the last 13 characters, the length of the expected path, so the server part may
  // change without touching the test.
  EXPECT_EQ(hub->sServerUrl.substr(hub->sServerUrl.size() - 13), "/share/upload");
  csData::Data report("AA", 2, 1);
  EXPECT_EQ(report.Model, "AA");
  EXPECT_EQ(report.Size, 2);
  EXPECT_EQ(report.Type, 1);
}

TEST_F(DataHub, MissingTablesAreAuthoringErrors) {
  engine.BeginBatch();
  csData* hub = engine.CreateObject("Data")->AddComponent<csData>();
  engine.EndBatch();
  // The missing size table does not stop the check of the language table, and the errors come in
  // that order. The hub still registers itself, so a set instance alone does not mean that tables
  // were loaded.
  ASSERT_EQ(Errors().size(), 2u);
  EXPECT_EQ(Errors()[0], "Data: csData field dataSize: no size table");
  EXPECT_EQ(Errors()[1], "Data: csData field dataLangauge: no language table");
  EXPECT_EQ(csData::instance.Get(), hub);
}

TEST(DataTypes, RegisteredByName) {
  TypeRegistry registry;
  RegisterDataTypes(registry);
  const TypeInfo* hub = registry.Find("csData");
  ASSERT_NE(hub, nullptr);
  // Fields and operations are looked up by text, so the spelling, dataLangauge and SetLangaugeText
  // included, is part of the interface. A changed name in the type table gives a null lookup at
  // run time, not a compile error.
  for (const char* field : {"dataContent", "dataSize", "dataLangauge", "sBaseUrl", "sServerUrl",
                            "isConsole", "objConsole"}) {
    SCOPED_TRACE(field);
    EXPECT_NE(hub->FindField(field), nullptr);
  }
  const TypeInfo* local = registry.Find("csLocal");
  ASSERT_NE(local, nullptr);
  EXPECT_NE(local->FindField("iIndex"), nullptr);
  EXPECT_NE(local->FindField("text"), nullptr);
  EXPECT_NE(local->FindOp("SetLangaugeText"), nullptr);
}

}  // namespace
}  // namespace tvar::test
