/*
 * Shows and edits the controller's system settings directly in the configuration image, with no
 * separate model and no apply step. FillFromImage copies the image into the controls under a
 * FillingScope, and the edit handlers write one field back, returning at once while filling_ is
 * set so that filling does not come back as an edit. OnInitDialog loads the combos, tabs and table
 * rows before the first fill, which relies on them. day_ and row_ select the schedule entry that
 * the hour and mode combos edit. Handlers whose change shows elsewhere on the page end with
 * another fill.
 */
#include "config/dlg_system.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cstring>

#include "device/config_image.h"
#include "device/image_text.h"
#include "ui/numeric_filters.h"
#include "ui/qt/numeric_edit.h"
#include "ui/string_tables.h"

namespace {

// The length is passed on because a string_view need not end with a null character.
QString U(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Controls of template 250.
constexpr int IDC_START_MODE = 1053;
// The top page uses 1074 and 1075 for its own buttons. The numbers do not clash, since Combo and
// Edit search just the children of this page.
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
// Position in this array is the index into config.setpoints: the edit with id 1276 belongs to
// setpoints[3] although its number is the lowest.
constexpr int kSetpointIds[4] = {1281, 1283, 1285, 1276};
constexpr int IDC_RANGE1_FROM = 1062, IDC_RANGE1_TO = 1063, IDC_RANGE1_DELTA = 1064;
constexpr int IDC_RANGE2_FROM = 1065, IDC_RANGE2_TO = 1066, IDC_RANGE2_DELTA = 1067;

constexpr const char* kDayNames[7] = {"Пнд.", "Вт.", "Ср.", "Чт.", "Птн.", "Сб.", "Вск."};
// The hour value stored for "кон.", one past the last full hour 23.
constexpr int kEndOfDay = 24;
// The index of "Деж." in DayModeNames.
constexpr int kDutyMode = 2;

// SystemFlags fields.
constexpr uint32_t kStartModeMask = 0x3;
// The boiler count takes bits 2 to 5, between the start mode and the closed-system bit. For
// example, flags 0x4D read as start mode 1, 3 boilers, closed system, contract outdoor
// temperature.
constexpr int kBoilersShift = 2;
constexpr uint32_t kBoilersMask = 0xF << kBoilersShift;
constexpr uint32_t kClosedBit = 1u << 6;
constexpr uint32_t kMeasuredBit = 1u << 7;

QString Fixed(float v, int decimals) { return QString::fromStdString(ui::FormatFixed(static_cast<double>(v), decimals)); }

// Hours up to 23 show as two digits, 7 as "07". A stored 24, or a larger byte, shows as "кон.".
QString HourText(int hour) {
  return hour > 23 ? QString::fromUtf8("кон.") : QString::fromStdString(imagetext::Format("%.2d", hour));
}

// The number filter (digits, point, minus). False when it removed a character: the
// change that the removal raised has stored the clean text already.
bool FilterFloat(QLineEdit* edit, float* value, int decimals) {
  if (!edit) return false;
  // Rewriting the text raises textChanged again before FilterFloatEdit returns. With "1a" the
  // nested call sees "1" and stores it; the outer call then finds a changed text and returns
  // false, so its handler stores nothing.
  const QString before = edit->text();
  FilterFloatEdit(edit, value, 12, ui::kDigitsPointMinus, decimals);
  return edit->text() == before;
}

}  // namespace

CDlgRM740System::CDlgRM740System() : CDlgRM740SectionPage(IDD_RM740_SYSTEM, QSize(800, 370)) {}

const PageClass* CDlgRM740System::RuntimeClass() { return PageClassOf<CDlgRM740System>("CDlgRM740System"); }

// The object name is the control's id written as a number, set when BuildControls creates it. An
// id with no control of that type gives null.
QComboBox* CDlgRM740System::Combo(int id) const { return findChild<QComboBox*>(QString::number(id)); }
QLineEdit* CDlgRM740System::Edit(int id) const { return findChild<QLineEdit*>(QString::number(id)); }

void CDlgRM740System::BuildControls() {
  // The controls lie in layouts on one body widget, so that a wider font or text moves
  // its neighbours instead of running under them; the page is as large as the body.
  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("body"));
  auto label = [](const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text));
    l->setTextFormat(Qt::PlainText);
    return l;
  };
  auto combo = [](int id) {
    auto* c = new QComboBox;
    c->setObjectName(QString::number(id));
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return c;
  };
  auto edit = [](int id, int width) {
    auto* e = new QLineEdit;
    e->setObjectName(QString::number(id));
    e->setFixedWidth(width);
    return e;
  };
  // Top down: the flags and values in two columns, the week schedule, the daily ranges.
  auto* top = new QVBoxLayout(body_);
  top->setContentsMargins(8, 8, 8, 8);
  top->setSpacing(10);

  auto* form = new QGridLayout;
  form->setHorizontalSpacing(6);
  form->setVerticalSpacing(6);
  form->setColumnMinimumWidth(2, 4);
  top->addLayout(form);
  const struct {
    int id;
    const char* text;
  } flagCombos[] = {{IDC_START_MODE, "Режим пуска:"},
                    {IDC_BOILERS, "Кол-во котлов:"},
                    {IDC_CLOSED_SYSTEM, "Закрытая система:"},
                    {IDC_OUTDOOR_SOURCE, "Исп. Тнв.:"}};
  int row = 0;
  for (const auto& f : flagCombos) {
    form->addWidget(label(f.text), row, 0);
    QComboBox* c = combo(f.id);
    form->addWidget(c, row++, 1);
    // The id is copied because the table entry is a local of BuildControls and is gone by the time
    // the signal arrives.
    const int id = f.id;
    connect(c, &QComboBox::activated, this, [this, id](int index) { OnFlagCombo(id, index); });
  }
  const struct {
    int id;
    const char* text;
  } outdoor[] = {{IDC_OUTDOOR_CONTRACT, "Тнв догов.:"}, {IDC_OUTDOOR_CORRECTION, "Тнв коррект.:"}};
  // The rows start again at 0, as these edits stand beside the flag combos in columns 3 and 4. The
  // setpoints carry on from the same counter, in rows 2 to 5.
  row = 0;
  for (const auto& o : outdoor) {
    form->addWidget(label(o.text), row, 3);
    QLineEdit* e = edit(o.id, 80);
    form->addWidget(e, row++, 4);
    const int id = o.id;
    // Unlike the combos' activated, textChanged is also raised by setText. Without the filling_
    // test in the handler each fill would write the rounded text back into the image.
    connect(e, &QLineEdit::textChanged, this, [this, id] { OnOutdoorEdit(id); });
  }
  const char* setpointLabels[4] = {"Уставка комф.:", "Уставка экон.:", "Уставка деж.:", "Откл от уст.нижн.:"};
  for (int i = 0; i < 4; ++i) {
    form->addWidget(label(setpointLabels[i]), row, 3);
    QLineEdit* e = edit(kSetpointIds[i], 80);
    form->addWidget(e, row++, 4);
    connect(e, &QLineEdit::textChanged, this, [this, i] { OnSetpointEdit(i); });
  }
  form->setColumnStretch(5, 1);

  auto* week = new QVBoxLayout;
  week->setSpacing(0);
  auto* weekRow = new QHBoxLayout;
  weekRow->addLayout(week);
  weekRow->addStretch(1);
  top->addLayout(weekRow, 1);
  tabs_ = new QTabBar;
  tabs_->setObjectName(QString::number(IDC_DAY_TABS));
  tabs_->setExpanding(false);
  tabs_->setDrawBase(false);
  // All seven days side by side: the bar is never narrower than its tabs.
  tabs_->setUsesScrollButtons(false);
  tabs_->setElideMode(Qt::ElideNone);
  // A tab bar makes its first tab current as soon as it is added, and FillFromImage moves the tab
  // too. Both happen under filling_ and are dropped here, because OnDayTab has no such test of its
  // own.
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    if (!filling_) OnDayTab(index);
  });
  week->addWidget(tabs_);
  list_ = new QTableWidget(0, 4);
  list_->setObjectName(QString::number(IDC_SCHEDULE));
  list_->setMinimumHeight(150);
  connect(list_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { OnScheduleRow(row); });
  week->addWidget(list_, 1);
  week->addSpacing(6);
  auto* entry = new QHBoxLayout;
  week->addLayout(entry);
  const struct {
    int id;
    const char* text;
  } scheduleCombos[] = {{IDC_FROM_HOUR, "с:"}, {IDC_TO_HOUR, "по:"}, {IDC_DAY_MODE, "Режим:"}};
  for (const auto& s : scheduleCombos) {
    entry->addWidget(label(s.text));
    QComboBox* c = combo(s.id);
    entry->addWidget(c);
    const int id = s.id;
    connect(c, &QComboBox::activated, this, [this, id](int index) { OnScheduleCombo(id, index); });
  }
  entry->addStretch(1);

  auto* ranges = new QGroupBox(QString::fromUtf8("Суточный график:"));
  auto* rangesRow = new QHBoxLayout;
  rangesRow->addWidget(ranges);
  rangesRow->addStretch(1);
  top->addLayout(rangesRow);
  auto* rangeGrid = new QGridLayout(ranges);
  const struct {
    int from, to, delta;
  } rangeIds[2] = {{IDC_RANGE1_FROM, IDC_RANGE1_TO, IDC_RANGE1_DELTA}, {IDC_RANGE2_FROM, IDC_RANGE2_TO, IDC_RANGE2_DELTA}};
  row = 0;
  for (const auto& r : rangeIds) {
    rangeGrid->addWidget(label("Время с:"), row, 0);
    QLineEdit* from = edit(r.from, 30);
    rangeGrid->addWidget(from, row, 1);
    rangeGrid->addWidget(label("ч. по"), row, 2);
    QLineEdit* to = edit(r.to, 30);
    rangeGrid->addWidget(to, row, 3);
    rangeGrid->addWidget(label("ч.     Дельта:"), row, 4);
    QLineEdit* delta = edit(r.delta, 80);
    rangeGrid->addWidget(delta, row++, 5);
    for (QLineEdit* e : {from, to}) {
      // Both hour edits share one handler, so the id is read back from the object name that edit()
      // gave them.
      const int id = e->objectName().toInt();
      connect(e, &QLineEdit::textChanged, this, [this, id] { OnRangeHourEdit(id); });
    }
    const int id = r.delta;
    connect(delta, &QLineEdit::textChanged, this, [this, id] { OnRangeDeltaEdit(id); });
  }
  rangeGrid->setColumnStretch(6, 1);
}

