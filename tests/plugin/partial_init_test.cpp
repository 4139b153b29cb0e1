// A message object whose construction stopped part-way: every function
// that needs a member that was never made answers a failure naming it, the
// others work, and nothing reaches the host as a crash.
#include <new>

#include "LinkedPluginTest.h"
#include "Quorix_version.h"
#include "WindowDriver.h"

namespace {

using M = clsPluginFunctions;

// The members in the order the constructor makes them, as the failure names them.
const struct {
  // FirstMissing treats every member whose value is at or above the failing one as unmade, so
  // these values must rise in the constructor's order.
  unsigned member;
  const char* what;
} kMembers[] = {
    {M::kWrapper, "mail session"},
    {M::kFileDialog, "file dialog"},
    {M::kTo, "To list"},
    {M::kCC, "CC list"},
    {M::kBCC, "BCC list"},
    {M::kAttachments, "attachment list"},
    {M::kExtraHeaders, "email header list"},
    {M::kHeader, "header list"},
    {M::kFooter, "footer list"},
    {M::kBody, "body list"},
    {M::kHTMLHeader, "HTML header list"},
    {M::kHTMLFooter, "HTML footer list"},
    {M::kHTMLBody, "HTML body list"},
    {M::kHTMLImages, "HTML image list"},
};

// Every list member; the mail session and the file dialog are not included.
const unsigned kAllLists = M::kTo | M::kCC | M::kBCC | M::kAttachments | M::kExtraHeaders | M::kHeader |
                           M::kFooter | M::kBody | M::kHTMLHeader | M::kHTMLFooter | M::kHTMLBody |
                           M::kHTMLImages;

// One row per call tried. needs holds the members the function must have, and a failure at any of
// them must come back as the not-initialized answer.
struct Function {
  uint32_t n;
  const char* name;  // in its failures
  const char* param;
  unsigned needs;
  bool waits = false;  // a dialog or the network: not called once it could run
};

// Function 5 has two rows because its needs depend on the parameter. The TO and HEADER parameter
// needs To, CC, BCC, header and footer, while an empty one needs every list. Functions 28 and 51
// both fail under the name "Send".
const Function kFunctions[] = {
    {0, "Version", "", 0},
    {1, "ShowStatus", "10,10", M::kWrapper},
    {3, "MoveStatus", "20,20", M::kWrapper},
    {2, "HideStatus", "", M::kWrapper},
    {4, "ClearAll", "", kAllLists},
    {5, "AssignAll", "TO=jo@example.com|HEADER=h", M::kTo | M::kCC | M::kBCC | M::kHeader | M::kFooter},
    {5, "AssignAll", "", kAllLists},
    {6, "HostAssign", "smtp.example.com", 0},
    {7, "PortAssign", "25", 0},
    {8, "AuthTypeAssign", "Login", 0},
    {9, "UsernameAssign", "jo", 0},
    {10, "PasswordAssign", "pw", 0},
    {11, "ToAssign", "jo@example.com", M::kTo},
    {12, "ToAppend", "ann@example.com", M::kTo},
    {13, "FromAssign", "jo@example.com", 0},
    {14, "SubjectAssign", "Hi", 0},
    {15, "SubjectAppend", "!", 0},
    {16, "CCAssign", "jo@example.com", M::kCC},
    {17, "CCAppend", "jo@example.com", M::kCC},
    {18, "BCCAssign", "jo@example.com", M::kBCC},
    {19, "BCCAppend", "jo@example.com", M::kBCC},
    {20, "BodyAssign", "text", M::kBody},
    {21, "BodyAppend", "more", M::kBody},
    {22, "FileBodyAssign", "C:\\no such file.txt", M::kBody},
    {23, "FileBodyAppend", "C:\\no such file.txt", M::kBody},
    {24, "HTMLBodyAssign", "<p>x</p>", M::kHTMLBody},
    {25, "HTMLBodyAppend", "<p>y</p>", M::kHTMLBody},
    {26, "HTMLFileBodyAssign", "C:\\no such file.htm", M::kHTMLBody},
    {27, "HTMLFileBodyAppend", "C:\\no such file.htm", M::kHTMLBody},
    {28, "Send", "", M::kWrapper | kAllLists},
    {29, "HeaderAssign", "h", M::kHeader},
    {30, "HeaderAppend", "h", M::kHeader},
    {31, "HTMLHeaderAssign", "h", M::kHTMLHeader},
    {32, "HTMLHeaderAppend", "h", M::kHTMLHeader},
    {33, "FooterAssign", "f", M::kFooter},
    {34, "FooterAppend", "f", M::kFooter},
    {35, "HTMLFooterAssign", "f", M::kHTMLFooter},
    {36, "HTMLFooterAppend", "f", M::kHTMLFooter},
    {37, "PathToDBAcquire", "Contacts", 0},
    {38, "AttachAssign", "C:\\no such file.txt", M::kAttachments},
    {39, "DlgAttachAssign", "", M::kFileDialog | M::kAttachments, true},
    {40, "AttachAppend", "C:\\no such file.txt", M::kAttachments},
    {41, "DlgAttachAppend", "", M::kFileDialog | M::kAttachments, true},
    {42, "HTMLImageAssign", "C:\\no such file.gif", M::kHTMLImages},
    {43, "DlgHTMLImageAssign", "", M::kFileDialog | M::kHTMLImages, true},
    {44, "HTMLImageAppend", "C:\\no such file.gif", M::kHTMLImages},
    {45, "DlgHTMLImageAppend", "", M::kFileDialog | M::kHTMLImages, true},
    {46, "EmailHeaderAppend", "X-Test=1", M::kExtraHeaders},
    {47, "FileNameAcquire", "", M::kFileDialog, true},
    {48, "PriorityAssign", "High", 0},
    {49, "Connect", "", M::kWrapper, true},
    {50, "Disconnect", "", M::kWrapper, true},
    {51, "Send", "", M::kWrapper | kAllLists},
    {52, "FromNameAssign", "Jo", 0},
};

// The member at which the constructor hook throws; set for each case before Init.
unsigned g_failAt = 0;

// The first member the function needs that a failure at member failAt left
// unmade, or null.
const char* FirstMissing(unsigned needs, unsigned failAt) {
  for (const auto& m : kMembers)
    if ((needs & m.member) && m.member >= failAt) return m.what;
  return nullptr;
}

// Gives up before the host is made; run only as the child of the test below.
using LinkedPluginGivesUp = GivesUpInSetUp<LinkedPluginTest>;
// Empty body: the fixture's SetUp gives up before it could run, and the test below checks that
// from a child run.
TEST_F(LinkedPluginGivesUp, DISABLED_Child) {}

TEST(FixtureSetUp, AFailedSetUpEndsAsAFailureWithItsReason) {
  // The DISABLED_ prefix keeps the child out of normal runs, so it runs only when started by name.
  EXPECT_TRUE(FailsWithItsReason("LinkedPluginGivesUp.DISABLED_Child", kGaveUpInSetUp));
}

class PartialInit : public LinkedPluginTest {
 protected:
  // The hook is static, so it is cleared here even when the test body stops at a failed ASSERT;
  // otherwise later tests would build objects that throw.
  void TearDown() override {
    clsPluginFunctions::MakingMember = nullptr;
    LinkedPluginTest::TearDown();
  }
};

TEST_F(PartialInit, FunctionsNeedingAnUnmadeMemberAnswerAFailureNamingIt) {
  // The fixture's host is already initialised; shutting it down lets each Init below build the
  // object again with the hook in place.
  host->Shutdown();
  // Throwing bad_alloc at the chosen member stops construction there.
  clsPluginFunctions::MakingMember = [](clsPluginFunctions::Member m) {
    if (m == g_failAt) throw std::bad_alloc();
  };
  for (const auto& failed : kMembers) {
    SCOPED_TRACE(failed.what);
    g_failAt = failed.member;
    {
      // The watcher is scoped to the Init call, so only the boxes Init raises are counted.
      MessageBoxWatcher boxes;
      // Init still answers 4 and leaves an object although construction stopped, and the failure
      // shows only as one message box.
      ASSERT_EQ(4, host->Init(5));
      EXPECT_EQ(std::vector<std::string>{"Quorix had an error: Could not initialize Plug-in Variables."},
                boxes.Texts());
    }
    ASSERT_NE(nullptr, PluginFunctions);
    for (const Function& fn : kFunctions) {
      SCOPED_TRACE(fn.n);
      // A function missing a member must name the first one. Functions that wait on a dialog or
      // the network are skipped when everything they need exists. The rest must not answer
      // not-initialized and must not start with a dispatcher error.
      const char* missing = FirstMissing(fn.needs, failed.member);
      if (missing) {
        EXPECT_EQ(std::string("ERROR: ") + fn.name + ": Plug-in Variables not initialized: " + missing +
                      " missing.",
                  Call(fn.n, fn.param));
      } else if (!fn.waits) {
        const std::string answer = Call(fn.n, fn.param);
        EXPECT_EQ(std::string::npos, answer.find("not initialized")) << answer;
        // find must not return 0: the answer may not begin with "ERROR: DoExternal".
        EXPECT_NE(0u, answer.find("ERROR: DoExternal")) << answer;
      }
    }
    // Version needs no member, so it works whichever member failed.
    EXPECT_EQ("Quorix v." QUORIX_VERSION, Call(0, ""));
    host->Shutdown();  // frees what was made and nothing else
    EXPECT_EQ(nullptr, PluginFunctions);
  }
  // With the hook removed, a full Init works again and a list function succeeds.
  clsPluginFunctions::MakingMember = nullptr;
  ASSERT_EQ(4, host->Init(5));
  EXPECT_EQ("To Assigned:\rjo@example.com", Call(11, "jo@example.com"));
}

}  // namespace
