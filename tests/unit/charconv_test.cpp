// The host character tables.
#include <gtest/gtest.h>

#include <set>

#include "Plugin_common.h"

namespace {

TEST(CharTables, EveryTableIsOneToOneAndKeepsAscii) {
  for (int type : {0, 1}) {
    SCOPED_TRACE(type);
    std::set<int> from, to;
    for (int c = 0; c < 256; ++c) {
      from.insert(CharFromHost(static_cast<uint8_t>(c), type));
      to.insert(CharToHost(static_cast<uint8_t>(c), type));
      if (c < 128) {
        EXPECT_EQ(c, CharFromHost(static_cast<uint8_t>(c), type));
        EXPECT_EQ(c, CharToHost(static_cast<uint8_t>(c), type));
      }
    }
    EXPECT_EQ(256u, from.size());
    EXPECT_EQ(256u, to.size());
  }
}

TEST(CharTables, ToHostInvertsFromHostButForTheEuroPair) {
  for (int c = 128; c < 256; ++c) {
    uint8_t b = static_cast<uint8_t>(c);
    EXPECT_EQ(b, CharToHost(CharFromHost(b, 1), 1)) << c;
    if (c != 0xDB && c != 0xAD) {
      EXPECT_EQ(b, CharToHost(CharFromHost(b, 0), 0)) << c;
    }
  }
  EXPECT_EQ(0x80, CharFromHost(0xDB, 0));
  EXPECT_EQ(0xAD, CharToHost(0x80, 0));
  EXPECT_EQ(0xA4, CharFromHost(0xAD, 0));
  EXPECT_EQ(0xDB, CharToHost(0xA4, 0));
}

TEST(CharTables, KnownLetters) {
  struct Case {
    int type;
    uint8_t host, windows;
  } cases[] = {
      {0, 0x8E, 0xE9},  // e acute
      {0, 0xA7, 0xDF},  // sharp s
      {0, 0xD2, 0x93},  // left double quote
      {1, 0x88, 0xB9},  // a ogonek
      {1, 0xE1, 0x8A},  // S caron
      {1, 0xFC, 0xA3},  // L stroke
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.windows, CharFromHost(c.host, c.type));
    EXPECT_EQ(c.host, CharToHost(c.windows, c.type));
  }
  for (uint8_t b : {0x80, 0x8E, 0xFF}) {
    EXPECT_EQ(b, CharFromHost(b, 2));
    EXPECT_EQ(b, CharToHost(b, 2));
  }
}

TEST(CharTables, DefaultTypeFollowsTheCodePage) {
  EXPECT_EQ(2, CharConvTypeForCodePage(932));
  EXPECT_EQ(1, CharConvTypeForCodePage(1250));
  EXPECT_EQ(0, CharConvTypeForCodePage(1252));
  EXPECT_EQ(0, CharConvTypeForCodePage(1251));
}

}  // namespace
