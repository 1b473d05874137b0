/*
 * Edits one pump group's descriptor and settings record directly in the configuration image: the
 * handlers write a field as soon as its control changes. Create builds the controls once, SetGroup
 * points desc_ and settings_ at the records of a slot, and Refresh fills the controls from them.
 * filling_ is raised while code fills the controls, and Ready() then turns the handlers away, so a
 * refill is not written back. Choosing a law or the inverse logic also writes it to the group's
 * pump records. Adding a pump is left to the owner page, and deleting the group is sent out as a
 * message.
 */
#include "elements/dlg_nasos_gr_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>

#include "device/analog_param_records.h"
#include "device/element_common.h"
#include "device/regulator_records.h"
#include "elements/dlg_nasos_gr_properties.h"
#include "platform/text1251.h"
#include "common/messages.h"
#include "ui/numeric_filters.h"
#include "ui/qt/anchored_layout.h"
#include "ui/qt/numeric_edit.h"
#include "ui/scaled_value.h"
#include "ui/string_tables.h"

using namespace elements;

namespace {

// Whole numbers: digits only, at most 5 characters.
constexpr ui::ScaledField kByteField{1, 0, 255, 5};        // the time-outs, whole seconds or hours
// The upper bound is the largest value of the 16-bit resource_hours.
constexpr ui::ScaledField kResourceField{1, 0, 65535, 5};  // "Контр.ресурс(ч)"
constexpr int kDesignationOther = 5;                    // "Мдр": the column is chosen

// The time-outs in the order of their edits: the byte of the settings record each holds.
struct Timeout {
  // The pointer to member lets one loop create the time-out edits, one bind them and one fill
  // them, without a handler per field.
  int id;
  const char* label;
  uint8_t PumpGroupSettings::*field;
};
// The row order also sets the position on screen. A further row needs a larger timeouts_ and a new
// bound in the loops that run to 6.
const Timeout kTimeouts[6] = {
    {1126, "Снят.авар(ч):", &PumpGroupSettings::alarm_reset_hours},
    {1127, "Вкл.доп.нас.(с):", &PumpGroupSettings::delay_add_pump},
    {1128, "Вкл.доп.нас.гр.(с):", &PumpGroupSettings::delay_add_group},
    {1129, "Вкл.д.давл.(с):", &PumpGroupSettings::delay_pressure},
    {1130, "АВР(с):", &PumpGroupSettings::avr_time},
    {1132, "Вкл.зад.п.н.(с):", &PumpGroupSettings::delay_main_pump},
};

// Entry i here, in kSlotLabelIds and in slots_ belongs to the same setting slot.
constexpr int kSlotEditIds[ui::kSettingSlotCount] = {1134, 1135, 1136, 1137, 1138, 1139,
                                                      1140, 1141, 1142, 1143, 1144};
// The third id lies outside the run, so the ids cannot be computed from the first one.
constexpr int kSlotLabelIds[ui::kSettingSlotCount] = {1145, 1146, 1032, 1147, 1148, 1149,
                                                       1150, 1151, 1152, 1153, 1154};

// The laws a group of the aggregate type may take.
std::vector<uint32_t> AllowedLaws(uint32_t type) {
  // OnAggregateType sets law 8 for type 0 and law 10 for type 1, so its choice has to stay in
  // these lists.
  return type == 0 ? std::vector<uint32_t>{7, 8} : std::vector<uint32_t>{10};
}

}  // namespace

CDlgNasosGrSettings::CDlgNasosGrSettings() = default;
CDlgNasosGrSettings::~CDlgNasosGrSettings() = default;

