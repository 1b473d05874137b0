/*
 * Shows what the controller's archives contain and lets the user select and read single records.
 * The type, file and record fields are written into the selection block of the operation's
 * register image, and the write is started only if the archive information already held there
 * shows that the record exists. Information messages refill the table from the same image. Record
 * texts arrive through the three Show methods, which share one read-only box. The position of an
 * entry in the type list is the type number used throughout.
 */
#include "service/dlg_rm740_archive.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <cstring>

#include "config/page_commands.h"
#include "device/rm740_operation.h"
#include "platform/message_box.h"
#include "ui/archive_texts.h"
#include "common/messages.h"
#include "ui/numeric_filters.h"
#include "ui/qt/numeric_edit.h"

namespace {

QString U(const std::string& s) { return QString::fromStdString(s); }

void Info(platform::Window* page, const std::string& text) {
  platform::MessageBox(page, text, "Информация", platform::Icon::Information);
}

// Joins two register bytes, low byte first: 34 12 in hex gives 1234.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

struct Column {
  const char* header;
  int width;
};
// The order must match the cells array in FillArchiveInfo, and the number of entries the six
// columns used there and in OnInitDialog.
constexpr Column kColumns[] = {{"Тип значений", 120}, {"Макс. записей", 100}, {"Инд. записи", 100},
                               {"Макс. длина", 100},  {"Закольц.", 100},      {"Дата", 120}};

}  // namespace

CDlgRM740Archive::CDlgRM740Archive() : CServicePage(IDD_RM740_ARCHIVE, QSize(660, 460)) {}

const PageClass* CDlgRM740Archive::RuntimeClass() { return PageClassOf<CDlgRM740Archive>("CDlgRM740Archive"); }

void CDlgRM740Archive::BuildControls() {
  list_ = Place(new QTableWidget(0, 6), IDC_ARCHIVE_LIST, QRect(7, 7, 646, 170));
  Label("Тип данных:", QRect(7, 188, 90, 20));
  type_ = Place(new QComboBox, IDC_ARCHIVE_TYPE, QRect(100, 186, 160, 24));
  Label("Файл:", QRect(272, 188, 40, 20));
  file_ = Place(new QLineEdit, IDC_ARCHIVE_FILE, QRect(314, 186, 40, 22));
  Label("Запись:", QRect(366, 188, 54, 20));
  recordNumber_ = Place(new QLineEdit, IDC_ARCHIVE_RECORD, QRect(422, 186, 60, 22));
  auto* write = Place(new QPushButton(QString::fromUtf8("Записать")), IDC_WRITE_SELECTION, QRect(494, 184, 76, 26),
                      IDC_WRITE_SELECTION);
  auto* read = Place(new QPushButton(QString::fromUtf8("Прочитать запись")), IDC_READ_RECORD,
                     QRect(7, 218, 160, 26), IDC_READ_RECORD);
  auto* refresh = Place(new QPushButton(QString::fromUtf8("Обновить информацию об архиве")),
                        IDC_REFRESH_ARCHIVE_INFO, QRect(175, 218, 240, 26), IDC_REFRESH_ARCHIVE_INFO);
  record_ = Place(new QPlainTextEdit, IDC_RECORD_BOX, QRect(7, 252, 646, 200));
  record_->setReadOnly(true);
  record_->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont font(QStringLiteral("Courier New"));
  font.setPointSize(8);
  font.setStyleHint(QFont::Monospace);
  record_->setFont(font);

  connect(file_, &QLineEdit::textChanged, this, [this] {
    if (!Device()) return;
    int v = 0;
    FilterIntEdit(file_, &v, 10, ui::kDigits, 2);
  });
  connect(recordNumber_, &QLineEdit::textChanged, this, [this] {
    if (!Device()) return;
    int v = 0;
    FilterIntEdit(recordNumber_, &v, 10, ui::kDigits, 4);
  });
  connect(write, &QPushButton::clicked, this, [this] { OnButtonWrite(); });
  connect(read, &QPushButton::clicked, this, [this] { OnButtonRead(); });
  connect(refresh, &QPushButton::clicked, this, [this] { OnButtonRefresh(); });
}

