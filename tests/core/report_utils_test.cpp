/*
 * Checks the report helpers that build Excel-readable HTML, copy, write, rename and delete files,
 * and ask for confirmation. The HTML is made either in memory by MakeExcelHtml or streamed from a
 * body file by WriteExcelReport, and the output is compared byte for byte, including line ends.
 * File tests work in a TempDir, and a MessageRecorder captures message boxes so that both their
 * number and their text can be checked. The confirmation tests also change a global switch, which
 * has to be put back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/text1251.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"
#include "ui/report_utils.h"

namespace {

using testing_support::MessageRecorder;
using testing_support::TempDir;

std::string ReadAll(const std::string& path) {
  // Binary mode keeps CR LF pairs as stored. A file that can't be opened yields an empty string.
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void WriteRaw(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

TEST(ExcelHtml, PlaceholdersReplacedAndEveryLineEndsWithCrLf) {
  std::string out;
  MakeExcelHtml("<table><tr><td>1</td></tr></table>", out, 1, "75");
  // No "##" may remain, since the template marks its placeholders with it, as in
  // "##ORIENTATION##".
  EXPECT_EQ(out.find("##"), std::string::npos);
  EXPECT_NE(out.find("mso-page-orientation:landscape;"), std::string::npos);
  EXPECT_NE(out.find("<x:Scale>75</x:Scale>"), std::string::npos);
  EXPECT_NE(out.find("charset=windows-1251"), std::string::npos);
  EXPECT_NE(out.find("<title>Отчет</title>"), std::string::npos);
  EXPECT_NE(out.find("<x:Name>xls</x:Name>"), std::string::npos);
  EXPECT_NE(out.find("<x:PaperSizeIndex>9</x:PaperSizeIndex>"), std::string::npos);
  const std::string closing = "\r\n</BODY>\r\n</HTML>";
  ASSERT_GE(out.size(), closing.size());
  EXPECT_EQ(out.substr(out.size() - closing.size()), closing);
  EXPECT_NE(out.find("<body>\r\n<table>"), std::string::npos);
  // Checking i > 0 first keeps out[i - 1] in range if the text begins with a line feed.
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i] == '\n') { EXPECT_TRUE(i > 0 && out[i - 1] == '\r') << "bare LF at " << i; }
}

TEST(ExcelHtml, PortraitLeavesAnEmptyLineInThePageRule) {
  std::string out;
  MakeExcelHtml("", out, 0, "100");
  EXPECT_EQ(out.find("landscape"), std::string::npos);
  // In portrait the orientation placeholder becomes empty but its line stays, hence two CR LF
  // pairs before the closing brace.
  EXPECT_NE(out.find("mso-footer-margin:.5in;\r\n\r\n\t}"), std::string::npos);
}

struct ExcelFiles : ::testing::Test {
  // Declared first and so destroyed last, after the file objects that refer to files inside it.
  TempDir dir;
  MessageRecorder boxes;
  CReportFile body, output;
  std::string Write(const std::string& bodyBytes, const ExcelReportOptions& o) {
    WriteRaw(dir.File("body.htm"), bodyBytes);
    // EXPECT is used because the ASSERT macros return without a value and don't compile in a
    // function that returns a string.
    EXPECT_TRUE(body.OpenForRead(dir.File("body.htm")));
    EXPECT_TRUE(OpenFileForWrite(output, dir.File("out.xls")));
    EXPECT_TRUE(WriteExcelReport(body, output, o));
    // The output is closed before it is read back, so everything written has reached the file.
    output.Close();
    return ReadAll(dir.File("out.xls"));
  }
};

TEST_F(ExcelFiles, StreamedReportWithoutStyleLinesJoinsTheTwoParts) {
  ExcelReportOptions o;
  o.scale = "60";
  // The body is converted beforehand because the report copies its bytes unchanged; the template
  // is kept in UTF-8 and converted when written.
  const std::string body = text1251::FromUtf8("<p>Отчёт</p>");
  const std::string out = Write(body, o);
  const std::string head = text1251::FromUtf8(kExcelTemplateHead);
  // The head with the orientation removed, then directly the tail.
  std::string expectedHead = head;
  // "##ORIENTATION##" is 15 characters long. The default options are portrait, so it is replaced
  // by nothing.
  expectedHead.replace(expectedHead.find("##ORIENTATION##"), 15, "");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  ASSERT_EQ(out.rfind(expectedHead, 0), 0u);
  EXPECT_EQ(out.compare(expectedHead.size(), 9, "\r\n-->\r\n</"), 0);
  EXPECT_NE(out.find("<!--<STYLE></STYLE>-->\r\n<!--[if gte mso 9]>"), std::string::npos);
  EXPECT_NE(out.find("<x:Scale>60</x:Scale>"), std::string::npos);
  EXPECT_NE(out.find(body + "\r\n</BODY>\r\n</HTML>"), std::string::npos);
  EXPECT_NE(out.find(text1251::FromUtf8("<title>Отчет</title>")), std::string::npos);
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ExcelFiles, StyleLinesFollowThePageRule) {
  ExcelReportOptions o;
  o.landscape = 1;
  o.styleLines = {".a {color:red}", ".b {color:blue}"};
  const std::string out = Write("", o);
  // Each style line gets its own CR LF, and the tail begins with another, which leaves the blank
  // line before "-->".
  EXPECT_NE(out.find("landscape;\r\n\t}\r\n.a {color:red}\r\n.b {color:blue}\r\n\r\n-->"), std::string::npos);
}

TEST_F(ExcelFiles, EmptyBodyGivesTemplateAndClosingOnly) {
  const std::string out = Write("", {});
  const std::string closing = "<body>\r\n\r\n</BODY>\r\n</HTML>";
  EXPECT_EQ(out.substr(out.size() - closing.size()), closing);
}

TEST_F(ExcelFiles, LargeBodyIsCopiedWhole) {
  std::string big;
  // The body must be found as one run of 200000 bytes, so a lost or misplaced piece during copying
  // makes the search fail.
  for (int i = 0; i < 200000; ++i) big += static_cast<char>('a' + i % 26);
  const std::string out = Write(big, {});
  EXPECT_NE(out.find(big + "\r\n</BODY>"), std::string::npos);
}

TEST(FileHelpers, CopyFileContentsNeedsTwoOpenFilesAndAppends) {
  TempDir dir;
  MessageRecorder boxes;
  CReportFile a, b;
  EXPECT_FALSE(CopyFileContents(a, b));
  WriteRaw(dir.File("a"), "source");
  ASSERT_TRUE(a.OpenForRead(dir.File("a")));
  // One open file isn't enough: the source is open here, but the target still isn't.
  EXPECT_FALSE(CopyFileContents(a, b));
  ASSERT_TRUE(OpenFileForWrite(b, dir.File("b")));
  ASSERT_TRUE(b.Write("head-"));
  char c;
  // Moves the descriptor one byte forward. A copy that went on from there would give "head-ource".
  ASSERT_EQ(::read(a.Fd(), &c, 1), 1);  // the copy still starts at the source's start
  EXPECT_TRUE(CopyFileContents(a, b));
  b.Close();
  EXPECT_EQ(ReadAll(dir.File("b")), "head-source");
}

TEST(FileHelpers, CopyIntoAReadOnlyDescriptorIsAFailureNotASuccess) {
  TempDir dir;
  MessageRecorder boxes;
  WriteRaw(dir.File("a"), "data");
  CReportFile a, b;
  ASSERT_TRUE(a.OpenForRead(dir.File("a")));
  ASSERT_TRUE(b.OpenForRead(dir.File("a")));
  // Both files are open, so the copy gets past that check and fails on writing, which must return
  // false and show one box.
  EXPECT_FALSE(CopyFileContents(a, b));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].title, "Информация");
}

TEST(FileHelpers, WriteTextFileReportsFailures) {
  TempDir dir;
  MessageRecorder boxes;
  EXPECT_TRUE(WriteTextFile(dir.File("t.txt"), "abc\r\n"));
  EXPECT_EQ(ReadAll(dir.File("t.txt")), "abc\r\n");
  // The second write replaces the longer old content completely, so no remainder of "abc" follows
  // the "x".
  EXPECT_TRUE(WriteTextFile(dir.File("t.txt"), "x"));
  EXPECT_EQ(ReadAll(dir.File("t.txt")), "x");
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_FALSE(WriteTextFile(dir.File("no/such/t.txt"), "x"));
  EXPECT_EQ(boxes.Count(), 1u);
  // This Linux device can be opened, but writes to it fail for lack of space. It covers failures
  // after opening, while the missing folder above covers failure to open.
  if (std::filesystem::exists("/dev/full")) {
    boxes.Clear();
    EXPECT_FALSE(WriteTextFile("/dev/full", "x"));
    EXPECT_EQ(boxes.Count(), 1u);
  }
}

// Every ".xls" is removed from the file name before one is appended, so "a.xlsb.xls" becomes
// "ab.xls". Only the part after the last slash changes, which spares the folder "/r.xls", and a
// path without a slash comes back untouched.
TEST(FileHelpers, ReplaceFileExtension) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/r/report.xls.xls", "/r/report.xls"}, {"/r/data", "/r/data.xls"},
      {"/r.xls/a", "/r.xls/a.xls"},           {"report.xls.xls", "report.xls.xls"},
      {"/r/a.xlsb.xls", "/r/ab.xls"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceFileExtension(c.in, ".xls"), c.out) << c.in;
}

TEST(FileHelpers, DeleteFilesByMaskKeepsFoldersAndClosesTheFile) {
  TempDir dir;
  MessageRecorder boxes;
  WriteRaw(dir.File("a.tmp"), "1");
  WriteRaw(dir.File("b.tmp"), "2");
  WriteRaw(dir.File("c.keep"), "3");
  std::filesystem::create_directory(dir.File("d.tmp"));
  CReportFile f;
  // The file is held open on one of the matching names, so deletion has to close it first.
  ASSERT_TRUE(OpenFileForWrite(f, dir.File("a.tmp")));
  EXPECT_TRUE(DeleteFilesByMask(f, dir.File("*.tmp")));
  EXPECT_FALSE(f.IsOpen());
  EXPECT_FALSE(std::filesystem::exists(dir.File("a.tmp")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("b.tmp")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("c.keep")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("d.tmp")));
  // A mask that matches nothing counts as success and shows no box.
  EXPECT_TRUE(DeleteFilesByMask(f, dir.File("*.none")));
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST(Confirmation, AskedUnlessTheSwitchIsGiven) {
  MessageRecorder boxes;
  // The switch is global, so its value is saved here and restored at the end for the other tests.
  const int saved = AskConfirmation;
  AskConfirmation = 1;
  // The scripted answers are used up in order: Yes makes the first call true, No makes the second
  // false.
  boxes.Script({platform::Answer::Yes, platform::Answer::No});
  EXPECT_TRUE(ConfirmOperation());
  EXPECT_FALSE(ConfirmOperation());
  ASSERT_EQ(boxes.Count(), 2u);
  EXPECT_EQ(boxes.Boxes()[0].title, "Подтверждение");
  EXPECT_EQ(boxes.Boxes()[0].text, "Вы действительно хотите выполнить эту операцию?");
  EXPECT_EQ(boxes.Boxes()[0].icon, platform::Icon::Question);
  EXPECT_EQ(boxes.Boxes()[0].buttons, platform::Buttons::YesNo);
  AskConfirmation = AskConfirmationFromArgs({"ar_ohrk"});
  EXPECT_TRUE(ConfirmOperation());
  // The count stays at 2, so the third call returned true without asking.
  EXPECT_EQ(boxes.Count(), 2u);
  AskConfirmation = saved;
}

TEST(Confirmation, OnlyTheExactWordSwitchesItOff) {
  using V = std::vector<std::string>;
  EXPECT_EQ(AskConfirmationFromArgs(V{"ar_ohrk"}), 0);
  // Spaces, other letter case or a second argument all leave the question on; the word must be the
  // sole argument.
  for (const V& v : {V{}, V{" ar_ohrk"}, V{"AR_OHRK"}, V{"ar_ohrk", "x"}, V{"ar_ohrk "}, V{"no_pass"}})
    EXPECT_EQ(AskConfirmationFromArgs(v), 1);
}

}  // namespace