// Runs once, from Create, before initialised_ is set, so signals sent while the controls are being
// built store nothing. The three x values are the left edges of three columns whose rows are 28
// apart.
void CDlgNasosGrSettings::BuildControls() {
  const int x1 = 8, x2 = 300, x3 = 592, lw = 120, w = 168;
  info_ = MakeLabel(this, "", QRect(x1, 8, 400, 18), 1123);
  add_ = MakeButton(this, 1124, "Добавить насос", QRect(x1, 30, 140, 26));
  delete_ = MakeButton(this, 1108, "Удалить группу", QRect(780, 30, 120, 26));
  name_ = LabelledEdit(this, 1101, "Название:", x1, 64, lw, w);
  law_ = LabelledCombo(this, 1015, "Закон рег-ия:", x1, 92, lw, w);
  emergency_ = LabelledCombo(this, 1016, "Авар. останов:", x1, 120, lw, w);
  always_ = LabelledCombo(this, 1017, "Раб. постоянно:", x1, 148, lw, w);
  source_ = LabelledCombo(this, 1018, "Тип вкл./выкл.:", x1, 176, lw, w);
  type_ = LabelledCombo(this, 1019, "Тип агрегата:", x1, 204, lw, w);
  posAtAo_ = LabelledCombo(this, 1061, "Полож. при АО:", x1, 232, lw, w);
  initial_ = LabelledCombo(this, 1060, "Исходн. сост:", x1, 260, lw, w);
  inverse_ = LabelledCombo(this, 1020, "Инв. логика:", x1, 288, lw, w);
  regParam_ = LabelledCombo(this, 1087, "Рег-ый парам.:", x1, 316, lw, w);
  addParam_ = LabelledCombo(this, 1088, "Доп. парам.:", x1, 344, lw, w);
  number_ = LabelledCombo(this, 1080, "Номер:", x1, 372, lw, w);
  column_ = LabelledCombo(this, 1081, "Колонка:", x1, 400, lw, w);
  use_ = LabelledCombo(this, 1057, "Испол. в системе:", x1, 428, lw, w);

  travel_ = LabelledEdit(this, 1021, "Время п.х. (с):", x2, 64, lw, w);
  filter_ = LabelledEdit(this, 1022, "tф (с):", x2, 92, lw, w);
  resource_ = LabelledEdit(this, 1125, "Контр.ресурс(ч):", x2, 120, lw, w);
  // The six rows run from y = 148 to y = 288, just above the first check box at 320.
  for (int i = 0; i < 6; ++i) timeouts_[i] = LabelledEdit(this, kTimeouts[i].id, kTimeouts[i].label, x2, 148 + 28 * i, lw, w);
  offSummer_ = MakeCheck(this, 1241, "Отключать в летней конф.", QRect(x2, 320, lw + w, 22));
  offWinter_ = MakeCheck(this, 1242, "Отключать в зимней конф.", QRect(x2, 344, lw + w, 22));
  mainOff_ = MakeCheck(this, 1243, "Отключать осн. насос", QRect(x2, 368, lw + w, 22));

  seasons_ = new QTabBar(this);
  seasons_->setObjectName("1238");
  seasons_->setGeometry(x3, 64, 300, 26);
  deltaLow_ = LabelledEdit(this, 1131, "Дельта уст.н.:", x3, 96, lw, w);
  deltaHigh_ = LabelledEdit(this, 1133, "Дельта уст.в.:", x3, 124, lw, w);
  for (int i = 0; i < ui::kSettingSlotCount; ++i) {
    // The label starts 3 lower than its edit because it is 18 high against 24: in row 0 both are
    // centred on y = 164.
    slotLabels_[i] = MakeLabel(this, "Настройка " + std::to_string(i + 1) + ":", QRect(x3, 155 + 28 * i, lw, 18),
                               kSlotLabelIds[i]);
    slotEdits_[i] = MakeEdit(this, kSlotEditIds[i], QRect(x3 + lw, 152 + 28 * i, w, 24));
  }

  connect(add_, &QPushButton::clicked, this, [this] {
    if (initialised_ && ownerPage_) ownerPage_->OnAddPump();
  });
  connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(name_, &QLineEdit::textChanged, this, [this] {
    // The name sent with the rename is read back from the image, so the receiver gets what was
    // stored and not the raw text of the edit.
    if (Ready() && StoreNameEdit(name_, desc_->name))
      SendRename(pageProperty, ownerPage_, GetPumpGroupName(image_, g_, true));
  });
  // activated is sent only for a choice by the user, not for setCurrentIndex, so filling the
  // combos does not run these handlers.
  connect(law_, &QComboBox::activated, this, [this] { OnLaw(); });
  connect(type_, &QComboBox::activated, this, [this](int row) { OnAggregateType(row); });
  connect(inverse_, &QComboBox::activated, this, [this](int row) { OnInverseLogic(row); });
  // Stores the row number itself as the field's value, so the order of the rows is part of the
  // image format: choosing "1" in the number combo stores 0, and "8" in the column combo stores 7.
  // The field is captured by value because the handler outlives this function.
  auto rowStore = [this](QComboBox* combo, BitField f) {
    connect(combo, &QComboBox::activated, this, [this, f](int row) {
      if (Ready() && row >= 0) SetField(*desc_, f, uint32_t(row));
    });
  };
  rowStore(emergency_, pgroup::EmergencyStop);
  rowStore(always_, pgroup::AlwaysRunning);
  rowStore(source_, pgroup::OnOffSource);
  rowStore(posAtAo_, pgroup::PositionAtAo);
  rowStore(initial_, pgroup::InitialState);
  rowStore(number_, pgroup::Number);
  rowStore(column_, pgroup::Column);
  connect(regParam_, &QComboBox::activated, this, [this] {
    // The combo is filled through a filter, so its row need not be the parameter's number; regMap_
    // from the last Refresh translates it.
    if (Ready()) StoreAnalogLink(*desc_, pgroup::RegParam, regParam_, regMap_);
  });
  connect(addParam_, &QComboBox::activated, this, [this] {
    if (Ready()) StoreAnalogLink(*desc_, pgroup::AddParam, addParam_, addMap_);
  });
  connect(use_, &QComboBox::activated, this, [this](int row) {
    // This choice is not in the descriptor: it is bit g_ of a bit array shared by the groups, set
    // by row 1 and cleared by row 0.
    if (Ready() && row >= 0) SetBit(image_ + kPumpGroupUseBitsOffset, unsigned(g_), unsigned(row));
  });
  auto checkStore = [this](QCheckBox* box, BitField f) {
    // clicked is not sent by setChecked, so only the user's own clicks are stored.
    connect(box, &QCheckBox::clicked, this, [this, box, f] {
      if (Ready()) SetField(*desc_, f, box->isChecked() ? 1u : 0u);
    });
  };
  checkStore(offSummer_, pgroup::OffInSummer);
  checkStore(offWinter_, pgroup::OffInWinter);
  checkStore(mainOff_, pgroup::MainPumpOff);
  BindScaledEdit(travel_, ui::kTenthsU16, [this](int32_t units) {
    if (Ready()) settings_->full_travel_time = uint16_t(units);
  });
  BindScaledEdit(filter_, ui::kTenthsU16, [this](int32_t units) {
    if (Ready()) settings_->filter_time = uint16_t(units);
  });
  BindScaledEdit(resource_, kResourceField, [this](int32_t units) {
    if (Ready()) settings_->resource_hours = uint16_t(units);
  });
  for (int i = 0; i < 6; ++i) {
    // A copy for the lambda to capture, since i no longer exists when the handler runs.
    uint8_t PumpGroupSettings::*field = kTimeouts[i].field;
    BindScaledEdit(timeouts_[i], kByteField, [this, field](int32_t units) {
      if (Ready()) settings_->*field = uint8_t(units);
    });
  }
  connect(deltaLow_, &QLineEdit::textChanged, this, [this] { OnDelta(0); });
  connect(deltaHigh_, &QLineEdit::textChanged, this, [this] { OnDelta(1); });
  for (int i = 0; i < ui::kSettingSlotCount; ++i)
    connect(slotEdits_[i], &QLineEdit::textChanged, this, [this, i] { OnSlotEdit(i); });
  connect(seasons_, &QTabBar::currentChanged, this, [this](int i) {
    // currentChanged also fires when code adds or selects a tab, which filling_ filters out, and
    // gives -1 when no tab is left. 0 and 1 are the valid indexes into deltas.
    if (filling_ || i < 0 || i > 1) return;
    season_ = i;
    Refresh();
  });
}