bool CDlgRM740Archive::OnInitDialog() {
  BuildControls();
  InitPage();
  initialised_ = 1;
  pageProperty.page = this;
  {
    using ui::AnchorAxis;
    const AnchorAxis toEdge{ui::START_KEEP, ANCHOR_WINDOW_EDGE};
    const AnchorAxis keepSize{ui::START_KEEP, ANCHOR_KEEP_SIZE};
    // Starts from an empty layout so that only the two controls below are anchored. The list
    // follows the window edge on one axis and keeps its size on the other; the record box follows
    // the edge on both.
    Anchors() = ui::AnchorLayout();
    Anchors().Add(IDC_ARCHIVE_LIST, toEdge, keepSize);
    Anchors().Add(IDC_RECORD_BOX, toEdge, toEdge);
  }
  LayoutControls(1);
  LayoutControls(0);
  for (int c = 0; c < 6; ++c) {
    auto* item = new QTableWidgetItem(QString::fromUtf8(kColumns[c].header));
    item->setTextAlignment(Qt::AlignCenter);
    list_->setHorizontalHeaderItem(c, item);
    list_->setColumnWidth(c, kColumns[c].width);
  }
  list_->verticalHeader()->hide();
  list_->setShowGrid(true);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The index of each name is written to the controller as the archive type and compared with
  // fixed numbers in OnButtonWrite and OnButtonRead, so reordering the names changes what is
  // selected.
  for (const char* name : archive::kArchiveTypeNames) type_->addItem(QString::fromUtf8(name));
  type_->setCurrentIndex(0);
  // Comes last because it does nothing until initialised_ is set, and the columns should be ready
  // for its rows.
  FillArchiveInfo();
  return true;
}

void CDlgRM740Archive::LayoutControls(int record) { CDlgParentWithMyProperty::LayoutControls(record); }

bool CDlgRM740Archive::OnUpdateCommand(CmdUI& cmd) {
  switch (cmd.id) {
    case IDC_WRITE_SELECTION:
    case IDC_READ_RECORD:
    case IDC_REFRESH_ARCHIVE_INFO:
      OnUpdateDeviceCommand(*this, cmd);
      return true;
    default:
      return CServicePage::OnUpdateCommand(cmd);
  }
}

intptr_t CDlgRM740Archive::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  switch (msg) {
    case UM_ARCHIVE_INFO_READ:
    case UM_IMAGE_REPLACED:
      FillArchiveInfo();
      return 0;
    case UM_REFRESH_PAGE:
      if (Device())
        for (CMyProperty* child : childPages)
          if (child) child->SendMessage(UM_REFRESH_PAGE, 0, 0);
      return 0;
    default:
      return CServicePage::OnMessage(msg, wParam, lParam);
  }
}

void CDlgRM740Archive::FillArchiveInfo() {
  CRm740Operation* op = Device();
  if (!op || !initialised_) return;
  // Old rows are dropped first, so repeated messages do not pile up duplicates. When there is no
  // device the method has already returned and the previous rows stay.
  list_->setRowCount(0);
  const auto rows = archive::ArchiveInfoRows(op->reg.at(rm740::kArchiveInfo));
  for (const archive::InfoRow& r : rows) {
    const int row = list_->rowCount();
    list_->insertRow(row);
    const std::string cells[6] = {r.type, r.maxRecords, r.recordIndex, r.maxLength, r.ring, r.date};
    for (int c = 0; c < 6; ++c) {
      auto* item = new QTableWidgetItem(U(cells[c]));
      item->setTextAlignment(Qt::AlignCenter);
      // The table takes ownership of the item and deletes it when the rows are cleared.
      list_->setItem(row, c, item);
    }
  }
}

