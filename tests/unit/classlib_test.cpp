// Line lists, date formatting and file paths of the class library; under
// Windows also its message wait.
#include <gtest/gtest.h>

#include "Classes.h"
#include "SysUtils.h"
#ifdef _WIN32
#include "Forms.h"
#endif

namespace {

std::vector<std::string> Lines(const TStrings& s) { return {s.begin(), s.end()}; }

TEST(StringList, SetTextSplitsAtEveryKindOfBreak) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},     {"a\r\nb\r\n", {"a", "b"}}, {"a\rb\nc", {"a", "b", "c"}}, {"a\r\n\r\nb", {"a", "", "b"}},
      {"\n", {""}}, {"a\n\rb", {"a", "", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TStringList s;
    s.Add("old");
    s.SetText(c.text);
    EXPECT_EQ(c.lines, Lines(s));
  }
  TStringList s;
  s.SetText("x\ry");
  EXPECT_EQ("x\r\ny\r\n", s.Text());
}

TEST(StringList, NameValueLookupIsCaseInsensitiveAndFirstWins) {
  TStringList s;
  s.Add("X-Mailer=Quorix");
  s.Add("plain line");
  s.Add("x-mailer=second");
  s.Add("Reply-To=a=b");
  EXPECT_EQ(0, s.IndexOfName("X-MAILER"));
  EXPECT_EQ("Quorix", s.Values("x-Mailer"));
  EXPECT_EQ("a=b", s.Values("Reply-To"));
  EXPECT_EQ(-1, s.IndexOfName(" Reply-To"));
  EXPECT_EQ("", s.Values("plain line"));
  EXPECT_EQ("Reply-To", s.Names(3));
}

TEST(StringList, BadIndexRaisesListError) {
  TStringList s;
  EXPECT_THROW(s.Delete(0), EListError);
  EXPECT_THROW(s.Insert(1, "x"), EListError);
}

TEST(Dates, EncodeDecodeAndFormat) {
  EXPECT_EQ(0.0, EncodeDate(1899, 12, 30));
  EXPECT_EQ(36526.0, EncodeDate(2000, 1, 1));
  EXPECT_EQ(-1.0, EncodeDate(1899, 12, 29));
  for (int y : {1900, 1999, 2000, 2024, 2100}) {
    for (int m : {1, 2, 12}) {
      int yy, mm, dd;
      DecodeDate(EncodeDate(y, m, m == 2 ? 28 : 31), yy, mm, dd);
      EXPECT_EQ(y, yy);
      EXPECT_EQ(m, mm);
    }
  }
  TDateTime t = EncodeDate(2026, 3, 7) + EncodeTime(9, 5, 4, 0);
  EXPECT_EQ("03/07/2026 09:05:04", FormatDateTime("mm/dd/yyyy hh:nn:ss", t));
  EXPECT_EQ("09:05:04", FormatDateTime("hh:nn:ss", t));
  EXPECT_EQ("9:05", FormatDateTime("h:mm", t));  // minutes after an hour
}

TEST(Numbers, StrToIntRejectsWhatIsNotAnInteger) {
  EXPECT_EQ(42, StrToInt(" 42 "));
  EXPECT_EQ(-7, StrToInt("-7"));
  for (const char* bad : {"", "4x", "x", "99999999999"}) EXPECT_THROW(StrToInt(bad), EConvertError) << bad;
  EXPECT_EQ(5, StrToIntDef("five", 5));
}

TEST(Paths, AFolderAndANameGetOneDelimiterBetweenThem) {
  struct Case {
    const char* folder;
    const char* name;
    const char* path;
  } cases[] = {
      {"C:\\FMP5", "FileMaker Pro.exe", "C:\\FMP5\\FileMaker Pro.exe"},
      {"C:\\FMP5\\", "FileMaker Pro.exe", "C:\\FMP5\\FileMaker Pro.exe"},
      {"C:/FMP5/", "System\\", "C:/FMP5/System\\"},
      {"C:\\", "*", "C:\\*"},
      {"C:", "*", "C:\\*"},  // the drive's root, not its current folder
      {"", "unzip32.dll", "unzip32.dll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(c.path, JoinPath(c.folder, c.name));
  }
}

#ifndef _WIN32
// Under Shift_JIS the backslash 0x5C is also the second byte of 表 (95 5C)
// and ソ (83 5C). Wine runs the tests in code page 1252; here the lead
// bytes of code page 932 stand in.
class ShiftJisPaths : public ::testing::Test {
 protected:
  static bool LeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
  void SetUp() override { previous_ = SetAnsiLeadBytes(&LeadByte); }
  void TearDown() override { SetAnsiLeadBytes(previous_); }

 private:
  AnsiLeadBytes previous_ = nullptr;
};

TEST_F(ShiftJisPaths, ASecondByteOf5CIsNoDelimiter) {
  const std::string hyo = "\x95\x5C", so = "\x83\x5C";
  const struct {
    std::string folder, name, path;
  } joins[] = {
      {"C:\\" + hyo, "a.txt", "C:\\" + hyo + "\\a.txt"},
      {"C:\\" + hyo + "\\", "a.txt", "C:\\" + hyo + "\\a.txt"},
      {"C:\\" + so + so, "*", "C:\\" + so + so + "\\*"},
      {hyo + "\\" + so, "System\\", hyo + "\\" + so + "\\System\\"},
  };
  for (const auto& c : joins) EXPECT_EQ(c.path, JoinPath(c.folder, c.name)) << c.folder;

  const struct {
    std::string path, name;
  } names[] = {
      {"C:\\FMP5\\" + hyo + ".txt", hyo + ".txt"},
      {"C:\\" + hyo + "\\" + so, so},
      {"C:" + so, so},
      {"C:\\a\x95", "a\x95"},  // a lead byte at the end stands alone
      {"C:\\\x95\\\\", ""},    // the pair, then a backslash of its own
  };
  for (const auto& c : names) EXPECT_EQ(c.name, ExtractFileName(c.path)) << c.path;
  EXPECT_EQ(".txt", ExtractFileExt("C:\\" + hyo + "\\" + so + ".txt"));
}
#endif

#ifdef _WIN32
// A message already queued wakes the wait at once, also one that a look at
// the queue has seen; without MWMO_INPUTAVAILABLE only newer input would.
TEST(MessageWait, WakesAtOnceForAMessageAlreadyQueued) {
  bool dispatched = false, posted = false, handled = false;
  HWND wnd = AllocateHWnd([&](TMessage& m) {
    if (m.Msg == WM_APP) dispatched = true;
    if (m.Msg == WM_APP + 1) handled = true;
    return m.Msg == WM_APP || m.Msg == WM_APP + 1;
  });
  PostMessageA(wnd, WM_APP, 0, 0);
  // Asked after the pass that dispatched WM_APP, just before the wait: posts
  // the next message and peeks at it, so that it is no longer new.
  const auto done = [&] {
    if (dispatched && !posted) {
      posted = true;
      PostMessageA(wnd, WM_APP + 1, 0, 0);
      MSG msg;
      PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
    return handled;
  };
  const DWORD start = GetTickCount();
  const bool woke = Application->ProcessMessagesUntil(done, 5000);  // the bound ends a wait nothing woke
  const DWORD waited = GetTickCount() - start;
  DeallocateHWnd(wnd);
  EXPECT_TRUE(posted);
  EXPECT_TRUE(woke) << "slept " << waited << " ms beside a queued message";
}
#endif

}  // namespace
