// Initialise, shut-down, call kinds and the dispatcher's own answers.
#include "PluginTestSupport.h"
#include "Quorix_version.h"

namespace {

// The dispatcher's own answers: one for a number outside the function table, one for any call
// while no plug-in object exists.
const char kInvalid[] = "ERROR: DoExternal: Invalid Plug-in Function";
const char kNoClass[] = "ERROR: DoExternal: Plug-in Function Class is NULL.";

class Lifecycle : public PluginTest {};

// Init answers 4 only for versions 4 to 255 and -1 otherwise. A refused init makes no object, so
// the following call gets the no-class answer. Reload runs before each case so one case's init
// cannot carry into the next.
TEST_F(Lifecycle, HostVersionsOutsideFourTo255AreRefusedAndCreateNothing) {
  struct Case {
    int version;
    int reply;
  } cases[] = {{3, -1}, {4, 4}, {255, 4}, {256, -1}, {-1, -1}, {0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Reload();
    EXPECT_EQ(c.reply, host->Init(c.version));
    EXPECT_EQ(c.reply == 4 ? "Quorix v." QUORIX_VERSION : kNoClass, host->Call("SMTP-Version", ""));
    host->Shutdown();
  }
}

// After a refused init and two shutdowns the settings key does not exist. After a successful init
// and two shutdowns, 21 value names are stored.
TEST_F(Lifecycle, RefusedInitialiseAndDoubleShutdownTouchNoSettings) {
  ASSERT_EQ(-1, host->Init(3));
  host->Shutdown();
  host->Shutdown();
  EXPECT_FALSE(SettingsKeyExists("SOFTWARE\\VKT!"));
  ASSERT_EQ(4, host->Init(4));
  host->Shutdown();
  host->Shutdown();
  EXPECT_EQ(21u, SettingsValueNames().size());
}

// Call kinds 2, 6 and 200 and both idle states leave the object working, and only the shutdown
// removes it.
TEST_F(Lifecycle, CallKindsWithoutMeaningChangeNothing) {
  ASSERT_EQ(4, host->Init(50));
  for (uint8_t kind : {2, 6, 200}) host->CallKind(kind);
  host->Idle(1);
  host->Idle(0);
  EXPECT_EQ("Quorix v." QUORIX_VERSION, host->Call("SMTP-Version", ""));
  host->Shutdown();
  EXPECT_EQ(kNoClass, host->Call("SMTP-Version", ""));
}

// The table ends at 52, so 53 is the first number refused; 1000 and the largest 32-bit value are
// refused too.
TEST_F(Lifecycle, NumbersOutsideTheTableAnswerInvalidFunction) {
  ASSERT_EQ(4, host->Init(4));
  for (uint32_t n : {53u, 54u, 1000u, 4294967295u}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(kInvalid, host->Call(n, "anything"));
  }
}

// Resources 128 and 129 hold the name and the version line, and 131 is compared as it stands.
// FunctionNames holds 53 names, and FunctionNumber gives each name's number at both ends of the
// table and several points between.
TEST_F(Lifecycle, StringResourcesNameThe53FunctionsInOrder) {
  EXPECT_EQ("Quorix", host->StringResource(128));
  EXPECT_EQ("Quorix " QUORIX_VERSION " - A Simple Mail Transfer Protocol Plugin for FileMaker Pro",
            host->StringResource(129));
  EXPECT_EQ("VKT11YYYYnn", host->StringResource(131));
  const auto& names = host->FunctionNames();
  ASSERT_EQ(53u, names.size());
  EXPECT_EQ(0, host->FunctionNumber("SMTP-Version"));
  EXPECT_EQ(11, host->FunctionNumber("SMTP-ToAssign"));
  EXPECT_EQ(28, host->FunctionNumber("SMTP-Send"));
  EXPECT_EQ(37, host->FunctionNumber("SMTP-PathToDBAcquire"));
  EXPECT_EQ(51, host->FunctionNumber("SMTP-SendWait"));
  EXPECT_EQ(52, host->FunctionNumber("SMTP-FromNameAssign"));
}

TEST_F(Lifecycle, AnAnswerTheHostCannotTakeBecomesMemoryError) {
  ASSERT_EQ(4, host->Init(4));
  host->SetMemoryErrors(1);  // the answer fails, the error text goes through
  EXPECT_EQ("ERROR: DoExternal: Memory Error.", host->Call("SMTP-Version", ""));
  host->SetMemoryErrors(-1);  // not even the error text: no result at all
  EXPECT_EQ("", host->Call("SMTP-Version", ""));
  // Setting the count back to 0 restores normal answers.
  host->SetMemoryErrors(0);
  EXPECT_EQ("Quorix v." QUORIX_VERSION, host->Call("SMTP-Version", ""));
}

}  // namespace
