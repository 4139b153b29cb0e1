// Address entries through the plug-in's one reading of them: the address
// texts the cleaner keeps, and the envelope address of each, against what
// Python's email package reads in the entry (address_entries.txt).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes.h"
#include "Plugin_functions.h"
#include "Smtp_encode.h"
#include "address_entries.h"

namespace {

TEST(AddressReading, EntriesNameTheMailboxesPythonReads) {
  clsPluginFunctions f;
  for (const auto& row : kAddressEntries) {
    SCOPED_TRACE(row.entry);
    TStringList params, valid, invalid;
    params.Add(row.entry);
    f.CleanEmailAddresses(params, valid, invalid);
    std::vector<std::string> envelope;
    for (const auto& text : valid) {
      envelope.push_back(StripAngles(text));
      // The header names the same mailbox.
      std::string name, address, comment;
      SplitAddress(text, name, address, comment);
      EXPECT_EQ(envelope.back(), StripAngles(address)) << text;
    }
    EXPECT_EQ(row.addresses, envelope) << (row.python ? "Python's reading" : "the reading the entry names");
  }
}

}  // namespace
