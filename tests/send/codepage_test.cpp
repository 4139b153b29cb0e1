// What follows the system's ANSI code page, in a test program that runs
// under Japanese (932) or Polish (1250) Windows; CTest runs it once in each
// of those locales (QUORIX_WINE_LOCALE, cmake/wine-run). A first start picks
// the code page's character set, and an attachment and an inline image
// named in the code page come back under the typed names when Python's
// email reads the message.
#include "CodePage.h"

#include "Plugin_common.h"
#include "SendTest.h"

namespace {

struct CodePageCase {
  UINT codePage;
  int charConvType;  // what a first start picks
  const char* charset;
  const char* body;  // texts and file names in UTF-8
  const char* attachment;
  const char* image;
  const char* longAttachment;  // names that take more than one line
  const char* longImage;
};

// In Shift_JIS the second byte of 予, 表 and ソ is 0x5C, the backslash of
// ASCII, so a path split byte by byte would cut these names short.
const CodePageCase kCases[] = {
    {932, 2, "ISO-2022-JP", "添付ファイルを送ります。", "予定表.txt", "ソフト画面.gif",
     "予定表と請求書の控え（株式会社山田商店様、二〇二四年度第三四半期分）.txt",
     "ソフト画面の見本（新しい表示の一覧と設定画面の説明）.gif"},
    {1250, 1, "ISO-8859-2", "Zażółć gęślą jaźń", "Łódź – raport.txt", "źdźbło.gif",
     "Łódź – sprawozdanie kwartalne działu sprzedaży dla województwa łódzkiego.txt",
     "Źdźbła trawy na łące w województwie łódzkim – zdjęcie z lata.gif"},
};

class CodePageTest : public SendTest {
 protected:
  void SetUp() override {
    cp = CaseOfThisCodePage(kCases);
    ASSERT_NE(nullptr, cp);
    SendTest::SetUp();
  }
  // As the host passes it: in its own character set, which the plug-in
  // converts to the code page.
  std::string Typed(const std::string& utf8) const {
    std::string bytes = ToCodePage(utf8);
    for (char& c : bytes) c = static_cast<char>(CharToHost(static_cast<uint8_t>(c), cp->charConvType));
    return bytes;
  }

  // Sends the body with an attachment and an inline image named in the code
  // page (UTF-8 here); answers the message, and the reader's view of its
  // leaf parts in `parts` (empty when it was not sent).
  std::string SendFiles(const char* attachment, const std::string& doc, const char* image,
                        const std::string& gif, std::vector<std::string>& parts) {
    const std::string docPath = Typed(dir + attachment), gifPath = Typed(dir + image);
    File(ToCodePage(attachment), doc);
    File(ToCodePage(image), gif);
    EXPECT_EQ("Attachments set to:\r" + docPath, Fn("SMTP-AttachAssign", docPath));
    EXPECT_EQ("HTML Images set to:\r" + gifPath, Fn("SMTP-HTMLImageAssign", gifPath));
    Fn("SMTP-BodyAssign", Typed(cp->body));
    Fn("SMTP-HTMLBodyAssign", "<p><img src=\"cid:part1\"></p>");
    parts.clear();
    if (Fn("SMTP-Send") != "Email Sent Successfully.") {
      ADD_FAILURE() << "not sent";
      return std::string();
    }
    const auto r = server.Wait();
    parts = Parts(r);
    return r.Message(1);
  }

  const CodePageCase* cp = nullptr;
};

TEST_F(CodePageTest, AFirstStartTakesTheCharacterSetOfTheCodePage) {
  // SetUp started the plug-in for a user without settings.
  EXPECT_EQ(cp->charConvType, PluginPrefs->CharConvType);
  EXPECT_EQ("Character Conversions enabled; using ISO-8859-1", host->Call(0, "ENABLECHARCONV ISO-8859-1"));
  EXPECT_EQ(std::string("Character Conversions enabled; using ") + cp->charset,
            host->Call(0, "ENABLECHARCONV"));
  host->Shutdown();
  EXPECT_EQ(static_cast<DWORD>(cp->charConvType), ReadSettingsDword("CharConvType"));
}

TEST_F(CodePageTest, AttachmentAndImageNamesReadBackAsTyped) {
  const std::string doc = "attached bytes\r\n", gif = "GIF89a" + std::string(50, '\x01');
  std::vector<std::string> parts;
  const std::string eml = SendFiles(cp->attachment, doc, cp->image, gif, parts);
  ASSERT_EQ(4u, parts.size()) << eml;
  EXPECT_EQ("1 image/gif " + std::string(cp->image) + " " + Md5Hex(gif), parts[2]) << eml;
  EXPECT_EQ("1 application/octet-stream " + std::string(cp->attachment) + " " + Md5Hex(doc), parts[3]) << eml;
  EXPECT_NE(std::string::npos,
            eml.find(std::string("Content-Type: text/plain; charset=\"") + cp->charset + "\""))
      << eml;
}

TEST_F(CodePageTest, LongNamesKeepTheLinesAndReadBackAsTyped) {
  std::vector<std::string> parts;
  const std::string eml = SendFiles(cp->longAttachment, "doc", cp->longImage, "GIF89a", parts);
  for (size_t start = 0, end; (end = eml.find("\r\n", start)) != std::string::npos; start = end + 2)
    EXPECT_LE(end - start, 78u) << eml.substr(start, end - start);
  ASSERT_EQ(4u, parts.size()) << eml;
  EXPECT_EQ("1 image/gif " + std::string(cp->longImage) + " " + Md5Hex("GIF89a"), parts[2]) << eml;
  EXPECT_EQ("1 application/octet-stream " + std::string(cp->longAttachment) + " " + Md5Hex("doc"), parts[3])
      << eml;
}

}  // namespace
