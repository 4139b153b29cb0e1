// The host script queue, worked off by the host's idle calls. The plug-in
// is linked into this program so the test can fill the queue.
#include "PluginTestSupport.h"
#include "Plugin_main.h"
#include "Plugin_scripts.h"

namespace {

// Each test starts with no settings, a host at version 5 with flag 7, one open database holding
// two scripts, and a queue clock that reads the fixture's now. Tests move time by changing now.
// The queue is shared by every test, so TearDown empties it and puts back the real clock.
class ScriptQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteSettingsTree();
    host = std::make_unique<FMHost>(&FMExternCallProc);
    ASSERT_EQ(4, host->Init(5));
    host->SetHostFlag(7);
    host->OpenDatabase("Orders.fp5", "C:\\Data\\Orders.fp5");
    host->AddScript("Orders.fp5", "Print Invoice");
    host->AddScript("Orders.fp5", "Mail Report");
    // The clock captures this, so TearDown must restore Now before the fixture is destroyed.
    queue().Clock = [this] { return now; };
  }
  void TearDown() override {
    queue().Clear();
    queue().Clock = Now;
    if (host) host->Shutdown();
    host.reset();
    DeleteSettingsTree();
  }
  static clsFMPScripts& queue() { return FMPScripts(); }
  // The item is allocated here and handed to the queue by AddImmediate or AddTimed. Tests never
  // delete it and keep the pointer only to compare or inspect it.
  static clsFMPScriptItem* Item(int kind, const char* db, const char* script) {
    auto* item = new clsFMPScriptItem;
    item->Kind = kind;
    item->DatabaseName = db;
    item->ScriptName = script;
    return item;
  }
  void Idles(int n) {
    for (int i = 0; i < n; ++i) host->Idle(0);
  }
  using Runs = std::vector<std::string>;

  std::unique_ptr<FMHost> host;
  TDateTime now = EncodeDate(2026, 12, 15) + EncodeTime(10, 0, 0, 0);
  // One second as a fraction of a day, the unit TDateTime counts in.
  const double kSecond = 1.0 / 86400;
};

// Gives up before the host is made; run only as the child of the test below.
using ScriptQueueGivesUp = GivesUpInSetUp<ScriptQueue>;
TEST_F(ScriptQueueGivesUp, DISABLED_Child) {}

TEST(ScriptQueueSetUp, AFailedSetUpEndsAsAFailureWithItsReason) {
  EXPECT_TRUE(FailsWithItsReason("ScriptQueueGivesUp.DISABLED_Child", kGaveUpInSetUp));
}

TEST_F(ScriptQueue, AnEmptyQueueChangesNothing) {
  Idles(5);
  EXPECT_TRUE(host->ScriptRuns().empty());
  EXPECT_TRUE(host->HostFlagHistory().empty());
}

// The first idle only takes the request as current, and the script runs on the second. Around the
// run the host flag goes to 255 and back to 7, and the item's labels are copied into the queue's
// label texts.
TEST_F(ScriptQueue, ARequestStartsOnTheIdleCallAfterItWasTakenWithTheFlagSavedAndRestored) {
  auto* item = Item(0, "Orders.fp5", "Print Invoice");
  item->Label1 = "first";
  item->Label2 = "second";
  queue().AddImmediate(item);
  host->Idle(0);
  EXPECT_TRUE(host->ScriptRuns().empty());
  EXPECT_EQ(item, queue().Current());
  host->Idle(0);
  EXPECT_EQ(Runs{"Orders.fp5/Print Invoice"}, host->ScriptRuns());
  EXPECT_EQ((std::vector<uint8_t>{255, 7}), host->HostFlagHistory());
  EXPECT_EQ(7, host->HostFlag());
  EXPECT_EQ("first", queue().Label1Text);
  EXPECT_EQ("second", queue().Label2Text);
  EXPECT_TRUE(queue().Empty());
}

// Idle states 1, 2 and 255 neither take nor run a request.
TEST_F(ScriptQueue, AnIdleStateOtherThanZeroDoesNothing) {
  queue().AddImmediate(Item(0, "Orders.fp5", "Print Invoice"));
  for (uint8_t state : {1, 2, 255}) host->Idle(state);
  EXPECT_EQ(nullptr, queue().Current());
  EXPECT_TRUE(host->HostFlagHistory().empty());
}

// The item due in a minute is queued first and the one with no time second. The second runs at
// once while the first waits until now has moved on.
TEST_F(ScriptQueue, ATimedRequestNotYetDueStaysWhileADueOneBehindItRuns) {
  auto* later = Item(1, "Orders.fp5", "Mail Report");
  later->Time.reset(new TDateTime(now + 60 * kSecond));
  queue().AddTimed(later);
  queue().AddTimed(Item(0, "Orders.fp5", "Print Invoice"));
  Idles(4);
  EXPECT_EQ(Runs{"Orders.fp5/Print Invoice"}, host->ScriptRuns());
  EXPECT_FALSE(queue().Empty());
  now += 60 * kSecond;
  Idles(2);
  EXPECT_EQ((Runs{"Orders.fp5/Print Invoice", "Orders.fp5/Mail Report"}), host->ScriptRuns());
  EXPECT_TRUE(queue().Empty());
}

