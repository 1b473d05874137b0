/*
 * Drives the exchange monitor window and checks its line limit, line breaks, clearing, saving and
 * the settings it stores. The text cases append to a CDlgIoMonitor and compare the block count and
 * plain text of its document, in which a trailing break opens one more, empty block. The save
 * cases put a lambda in place of the file chooser and record message boxes, then restore the
 * previous chooser after each save. The last two cases work on the shared profile, so they write
 * their own starting values before the window is made.
 */
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/profile.h"
#include "platform/text1251.h"
#include "sites/qt/dlg_io_monitor.h"
#include "ui/page_model.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"
#include "ui/qt/file_choosers.h"

namespace {

using testing_support::MessageRecorder;
using testing_support::TempDir;

QString Lines(int n) {
  QString s;
  for (int i = 0; i < n; ++i) s += QString("line %1\r\n").arg(i);
  return s;
}

TEST(IoMonitor, KeepsAtMostItsLineLimit) {
  struct Case {
    int lines;  // lines already held (blocks of the control)
    bool firstLost;
  } cases[] = {{1500, false}, {1501, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    CDlgIoMonitor m;
    // n - 1 line breaks make n lines, the last one empty.
    m.AppendText(Lines(c.lines - 1));
    ASSERT_EQ(m.Edit()->document()->blockCount(), c.lines);
    m.AppendText("next");
    const QString text = m.Edit()->toPlainText();
    EXPECT_EQ(text.startsWith("line 0\n"), !c.firstLost);
    if (c.firstLost) { EXPECT_TRUE(text.startsWith("line 1\n")); }
    EXPECT_TRUE(text.endsWith("next"));
  }
}

TEST(IoMonitor, AnyLineBreakCountsAndTheFirstLineGoesWithItsBreak) {
  CDlgIoMonitor m;
  // A lone CR, a lone LF and a CR LF pair count as one break each, so three breaks give four
  // blocks, the last one empty.
  m.AppendText("a\rb\nc\r\n");
  EXPECT_EQ(m.Edit()->document()->blockCount(), 4);
  for (int i = 0; i < 2000; ++i) m.AppendText("x\n");
  EXPECT_LE(m.Edit()->document()->blockCount(), CDlgIoMonitor::kMaxLines + 1);
  EXPECT_FALSE(m.Edit()->toPlainText().startsWith("a"));
  // If a removed line left its break behind, the text would start with an empty line instead of
  // "x".
  EXPECT_TRUE(m.Edit()->toPlainText().startsWith("x\n"));
}

TEST(IoMonitor, TextsAppendedTogetherEndAsAppendedOneByOne) {
  // Texts of one line, of several, without a break and empty, around the line limit.
  QStringList texts;
  // Each five texts bring 1 + 3 + 0 + 0 + 2 = 6 breaks, so the 340 groups bring 2040, enough to
  // force trimming. The last index, 1699, gives remainder 4 and so ends the run with a text of two
  // breaks.
  for (int i = 0; i < 1700; ++i) {
    switch (i % 5) {
      case 0: texts << QString("a%1\r\n").arg(i); break;
      case 1: texts << QString("b%1\nc%1\rd%1\r\n").arg(i); break;
      case 2: texts << QString("e%1").arg(i); break;
      case 3: texts << QString(); break;
      default: texts << QString("\r\nf%1\r\n").arg(i); break;
    }
  }
  CDlgIoMonitor single;
  for (const QString& t : texts) single.AppendText(t);
  // The last text's lines (two breaks) come on top of the limit until the next text.
  ASSERT_EQ(single.Edit()->document()->blockCount(), CDlgIoMonitor::kMaxLines + 2);
  ASSERT_FALSE(single.Edit()->toPlainText().startsWith("a0"));
  for (int batch : {2, 7, 64, 1700}) {
    SCOPED_TRACE(batch);
    CDlgIoMonitor m;
    // mid() shortens the last slice when the batch does not divide 1700: batches of 7 end with 6
    // texts, batches of 64 with 36.
    for (qsizetype i = 0; i < texts.size(); i += batch) m.AppendTexts(texts.mid(i, batch));
    EXPECT_EQ(m.Edit()->toPlainText(), single.Edit()->toPlainText());
    EXPECT_EQ(m.Edit()->document()->blockCount(), single.Edit()->document()->blockCount());
  }
}

TEST(IoMonitor, KeepsNoUndoHistoryBeforeOrAfterAClear) {
  CDlgIoMonitor m;
  // The second round repeats the checks on a document that OnClear has emptied; 1600 lines also
  // make the monitor trim, an edit that must leave no undo step either.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (int i = 0; i < 1600; ++i) m.AppendText(QString("line %1\r\n").arg(i));
    EXPECT_FALSE(m.Edit()->document()->isUndoRedoEnabled());
    EXPECT_EQ(m.Edit()->document()->availableUndoSteps(), 0);
    m.OnClear();
  }
}

TEST(IoMonitor, ATextOfManyLinesDoesNotLetTheMonitorGrowPastItsLimit) {
  CDlgIoMonitor m;
  for (int i = 0; i < 1000; ++i) m.AppendText(QString("a%1\r\nb%1\r\nc%1\r\n").arg(i));
  // Before each text the lines above the limit go: the last text's three lines stay on top.
  EXPECT_EQ(m.Edit()->document()->blockCount(), CDlgIoMonitor::kMaxLines + 3);
  EXPECT_TRUE(m.Edit()->toPlainText().endsWith("a999\nb999\nc999\n"));
  // The three extra lines go first, then "next" fills the empty last block without opening
  // another, which leaves exactly the limit.
  m.AppendText("next");
  EXPECT_EQ(m.Edit()->document()->blockCount(), CDlgIoMonitor::kMaxLines);
  EXPECT_TRUE(m.Edit()->toPlainText().endsWith("c999\nnext"));
}

TEST(IoMonitor, ClearEmptiesTheText) {
  CDlgIoMonitor m;
  m.AppendText("abc\r\n");
  m.OnClear();
  EXPECT_TRUE(m.Edit()->toPlainText().isEmpty());
}

TEST(IoMonitor, SavedTextIs1251WithCrLfAndForcedExtension) {
  TempDir dir;
  MessageRecorder boxes;
  CDlgIoMonitor m;
  m.AppendText("Запрос: 01 03\r\nОтвет\n");
  struct Case {
    std::string chosen;
    std::string written;
  } cases[] = {{"log.txt.txt", "log.txt"}, {"log", "log.txt"}, {"a.txtb", "ab.txt"}};
  // The expected names fit one rule: each ".txt" is taken out of the name and one is added at the
  // end, so "a.txtb" turns into "ab" and then "ab.txt".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    // The lambda holds references to this iteration's case, so the old chooser has to be back
    // before the iteration ends.
    auto old = ui::SetSaveFileChooser([&](QWidget*, const ui::SaveFileRequest& r) {
      EXPECT_EQ(r.title, QString::fromUtf8("Сохранить..."));
      EXPECT_EQ(r.filterName, QString::fromUtf8("Текстовые файлы (*.txt)"));
      return QString::fromStdString(dir.File(c.chosen));
    });
    m.OnSaveAs();
    ui::SetSaveFileChooser(old);
    std::ifstream f(dir.File(c.written), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    // The file is read in binary mode to see the real breaks: the lone LF after the second line
    // must have been written as CR LF.
    EXPECT_EQ(bytes, text1251::FromUtf8("Запрос: 01 03\r\nОтвет\r\n"));
    // The first two cases both write log.txt. A file left over would bring up the question about
    // replacing it and spoil the count of zero boxes.
    std::filesystem::remove(dir.File(c.written));
  }
  EXPECT_EQ(boxes.Count(), 0u);
  // A bare name without a folder is refused.
  auto old = ui::SetSaveFileChooser([](QWidget*, const ui::SaveFileRequest&) { return QString("bare.txt"); });
  m.OnSaveAs();
  ui::SetSaveFileChooser(old);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Texts()[0], "Ошибка выполнения!");
  EXPECT_FALSE(std::filesystem::exists("bare.txt"));
}

