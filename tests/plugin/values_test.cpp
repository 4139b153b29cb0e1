// The value and option functions.
#include "LinkedPluginTest.h"
#include "Plugin_prefs.h"

namespace {

using Values = LinkedPluginTest;

// Each case gives the function number, the parameter, the expected answer and the field that must
// hold the stored value.
TEST_F(Values, SimpleAssignmentsStoreAndAnswerOneLine) {
  struct Case {
    uint32_t n;
    std::string param, answer;
    // A pointer to member lets one table check each string field through f().*field.
    std::string clsPluginFunctions::*field;
    std::string stored;
  } cases[] = {
      {6, "smtp.example.com", "Host set to smtp.example.com", &clsPluginFunctions::MsgHost,
       "smtp.example.com"},
      {6, "   ", "Host set to    ", &clsPluginFunctions::MsgHost, "   "},
      {6, "", "Host cleared.", &clsPluginFunctions::MsgHost, ""},
      {7, "  2525 \t", "Port set to 2525", &clsPluginFunctions::MsgPort, "2525"},
      {7, "  ", "Port cleared.", &clsPluginFunctions::MsgPort, ""},
      {9, " jo ", "Username set to  jo ", &clsPluginFunctions::MsgUsername, " jo "},
      {9, "0", "Username Cleared.", &clsPluginFunctions::MsgUsername, ""},
      {10, "s3cret pw", "Password set to [CENSORED]", &clsPluginFunctions::MsgPassword, "s3cret pw"},
      {10, "", "Password Cleared.", &clsPluginFunctions::MsgPassword, ""},
      {14, "Hello\rignored", "Subject set to Hello", &clsPluginFunctions::MsgSubject, "Hello"},
      {14, "", "Subject Cleared.", &clsPluginFunctions::MsgSubject, ""},
  };
  // Host keeps a spaces-only value, while Port is trimmed and so an all-space Port clears. "0"
  // clears Username, and Subject keeps only the text before the first CR.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(c.answer, Call(c.n, c.param));
    EXPECT_EQ(c.stored, f().*c.field);
  }
}

// Appending starts from the current subject. After the subject is cleared, an empty append starts
// again from the saved Subject setting.
TEST_F(Values, SubjectAppendStartsFromTheSetting) {
  PluginPrefs->Subject = "Report";
  EXPECT_EQ("Subject set to Report for May", Call(15, " for May"));
  EXPECT_EQ("Subject set to Report for May!", Call(15, "!"));
  Call(14, "");
  EXPECT_EQ("Subject set to Report", Call(15, ""));
}

// An empty parameter or "0" reports the current type. Words are trimmed and matched in any case,
// and an unknown word leaves the type unchanged.
TEST_F(Values, AuthTypeWordsAndTheCurrentType) {
  EXPECT_EQ("Authentication Type is set to None (off).", Call(8, ""));
  EXPECT_EQ("Authentication Type set to CRAM-MD5.", Call(8, "  cram-md5 "));
  // CRAM-MD5 is stored as 3.
  EXPECT_EQ(3, f().MsgAuthType);
  EXPECT_EQ(
      "ERROR: AuthTypeAssign: Unrecognized Authentication Type; please use \"None\", \"Plain\", \"Login\", "
      "or "
      "\"CRAM-MD5\".",
      Call(8, "NTLM"));
  EXPECT_EQ(3, f().MsgAuthType);
  EXPECT_EQ("Authentication Type is set to CRAM-MD5.", Call(8, "0"));
  EXPECT_EQ("Authentication Type set to Login.", Call(8, "login"));
  EXPECT_EQ("Authentication Type set to Plain.", Call(8, "Plain"));
  EXPECT_EQ("Authentication Type set to None (off).", Call(8, "NONE"));
  EXPECT_EQ(0, f().MsgAuthType);
}

