#include "config/dlg_system.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTableWidget>
#include <cstring>

#include "device/config_image.h"
#include "device/image_text.h"
#include "ui/numeric_filters.h"
#include "ui/qt/numeric_edit.h"
#include "ui/string_tables.h"

namespace {

QString U(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Controls of template 250.
constexpr int IDC_START_MODE = 1053;
constexpr int IDC_BOILERS = 1074;
constexpr int IDC_CLOSED_SYSTEM = 1075;
constexpr int IDC_OUTDOOR_SOURCE = 1070;
constexpr int IDC_OUTDOOR_CONTRACT = 1093;
constexpr int IDC_OUTDOOR_CORRECTION = 1094;
constexpr int IDC_DAY_TABS = 1245;
constexpr int IDC_SCHEDULE = 1264;
constexpr int IDC_FROM_HOUR = 1189;
constexpr int IDC_TO_HOUR = 1190;
constexpr int IDC_DAY_MODE = 1191;
constexpr int kSetpointIds[4] = {1281, 1283, 1285, 1276};
constexpr int IDC_RANGE1_FROM = 1062, IDC_RANGE1_TO = 1063, IDC_RANGE1_DELTA = 1064;
constexpr int IDC_RANGE2_FROM = 1065, IDC_RANGE2_TO = 1066, IDC_RANGE2_DELTA = 1067;

constexpr const char* kDayNames[7] = {"Пнд.", "Вт.", "Ср.", "Чт.", "Птн.", "Сб.", "Вск."};
constexpr int kEndOfDay = 24;
constexpr int kDutyMode = 2;

// SystemFlags fields.
constexpr uint32_t kStartModeMask = 0x3;
constexpr int kBoilersShift = 2;
constexpr uint32_t kBoilersMask = 0xF << kBoilersShift;
constexpr uint32_t kClosedBit = 1u << 6;
constexpr uint32_t kMeasuredBit = 1u << 7;

QString Fixed(float v, int decimals) { return QString::fromStdString(ui::FormatFixed(static_cast<double>(v), decimals)); }

QString HourText(int hour) {
  return hour > 23 ? QString::fromUtf8("кон.") : QString::fromStdString(imagetext::Format("%.2d", hour));
}

// The number filter (digits, point, minus). False when it removed a character: the
// change that the removal raised has stored the clean text already.
bool FilterFloat(QLineEdit* edit, float* value, int decimals) {
  if (!edit) return false;
  const QString before = edit->text();
  FilterFloatEdit(edit, value, 12, ui::kDigitsPointMinus, decimals);
  return edit->text() == before;
}

}  // namespace

CDlgRM740System::CDlgRM740System() : CDlgRM740SectionPage(IDD_RM740_SYSTEM, QSize(800, 370)) {}

const PageClass* CDlgRM740System::RuntimeClass() { return PageClassOf<CDlgRM740System>("CDlgRM740System"); }

QComboBox* CDlgRM740System::Combo(int id) const { return findChild<QComboBox*>(QString::number(id)); }
QLineEdit* CDlgRM740System::Edit(int id) const { return findChild<QLineEdit*>(QString::number(id)); }

void CDlgRM740System::BuildControls() {
  auto label = [this](const char* text, QRect r, QWidget* parent = nullptr) {
    auto* l = new QLabel(QString::fromUtf8(text), parent ? parent : this);
    l->setTextFormat(Qt::PlainText);
    l->setGeometry(r);
  };
  auto combo = [this](int id, QRect r) {
    auto* c = new QComboBox(this);
    c->setObjectName(QString::number(id));
    c->setGeometry(r);
    return c;
  };
  auto edit = [this](int id, QRect r) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::number(id));
    e->setGeometry(r);
    return e;
  };
  const struct {
    int id;
    const char* text;
  } flagCombos[] = {{IDC_START_MODE, "Режим пуска:"},
                    {IDC_BOILERS, "Кол-во котлов:"},
                    {IDC_CLOSED_SYSTEM, "Закрытая система:"},
                    {IDC_OUTDOOR_SOURCE, "Исп. Тнв.:"}};
  int y = 10;
  for (const auto& f : flagCombos) {
    label(f.text, QRect(10, y + 2, 130, 20));
    QComboBox* c = combo(f.id, QRect(145, y, 110, 24));
    const int id = f.id;
    connect(c, &QComboBox::activated, this, [this, id](int index) { OnFlagCombo(id, index); });
    y += 30;
  }
  const struct {
    int id;
    const char* text;
  } outdoor[] = {{IDC_OUTDOOR_CONTRACT, "Тнв догов.:"}, {IDC_OUTDOOR_CORRECTION, "Тнв коррект.:"}};
  for (const auto& o : outdoor) {
    label(o.text, QRect(10, y + 2, 130, 20));
    QLineEdit* e = edit(o.id, QRect(145, y, 110, 24));
    const int id = o.id;
    connect(e, &QLineEdit::textChanged, this, [this, id] { OnOutdoorEdit(id); });
    y += 30;
  }
  y += 10;
  const char* setpointLabels[4] = {"Уставка комф.:", "Уставка экон.:", "Уставка деж.:", "Откл от уст.нижн.:"};
  for (int i = 0; i < 4; ++i) {
    label(setpointLabels[i], QRect(10, y + 2, 130, 20));
    QLineEdit* e = edit(kSetpointIds[i], QRect(145, y, 110, 24));
    connect(e, &QLineEdit::textChanged, this, [this, i] { OnSetpointEdit(i); });
    y += 30;
  }

  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QString::number(IDC_DAY_TABS));
  tabs_->setGeometry(270, 10, 300, 26);
  tabs_->setExpanding(false);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    if (!filling_) OnDayTab(index);
  });
  list_ = new QTableWidget(0, 4, this);
  list_->setObjectName(QString::number(IDC_SCHEDULE));
  list_->setGeometry(270, 36, 300, 290);
  connect(list_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { OnScheduleRow(row); });
  const struct {
    int id;
    const char* text;
    QRect labelRect, comboRect;
  } scheduleCombos[] = {{IDC_FROM_HOUR, "с:", QRect(270, 338, 20, 20), QRect(290, 336, 70, 24)},
                        {IDC_TO_HOUR, "по:", QRect(370, 338, 25, 20), QRect(395, 336, 70, 24)},
                        {IDC_DAY_MODE, "Режим:", QRect(472, 338, 48, 20), QRect(520, 336, 70, 24)}};
  for (const auto& s : scheduleCombos) {
    label(s.text, s.labelRect);
    QComboBox* c = combo(s.id, s.comboRect);
    const int id = s.id;
    connect(c, &QComboBox::activated, this, [this, id](int index) { OnScheduleCombo(id, index); });
  }

  auto* ranges = new QGroupBox(QString::fromUtf8("Суточный график:"), this);
  ranges->setGeometry(590, 10, 200, 150);
  const struct {
    int from, to, delta;
  } rangeIds[2] = {{IDC_RANGE1_FROM, IDC_RANGE1_TO, IDC_RANGE1_DELTA}, {IDC_RANGE2_FROM, IDC_RANGE2_TO, IDC_RANGE2_DELTA}};
  y = 32;
  for (const auto& r : rangeIds) {
    label("Время с:", QRect(600, y + 2, 55, 20));
    QLineEdit* from = edit(r.from, QRect(655, y, 30, 24));
    label("ч. по", QRect(690, y + 2, 35, 20));
    QLineEdit* to = edit(r.to, QRect(725, y, 30, 24));
    label("ч.     Дельта:", QRect(600, y + 32, 90, 20));
    QLineEdit* delta = edit(r.delta, QRect(690, y + 30, 90, 24));
    for (QLineEdit* e : {from, to}) {
      const int id = e->objectName().toInt();
      connect(e, &QLineEdit::textChanged, this, [this, id] { OnRangeHourEdit(id); });
    }
    const int id = r.delta;
    connect(delta, &QLineEdit::textChanged, this, [this, id] { OnRangeDeltaEdit(id); });
    y += 64;
  }
  ranges->lower();
}

