/*
 * Edits two tables of the configuration image: base constants held in tenths, and an anti-bounce
 * time in milliseconds for each module. Each table is a list with one edit field for its current
 * row. Selecting a row loads the field from the image, and typing writes straight back to the
 * image and to the row's second cell. The row members name the record that the field writes to, so
 * row and field have to change together. The filling_ flag marks changes made by the program,
 * which the handlers must not take for user input.
 */
#include "config/dlg_basa_const.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <string>

#include "device/config_image.h"
#include "device/image_text.h"
#include "ui/numeric_filters.h"
#include "ui/qt/anchored_layout.h"
#include "ui/qt/numeric_edit.h"
#include "ui/scaled_value.h"

namespace {

QString U(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Creates the cell on first use, without the editable flag, so values change through the edit
// fields alone. The table takes ownership of the item.
void SetCell(QTableWidget* list, int row, int column, const QString& text) {
  QTableWidgetItem* item = list->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    list->setItem(row, column, item);
  }
  item->setText(text);
}

void SetUpList(QTableWidget* list, const QString& first, const QString& second) {
  list->setColumnCount(2);
  list->setHorizontalHeaderLabels({first, second});
  list->verticalHeader()->hide();
  list->setShowGrid(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setColumnWidth(0, list->width() / 2);
  list->setColumnWidth(1, list->width() / 2);
}

// The constant's text: digits and one point with one decimal, within the u16 field; the
// tenths it stands for, rounded.
int32_t CleanTenthsText(std::string& text) {
  // Passes repeat until one removes nothing. A pass that removes something shortens the text, so
  // five characters need at most five passes and a sixth to find nothing left; the counter
  // guarantees the end.
  for (size_t guard = text.size() + 1; guard > 0; --guard) {
    ui::CharRange removed;
    ui::FilterFloatText(text, nullptr, 11, "0123456789.", 1, &removed);
    if (removed.Empty()) break;
  }
  return ui::CleanScaledText(text, ui::kTenthsU16);
}

}  // namespace

CDlgRM740BasaConst::CDlgRM740BasaConst() : CDlgRM740SectionPage(IDD_RM740_BASA_CONST, QSize(560, 330)) {}

const PageClass* CDlgRM740BasaConst::RuntimeClass() {
  return PageClassOf<CDlgRM740BasaConst>("CDlgRM740BasaConst");
}

void CDlgRM740BasaConst::BuildControls() {
  constants_ = new QTableWidget(0, 2, this);
  constants_->setObjectName(QString::number(IDC_CONSTANT_LIST));
  constants_->setGeometry(10, 44, 260, 276);
  auto* l1 = new QLabel(QString::fromUtf8("Значение:"), this);
  l1->setTextFormat(Qt::PlainText);
  l1->setGeometry(10, 14, 70, 20);
  constantEdit_ = new QLineEdit(this);
  constantEdit_->setObjectName(QString::number(IDC_CONSTANT_VALUE));
  constantEdit_->setGeometry(85, 12, 100, 24);

  auto* l2 = new QLabel(QString::fromUtf8("Время антидребезга (мс):"), this);
  l2->setTextFormat(Qt::PlainText);
  l2->setGeometry(290, 0, 260, 18);
  modules_ = new QTableWidget(0, 2, this);
  modules_->setObjectName(QString::number(IDC_MODULE_LIST));
  modules_->setGeometry(290, 50, 260, 270);
  auto* l3 = new QLabel(QString::fromUtf8("Значение:"), this);
  l3->setTextFormat(Qt::PlainText);
  l3->setGeometry(290, 22, 70, 20);
  antiBounceEdit_ = new QLineEdit(this);
  antiBounceEdit_->setObjectName(QString::number(IDC_ANTI_BOUNCE));
  antiBounceEdit_->setGeometry(365, 20, 100, 24);

  // Filling the lists also moves the current cell, and the flag keeps those moves from being
  // handled as a selection.
  connect(constants_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
    if (!filling_) OnConstantRow(row);
  });
  connect(modules_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
    if (!filling_) OnModuleRow(row);
  });
  // The textEdited signal is not sent for setText, so putting the cleaned text back below does not
  // call this handler again.
  connect(constantEdit_, &QLineEdit::textEdited, this, [this](const QString& typed) {
    std::string text = typed.toStdString();
    const int32_t tenths = CleanTenthsText(text);
    const QString clean = QString::fromStdString(text);
    if (clean != typed) {
      // The caret moves left by the number of characters removed. If "12a3" with the caret at 3 is
      // cleaned to "123", the caret goes to 2, still between 2 and 3.
      const int caret = constantEdit_->cursorPosition() - int(typed.size() - clean.size());
      constantEdit_->setText(clean);
      constantEdit_->setCursorPosition(caret < 0 ? 0 : caret);
    }
    OnConstantEdit(tenths);
  });
  // Unlike textEdited, textChanged is also sent for setText, so OnAntiBounceEdit has to deal with
  // program changes and with being entered again from its own filter.
  connect(antiBounceEdit_, &QLineEdit::textChanged, this, [this] { OnAntiBounceEdit(); });
}