// The caller must have filled pageProperty beforehand, as the binding at the end takes image,
// device, owner and index from it.
bool CDlgNasosGrSettings::Create(QWidget* parent) {
  setParent(parent);
  setObjectName(QString::number(IDD_NASOS_GR_SETTINGS));
  resize(900, 534);
  BuildControls();
  // Has to precede SetGroup, which otherwise only notes the index and returns.
  initialised_ = true;
  // Adding the first tab already signals a change of the current tab; without the flag that would
  // start a Refresh here.
  filling_ = true;
  seasons_->addTab(Utf("Зимняя конф."));
  seasons_->addTab(Utf("Летняя конф."));
  seasons_->setCurrentIndex(season_);
  filling_ = false;
  SetGroup(pageProperty.index);
  // Only the delete button has an anchor. The pass with true runs once, at the size set above, and
  // resizeEvent repeats only the pass with false.
  anchors_.Add(1108, {ui::START_PIN, ANCHOR_WINDOW_EDGE}, {ui::START_KEEP, ANCHOR_KEEP_SIZE});
  LayoutControls(this, anchors_, true);
  LayoutControls(this, anchors_, false);
  return true;
}

void CDlgNasosGrSettings::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (initialised_) LayoutControls(this, anchors_, false);
}

// Called before Create, it just notes the index, which Create then binds. A new image must be
// placed in pageProperty before the call.
void CDlgNasosGrSettings::SetGroup(int g) {
  pageProperty.index = uint8_t(g);
  if (!initialised_) return;
  g_ = g;
  image_ = reinterpret_cast<uint8_t*>(pageProperty.image);
  device_ = pageProperty.device;
  owner_ = pageProperty.owner;
  // desc_ and settings_ are set or cleared together, so the desc_ test in Ready() and Refresh
  // covers both. Without an image or with a slot out of range, the handlers do nothing.
  const bool bound = image_ && g >= 0 && g < kPumpGroupSlots;
  settings_ = bound ? PumpGroupSettingsAt(image_, g) : nullptr;
  desc_ = bound ? PumpGroupAt(image_, g) : nullptr;
  Refresh();
}