bool CDlgRM740System::OnInitDialog() {
  InitSectionPage();
  FillingScope scope(filling_);
  for (std::string_view s : StartModeNames) Combo(IDC_START_MODE)->addItem(U(s));
  for (int n = 0; n <= 4; ++n) Combo(IDC_BOILERS)->addItem(QString::number(n));
  for (std::string_view s : tables::YesNoNames) Combo(IDC_CLOSED_SYSTEM)->addItem(U(s));
  for (std::string_view s : OutdoorSourceNames) Combo(IDC_OUTDOOR_SOURCE)->addItem(U(s));
  for (const char* d : kDayNames) tabs_->addTab(QString::fromUtf8(d));
  list_->setHorizontalHeaderLabels({"N", QString::fromUtf8("с:"), QString::fromUtf8("по:"), QString::fromUtf8("Режим")});
  const int widths[4] = {40, 40, 40, 100};
  for (int c = 0; c < 4; ++c) {
    list_->setColumnWidth(c, widths[c]);
    list_->horizontalHeaderItem(c)->setTextAlignment(Qt::AlignCenter);
  }
  list_->verticalHeader()->hide();
  list_->setShowGrid(true);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setRowCount(24);
  for (int e = 0; e < 24; ++e)
    for (int c = 0; c < 4; ++c) {
      auto* item = new QTableWidgetItem(c == 0 ? QString::number(e) : QString());
      item->setTextAlignment(Qt::AlignCenter);
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
      list_->setItem(e, c, item);
    }
  for (int id : {IDC_FROM_HOUR, IDC_TO_HOUR}) {
    for (int h = 0; h < 24; ++h) Combo(id)->addItem(QString::number(h));
    Combo(id)->addItem(QString::fromUtf8("кон."));
  }
  list_->setCurrentCell(0, 0);
  for (std::string_view s : DayModeNames) Combo(IDC_DAY_MODE)->addItem(U(s));
  tabs_->setCurrentIndex(day_);
  FillFromImage();
  return true;
}

