// Parameter and result texts through the host's own handles, and the
// character conversion both ways.
#include "PluginTestSupport.h"
#include "Plugin_common.h"

namespace {

// Each helper wraps one call of the conversion code in a fresh host handle and frees the handle
// afterwards.
class TextExchange : public PluginTest {
 protected:
  std::vector<std::string> Read(const std::string& bytes, const CharConvSettings& conv,
                                bool* high = nullptr) {
    host->Enter();
    FMHandle h = host->NewHandle(bytes);
    TStringList lines;
    // The returned flag reports whether the input held any byte outside plain ASCII.
    bool highChars = FMHandleToStrings(host->Record(), conv, h, lines);
    if (high) *high = highChars;
    host->FreeHandle(h);
    return std::vector<std::string>(lines.begin(), lines.end());
  }
  std::string Write(const std::vector<std::string>& lines, const CharConvSettings& conv) {
    host->Enter();
    FMHandle h = host->NewHandle("");
    TStringList list;
    for (const auto& l : lines) list.Add(l);
    EXPECT_TRUE(StringsToFMHandle(host->Record(), conv, h, list));
    std::string bytes = host->HandleBytes(h);
    host->FreeHandle(h);
    return bytes;
  }
  std::string WriteOne(const std::string& text, const CharConvSettings& conv) {
    host->Enter();
    FMHandle h = host->NewHandle("");
    EXPECT_TRUE(StringToFMHandle(host->Record(), conv, h, text));
    std::string bytes = host->HandleBytes(h);
    host->FreeHandle(h);
    return bytes;
  }
  // Conversion enabled, with type 0.
  CharConvSettings type0{false, 0};
};

// A lone CR or CR LF ends a line, LF and NUL are removed, and a trailing break adds no line. A
// sole "0" line reads as empty, even with a trailing CR, but "0\r0" keeps both lines.
TEST_F(TextExchange, ParameterLineRules) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"empty handle", "", {}},
      {"single CR", "\r", {""}},
      {"trailing CR adds no line", "a\r", {"a"}},
      {"empty line kept inside", "a\rb\r\rc", {"a", "b", "", "c"}},
      {"CR LF is one break", "a\r\nb", {"a", "b"}},
      {"LF alone is dropped", "a\nb", {"ab"}},
      {"NUL is dropped", std::string("a\0b", 3), {"ab"}},
      {"lone 0 reads empty", "0", {""}},
      {"0 CR 0 stays", "0\r0", {"0", "0"}},
      {"0 CR reads empty", "0\r", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.lines, Read(c.bytes, type0));
  }
}

TEST_F(TextExchange, ConversionBothWaysAndDisabled) {
  bool high = false;
  EXPECT_EQ(std::vector<std::string>{"\xE9"}, Read("\x8E", type0, &high));
  EXPECT_TRUE(high);
  EXPECT_EQ(std::vector<std::string>{"\x80"}, Read("\xDB", type0));
  EXPECT_EQ(std::vector<std::string>{"\xA4"}, Read("\xAD", type0));
  // Writing maps each byte back to the host byte it was read from.
  EXPECT_EQ("\xAD", WriteOne("\x80", type0));
  EXPECT_EQ("\xDB", WriteOne("\xA4", type0));
  EXPECT_EQ("\x8E\r\xAD", Write({"\xE9", "\x80"}, type0));
  // Mac Central European: host 0x88 is a-ogonek (Windows-1250 0xB9).
  EXPECT_EQ(std::vector<std::string>{"\xB9"}, Read("\x88", CharConvSettings{false, 1}));
  EXPECT_EQ("\x88", WriteOne("\xB9", CharConvSettings{false, 1}));

  // Conversion is off when the disable flag is set, whatever the type, and also for type 2. Bytes
  // then pass through unchanged both ways, yet the high flag is still reported.
  for (CharConvSettings off :
       {CharConvSettings{true, 0}, CharConvSettings{true, 1}, CharConvSettings{false, 2}}) {
    SCOPED_TRACE(off.type);
    EXPECT_EQ(std::vector<std::string>{"\x8E\xDB\xFF"}, Read("\x8E\xDB\xFF", off, &high));
    EXPECT_TRUE(high);
    EXPECT_EQ("\x80\xA4", Write({"\x80\xA4"}, off));
  }
  Read("plain ascii", type0, &high);
  EXPECT_FALSE(high);
}

// Lines are joined by CR with no trailing CR. No lines, or one empty line, gives an empty answer,
// and two empty lines give "\r".
TEST_F(TextExchange, AnswersAreJoinedByCrAndCutAtTheHostLimit) {
  EXPECT_EQ("", Write({}, type0));
  EXPECT_EQ("", Write({""}, type0));
  EXPECT_EQ("\r", Write({"", ""}, type0));
  EXPECT_EQ("a\rb", Write({"a", "b"}, type0));

  const std::string big(70000, 'x');
  // A 70000-byte text is cut to 63998 bytes when written as a list but to 63997 bytes when written
  // as a single text.
  EXPECT_EQ(63998u, Write({big}, type0).size());
  EXPECT_EQ(63997u, WriteOne(big, type0).size());
  // A cut line that is not the last keeps its CR and ends the answer.
  std::string two = Write({big, "tail"}, type0);
  // The first line is cut to 63998 bytes and keeps its CR, giving 63999 bytes. "tail" is dropped.
  EXPECT_EQ(63999u, two.size());
  EXPECT_EQ('\r', two.back());
  // The CR that passes the limit stops the list there.
  std::string exact = Write({std::string(63997, 'y'), "tail"}, type0);
  // 63997 bytes plus the CR make 63998 bytes. No byte of "tail" follows.
  EXPECT_EQ(63998u, exact.size());
  EXPECT_EQ(std::string(63997, 'y') + "\r", exact);
}

}  // namespace
