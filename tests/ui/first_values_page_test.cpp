// The primary values page against the simulator: polling into the view and the log
// file, the log file's choice and the stop.
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextBrowser>
#include <fstream>
#include <sstream>

#include "platform/text1251.h"
#include "service/dlg_rm740_first_values.h"
#include "service_rig.h"
#include "ui/first_values_view.h"
#include "ui/qt/file_choosers.h"

namespace {

using service_rig::ServiceRig;

// Binary mode keeps the CR LF pairs that the log test splits on. A file that cannot be opened
// gives an empty string, so callers check for emptiness.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Empty pieces are kept, so text that ends with the separator gives a last empty piece: "a\r\n"
// split at "\r\n" is {"a", ""}. The separator must not be empty, or the loop would not advance.
std::vector<std::string> Split(const std::string& s, const std::string& sep) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    const size_t at = s.find(sep, from);
    out.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return out;
    from = at + sep.size();
  }
}

struct FirstValuesPageTest : ServiceRig {
  CDlgRM740FirstValues* page = nullptr;
  ui::SaveFileChooser previous;

  // prepareImage is only stored here, after the base set-up. A test that needs other channel types
  // can therefore wrap or replace it, as long as it does so before Open().
  void SetUp() override {
    ServiceRig::SetUp();
    // Module 1: I1 and I2 of type 1, F1 a frequency group; module 2 all of type 1.
    prepareImage = [](ConfigImage& image) {
      uint8_t* types = Bytes(image) + rm740::kImagePhysChannels;
      types[24] = 1;
      types[25] = 1;
      types[16] = 4;
      // A module takes 32 type bytes, so module 2 fills the indexes 32 to 63.
      for (int c = 0; c < 32; ++c) types[32 + c] = 1;
    };
  }
  void TearDown() override {
    // Restored after every test. The chooser installed by the log choice test refers to locals of
    // that test's body, so it must not stay installed for a later one.
    ui::SetSaveFileChooser(previous);
    ServiceRig::TearDown();
  }
  void Open() {
    Connect();
    // A failed ASSERT inside Connect() leaves only Connect(), so the failure has to be looked up
    // here before the page is used.
    if (HasFatalFailure()) return;
    page = Page<CDlgRM740FirstValues>();
    ASSERT_NE(page, nullptr);
  }
  QPushButton* Button(int id) { return Control<QPushButton>(page, id); }
  // The first reading of a run counts as a navigation and the later ones as refreshes, so the sum
  // is the number of readings shown. It keeps growing over several runs.
  int Readings() const { return page->Navigations() + page->Refreshes(); }
  // Reads until `count` readings were shown, then stops; the loop ends within a second.
  void Run(int count) {
    // The counters are not reset between runs, so the wait below is relative to this value.
    // `count` is a lower bound: more readings may arrive before the stop is pressed.
    const int before = Readings();
    Button(IDC_READ_FIRST_VALUES)->click();
    ASSERT_TRUE(WaitFor([&] { return Readings() >= before + count; }, 60000));
    Idle();
    EXPECT_FALSE(Button(IDC_READ_FIRST_VALUES)->isEnabled());
    EXPECT_FALSE(Control<QCheckBox>(page, IDC_WRITE_LOG)->isEnabled());
    PressTool(page->ToolBar(), ID_STOP_PROCESS);
    ASSERT_TRUE(WaitFor([&] { return !dlg->WorkerAlive(); }, 1000)) << "the loop did not end within a second";
    // A run ended by the stop command must report kAborted. Only after that are the read button
    // and the log check box expected to be enabled again.
    ASSERT_TRUE(WaitDone(5000, service_rig::kAborted)) << Result().toStdString();
    Idle();
    EXPECT_TRUE(Button(IDC_READ_FIRST_VALUES)->isEnabled());
    EXPECT_TRUE(Control<QCheckBox>(page, IDC_WRITE_LOG)->isEnabled());
  }
};