uint32_t CDlgRM740System::Flags() const { return Image()->config.systemFlags; }

void CDlgRM740System::SetFlags(uint32_t flags) { Image()->config.systemFlags = flags; }

void CDlgRM740System::FillFromImage() {
  if (!SectionInitialised() || !Image()) return;
  FillingScope scope(filling_);
  ConfigArea& c = Image()->config;
  const uint32_t flags = Flags();
  Combo(IDC_START_MODE)->setCurrentIndex(static_cast<int>(flags & kStartModeMask));
  const int boilers = static_cast<int>((flags & kBoilersMask) >> kBoilersShift);
  Combo(IDC_BOILERS)->setCurrentIndex(boilers <= 4 ? boilers : -1);
  Combo(IDC_OUTDOOR_SOURCE)->setCurrentIndex((flags & kMeasuredBit) ? 1 : 0);
  Combo(IDC_CLOSED_SYSTEM)->setCurrentIndex((flags & kClosedBit) ? 1 : 0);

  const bool contract = (flags & kMeasuredBit) == 0;
  Edit(IDC_OUTDOOR_CONTRACT)->setText(Fixed(c.outdoorContract, 5));
  Edit(IDC_OUTDOOR_CORRECTION)->setText(Fixed(c.outdoorCorrection, 5));
  Edit(IDC_OUTDOOR_CONTRACT)->setEnabled(contract);
  Edit(IDC_OUTDOOR_CORRECTION)->setEnabled(contract);

  if (tabs_->currentIndex() != day_) tabs_->setCurrentIndex(day_);
  for (int e = 0; e < 24; ++e) {
    uint8_t* entry = c.weekSchedule[day_][e];
    // A day mode the controller does not know is shown and kept as duty.
    if (entry[2] >= 4) entry[2] = kDutyMode;
    list_->item(e, 1)->setText(HourText(entry[0]));
    list_->item(e, 2)->setText(HourText(entry[1]));
    list_->item(e, 3)->setText(U(DayModeNames[entry[2]]));
  }
  const uint8_t* current = c.weekSchedule[day_][row_];
  Combo(IDC_FROM_HOUR)->setCurrentIndex(current[0] <= kEndOfDay ? current[0] : -1);
  Combo(IDC_TO_HOUR)->setCurrentIndex(current[1] <= kEndOfDay ? current[1] : -1);
  Combo(IDC_DAY_MODE)->setCurrentIndex(current[2]);
  if (list_->currentRow() != row_) list_->setCurrentCell(row_, 0);

  for (int i = 0; i < 4; ++i) Edit(kSetpointIds[i])->setText(Fixed(c.setpoints[i], 3));

  const DailyRanges& r = c.dailyRanges;
  Edit(IDC_RANGE1_FROM)->setText(QString::number(r.fromHour1));
  Edit(IDC_RANGE1_TO)->setText(QString::number(r.toHour1));
  Edit(IDC_RANGE2_FROM)->setText(QString::number(r.fromHour2));
  Edit(IDC_RANGE2_TO)->setText(QString::number(r.toHour2));
  Edit(IDC_RANGE1_DELTA)->setText(Fixed(r.delta1, 5));
  Edit(IDC_RANGE2_DELTA)->setText(Fixed(r.delta2, 5));
}