bool CDlgRM740System::OnInitDialog() {
  InitSectionPage();
  // The scope lasts to the end of the method, so the signals raised by adding tabs and choosing
  // the first cell do not reach the image or trigger a fill half way.
  FillingScope scope(filling_);
  for (std::string_view s : StartModeNames) Combo(IDC_START_MODE)->addItem(U(s));
  // The items are 0 to 4 in order, so the index is the boiler count itself.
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
  // Wide enough for its columns beside the vertical scroll bar.
  list_->setMinimumWidth(list_->horizontalHeader()->length() + list_->verticalScrollBar()->sizeHint().width() +
                         2 * list_->frameWidth());
  list_->setShowGrid(true);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // One row for each of the 24 entries of a day. The items are created here once; FillFromImage
  // just changes their text and uses them without a null test.
  list_->setRowCount(24);
  for (int e = 0; e < 24; ++e)
    for (int c = 0; c < 4; ++c) {
      auto* item = new QTableWidgetItem(c == 0 ? QString::number(e) : QString());
      item->setTextAlignment(Qt::AlignCenter);
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
      list_->setItem(e, c, item);
    }
  // The index of each item is the hour to store: 0 to 23, then 24 for "кон.", the same value as
  // kEndOfDay.
  for (int id : {IDC_FROM_HOUR, IDC_TO_HOUR}) {
    for (int h = 0; h < 24; ++h) Combo(id)->addItem(QString::number(h));
    Combo(id)->addItem(QString::fromUtf8("кон."));
  }
  list_->setCurrentCell(0, 0);
  for (std::string_view s : DayModeNames) Combo(IDC_DAY_MODE)->addItem(U(s));
  tabs_->setCurrentIndex(day_);
  // The page is as large as its body with the rows in (below the toolbar).
  body_->adjustSize();
  SetFullSize(QSize(body_->width(), body_->y() + body_->height()));
  FillFromImage();
  return true;
}

