// The X-Priority line of the message header for every priority: its exact
// text, its place after the X-Mailer line, and none for normal or an
// out-of-range value (which the header also turns into normal).
#include <gtest/gtest.h>

#include <algorithm>

#include "Smtp_message.h"

namespace {

// Builds the smallest message the header writer is given: one recipient, one body line, every
// other list pointing at one shared empty list, and a fixed clock and zone. It then sets the
// charset, counts lines and writes the header, returning the header lines and, in normalised, the
// priority as the header left it.
std::vector<std::string> HeaderFor(int priority, int& normalised) {
  TStringList to, body, none;
  to.Add("bob@example.org");
  body.Add("Hello");
  SMTPMessage m;
  // A fixed clock and zero bias keep the Date line the same on every run.
  m.Clock = [] { return EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0); };
  m.ZoneBias = [] { return 0; };
  m.strHost = "mail.example.org";
  m.strFrom = "ann@example.org";
  m.intPriority = priority;
  m.intLineBreak = 80;
  m.lstTo = &to;
  m.lstTextBody = &body;
  for (const TStrings** l : {&m.lstCC, &m.lstBCC, &m.lstTextHeader, &m.lstTextFooter, &m.lstHTMLHeader,
                             &m.lstHTMLBody, &m.lstHTMLFooter, &m.lstAttachments, &m.lstHTMLImages,
                             &m.lstDefaultAttachments, &m.lstDefaultHTMLImages})
    *l = &none;
  m.SetCharsetName();
  m.CountLines();
  TStringList lines;
  m.SmtpProcessHeader(nullptr, &lines);
  // Read after SmtpProcessHeader, the call that changes it: 0, -1, 6 and 7 come back as 3.
  normalised = m.intPriority;
  return {lines.begin(), lines.end()};
}

TEST(PriorityHeader, EachPriorityHasItsTextAfterTheMailer) {
  struct Case {
    int priority;
    const char* line;  // empty: no X-Priority line
    int normalised;
  } cases[] = {
      {1, "X-Priority: 1 (Highest)", 1},
      {2, "X-Priority: 2 (High)", 2},
      {3, "", 3},
      {4, "X-Priority: 4 (Low)", 4},
      {5, "X-Priority: 5 (Lowest)", 5},
      {0, "", 3},
      {-1, "", 3},
      {6, "", 3},
      {7, "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.priority);
    int normalised = 0;
    const std::vector<std::string> h = HeaderFor(c.priority, normalised);
    const auto mailer =
        std::find_if(h.begin(), h.end(), [](const std::string& l) { return l.rfind("X-Mailer: ", 0) == 0; });
    ASSERT_NE(h.end(), mailer);
    const auto priority =
        std::find_if(h.begin(), h.end(), [](const std::string& l) { return l.rfind("X-Priority", 0) == 0; });
    if (*c.line) {
      ASSERT_NE(h.end(), priority);
      EXPECT_EQ(c.line, *priority);
      // Iterator equality means no other line may sit between the two.
      EXPECT_EQ(mailer + 1, priority);
    } else {
      EXPECT_EQ(h.end(), priority) << *priority;
    }
    // One such line at most.
    EXPECT_EQ(*c.line ? 1 : 0, std::count_if(h.begin(), h.end(), [](const std::string& l) {
      // Matches "Priority" anywhere in a line, so a second header spelled differently would also
      // be counted.
      return l.find("Priority") != std::string::npos;
    }));
    EXPECT_EQ(c.normalised, normalised);
  }
}

}  // namespace