// The first idle takes the item, and each later idle is a failed try counted in Attempts. After 20
// tries the item is still current, and the 22nd idle's try deletes it. Each try sets the flag to
// 255 and back to 7, giving 42 entries for 21 tries. Opening the database afterwards runs nothing,
// because the item is gone.
TEST_F(ScriptQueue, ARequestWhoseDatabaseIsNotOpenIsTried21TimesThenDeleted) {
  auto* item = Item(0, "Closed.fp5", "Print Invoice");
  item->Label1 = "label";
  queue().AddImmediate(item);
  Idles(1 + 20);
  EXPECT_EQ(item, queue().Current());
  EXPECT_EQ(20, item->Attempts);
  EXPECT_EQ("", queue().Label1Text);  // emptied after each failure
  host->Idle(0);
  EXPECT_TRUE(queue().Empty());
  EXPECT_EQ(42u, host->HostFlagHistory().size());
  for (size_t i = 0; i < 42; ++i) EXPECT_EQ(i % 2 ? 7 : 255, host->HostFlagHistory()[i]) << i;
  host->OpenDatabase("Closed.fp5", "C:\\Closed.fp5");
  host->AddScript("Closed.fp5", "Print Invoice");
  Idles(3);
  EXPECT_TRUE(host->ScriptRuns().empty());
}

// With scripts refused, three idles give one take and two failed tries, and the next idle runs it.
// The unknown script and the 300-character name each need 22 idles, one take and 21 tries, so 44
// idles delete both.
TEST_F(ScriptQueue, ARefusedOrUnknownScriptIsNoSuccessAndTheFlagIsRestored) {
  host->SetRefuseScripts(true);
  queue().AddImmediate(Item(0, "Orders.fp5", "Print Invoice"));
  Idles(3);
  EXPECT_EQ(2, queue().Current()->Attempts);
  host->SetRefuseScripts(false);
  host->Idle(0);
  EXPECT_EQ(Runs{"Orders.fp5/Print Invoice"}, host->ScriptRuns());
  queue().AddImmediate(Item(0, "Orders.fp5", "No Such Script"));
  queue().AddImmediate(Item(0, "Orders.fp5", std::string(300, 'x').c_str()));  // too long for the host
  Idles(2 * 22);
  EXPECT_TRUE(queue().Empty());
  EXPECT_EQ(1u, host->ScriptRuns().size());
  EXPECT_EQ(7, host->HostFlag());
}

// Nothing runs at the item's own time. The first run comes 30 seconds later, and the next comes 30
// seconds after that, not at 29.
TEST_F(ScriptQueue, ARepeatingRequestRunsAgainIntervalSecondsAfterItWasLastTaken) {
  auto* item = Item(2, "Orders.fp5", "Mail Report");
  item->Time.reset(new TDateTime(now));
  item->Interval = 30;
  item->Repeat = true;
  queue().AddTimed(item);
  Idles(3);
  EXPECT_TRUE(host->ScriptRuns().empty());
  now += 30 * kSecond;
  Idles(2);
  EXPECT_EQ(1u, host->ScriptRuns().size());
  now += 29 * kSecond;
  Idles(3);
  EXPECT_EQ(1u, host->ScriptRuns().size());
  now += 1 * kSecond;
  Idles(2);
  EXPECT_EQ(2u, host->ScriptRuns().size());
  EXPECT_FALSE(queue().Empty());  // still queued
}

// On the immediate list Repeat has no effect: six idles give one run and the queue empties.
TEST_F(ScriptQueue, ARepeatingRequestOnTheImmediateListRunsOnce) {
  auto* item = Item(2, "Orders.fp5", "Mail Report");
  item->Repeat = true;
  queue().AddImmediate(item);
  Idles(6);
  EXPECT_EQ(1u, host->ScriptRuns().size());
  EXPECT_TRUE(queue().Empty());
}

// Each whole day counts 86400 seconds, and the fraction adds the seconds of the day with
// milliseconds dropped: 1 day plus 1:01:01.999 gives 86400 + 3661.
TEST(DateTimeToSeconds, WholeDaysAndTheSecondsOfTheDay) {
  EXPECT_EQ(0u, DateTimeToSeconds(0.0));
  EXPECT_EQ(86400u + 3661u, DateTimeToSeconds(1.0 + EncodeTime(1, 1, 1, 999)));
  EXPECT_EQ(46371u * 86400u + 36000u, DateTimeToSeconds(EncodeDate(2026, 12, 15) + EncodeTime(10, 0, 0, 0)));
}

}  // namespace