// Reads through Image() without a test, so callers check for an image first, as FillFromImage and
// OnFlagCombo do.
uint32_t CDlgRM740System::Flags() const { return Image()->config.systemFlags; }

void CDlgRM740System::SetFlags(uint32_t flags) { Image()->config.systemFlags = flags; }

void CDlgRM740System::FillFromImage() {
  if (!SectionInitialised() || !Image()) return;
  FillingScope scope(filling_);
  ConfigArea& c = Image()->config;
  const uint32_t flags = Flags();
  Combo(IDC_START_MODE)->setCurrentIndex(static_cast<int>(flags & kStartModeMask));
  const int boilers = static_cast<int>((flags & kBoilersMask) >> kBoilersShift);
  // Four bits can hold up to 15 while the combo ends at 4. A larger count selects nothing and
  // stays in the image until the user picks a value.
  Combo(IDC_BOILERS)->setCurrentIndex(boilers <= 4 ? boilers : -1);
  Combo(IDC_OUTDOOR_SOURCE)->setCurrentIndex((flags & kMeasuredBit) ? 1 : 0);
  Combo(IDC_CLOSED_SYSTEM)->setCurrentIndex((flags & kClosedBit) ? 1 : 0);

  // The contract value and its correction can be edited while the measured bit is clear. With the
  // measured source they are shown but disabled.
  const bool contract = (flags & kMeasuredBit) == 0;
  Edit(IDC_OUTDOOR_CONTRACT)->setText(Fixed(c.outdoorContract, 5));
  Edit(IDC_OUTDOOR_CORRECTION)->setText(Fixed(c.outdoorCorrection, 5));
  Edit(IDC_OUTDOOR_CONTRACT)->setEnabled(contract);
  Edit(IDC_OUTDOOR_CORRECTION)->setEnabled(contract);

  if (tabs_->currentIndex() != day_) tabs_->setCurrentIndex(day_);
  for (int e = 0; e < 24; ++e) {
    // The entry points into the image: byte 0 is the start hour, byte 1 the end hour, byte 2 the
    // day mode. Just the day on show passes here, so the correction below reaches another day when
    // its tab is opened.
    uint8_t* entry = c.weekSchedule[day_][e];
    // A day mode the controller does not know is shown and kept as duty.
    if (entry[2] >= 4) entry[2] = kDutyMode;
    list_->item(e, 1)->setText(HourText(entry[0]));
    list_->item(e, 2)->setText(HourText(entry[1]));
    list_->item(e, 3)->setText(U(DayModeNames[entry[2]]));
  }
  // Byte 2 was brought below 4 by the loop above, so it is a valid index into the mode combo. The
  // hours are not corrected: one above 24 selects nothing.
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

// Changes one field of the flags word and keeps the rest. Choosing 2 boilers with flags 0x4D
// clears bits 2 to 5, giving 0x41, then adds 2 << 2, giving 0x49.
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
  // The source decides whether the two outdoor edits are enabled, so the page is filled again. The
  // other flags affect no other control.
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
  // The tab bar reports -1 when it has no current tab. day_ indexes the week schedule without
  // further tests, so a value outside 0 to 6 must not be stored.
  if (index < 0 || index > 6) return;
  day_ = index;
  FillFromImage();
}