TEST_F(FirstValuesPageTest, ReadingsGoIntoTheViewAndTheLogLineByLine) {
  // The log settings go into the profile before Open(), so that the page finds them when it is
  // created. The file does not exist yet, which is why the first run must ask nothing.
  const std::string log = folder.File("values.xls");
  profile.WriteInt(kFirstValsSection, "CheckWriteLog", 1);
  profile.WriteString(kFirstValsSection, "LogFilePath", log);
  Open();
  Type(Control<QLineEdit>(page, IDC_PERIOD), "1");
  EXPECT_EQ(profile.GetInt(kFirstValsPeriodSection, "ReadFirstVals", 0), 1);
  // Saving the report is offered only once there is a reading to save: disabled here, enabled
  // after the first run.
  CmdUI save{ID_SAVE_REPORT};
  ASSERT_TRUE(page->OnUpdateCommand(save));
  EXPECT_FALSE(save.enabled);

  Run(3);
  // Three or more readings in one run load the view once and refresh it for the rest.
  EXPECT_EQ(page->Navigations(), 1);
  EXPECT_GE(page->Refreshes(), 2);
  EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts()[0] : "");
  ASSERT_TRUE(page->OnUpdateCommand(save));
  EXPECT_TRUE(save.enabled);
  const QString shown = page->View()->toPlainText();
  EXPECT_TRUE(shown.contains(QString::fromUtf8("АНАЛОГОВЫЙ МОДУЛЬ №1:")));
  EXPECT_TRUE(shown.contains(QString::fromUtf8("АНАЛОГОВЫЙ МОДУЛЬ №2:")));
  EXPECT_TRUE(shown.contains("F="));
  // The view's file is stored in code page 1251, so it is converted before the comparison with the
  // UTF-8 report text.
  EXPECT_EQ(text1251::ToUtf8(ReadFile(page->ViewPath())), page->ReportText());

  // A second run appends to the file (the engineer keeps it) under the one header.
  boxes.Script({platform::Answer::Yes});
  Run(1);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_NE(boxes.Texts()[0].find("Файл " + log + " уже существует!"), std::string::npos);
  // The second run loads the view anew, so the count goes from 1 to 2 even though the page stayed
  // open.
  EXPECT_EQ(page->Navigations(), 2);

  const std::string bytes = ReadFile(log);
  ASSERT_FALSE(bytes.empty());
  const std::vector<std::string> lines = Split(text1251::ToUtf8(bytes), "\r\n");
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines.back(), "");  // every line ends with CR LF
  EXPECT_EQ(lines[0], "Первичные значения\t");
  EXPECT_EQ(lines[1] + "\r\n", Split(first_values::LogHeader(), "\r\n")[1] + "\r\n");
  const size_t fields = Split(lines[1], "\t").size();
  // The stamp separates date and time parts with backslashes and ends in three digits after an
  // underscore, for example 05\11\2020 14\03\27_125.
  const QRegularExpression stamp(R"(^\d\d\\\d\d\\\d{4} \d\d\\\d\d\\\d\d_\d\d\d$)");
  // Two header lines and the empty piece after the last CR LF are not data. Runs of at least 3 and
  // 1 readings give at least 4 data lines.
  const size_t data = lines.size() - 3;
  EXPECT_GE(data, 4u);
  for (size_t i = 2; i + 1 < lines.size(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<std::string> f = Split(lines[i], "\t");
    EXPECT_EQ(f.size(), fields);
    EXPECT_TRUE(stamp.match(QString::fromStdString(f[0])).hasMatch()) << f[0];
    // The title must not turn up again between the rows of the first run and those appended by the
    // second.
    EXPECT_EQ(f[0].find("Первичные"), std::string::npos);
  }
  // The first reading: I1 of module 1 is value 48 of the block (1.5 each, + the read).
  const std::vector<std::string> first = Split(lines[2], "\t");
  // Field 0 is the time stamp, so I1 is field 1: 48 x 1.5 = 72, written with a decimal comma. F1
  // follows the same rule: 16 x 1.5 = 24.
  EXPECT_EQ(first[1], "72,000");
  EXPECT_EQ(first[3], "---");
  EXPECT_EQ(first[25], "24,0000");  // F1 (value 16 of the block): frequency, second, third value, count
}

// The texts of the view's document that are drawn struck through, in document order.
std::vector<std::string> StruckTexts(const QTextDocument& doc) {
  std::vector<std::string> out;
  // A fragment is a run of characters with one format inside one block. Struck texts in different
  // blocks therefore stay separate entries.
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().fontStrikeOut()) out.push_back(it.fragment().text().toStdString());
  return out;
}