TEST(IoMonitor, AnExistingFileIsReplacedOnlyAfterTheQuestionAboutIt) {
  TempDir dir;
  MessageRecorder boxes;
  CDlgIoMonitor m;
  m.AppendText("new");
  struct Case {
    std::string chosen;  // the name typed; log.txt exists
    platform::Answer answer;
    std::string kept;
  } cases[] = {{"log", platform::Answer::No, "old"},
               {"log.txt.txt", platform::Answer::No, "old"},
               {"log", platform::Answer::Yes, "new"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    { std::ofstream(dir.File("log.txt"), std::ios::binary) << "old"; }
    boxes.Clear();
    // The recorder gives this answer to the question, so the save runs through without a user.
    boxes.Script({c.answer});
    auto old = ui::SetSaveFileChooser(
        [&](QWidget*, const ui::SaveFileRequest&) { return QString::fromStdString(dir.File(c.chosen)); });
    m.OnSaveAs();
    ui::SetSaveFileChooser(old);
    ASSERT_EQ(boxes.Count(), 1u);
    // The question has to name log.txt, the file really at risk, and not the name as typed.
    EXPECT_NE(boxes.Texts()[0].find(dir.File("log.txt")), std::string::npos);
    std::ifstream f(dir.File("log.txt"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()), c.kept);
    EXPECT_FALSE(std::filesystem::exists(dir.File(c.chosen == "log" ? "log" : "log.txt.txt")));
  }
}

TEST(IoMonitor, CloseHidesAndClearsShow) {
  platform::Profile& p = platform::GetProfile();
  // Show starts at 1, so the 0 read after the close must come from the close itself; the default
  // of -1 would reveal a missing value.
  p.WriteInt("Settings\\View\\IoMonitor", "Show", 1);
  CDlgIoMonitor m;
  m.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
  m.close();
  EXPECT_FALSE(m.isVisible());
  EXPECT_EQ(p.GetInt("Settings\\View\\IoMonitor", "Show", -1), 0);
}

TEST(IoMonitor, PlacementIsStoredOnlyWhenRestored) {
  platform::Profile& p = platform::GetProfile();
  ui::WindowPlacement stored;
  // The sides give a size of 440 - 40 = 400 by 350 - 50 = 300, which the new window must take
  // over.
  stored.normal = ui::Rect{40, 50, 440, 350};
  std::vector<uint8_t> longer = ui::EncodePlacement(stored);
  longer.resize(60, 0xEE);  // only the first 44 bytes are used
  p.WriteBinary("Settings\\Screen\\IoMonitor", "Position", longer);
  CDlgIoMonitor m;
  EXPECT_EQ(m.width(), 400);
  EXPECT_EQ(m.height(), 300);
  m.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
  m.resize(500, 320);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(p.GetBinary("Settings\\Screen\\IoMonitor", "Position", bytes));
  // The 60 bytes stored above are replaced by a plain 44-byte record as soon as the shown window
  // is resized.
  ASSERT_EQ(bytes.size(), 44u);
  auto now = ui::DecodePlacement(bytes);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->normal.Width(), 500);
  m.showMaximized();
  // Gives the window time to handle its change of state, so that a wrongly stored maximized size
  // would show up in the profile.
  QTest::qWait(20);
  ASSERT_TRUE(p.GetBinary("Settings\\Screen\\IoMonitor", "Position", bytes));
  now = ui::DecodePlacement(bytes);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->normal.Width(), 500);
}

}  // namespace