void CDlgRM740Archive::OnButtonWrite() {
  CRm740Operation* op = Device();
  if (!op || !initialised_) return;
  const int type = type_->currentIndex() < 0 ? 0 : type_->currentIndex();
  const int file = ui::ParseInteger(file_->text().toStdString());
  const int record = ui::ParseInteger(recordNumber_->text().toStdString());
  uint8_t* sel = op->reg.at(rm740::kArchiveSelection);
  // Selection layout: type in bytes 0 and 1, file in byte 2, record in bytes 4 and 5, low byte
  // first. Record 300 is stored as 2C 01 in hex. Byte 3 is left as it stands.
  sel[0] = static_cast<uint8_t>(type);
  sel[1] = static_cast<uint8_t>(type >> 8);
  sel[2] = static_cast<uint8_t>(file);
  sel[4] = static_cast<uint8_t>(record);
  sel[5] = static_cast<uint8_t>(record >> 8);
  const uint8_t* info = op->reg.at(rm740::kArchiveInfo);
  if (type >= 1 && type <= 4) {
    // Entries are eight bytes long and indexed by type, so type 2 starts at offset 16.
    const uint8_t* entry = info + 8 * type;
    // Byte 6 is zero for an archive that does not wrap round. There the record index at bytes 2
    // and 3 is the first number not yet used: an index of 5 admits records 0 to 4. A wrapping
    // archive skips this check.
    if (entry[6] == 0 && record >= U16(entry + 2)) {
      op->ReportRefused();
      Info(this, "При незакольцованном архиве номер записи не может быть больше, чем индекс записи!");
      return;
    }
  } else if (type == 5) {
    // The block holds ten file entries; a larger count names no more of them.
    const int files = static_cast<int>(archive::EmergencyFileCount(info));
    // File numbers count from zero, so with 3 files the valid ones are 0 to 2. This test must
    // precede the read below, which uses file to compute an offset into the block.
    if (file >= files) {
      op->ReportRefused();
      Info(this, "В приборе содержится только " + std::to_string(files) + " файлов!");
      return;
    }
    // The twelve-byte file entries begin at offset 48, with the record count 8 bytes into each:
    // for file 2 it is read from 48 + 24 + 8 = 80.
    const int records = U16(info + 48 + 12 * file + 8);
    if (record >= records) {
      op->ReportRefused();
      // The message counts files from one, although the field counts from zero: entering 2 is
      // reported as file 3.
      Info(this, "Файл №" + std::to_string(file + 1) + " содержится только " + std::to_string(records) + " записей!");
      return;
    }
  }
  op->StartWriteValueType();
}

void CDlgRM740Archive::OnButtonRead() {
  CRm740Operation* op = Device();
  if (!op || !initialised_) return;
  const int type = type_->currentIndex() < 0 ? 0 : type_->currentIndex();
  uint8_t* sel = op->reg.at(rm740::kArchiveSelection);
  // Only the type is refreshed here. The file and record bytes keep what the image already holds,
  // so newly typed numbers take effect through OnButtonWrite.
  sel[0] = static_cast<uint8_t>(type);
  sel[1] = static_cast<uint8_t>(type >> 8);
  // Types 3 and 4 have read operations of their own; the rest, including an empty selection taken
  // as 0, are read as work records.
  switch (type) {
    case 3: op->StartReadBdChangeRecord(); break;
    case 4: op->StartReadAdminRecord(); break;
    default: op->StartReadWorkRecord(); break;
  }
}

void CDlgRM740Archive::OnButtonRefresh() {
  CRm740Operation* op = Device();
  if (!op || !initialised_) return;
  // The table is not touched here; it is refilled when UM_ARCHIVE_INFO_READ reaches OnMessage.
  op->StartOperationCode(OP_READ_ARCHIVE_INFO);
}

void CDlgRM740Archive::ShowText(const std::string& text) {
  if (!initialised_) return;
  QString shown = QString::fromStdString(text);
  // Reduces line ends to the single "\n" that Qt text uses.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  record_->setPlainText(shown);  // the names in it are the user's text
}

// A work record is put into text with the help of the configuration image, so the caller passes
// that along with the registers.
void CDlgRM740Archive::ShowWorkRecord(const Rm740RegisterImage& reg, const uint8_t* configImage) {
  ShowText(archive::WorkRecordText(reg.at(rm740::kWorkRecord), configImage));
}

// Administration and database change records share one text formatter and differ only in the
// register block they are taken from.
void CDlgRM740Archive::ShowAdminRecord(const Rm740RegisterImage& reg) {
  ShowText(archive::TextRecordText(reg.at(rm740::kAdminRecord)));
}

void CDlgRM740Archive::ShowBdChangeRecord(const Rm740RegisterImage& reg) {
  ShowText(archive::TextRecordText(reg.at(rm740::kBdChangeRecord)));
}