// Words are trimmed and matched in any case. Whole numbers from 1 to 5 are accepted, a leading
// plus included. "0" clears the priority to -1, and anything else is refused, leaving the previous
// value.
TEST_F(Values, PriorityWordsNumbersAndRefusals) {
  const std::string refused =
      "ERROR: PriorityAssign: Priority must be assigned a number between 1 and 5, or one of the five "
      "following "
      "words: Highest, High, Normal, Low, or Lowest";
  struct Case {
    std::string param, answer;
    int stored;
  } cases[] = {
      {"  high ", "Priority set to: High", 2},
      {"6", refused, 2},
      {"2.5", refused, 2},
      {"urgent", refused, 2},
      {"+5", "Priority set to: Lowest", 5},
      {"1", "Priority set to: Highest", 1},
      {"LOWEST", "Priority set to: Lowest", 5},
      {"0", "Priority Cleared.", -1},
      {"normal", "Priority set to: Normal", 3},
      {"-1", refused, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    EXPECT_EQ(c.answer, Call(48, c.param));
    EXPECT_EQ(c.stored, f().MsgPriority);
  }
}

// Lines without '=' or starting with '=' are dropped without a message. A name already stored is
// matched in any case and replaced at its place. "Name=" removes an existing header, reserved
// names and spaces before '=' each add an error line, and "0" adds nothing.
TEST_F(Values, EmailHeaderAppendReplacesRemovesAndRefuses) {
  EXPECT_EQ("Email Headers Added:\rX-Mailer=Quorix\rOrganization=VKT",
            Call(46, "X-Mailer=Quorix\rOrganization=VKT\rno equals\r=first"));
  EXPECT_EQ("Email Headers Added:\rx-mailer=Other", Call(46, "x-mailer=Other"));
  // The lower-case x-mailer took the place of X-Mailer as the first entry.
  EXPECT_EQ((Lines{"x-mailer=Other", "Organization=VKT"}), LinesOf(*f().MsgExtraHeaders));
  EXPECT_EQ("Email Headers Added:\rOrganization=", Call(46, "Organization="));
  EXPECT_EQ(Lines{"x-mailer=Other"}, LinesOf(*f().MsgExtraHeaders));
  EXPECT_EQ(
      "Email Headers Added:\rERROR: EmailHeaderAppend: You cannot change any of the following headers with "
      "this "
      "function: To, From, Subject, Date, Message-ID, CC, BCC\rERROR: EmailHeaderAppend: Email Headers "
      "cannot have "
      "spaces left of the equals character: \" X-Pad\"",
      Call(46, "Subject=Hi\r X-Pad=1"));
  EXPECT_EQ("Email Headers Added:\rX-Empty=", Call(46, "X-Empty="));  // new with no value: stored as given
  EXPECT_EQ((Lines{"x-mailer=Other", "X-Empty="}), LinesOf(*f().MsgExtraHeaders));
  EXPECT_EQ("Email Headers Added:", Call(46, "0"));
  EXPECT_EQ("ERROR: EmailHeaderAppend: Nothing to Append.", Call(46, ""));
}

// The "ignored" parameter is indeed ignored. Everything is cleared except the priority, which
// stays at 2 from "High".
TEST_F(Values, ClearAllEmptiesAllButThePriority) {
  Call(11, "a@b.cc");
  Call(20, "caf\x8E");
  Call(38, File("att.txt", "x"));
  Call(46, "X-A=1");
  Call(6, "host");
  Call(8, "LOGIN");
  Call(48, "High");
  EXPECT_EQ("All Cleared.", Call(4, "ignored"));
  EXPECT_TRUE(f().MsgTo->Empty());
  EXPECT_TRUE(f().MsgBody->Empty());
  // Clearing the body also resets its 8-bit flag.
  EXPECT_FALSE(f().Body8Bit);
  EXPECT_TRUE(f().MsgAttachments->Empty());
  EXPECT_TRUE(f().MsgExtraHeaders->Empty());
  EXPECT_EQ("", f().MsgHost);
  EXPECT_EQ(0, f().MsgAuthType);
  EXPECT_EQ(2, f().MsgPriority);
}

// A piece whose name has a space before '=' or before the name is skipped, and so is an address
// that does not parse. Each CR line is read in turn, and the body is never touched.
TEST_F(Values, AssignAllSetsWhatItsPiecesName) {
  Call(20, "body stays");
  EXPECT_EQ("All Assigned:\rTo:\rjo@example.com\rSubject: Hello there",
            Call(5, "to=jo@example.com|SUBJECT=Hello there"));
  // "TO " does not match, so only the subject is set and To stays empty.
  EXPECT_EQ("All Assigned:\rSubject: Hi", Call(5, "TO =jo@example.com|SUBJECT=Hi"));
  EXPECT_TRUE(f().MsgTo->Empty());
  // " SUBJECT" with its leading space is skipped, so the subject from the previous call is cleared
  // here as well.
  EXPECT_EQ("All Assigned:\rTo:\ra@b.cc", Call(5, "TO=a@b.cc| SUBJECT=Hi"));
  EXPECT_EQ("", f().MsgSubject);
  EXPECT_EQ("All Assigned:", Call(5, "TO=invalid"));
  EXPECT_TRUE(f().MsgTo->Empty());

  EXPECT_EQ(
      "All Assigned:\rTo:\ra@b.cc\rc@d.ee\rFrom: Me <me@x.yy>\rHost: mail.x.yy\rPort: 25\rAuthType: "
      "CRAM-MD5\r"
      "Username: me\rPassword: [CENSORED]\rCC:\re@f.gg\rHeader: top\rTo:\rh@i.jj\rBCC:\rk@l.mm\rHeader: "
      "second\r"
      "Footer: end",
      Call(5,
           "TO=a@b.cc, c@d.ee|FROM=Me <me@x.yy>|HOST=mail.x.yy|PORT=25|AUTHTYPE= cram-md5|USERNAME=me|"
           "PASSWORD=secret|CC=e@f.gg|HEADER=top|BOGUS=1\r"
           "TO=h@i.jj|BCC=k@l.mm|HEADER=second|FOOTER=end|AUTHTYPE=kerberos|TO=ignored@second.piece"));
  EXPECT_EQ((Lines{"a@b.cc", "c@d.ee", "h@i.jj"}), LinesOf(*f().MsgTo));
  EXPECT_EQ((Lines{"top", "second"}), LinesOf(*f().MsgHeader));
  EXPECT_EQ("secret", f().MsgPassword);
  // The unknown "kerberos" in the second line leaves CRAM-MD5 in place, and no error is answered
  // for it or for BOGUS.
  EXPECT_EQ(3, f().MsgAuthType);
  EXPECT_EQ(Lines{"body stays"}, LinesOf(*f().MsgBody));

  Call(48, "Low");
  // An empty parameter clears everything like function 4, keeping the priority at 4 from "Low".
  EXPECT_EQ("All Cleared.", Call(5, ""));
  EXPECT_TRUE(f().MsgBody->Empty());
  EXPECT_EQ(4, f().MsgPriority);
}

// The function only answers its error, whatever the parameter.
TEST_F(Values, RetiredFromNameAssignOnlyAnswersItsFailure) {
  EXPECT_EQ(
      "ERROR: FromNameAssign: This function is no longer supported.  Please use FromAssign with a \"full\" "
      "email "
      "address like \"Jo Smith <jo.smith@example.com>\".",
      Call(52, "Jo"));
}

// Both ways of setting the password run while the debug file is on. No logged line may contain it.
TEST_F(Values, ThePasswordNeverReachesTheDebugLog) {
  DeleteDebugLog();
  Call(0, "DEBUG FILE");
  Call(10, "hunter2");
  Call(5, "PASSWORD=hunter2|HOST=h");
  Call(0, "DEBUG OFF");
  auto lines = DebugLogLines();
  ASSERT_FALSE(lines.empty());
  for (const auto& l : lines) EXPECT_EQ(std::string::npos, l.find("hunter2")) << l;
  DeleteDebugLog();
}

}  // namespace