int CDlgNasosGrSettings::FirstPump() const {
  // Unbound, both this and EndPump give kPumpSlots, so a loop from one to the other runs zero
  // times.
  return desc_ ? std::min(int(GetField(*desc_, pgroup::FirstPump)), kPumpSlots) : kPumpSlots;
}

int CDlgNasosGrSettings::EndPump() const {
  // One past the last pump: first 3 and count 2 give 5, so slots 3 and 4 are visited. First 11 and
  // count 3 are cut to 12, which leaves slot 11.
  return desc_ ? std::min(FirstPump() + int(GetField(*desc_, pgroup::PumpCount)), kPumpSlots) : kPumpSlots;
}

// Reads everything anew from the image and stores nothing. The filling_ test also keeps a signal
// raised by the filling from starting a second run inside the first.
void CDlgNasosGrSettings::Refresh() {
  if (!initialised_ || !desc_ || filling_) return;
  filling_ = true;
  PumpGroupDescriptor& d = *desc_;
  PumpGroupSettings& s = *settings_;
  // 1. Info line, name.
  info_->setText(Utf(element::Format("Группа №%d, смещ. %d, кол-во %d",
                                   {element::Decimal(g_), element::Decimal(GetField(d, pgroup::FirstPump)),
                                    element::Decimal(GetField(d, pgroup::PumpCount))})));
  name_->setText(Utf(text1251::ReadField(d.name, sizeof(d.name))));
  // 2. Use.
  SetTableRows(use_, SystemUseNames);
  Select(use_, TestBit(image_ + kPumpGroupUseBitsOffset, unsigned(g_)) ? 1 : 0);
  // 3. Laws of the aggregate type.
  const uint32_t type = GetField(d, pgroup::AggregateType);
  // The travel time can be edited only for aggregate type 0.
  travel_->setEnabled(type == 0);
  law_->clear();
  for (uint32_t l : AllowedLaws(type)) law_->addItem(Utf(ProcedureTypeNames[l]));
  // The combo lists only the laws the type allows, so the row is found by text: for type 0, law 8
  // is row 1. A law outside the list or the name table leaves no row selected.
  const uint32_t law = GetField(d, pgroup::Law);
  law_->setCurrentIndex(law < ProcedureTypeNames.size() ? law_->findText(Utf(ProcedureTypeNames[law]), Qt::MatchExactly)
                                                        : -1);
  // 4. The choices.
  SetTableRows(emergency_, tables::YesNoNames);
  Select(emergency_, int(GetField(d, pgroup::EmergencyStop)));
  SetTableRows(always_, tables::YesNoLowerNames);
  Select(always_, int(GetField(d, pgroup::AlwaysRunning)));
  SetTableRows(source_, tables::ControlSourceNames);
  Select(source_, int(GetField(d, pgroup::OnOffSource)));
  SetTableRows(type_, tables::DriveTypeNames);
  Select(type_, type);
  SetTableRows(posAtAo_, tables::ValvePositionNames);
  Select(posAtAo_, int(GetField(d, pgroup::PositionAtAo)));
  SetTableRows(initial_, tables::ValvePositionNames);
  Select(initial_, int(GetField(d, pgroup::InitialState)));
  SetTableRows(inverse_, tables::YesNoNames);
  Select(inverse_, int(GetField(d, pgroup::InverseLogic)));
  // 5. Number, column.
  number_->clear();
  number_->addItems({"1", "2", "3", "4"});
  Select(number_, int(GetField(d, pgroup::Number)));
  column_->clear();
  for (int i = 1; i <= 8; ++i) column_->addItem(QString::number(i));
  // The stored value counts from 0 and the rows from 1, so a stored 2 shows "3".
  Select(column_, int(GetField(d, pgroup::Column)));
  column_->setEnabled(GetField(d, pgroup::Designation) == uint32_t(kDesignationOther));
  // 6. Parameter links.
  regMap_ = FillAnalogParamCombo(image_, regParam_, ParamFilter::NotUserDesignated);
  SelectAnalogLink(d, pgroup::RegParam, regParam_, regMap_);
  addMap_ = FillAnalogParamCombo(image_, addParam_, ParamFilter::NotUserDesignated);
  SelectAnalogLink(d, pgroup::AddParam, addParam_, addMap_);
  // 7. Numbers.
  for (int i = 0; i < 6; ++i) FillScaledEdit(timeouts_[i], s.*(kTimeouts[i].field), kByteField);
  FillScaledEdit(resource_, s.resource_hours, kResourceField);
  // The deltas are kept per season, so season_ picks the pair shown here and written by OnDelta.
  deltaLow_->setText(FixedText(s.deltas[season_].low, 3));
  deltaHigh_->setText(FixedText(s.deltas[season_].high, 3));
  FillScaledEdit(travel_, s.full_travel_time, ui::kTenthsU16);
  FillScaledEdit(filter_, s.filter_time, ui::kTenthsU16);
  // 8. Check boxes.
  offSummer_->setChecked(GetField(d, pgroup::OffInSummer) != 0);
  offWinter_->setChecked(GetField(d, pgroup::OffInWinter) != 0);
  mainOff_->setChecked(GetField(d, pgroup::MainPumpOff) != 0);
  // 9. Setting slots.
  ShowSlots();
  // Lowered only after ShowSlots, which fills edits whose handlers also write to the image.
  filling_ = false;
  update();
}