bool CDlgRM740BasaConst::OnInitDialog() {
  InitSectionPage();
  LayoutControls(1);
  LayoutControls(0);
  // Setting the current cells below sends selection signals before the values are filled in;
  // FillFromImage loads both fields at the end instead.
  FillingScope scope(filling_);
  SetUpList(constants_, QString::fromUtf8("Имя"), QString::fromUtf8("Значение"));
  constants_->setRowCount(int(BaseConstantNames.size()));
  for (size_t i = 0; i < BaseConstantNames.size(); ++i) {
    SetCell(constants_, int(i), 0, U(BaseConstantNames[i]));
    // Rows match constants one to one here, but image reads and writes go through this map, so a
    // different row order would need changes in this loop only.
    rowConstant_[i] = static_cast<uint8_t>(i);
  }
  constants_->setCurrentCell(0, 0);
  SetUpList(modules_, QString::fromUtf8("Модуль"), QString::fromUtf8("Значение"));
  modules_->setRowCount(kModuleRecords);
  // Labels count from 1 and records from 0, so "Модуль №1" is record 0.
  for (int i = 0; i < kModuleRecords; ++i)
    SetCell(modules_, i, 0, QString::fromStdString(imagetext::Format("Модуль №%d", i + 1)));
  modules_->setCurrentCell(0, 0);
  FillFromImage();
  return true;
}

void CDlgRM740BasaConst::LayoutControls(int record) {
  if (record) {
    using ui::AnchorAxis;
    layout_ = ui::AnchorLayout();
    const AnchorAxis keep{ui::START_KEEP, ANCHOR_KEEP_SIZE};
    // Both lists grow downwards with the page but keep their width, so they stay side by side
    // without overlapping.
    const AnchorAxis toBottom{ui::START_KEEP, ANCHOR_WINDOW_EDGE};
    layout_.Add(IDC_CONSTANT_LIST, keep, toBottom);
    layout_.Add(IDC_MODULE_LIST, keep, toBottom);
  }
  ::LayoutControls(this, layout_, record != 0);
  update();
}

void CDlgRM740BasaConst::OnSize(int width, int height) {
  CDlgRM740SectionPage::OnSize(width, height);
  if (SectionInitialised() && layout_.IsRecorded() && !children().isEmpty()) LayoutControls(0);
}

// Callers must have tested Image() and hold a FillingScope, as FillFromImage and OnConstantRow do;
// nothing is checked here.
void CDlgRM740BasaConst::ShowConstant() {
  const ConfigArea& c = Image()->config;
  const uint16_t tenths = c.baseConstants[rowConstant_[constantRow_]];
  FillScaledEdit(constantEdit_, tenths, ui::kTenthsU16);
}

void CDlgRM740BasaConst::ShowModule() {
  const uint16_t ms = Image()->config.moduleAntiBounce[moduleRow_];
  // This setText sends textChanged, so without filling_ set by the caller the value would be
  // handled as typed input.
  antiBounceEdit_->setText(QString::number(ms));
}

// Reloads both value columns and then the two fields for the rows already current, so a refresh
// keeps the user's place. It does nothing until the section is initialised and an image exists.
void CDlgRM740BasaConst::FillFromImage() {
  if (!SectionInitialised() || !Image()) return;
  FillingScope scope(filling_);
  const ConfigArea& c = Image()->config;
  for (int row = 0; row < constants_->rowCount(); ++row) {
    const uint16_t tenths = c.baseConstants[rowConstant_[row]];
    SetCell(constants_, row, 1, QString::fromStdString(ui::FormatScaled(tenths, ui::kTenthsU16)));
  }
  ShowConstant();
  for (int i = 0; i < kModuleRecords; ++i) {
    const uint16_t ms = c.moduleAntiBounce[i];
    SetCell(modules_, i, 1, QString::number(ms));
  }
  ShowModule();
}

void CDlgRM740BasaConst::OnConstantRow(int row) {
  if (!Image()) return;
  // A row of -1, sent when no cell is current, falls back to row 0, so constantRow_ stays a valid
  // index for the next edit.
  constantRow_ = row < 0 || row >= constants_->rowCount() ? 0 : row;
  FillingScope scope(filling_);
  ShowConstant();
}

void CDlgRM740BasaConst::OnModuleRow(int row) {
  if (!Image()) return;
  // The same fallback keeps moduleRow_ within the module records.
  moduleRow_ = row < 0 || row >= kModuleRecords ? 0 : row;
  FillingScope scope(filling_);
  ShowModule();
}

void CDlgRM740BasaConst::OnConstantEdit(int32_t tenths) {
  if (filling_ || !Image()) return;
  // The image holds tenths, so a field reading 12.5 is stored as 125.
  Image()->config.baseConstants[rowConstant_[constantRow_]] = static_cast<uint16_t>(tenths);
  SetCell(constants_, constantRow_, 1, constantEdit_->text());
}

void CDlgRM740BasaConst::OnAntiBounceEdit() {
  if (filling_ || !Image()) return;
  int value = 0;
  // The text is kept to detect a removal. When "12a" is typed, the filter sets "12", which enters
  // this handler again; that inner call stores 12, and the outer one then sees a different text
  // and returns.
  const QString before = antiBounceEdit_->text();
  FilterIntEdit(antiBounceEdit_, &value, 10, ui::kDigits, 4);
  if (antiBounceEdit_->text() != before) return;  // the removal's own change stored the rest
  Image()->config.moduleAntiBounce[moduleRow_] = static_cast<uint16_t>(value);
  SetCell(modules_, moduleRow_, 1, antiBounceEdit_->text());
}
