// Address entries through the plug-in's one reading of them: the answer
// the line names, and the envelope address of each kept text against what
// Python's email package reads in the entry (address_entries.txt). The
// header the same entries give, read back by Python, is the send test's
// (MimeTest.EntriesGoToTheAddressesTheyName).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes.h"
#include "Plugin_functions.h"
#include "Smtp_encode.h"
#include "address_entries.h"

namespace {

TEST(AddressReading, EntriesGiveTheirAnswersAndTheMailboxesPythonReads) {
  clsPluginFunctions f;
  for (const auto& row : kAddressEntries) {
    SCOPED_TRACE(row.entry);
    TStringList params, valid, invalid;
    params.Add(row.entry);
    f.CleanEmailAddresses(params, valid, invalid);
    std::vector<std::string> envelope, answer;
    for (const auto& text : valid) {
      envelope.push_back(StripAngles(text));
      answer.push_back(text);
    }
    for (const auto& text : invalid) answer.push_back("!" + text);
    EXPECT_EQ(row.addresses, envelope) << (row.python ? "Python's reading" : "the reading the entry names");
    if (!row.answered) continue;
    EXPECT_EQ(row.answer, answer);
    // Python's header parser reads the kept texts as the envelope's mailboxes.
    std::vector<std::string> read;
    for (const auto& mailbox : row.read) read.push_back(mailbox.second);
    EXPECT_EQ(envelope, read);
  }
}

}  // namespace