// Decides from the law and the season which setting each edit stands for. Refresh calls it as its
// last filling step, and OnLaw calls it alone.
void CDlgNasosGrSettings::ShowSlots() {
  const uint32_t law = GetField(*desc_, pgroup::Law);
  if (law == 0) return;  // the slots stay as they are
  // Restored at the end: inside Refresh the flag must stay raised, while after OnLaw it must drop
  // again.
  const bool wasFilling = filling_;
  filling_ = true;
  // Kept as a member so that OnSlotEdit writes to the same offset the value was shown from.
  slots_ = ui::BuildPumpGroupSettingSlots(int(law), season_);
  const uint8_t* record = reinterpret_cast<const uint8_t*>(settings_);
  for (int i = 0; i < ui::kSettingSlotCount; ++i) {
    const ui::SettingSlot& slot = slots_[size_t(i)];
    const bool has = slot.kind != ui::SlotKind::None;
    slotEdits_[i]->setEnabled(has);
    slotLabels_[i]->setEnabled(has);
    slotLabels_[i]->setText(has ? Utf(slot.label) : QString());
    if (slot.kind == ui::SlotKind::U16)
      FillScaledEdit(slotEdits_[i], ui::ScaledFromPattern16(LoadU16(record, slot.offset), ui::SlotField(slot)),
                     ui::SlotField(slot));
    else if (has)
      slotEdits_[i]->setText(Utf(ui::SlotValueText(slot, record, sizeof(PumpGroupSettings))));
  }
  filling_ = wasFilling;
}