void CDlgRM740System::OnFlagCombo(int id, int index) {
  if (filling_ || !Image() || index < 0) return;
  uint32_t flags = Flags();
  switch (id) {
    case IDC_START_MODE: flags = (flags & ~kStartModeMask) | (static_cast<uint32_t>(index) & kStartModeMask); break;
    case IDC_BOILERS:
      flags = (flags & ~kBoilersMask) | ((static_cast<uint32_t>(index) << kBoilersShift) & kBoilersMask);
      break;
    case IDC_CLOSED_SYSTEM: flags = index ? (flags | kClosedBit) : (flags & ~kClosedBit); break;
    case IDC_OUTDOOR_SOURCE: flags = index ? (flags | kMeasuredBit) : (flags & ~kMeasuredBit); break;
    default: return;
  }
  SetFlags(flags);
  if (id == IDC_OUTDOOR_SOURCE) FillFromImage();
}

void CDlgRM740System::OnOutdoorEdit(int id) {
  if (filling_ || !Image()) return;
  float v = 0;
  if (!FilterFloat(Edit(id), &v, 5)) return;
  if (id == IDC_OUTDOOR_CONTRACT) Image()->config.outdoorContract = v;
  else Image()->config.outdoorCorrection = v;
}

void CDlgRM740System::OnDayTab(int index) {
  if (index < 0 || index > 6) return;
  day_ = index;
  FillFromImage();
}

void CDlgRM740System::OnScheduleRow(int row) {
  if (filling_) return;
  if (row < 0) row = 0;
  if (row > 23 || row == row_) return;
  row_ = row;
  FillFromImage();
}

void CDlgRM740System::OnScheduleCombo(int id, int index) {
  if (filling_ || !Image() || index < 0) return;
  uint8_t* entry = Image()->config.weekSchedule[day_][row_];
  switch (id) {
    case IDC_FROM_HOUR: entry[0] = static_cast<uint8_t>(index); break;  // "кон." is row 24
    case IDC_TO_HOUR: entry[1] = static_cast<uint8_t>(index); break;
    case IDC_DAY_MODE: entry[2] = static_cast<uint8_t>(index); break;
    default: return;
  }
  FillFromImage();
}

void CDlgRM740System::OnSetpointEdit(int index) {
  if (filling_ || !Image() || index < 0 || index > 3) return;
  float v = 0;
  if (!FilterFloat(Edit(kSetpointIds[index]), &v, 3)) return;
  Image()->config.setpoints[index] = v;
}

uint8_t* CDlgRM740System::HourField(int id) const {
  DailyRanges& r = Image()->config.dailyRanges;
  switch (id) {
    case IDC_RANGE1_FROM: return &r.fromHour1;
    case IDC_RANGE1_TO: return &r.toHour1;
    case IDC_RANGE2_FROM: return &r.fromHour2;
    case IDC_RANGE2_TO: return &r.toHour2;
    default: return nullptr;
  }
}

void CDlgRM740System::OnRangeHourEdit(int id) {
  if (filling_ || !Image()) return;
  QLineEdit* e = Edit(id);
  uint8_t* field = HourField(id);
  if (!e || !field) return;
  int value = 0;
  const QString before = e->text();
  FilterIntEdit(e, &value, 10, ui::kDigits, 2);
  if (e->text() != before) return;  // the removal's own change stored the rest
  if (value >= 0 && value < 24) *field = static_cast<uint8_t>(value);
  else DropLastChar(e);
}

void CDlgRM740System::OnRangeDeltaEdit(int id) {
  if (filling_ || !Image()) return;
  float v = 0;
  if (!FilterFloat(Edit(id), &v, 5)) return;
  if (id == IDC_RANGE1_DELTA) Image()->config.dailyRanges.delta1 = v;
  else Image()->config.dailyRanges.delta2 = v;
}
