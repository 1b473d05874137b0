// The archive page against the simulator: the archive information, the selection and
// the records with their texts.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <cstring>

#include "platform/text1251.h"
#include "service/dlg_rm740_archive.h"
#include "service_rig.h"
#include "ui/archive_texts.h"

namespace {

using service_rig::ServiceRig;

struct ArchivePageTest : ServiceRig {
  CDlgRM740Archive* page = nullptr;
  QTableWidget* list = nullptr;
  QPlainTextEdit* box = nullptr;

  void Open() {
    Connect();
    // The assertions of Connect end Connect alone, so without this check Open would go on to look
    // for a page after a failed connection.
    if (HasFatalFailure()) return;
    page = Page<CDlgRM740Archive>();
    ASSERT_NE(page, nullptr);
    list = Control<QTableWidget>(page, IDC_ARCHIVE_LIST);
    box = Control<QPlainTextEdit>(page, IDC_RECORD_BOX);
    ASSERT_TRUE(list && box);
  }
  void Click(int id) { Control<QPushButton>(page, id)->click(); }
  // Fills in the selection without writing it; the caller clicks the write button. File and record
  // count from zero, so file "1" is the one a refusal calls №2.
  void Select(int type, const char* file, const char* record) {
    Choose(Control<QComboBox>(page, IDC_ARCHIVE_TYPE), type);
    Type(Control<QLineEdit>(page, IDC_ARCHIVE_FILE), file);
    Type(Control<QLineEdit>(page, IDC_ARCHIVE_RECORD), record);
  }
  // Reads the archive information again. The tests need it after changing the simulator's file
  // count, so that the page's list catches up. A failed ASSERT leaves this helper, not the calling
  // test.
  void Refresh() {
    Click(IDC_REFRESH_ARCHIVE_INFO);
    ASSERT_TRUE(WaitDone()) << Result().toStdString();
  }
  // QTableWidget::item gives null outside the table, so the tests assert the row count before they
  // read cells.
  std::string Cell(int row, int column) { return list->item(row, column)->text().toStdString(); }
};

TEST_F(ArchivePageTest, ArchiveInformationListsTheTypesAndAtMostTenFiles) {
  Open();
  // Read by the connect: the simulator's five types and no emergency files.
  ASSERT_EQ(list->columnCount(), 6);
  EXPECT_EQ(list->horizontalHeaderItem(0)->text(), QString::fromUtf8("Тип значений"));
  ASSERT_EQ(list->rowCount(), 5);
  EXPECT_EQ(Cell(2, 0), "Регистратор");
  EXPECT_EQ(Cell(2, 1), "102");
  EXPECT_EQ(Cell(2, 2), "2");
  EXPECT_EQ(Cell(2, 3), "4");
  EXPECT_EQ(Cell(2, 4), "нет");
  EXPECT_EQ(Cell(2, 5), "");
  // Three files fit under the limit and give 5 + 3 = 8 rows; twelve are cut to ten and give 5 + 10
  // = 15.
  for (uint8_t count : {uint8_t{3}, uint8_t{12}}) {
    SCOPED_TRACE(int(count));
    device->SetEmergencyFileCount(count);
    Refresh();
    ASSERT_EQ(list->rowCount(), 5 + std::min<int>(count, 10));
    // File rows follow the five type rows, so row 7 is the third file, whose label counts from
    // zero.
    EXPECT_EQ(Cell(7, 0), "Архив НС (файл №2)");
    EXPECT_EQ(Cell(7, 2), "20");
    EXPECT_EQ(Cell(7, 4), "нет");
    EXPECT_EQ(Cell(7, 5), "03.12.2026 10:02:00");
  }
}

TEST_F(ArchivePageTest, SelectionsAreCheckedAndWrittenToTheController) {
  Open();
  device->SetEmergencyFileCount(2);
  Refresh();
  // The rows sit on both sides of each limit. Type 4 takes record 3 and refuses 4, so a record
  // equal to the index is already too high. With two emergency files, file 2 is refused; file 1
  // holds ten records, so 9 passes and 10 does not, and file 0 holds none, so even record 0 fails.
  struct Case {
    int type;
    const char* file;
    const char* record;
    const char* refusal;  // null: written
  } cases[] = {
      {0, "0", "999", nullptr},
      {1, "0", "0", nullptr},  // type 1 writes at index 1
      {1, "0", "1", "При незакольцованном архиве номер записи не может быть больше, чем индекс записи!"},
      {4, "0", "3", nullptr},
      {4, "0", "4", "При незакольцованном архиве номер записи не может быть больше, чем индекс записи!"},
      {5, "2", "0", "В приборе содержится только 2 файлов!"},
      {5, "1", "10", "Файл №2 содержится только 10 записей!"},
      {5, "1", "9", nullptr},
      {5, "0", "0", "Файл №1 содержится только 0 записей!"},
  };
  // Counts the accepted rows alone, so a refused selection that still reached the controller would
  // show as a surplus at the next accepted row.
  size_t written = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + c.file + "/" + c.record);
    Select(c.type, c.file, c.record);
    boxes.Clear();
    Click(IDC_WRITE_SELECTION);
    if (c.refusal) {
      ASSERT_EQ(boxes.Count(), 1u);
      EXPECT_EQ(boxes.Texts()[0], c.refusal);
      EXPECT_EQ(boxes.Boxes()[0].title, "Информация");
      EXPECT_FALSE(dlg->WorkerAlive());
      // Not the success of the write before it.
      EXPECT_TRUE(WaitFor([&] { return Result() == QString::fromUtf8(kOperationFailedText); }, 5000))
          << Result().toStdString();
      continue;
    }
    ASSERT_TRUE(WaitDone()) << Result().toStdString();
    const auto sel = device->ArchiveSelections();
    ASSERT_EQ(sel.size(), ++written);
    const int record = std::atoi(c.record);
    // Type and record are sent low byte first, in bytes 0-1 and 4-5, with the file in byte 2.
    // Record 999, 0x03E7, travels as E7 03.
    EXPECT_EQ(sel.back()[0] | (sel.back()[1] << 8), c.type);
    EXPECT_EQ(sel.back()[2], std::atoi(c.file));
    EXPECT_EQ(sel.back()[4] | (sel.back()[5] << 8), record);
  }
  // The record read back is the one the selection named.
  Click(IDC_READ_RECORD);
  ASSERT_TRUE(WaitDone()) << Result().toStdString();
  // The last accepted row was 5/1/9; the refused 5/0/0 after it must not have replaced it.
  EXPECT_TRUE(box->toPlainText().contains(QString::fromUtf8("Архив 5 запись 9"))) << box->toPlainText().toStdString();
  // Over ten files the checks stop at the tenth entry.
  device->SetEmergencyFileCount(12);
  Refresh();
  // File "10" is the eleventh, one past the ten entries kept, although the device reports twelve.
  Select(5, "10", "0");
  boxes.Clear();
  Click(IDC_WRITE_SELECTION);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Texts()[0], "В приборе содержится только 10 файлов!");
}