// Writes one edit to the place in the settings record that slots_ gives it: two bytes for a U16
// slot, a four-byte float for the other kinds in use.
void CDlgNasosGrSettings::OnSlotEdit(int i) {
  if (!Ready()) return;
  const ui::SettingSlot& slot = slots_[size_t(i)];
  if (slot.kind == ui::SlotKind::None) return;
  uint8_t* record = reinterpret_cast<uint8_t*>(settings_);
  QLineEdit* edit = slotEdits_[i];
  if (slot.kind == ui::SlotKind::U16) {
    // The value must lie wholly inside the record, or the write would run into the bytes behind
    // it.
    if (slot.offset + 2 > sizeof(PumpGroupSettings)) return;
    std::string text = edit->text().toStdString();
    const int32_t units = ui::CleanScaledText(text, ui::SlotField(slot));
    if (QString::fromStdString(text) != edit->text()) {
      // Putting the cleaned text back would send textChanged and enter this handler again; the
      // blocker prevents that.
      const QSignalBlocker block(edit);
      edit->setText(QString::fromStdString(text));
    }
    StoreU16(record, slot.offset, ui::ScaledToPattern16(units));
    return;
  }
  if (slot.offset + 4 > sizeof(PumpGroupSettings)) return;
  float value = 0;
  // sizeof counts the terminating zero of the character list, hence the - 1.
  FilterFloatEdit(edit, &value, int(sizeof(ui::kDigitsPointMinus) - 1), ui::kDigitsPointMinus, slot.decimals);
  // Asked again because the filter is handed the edit itself, and changes to an edit can run other
  // handlers before it returns.
  if (Ready()) StoreF32(record, slot.offset, value);
}

// which is 0 for the lower delta and 1 for the upper one.
void CDlgNasosGrSettings::OnDelta(int which) {
  if (!Ready()) return;
  QLineEdit* edit = which == 0 ? deltaLow_ : deltaHigh_;
  float value = 0;
  FilterFloatEdit(edit, &value, int(sizeof(ui::kDigitsPointMinus) - 1), ui::kDigitsPointMinus, 3);
  if (!Ready()) return;
  if (which == 0) settings_->deltas[season_].low = value;
  else settings_->deltas[season_].high = value;
}

void CDlgNasosGrSettings::OnLaw() {
  if (!Ready()) return;
  const std::string text = Text(law_);
  if (text.empty()) return;
  int law = -1;
  // The combo row is not the law number, since only the allowed laws are listed, so the number is
  // looked up by name; the first equal name wins.
  for (size_t i = 0; i < ProcedureTypeNames.size() && law < 0; ++i)
    if (ProcedureTypeNames[i] == text) law = int(i);
  if (law < 0) return;  // an unknown row changes nothing
  SetField(*desc_, pgroup::Law, uint32_t(law));
  // The pumps keep their own copy of the law, so it is written to each pump slot of the group.
  // ShowSlots then follows, because the meaning of the slot edits depends on the law.
  for (int p = FirstPump(); p < EndPump(); ++p) SetField(*PumpRecordAt(image_, p), pump::Law, uint32_t(law));
  ShowSlots();
}

void CDlgNasosGrSettings::OnAggregateType(int row) {
  if (!Ready() || row < 0 || row > 1) return;
  SetField(*desc_, pgroup::AggregateType, uint32_t(row));
  // The old law may not be allowed for the new type, so one that is allowed is set at once: 10 for
  // row 1, 8 for row 0.
  SetField(*desc_, pgroup::Law, row == 1 ? 10u : 8u);
  // A full refill is needed: the type decides the rows of the law combo, whether the travel time
  // is enabled and, through the law, the setting slots.
  Refresh();
}

void CDlgNasosGrSettings::OnInverseLogic(int row) {
  if (!Ready() || row < 0 || row > 1) return;
  SetField(*desc_, pgroup::InverseLogic, uint32_t(row));
  // Each pump record holds its own inverse logic field, which is kept equal to the group's choice
  // here.
  for (int p = FirstPump(); p < EndPump(); ++p)
    SetField(*PumpRecordAt(image_, p), pump::InverseLogic, uint32_t(row));
}

void CDlgNasosGrSettings::OnDelete() {
  if (!Ready()) return;
  // The question runs a nested event loop in which this tab or its page can be destroyed. The
  // QPointers turn null in that case, and owner and g keep the values from before the question for
  // comparison.
  QPointer<CDlgNasosGrSettings> self(this);
  QPointer<CDlgNasosGrProperties_RM740> page(ownerPage_);
  platform::Window* owner = owner_;
  const int g = g_;
  if (!AskDeletion(this, "Удалить насосную группу?")) return;
  // The question's loop may have removed or re-bound the page.
  if (!self || !page || !PageStillShown(QPointer<QWidget>(page.data()), owner) || g_ != g || !IsPumpGroupUsed(image_, g)) return;
  // Comes last, since handling the message may destroy this tab.
  SendDelete(pageProperty, page, UM_DELETE_NASOS_GROUP);
}
