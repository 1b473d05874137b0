/*
 * Edits an array of 64 device words through a modal table in which row r stands for address r + 1
 * and for the word of that index. exec() first fills the combo and brings the words into a common
 * form through Refill; a type picked in the combo then rewrites the word of the current row, and
 * accept() decides whether the words may leave the dialog. Changes go straight into the array
 * given to SetWords, so EditDeviceListWords hands over a copy and takes it back only on OK.
 */
#include "config/dlg_device_list.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <cstring>

#include "app/main_dialog.h"
#include "device/ext_devices.h"
#include "device/image_text.h"
#include "platform/message_box.h"
#include "platform/qt/qt_platform.h"
#include "ui/qt/combo_helpers.h"

namespace {

QString U(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

constexpr int kWords = 64;
constexpr int kSpeedCode = 10;
constexpr int kProtocolCode = 2;

// The rows of combo 1120 with the kind and variant each one stores.
struct TypeRow {
  const char* text;
  int kind;
  int variant;
};
// The texts serve as keys: OnTypeSelected finds kind and variant by the picked text, and
// ShowCurrentType looks the type text of the table up among the combo entries.
constexpr TypeRow kTypeRows[] = {
    {"нет", 0, 0}, {"КАДМ-1", 1, 0}, {"КАДМ-2", 1, 1}, {"КАДМ-3", 1, 2}, {"Ввод/вывод", 2, 0},
};

}  // namespace

// The count is clamped to 0..63, so the highest shown address is still an index into the 64 words.
CDlgDeviceList::CDlgDeviceList(int addressCount, int maxModuleAddress, QWidget* parent)
    : QDialog(parent),
      addressCount_(std::clamp(addressCount, 0, kWords - 1)),
      maxModuleAddress_(maxModuleAddress) {
  setObjectName(QString::number(IDD_DEVICE_LIST));
  setWindowTitle(U("Список устройств"));
  resize(420, 360);
  auto* listLabel = new QLabel(U("Список устройств:"), this);
  listLabel->setTextFormat(Qt::PlainText);
  listLabel->setGeometry(10, 8, 380, 18);
  list_ = new QTableWidget(0, 3, this);
  list_->setObjectName("1003");
  list_->setGeometry(10, 28, 400, 240);
  list_->setHorizontalHeaderLabels({U("Сет.номер"), U("Тип"), U("Исполнение")});
  for (int c = 0; c < 3; ++c) list_->horizontalHeaderItem(c)->setTextAlignment(Qt::AlignCenter);
  list_->setColumnWidth(0, 60);
  list_->setColumnWidth(1, 120);
  list_->setColumnWidth(2, 150);
  list_->verticalHeader()->hide();
  list_->setShowGrid(true);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* typeLabel = new QLabel(U("Тип устройства:"), this);
  typeLabel->setTextFormat(Qt::PlainText);
  typeLabel->setGeometry(10, 278, 110, 22);
  type_ = new QComboBox(this);
  type_->setObjectName("1120");
  type_->setGeometry(122, 276, 150, 24);
  clear_ = new QPushButton(U("Очистить"), this);
  clear_->setObjectName("1117");
  clear_->setGeometry(290, 276, 120, 26);
  clear_->setAutoDefault(false);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
  QPushButton* cancel = buttons->addButton(U("Отмена"), QDialogButtonBox::RejectRole);
  ok->setObjectName("IDOK");
  cancel->setObjectName("IDCANCEL");
  buttons->setGeometry(10, 318, 400, 30);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Refill changes rows and current cell itself; filling_ keeps those signals away from
  // OnItemChanged while the rows are incomplete.
  connect(list_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
    if (!filling_) OnItemChanged(row);
  });
  // activated is raised by the user's choice only, so ShowCurrentType can set the index without a
  // word being rewritten.
  connect(type_, &QComboBox::activated, this, [this](int index) { OnTypeSelected(index); });
  connect(clear_, &QPushButton::clicked, this, [this] { OnClear(); });
}

int CDlgDeviceList::exec() {
  if (!OnInitDialog()) return QDialog::Rejected;
  return QDialog::exec();
}

bool CDlgDeviceList::OnInitDialog() {
  if (!words_) return false;
  type_->clear();
  for (const TypeRow& r : kTypeRows) type_->addItem(U(r.text));
  // No row shows these addresses, so a device left there could not be seen or removed: with 10
  // addresses shown, words 11 to 63 become 0.
  for (int a = addressCount_ + 1; a < kWords; ++a) words_[a] = 0;
  Refill();
  return true;
}