TEST_F(ArchivePageTest, RecordsAreShownWithTheirTextsAsPlainText) {
  Open();
  std::vector<uint8_t> record(5120, 0);
  // Day, month, two-digit year, hour, minute and second, shown below as 19.12.2026 05:04:03.
  const uint8_t stamp[6] = {19, 12, 26, 5, 4, 3};
  std::memcpy(record.data(), stamp, 6);
  // Flags are numbered from the top bit of each byte, starting at byte 328. Number 1377 is 172 * 8
  // + 1, so it sets 0x40 in byte 500.
  for (int n : {2, 1377, 2400}) record[328 + n / 8] |= static_cast<uint8_t>(0x80 >> (n % 8));
  record[636] = 0x10;  // 1808
  record[637] = 0x07;
  record[638] = 0xA0;  // 2464: none
  record[639] = 0x09;
  // Markup in the texts shows how the page inserts them: taken as HTML, the tag would vanish from
  // toPlainText.
  text1251::WriteField(record.data() + 296, 32, "Авария <b>");
  record[640] = 3;
  record[641] = 11;
  device->SetWorkRecord(record);
  device->SetTextRecords("Уставка <i>1</i> & 2", "Вход администратора");

  Select(2, "0", "1");
  Click(IDC_WRITE_SELECTION);
  ASSERT_TRUE(WaitDone()) << Result().toStdString();
  Click(IDC_READ_RECORD);
  ASSERT_TRUE(WaitDone()) << Result().toStdString();
  QString expected = QString::fromStdString(archive::WorkRecordText(record.data(), root->Operation().Image()));
  // QPlainTextEdit returns its lines separated by a bare \n, so the formatter's line ends are
  // adapted before comparing.
  expected.replace("\r\n", "\n");
  EXPECT_EQ(box->toPlainText(), expected);
  const std::string shown = box->toPlainText().toStdString();
  // The expected text above comes from the formatter itself; these literal lines check the wording
  // it produces.
  for (const char* line : {"19.12.2026 05:04:03", "Ан.п.1 обрыв", "нс Регулятор N1 з", "Нет связи!(Модуль1)",
                           "нс насос.гр N1", "Авария <b>", "Состояние №3", "Руководитель 3"})
    EXPECT_NE(shown.find(line), std::string::npos) << line;

  const struct {
    int type;
    const char* text;
  } texts[] = {{3, "Уставка <i>1</i> & 2"}, {4, "Вход администратора"}};
  for (const auto& t : texts) {
    // The type alone is changed between the reads, with no click on the write button, and the text
    // must follow it.
    Choose(Control<QComboBox>(page, IDC_ARCHIVE_TYPE), t.type);
    Click(IDC_READ_RECORD);
    ASSERT_TRUE(WaitDone()) << Result().toStdString();
    EXPECT_EQ(box->toPlainText(), QString::fromUtf8(t.text) + "\n");
  }
  EXPECT_EQ(boxes.Count(), 0u);
}

}  // namespace