void CDlgRM740System::OnScheduleRow(int row) {
  if (filling_) return;
  // The table reports -1 when no cell is current; the first entry is taken then, so that row_
  // stays a valid index.
  if (row < 0) row = 0;
  if (row > 23 || row == row_) return;
  row_ = row;
  FillFromImage();
}

void CDlgRM740System::OnScheduleCombo(int id, int index) {
  if (filling_ || !Image() || index < 0) return;
  // The entry being edited is the one on the current tab and table row. Each combo index is the
  // byte to store, with no conversion.
  uint8_t* entry = Image()->config.weekSchedule[day_][row_];
  switch (id) {
    case IDC_FROM_HOUR: entry[0] = static_cast<uint8_t>(index); break;  // "кон." is row 24
    case IDC_TO_HOUR: entry[1] = static_cast<uint8_t>(index); break;
    case IDC_DAY_MODE: entry[2] = static_cast<uint8_t>(index); break;
    default: return;
  }
  // The table shows the same entry as text, so it is filled again to follow the combos.
  FillFromImage();
}

// index is the position in kSetpointIds and in config.setpoints alike, which is why it is limited
// to 0 to 3.
void CDlgRM740System::OnSetpointEdit(int index) {
  if (filling_ || !Image() || index < 0 || index > 3) return;
  float v = 0;
  if (!FilterFloat(Edit(kSetpointIds[index]), &v, 3)) return;
  Image()->config.setpoints[index] = v;
}

// Gives the address of the hour inside the image, so writing through it changes the configuration.
// The caller must have checked Image(); an id that is not an hour edit gives null.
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
  // Typing 2 and then 5 stores 2 first; 25 is then out of range, so the field keeps its value and
  // the last character is dropped. Here 24 is refused, unlike in the week schedule, where it
  // stands for "кон.".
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
