// The host character tables, every entry against Python's codecs
// (mac_codepages.h) and the pairing of the characters one side lacks.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "Plugin_common.h"
#include "mac_codepages.h"

namespace {

// Mac characters missing from the Windows code page take these Windows
// bytes, whose characters in turn are missing on the Mac.
const std::map<int, int> kPairedFromHost[2] = {
    {{0xAD, 0xA4}, {0xB0, 0x81}, {0xB2, 0x8A}, {0xB3, 0x8D}, {0xB6, 0xF0}, {0xB7, 0x8E}, {0xB8, 0x8F},
     {0xB9, 0x90}, {0xBA, 0x9A}, {0xBD, 0x9D}, {0xC3, 0x9E}, {0xC5, 0xA6}, {0xC6, 0xAD}, {0xD7, 0xB2},
     {0xDA, 0xB3}, {0xDE, 0xB9}, {0xDF, 0xBC}, {0xF0, 0xBD}, {0xF5, 0xBE}, {0xF9, 0xD0}, {0xFA, 0xD7},
     {0xFB, 0xDD}, {0xFD, 0xDE}, {0xFE, 0xFD}, {0xFF, 0xFE}},
    {{0x81, 0xC2}, {0x82, 0xE2}, {0x94, 0xFF}, {0x95, 0xD7}, {0x96, 0xCB}, {0x98, 0xEB}, {0x9B, 0xE3},
     {0xA3, 0xA4}, {0xAD, 0x80}, {0xAE, 0xF0}, {0xAF, 0xB1}, {0xB0, 0xB7}, {0xB1, 0xCE}, {0xB2, 0x81},
     {0xB3, 0x83}, {0xB4, 0xEE}, {0xB5, 0xC7}, {0xB6, 0xA6}, {0xB7, 0x89}, {0xB9, 0x90}, {0xBA, 0x98},
     {0xBF, 0xB5}, {0xC0, 0xB8}, {0xC3, 0x88}, {0xC6, 0xAD}, {0xCD, 0xC3}, {0xCF, 0xA2}, {0xD7, 0xB2},
     {0xD8, 0x87}, {0xDF, 0xAA}, {0xE0, 0xBA}, {0xED, 0xBD}, {0xF0, 0xB4}, {0xF6, 0xDE}, {0xF7, 0xFE},
     {0xFA, 0xE7}, {0xFE, 0xD0}},
};

// For each of the two host types, every upper host byte 0x80 to 0xFF must give the codec table's
// value when it has one and otherwise its paired byte.
TEST(CharTables, EveryFromHostEntryIsTheCodePagesCharacterOrItsPair) {
  for (int type : {0, 1}) {
    for (int c = 0x80; c < 0x100; ++c) {
      SCOPED_TRACE(::testing::Message() << "type " << type << ", host byte 0x" << std::hex << c);
      // A negative codec entry marks a host character the codec cannot map. Only such bytes may
      // appear in the pair table.
      const int codec = kCodecFromHost[type][c - 0x80];
      const auto paired = kPairedFromHost[type].find(c);
      // The pairs cover exactly the characters the codec cannot carry over.
      ASSERT_EQ(codec < 0, paired != kPairedFromHost[type].end());
      EXPECT_EQ(codec < 0 ? paired->second : codec, CharFromHost(static_cast<uint8_t>(c), type));
    }
  }
}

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
    // 256 distinct results for 256 inputs make each direction a permutation of the bytes, so no
    // two bytes collapse into one.
    EXPECT_EQ(256u, from.size());
    EXPECT_EQ(256u, to.size());
  }
}

TEST(CharTables, ToHostInvertsFromHostButForTheEuroPair) {
  for (int c = 128; c < 256; ++c) {
    uint8_t b = static_cast<uint8_t>(c);
    // Type 1 round-trips every upper byte.
    EXPECT_EQ(b, CharToHost(CharFromHost(b, 1), 1)) << c;
    // Type 0 round-trips all but two bytes, which swap: 0xDB goes to 0x80 and comes back as 0xAD,
    // while 0xAD goes to 0xA4 and comes back as 0xDB.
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
  // Type 2 leaves the sampled bytes 0x80, 0x8E and 0xFF unchanged in both directions.
  for (uint8_t b : {0x80, 0x8E, 0xFF}) {
    EXPECT_EQ(b, CharFromHost(b, 2));
    EXPECT_EQ(b, CharToHost(b, 2));
  }
}

TEST(CharTables, DefaultTypeFollowsTheCodePage) {
  // Code page 932 selects type 2, 1250 selects type 1, and both 1252 and 1251 get type 0.
  EXPECT_EQ(2, CharConvTypeForCodePage(932));
  EXPECT_EQ(1, CharConvTypeForCodePage(1250));
  EXPECT_EQ(0, CharConvTypeForCodePage(1252));
  EXPECT_EQ(0, CharConvTypeForCodePage(1251));
}

}  // namespace