TEST_F(FirstValuesPageTest, LaterReadingsKeepTheScrolledPlaceAndStruckCellsAreStruck) {
  // The base function is copied first and captured by value. Calling prepareImage from within its
  // own replacement would recurse without end.
  const auto types = prepareImage;
  prepareImage = [types](ConfigImage& image) {
    types(image);
    uint8_t* t = Bytes(image) + rm740::kImagePhysChannels;
    t[first_values::MapChannelIndex(2)] = 255;  // I3 of module 1: "D"
    t[first_values::MapChannelIndex(3)] = 9;    // I4: "Error"
  };
  Open();
  Type(Control<QLineEdit>(page, IDC_PERIOD), "1");
  const int before = Readings();
  Button(IDC_READ_FIRST_VALUES)->click();
  ASSERT_TRUE(WaitFor([&] { return Readings() > before; }, 60000));
  QScrollBar* bar = page->View()->verticalScrollBar();
  // Without a scroll range the position would be 0 before and after, and the checks below would
  // prove nothing.
  ASSERT_GT(bar->maximum(), 0) << "the view shows both modules at once";
  bar->setValue(bar->maximum());
  const int end = bar->value();
  // Counted after the scrolling, so the two refreshes waited for both come later than the move to
  // the end.
  const int refreshes = page->Refreshes();
  ASSERT_TRUE(WaitFor([&] { return page->Refreshes() >= refreshes + 2; }, 60000));
  EXPECT_EQ(bar->value(), end);
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(StruckTexts(*page->View()->document()), (std::vector<std::string>{"D", "Error"}));
  // The loop has no end of its own, so it is stopped before the fixture is torn down.
  PressTool(page->ToolBar(), ID_STOP_PROCESS);
  ASSERT_TRUE(WaitDone(5000, service_rig::kAborted)) << Result().toStdString();
}

TEST_F(FirstValuesPageTest, LogFileChoiceIsAskedForAndStoredWithOneExtension) {
  profile.WriteInt(kFirstValsSection, "CheckWriteLog", 1);
  profile.WriteString(kFirstValsSection, "LogFilePath", "");
  // The doubled extension is deliberate: the page must reduce "log.xls.xls" to "log.xls" in the
  // run, the profile and the edit field alike.
  const std::string chosen = folder.File("log.xls.xls");
  previous = ui::SetSaveFileChooser([&](QWidget*, const ui::SaveFileRequest& r) {
    EXPECT_EQ(r.title, QString::fromUtf8("Открыть..."));
    EXPECT_EQ(r.pattern, "*.xls");
    EXPECT_FALSE(r.confirmOverwrite);  // an existing log is chosen to be appended to, without a question
    return QString::fromStdString(chosen);
  });
  Open();
  Idle();
  EXPECT_TRUE(Button(IDC_BROWSE_LOG)->isEnabled());
  // One click leads through the message about the missing path and the file chooser into the run
  // itself, so the stored path can be checked right after it.
  Button(IDC_READ_FIRST_VALUES)->click();
  ASSERT_GE(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Texts()[0],
            "Установлена опция \"Записывать значения в файл\", но путь к файлу не задан! Необходимо задать путь к "
            "файлу!");
  const std::string stored = folder.File("log.xls");
  EXPECT_EQ(page->RunLogPath(), stored);
  EXPECT_EQ(profile.GetString(kFirstValsSection, "LogFilePath", ""), stored);
  EXPECT_EQ(Control<QLineEdit>(page, IDC_LOG_PATH)->text().toStdString(), stored);
  ASSERT_TRUE(WaitFor([&] { return Readings() >= 1; }));
  PressTool(page->ToolBar(), ID_STOP_PROCESS);
  ASSERT_TRUE(WaitIdle());
  EXPECT_FALSE(ReadFile(stored).empty());

  // The box off: no log, and the chooser is disabled.
  Control<QCheckBox>(page, IDC_WRITE_LOG)->click();
  // The default passed here is 1, so a result of 0 shows that the cleared box was really written
  // to the profile.
  EXPECT_EQ(profile.GetInt(kFirstValsSection, "CheckWriteLog", 1), 0);
  Idle();
  EXPECT_FALSE(Button(IDC_BROWSE_LOG)->isEnabled());
}

TEST_F(FirstValuesPageTest, ViewFileIsUniqueAndGoesWithThePage) {
  Open();
  const std::string path = page->ViewPath();
  ASSERT_FALSE(path.empty());
  // rfind with position 0 can match only at the start, so this tests for the prefix.
  EXPECT_EQ(path.rfind(platform::TempFolder() + "/tech_vals", 0), 0u) << path;
  EXPECT_TRUE(std::filesystem::exists(path));
  dlg->Shutdown();
  // The path was copied beforehand because destroying the dialog also destroys the page that
  // `page` points to.
  dlg.reset();
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