// Items are created on first use and afterwards only get new text. The clearContents call in
// Refill deletes them, so each refill makes them anew.
void CDlgDeviceList::ShowRow(int row) {
  const int a = row + 1;
  const NetDeviceTexts t = DecodeNetDevice(words_[a]);
  const QString texts[3] = {U(imagetext::Format("%.2d", a)), U(t.type), U(t.execution)};
  for (int c = 0; c < 3; ++c) {
    QTableWidgetItem* item = list_->item(row, c);
    if (!item) {
      item = new QTableWidgetItem;
      item->setTextAlignment(Qt::AlignCenter);
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
      list_->setItem(row, c, item);
    }
    item->setText(texts[c]);
  }
}

void CDlgDeviceList::ShowCurrentType() {
  // With no addresses shown the table is empty and there is no item to read.
  if (currentRow_ < 0 || currentRow_ >= list_->rowCount()) return;
  type_->setCurrentIndex(FindComboString(type_, list_->item(currentRow_, 1)->text().toStdString()));
}

void CDlgDeviceList::Refill() {
  if (!words_) return;
  filling_ = true;
  currentRow_ = 0;
  list_->clearContents();
  list_->setRowCount(addressCount_);
  for (int a = 1; a <= addressCount_; ++a) {
    uint16_t& w = words_[a];
    // Kind and variant come from the old word, read before the assignment; protocol and speed are
    // replaced even for a row without a device.
    w = MakeExtDeviceWord(ExtDeviceKind(w), kProtocolCode, kSpeedCode, ExtDeviceVariant(w));
    ShowRow(a - 1);
  }
  if (addressCount_ > 0) {
    list_->setCurrentCell(0, 0);
    list_->selectRow(0);
  }
  filling_ = false;
  ShowCurrentType();
}

void CDlgDeviceList::OnItemChanged(int row) {
  // Qt reports -1 when no cell is current; row 0 stands in for it.
  currentRow_ = row < 0 ? 0 : row;
  ShowCurrentType();
}

void CDlgDeviceList::OnTypeSelected(int index) {
  if (!words_ || index < 0 || currentRow_ < 0 || currentRow_ >= addressCount_) return;
  const std::string text = type_->itemText(index).toStdString();
  for (const TypeRow& r : kTypeRows) {
    if (text != r.text) continue;
    uint16_t& w = words_[currentRow_ + 1];
    // Picking "КАДМ-2" in row 2 puts kind 1 and variant 1 into word 3; protocol and speed are
    // carried over from the old word.
    w = MakeExtDeviceWord(r.kind, ExtDeviceProtocol(w), ExtDeviceSpeed(w), r.variant);
    ShowRow(currentRow_);
    return;
  }
}

void CDlgDeviceList::OnClear() {
  if (!words_) return;
  for (int a = 0; a < kWords; ++a) words_[a] = 0;
  Refill();
}

void CDlgDeviceList::accept() {
  if (!words_) return QDialog::reject();
  for (int a = 0; a < kWords; ++a) {
    uint16_t& w = words_[a];
    const int kind = ExtDeviceKind(w);
    if (kind == 0) {
      // Refill puts protocol and speed codes into empty rows too; an address without a device
      // leaves the dialog as a plain 0.
      w = 0;
    } else if (kind == 1 && a > maxModuleAddress_) {
      platform::MessageBox(platform::MainWindow(),
                           imagetext::Format("Аналоговые модули могут использоваться только в диапазоне сетевых "
                                             "адресов %.3d - %.3d.",
                                             1, maxModuleAddress_),
                           "Информация", platform::Icon::Information);
      // QDialog::accept is not reached, so the dialog stays open. With a limit of 2, "КАДМ-1" at
      // address 3 is refused while "Ввод/вывод" there passes.
      return;
    }
  }
  QDialog::accept();
}

// The array must hold 64 words, as all 128 bytes are copied in and, on OK, back.
bool EditDeviceListWords(uint16_t* words, QWidget* parent) {
  if (!words) return false;
  uint16_t copy[kWords];
  std::memcpy(copy, words, sizeof copy);
  CDlgDeviceList dlg(10, 2, parent);
  dlg.SetWords(copy);
  if (dlg.exec() != QDialog::Accepted) return false;
  std::memcpy(words, copy, sizeof copy);
  return true;
}

void InstallDeviceListEditor() {
  CMainDialog::SetDeviceListEditor([](CMainDialog& dialog, uint16_t* words) {
    return EditDeviceListWords(words, &dialog);
  });
}
