/*
 * Shows and edits one regulator of the device image on a page with four tabs, writing each change
 * straight into the regulator's configuration and settings records. The page creates the tabs,
 * hands each a copy of its identity, and calls InitTab to bind and build them; selecting or
 * showing a tab refreshes it from the image. The general tab leads: its procedure type and
 * designation decide which controls and which other tabs are enabled. Renaming and deleting go as
 * messages to the owner window. Message boxes run an event loop, so code after one checks that the
 * tab or page still exists.
 */
#include "elements/dlg_regul_properties.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <cstring>

#include "device/analog_param_records.h"
#include "device/element_common.h"
#include "device/measuring_channels.h"
#include "device/validation.h"
#include "elements/element_page_util.h"
#include "elements/form_helpers.h"
#include "platform/message_box.h"
#include "platform/qt/qt_platform.h"
#include "common/messages.h"
#include "ui/numeric_filters.h"
#include "ui/qt/numeric_edit.h"
#include "ui/qt/tab_ctrl_with_disable.h"
#include "ui/scaled_value.h"
#include "ui/string_tables.h"

using form::Q;
using form::S;

namespace {

constexpr const char* kInfo = "Информация";
// Smallest full size of the page; SelectTab enlarges it when a tab's layout needs more room.
constexpr QSize kTemplateSize(900, 560);
constexpr const char* kConfirmDelete = "Подтверждение удаления";

// The fourteen channel combos: id, label, field, input or output.
struct IoCombo {
  // Serves also as the object name by which Combo(id) finds the control again.
  int id;
  const char* label;
  BitField field;
  int ioKind;
};
// The position in this table is the index BuildControls passes to OnIoChanged, and it sets the
// order of the rows within the input and the output box.
constexpr std::array<IoCombo, 14> kIoCombos = {{
    {1007, "Вход открытия:", regul::OpenInput, kIoInput},
    {1009, "Вход закрытия:", regul::CloseInput, kIoInput},
    {1011, "Вход 40%:", regul::Input40, kIoInput},
    {1032, "Вход откр.для РУ:", regul::ManualOpenInput, kIoInput},
    {1010, "Авария:", regul::AlarmInput, kIoInput},
    {1012, "Рабочий:", regul::RunningInput, kIoInput},
    {1024, "Ручн.:", regul::ManualInput, kIoInput},
    {1025, "Стоп:", regul::StopInput, kIoInput},
    {1033, "Вход закр.для РУ:", regul::ManualCloseInput, kIoInput},
    {1013, "Открытие (Клапан 1):", regul::OpenOutput, kIoOutput},
    {1014, "Закрытие (Клапан 2):", regul::CloseOutput, kIoOutput},
    {1026, "Пуск (Клапан 3):", regul::StartOutput, kIoOutput},
    {1023, "Клапан 4:", regul::FourthOutput, kIoOutput},
    {1027, "Сброс аварии:", regul::AlarmResetOutput, kIoOutput},
}};

// Combos whose rows come with the tab and whose row is the field's value (or value - 1).
struct RowCombo {
  int id;
  const char* label;
  BitField field;
  std::initializer_list<std::string_view> rows;
  bool update;  // the enable states follow the choice
  // The stored value is the row plus this number. For the stage counts, with base 1, the text "2"
  // stands in row 1 and is stored as 2.
  int base;     // value of row 0
};
// The order of the texts in an entry is part of the stored format: moving a text would give
// existing records another meaning.
const std::array<RowCombo, 16>& RowCombos() {
  static const std::array<RowCombo, 16> combos = {{
      {1008, "Тип вх.:", regul::InputContactType, {"нр", "нз"}, false, 0},
      {1018, "Логика рег-ия:", regul::InverseLogic, {"прямая", "инверсная"}, false, 0},
      {1029, "Сиг. вкл.:", regul::SwitchOnSignal, {"0", "1"}, false, 0},
      {1091, "Вариант работы:", regul::WorkingVariant, {"Вариант 1", "Вариант 2", "Вариант 3"}, false, 0},
      {1059, "Част. регулирование:", regul::FrequencyRegulation, {"нет", "да"}, true, 0},
      {1060, "Перв. полож.:", regul::InitialPosition, {"Откр.", "Закр.", "Невозвр."}, false, 0},
      {1061, "Полож. при АО:", regul::PositionAtAo, {"Откр.", "Закр.", "Невозвр."}, false, 0},
      {1064, "Пуск от питания?", regul::StartOnPowerUp, {"нет", "да"}, true, 0},
      {1312, "Исп.сут.график?", regul::UseDailySchedule, {"нет", "да"}, true, 0},
      {1030, "Исп. доп. пар. как уставку:", regul::AddParamAsSetpoint, {"Нет", "Да"}, true, 0},
      {1058, "Разреш.ручн.упр.:", regul::ManualAllowed, {"Нет", "Да"}, false, 0},
      {1093, "Кол-во ступ. при прогреве:", regul::StagesWarmUp, {"1", "2"}, false, 1},
      {1204, "Кол-во ступ. при раб. реж.:", regul::StagesWorking, {"1", "2"}, false, 1},
      {1095, "Ступ. рег-ие.:", regul::Stepped, {"Нет", "Да"}, false, 0},
      {1096, "Рег-ие.за ПЗН:", regul::RegulationSide, {"Выше", "Ниже"}, false, 0},
      {1062, "Доп-ый?", regul::Additional, {"нет", "да"}, true, 0},
  }};
  return combos;
}

// The four parameter links.
struct ParamCombo {
  int id;
  const char* label;
  BitField field;
};
constexpr std::array<ParamCombo, 4> kParamCombos = {{
    {1087, "Рег-ый парам.:", regul::RegParam},
    {1088, "Доп. парам.:", regul::AddParam},
    {1089, "Рег-ый парам.2:", regul::RegParam2},
    {1090, "Полож. ИМ:", regul::PositionParam},
}};

// The four times: id, label, byte offset in the settings record.
struct TimeEdit {
  int id;
  const char* label;
  size_t offset;
};
// times_ follows this order and UpdateControlStates picks the edits by position, so the start time
// has to stay at index 3. The offsets count bytes and lead to 16-bit values.
constexpr std::array<TimeEdit, 4> kTimeEdits = {{
    {1020, "Время полного хода (сек.):", 0},
    {1021, "Время дожима (сек.):", 2},
    {1022, "Время хода 40% (сек.):", 74},
    {1031, "Время пуска (сек.):", 72},
}};

uint32_t Get(const RegulatorConfigRecord* c, BitField f) { return GetField(*c, f); }
void Set(RegulatorConfigRecord* c, BitField f, uint32_t v) { SetField(*c, f, v); }

// The designation's text for the messages; a designation beyond the table has none.
std::string DesignationText(uint32_t d) {
  return d < RegulDesignations.size() ? std::string(RegulDesignations[d]) : std::string();
}
// A type beyond the table appears as its plain number, so the message can still name it.
std::string ProcedureTypeText(uint32_t p) {
  return p < ProcedureTypeNames.size() ? std::string(ProcedureTypeNames[p])
                                       : element::Format("%d", {element::Decimal(p)});
}

}  // namespace

// --- Tab base ------------------------------------------------------------------------

CRegulTab::CRegulTab(int templateId) : templateId_(templateId) {
  // The page replaces this identity with a copy of its own before it calls InitTab.
  pageProperty = NewPageIdentity();
  platform::qt::RegisterWidget(this, this);
}

CRegulTab::~CRegulTab() { platform::qt::UnregisterWidget(this); }

// Copies the image, device and owner from pageProperty and looks up both records of slot r. With
// no image or a slot out of range both pointers are null, and that is what the guards in the tabs
// test for. The pointers lead into the image, so another image requires another call.
void CRegulTab::SetRegulator(int r) {
  pageProperty.index = static_cast<uint8_t>(r);
  regulator = r;
  image = reinterpret_cast<uint8_t*>(pageProperty.image);
  device = pageProperty.device;
  ownerWindow = pageProperty.owner;
  const bool valid = image && r >= 0 && r < kRegulatorSlots;
  settings = valid ? RegulatorSettingsAt(image, r) : nullptr;
  config = valid ? RegulatorConfigAt(image, r) : nullptr;
  // A tab is not a page of the host: the host keeps the owning page's identity.
}

// Binds the slot named by the identity. If no record can be bound, initialised_ stays false and
// the refreshes do nothing.
void CRegulTab::InitTab() {
  SetRegulator(pageProperty.index);
  initialised_ = config != nullptr;
}

// --- "Общие" ---------------------------------------------------------------------------

CDlgRegulGeneral::CDlgRegulGeneral() : CRegulTab(232) {}

// Searches below this tab alone, so the same number may be used again in the other tabs. The
// callers use the result without a test, so an id passed here must belong to a combo made in
// BuildControls.
QComboBox* CDlgRegulGeneral::Combo(int id) const { return findChild<QComboBox*>(QString::number(id)); }

void CDlgRegulGeneral::BuildControls() {
  auto* top = new QGridLayout(this);
  auto* io = new QGroupBox(Q("Входы/выходы:"));
  io->setObjectName("1016");
  top->addWidget(io, 0, 0, 1, 2);
  auto* ioGrid = new QGridLayout(io);
  QComboBox* module = form::AddCombo(ioGrid, 0, 0, 1006, "Модуль ввода/вывода:");
  QComboBox* number = form::AddCombo(ioGrid, 0, 2, 1028, "Номер:");
  auto* inputs = new QGroupBox(Q("Дискретные входы:"));
  auto* outputs = new QGroupBox(Q("Управляющие выходы:"));
  ioGrid->addWidget(inputs, 1, 0, 1, 2);
  ioGrid->addWidget(outputs, 1, 2, 1, 2);
  auto* inGrid = new QGridLayout(inputs);
  auto* outGrid = new QGridLayout(outputs);
  int inRow = 0, outRow = 0;
  for (size_t i = 0; i < kIoCombos.size(); ++i) {
    const IoCombo& c = kIoCombos[i];
    QComboBox* combo = c.ioKind == kIoInput ? form::AddCombo(inGrid, inRow++, 0, c.id, c.label)
                                            : form::AddCombo(outGrid, outRow++, 0, c.id, c.label);
    // Copied into the handler by value, because the loop variable is gone when the signal arrives.
    const int index = static_cast<int>(i);
    connect(combo, &QComboBox::activated, this, [this, index] { OnIoChanged(index); });
  }
  connect(module, &QComboBox::activated, this, [this] { OnModuleChanged(); });
  // Stores the row, 0 to 3, or 0xF for no number. The states follow, since the ratio table is
  // available for some designations only once a number below 4 is set.
  connect(number, &QComboBox::activated, this, [this, number] {
    const int row = number->currentIndex();
    Set(config, regul::Number, row < 0 ? 0xF : static_cast<uint32_t>(row));
    UpdateControlStates();
  });

  auto* times = new QGroupBox(Q("Тайм-ауты:"));
  times->setObjectName("1019");
  top->addWidget(times, 1, 0);
  auto* timeGrid = new QGridLayout(times);
  for (size_t i = 0; i < kTimeEdits.size(); ++i) {
    const TimeEdit& t = kTimeEdits[i];
    times_[i] = form::AddEdit(timeGrid, static_cast<int>(i), 0, t.id, t.label);
    const size_t offset = t.offset;
    // The value arrives in the stored units and is written as a 16-bit pattern at the byte offset
    // from kTimeEdits.
    BindScaledEdit(times_[i], ui::kTenthsU16, [this, offset](int32_t units) {
      if (!initialised_ || !settings) return;
      StoreU16(settings, offset, ui::ScaledToPattern16(units));
    });
  }

  auto* opts = new QGridLayout;
  top->addLayout(opts, 1, 1);
  int row = 0;
  name_ = form::AddEdit(opts, row++, 0, 1101, "Название:");
  connect(name_, &QLineEdit::textEdited, this, [this] { OnNameChanged(); });
  QComboBox* law = form::AddCombo(opts, row++, 0, 1015, "Закон рег-ия:");
  connect(law, &QComboBox::activated, this, [this] { OnProcedureTypeChanged(); });
  QComboBox* ordinal = form::AddCombo(opts, row++, 0, 1080, "Порядк. номер:");
  // The list shows numbers from 1 and the record counts from 0, so "5" is stored as 4. An empty
  // text stores 0x7F, which FillControls shows as no selection.
  connect(ordinal, &QComboBox::activated, this, [this, ordinal] {
    const std::string text = S(ordinal->currentText());
    Set(config, regul::Ordinal, text.empty() ? 0x7F : static_cast<uint32_t>(ui::ParseInteger(text) - 1));
  });
  QComboBox* use = form::AddCombo(opts, row++, 0, 1057, "Испол. в системе:");
  connect(use, &QComboBox::activated, this, [this, use] {
    const int r = use->currentIndex();
    if (r >= 0) SetBit(image + kRegulatorUseBitsOffset, static_cast<unsigned>(regulator), static_cast<unsigned>(r));
  });
  QComboBox* ratio = form::AddCombo(opts, row++, 0, 1017, "Таблица соотн.:");
  form::SetRows(ratio, {"нет", "есть"});
  connect(ratio, &QComboBox::activated, this, [this] { OnRatioTableChanged(); });
  QComboBox* main = form::AddCombo(opts, row++, 0, 1063, "№ осн. рег-ра:");
  // Row 0 is "Нет"; row k belongs to mainList_[k - 1]. With mainList_ holding slots 2 and 5, row 2
  // stores 5.
  connect(main, &QComboBox::activated, this, [this, main] {
    const int k = main->currentIndex();
    Set(config, regul::MainRegulator,
        k > 0 && k <= static_cast<int>(mainList_.size()) ? static_cast<uint32_t>(mainList_[k - 1]) : kRegulatorLinkNone);
  });
  for (const ParamCombo& p : kParamCombos) {
    QComboBox* c = form::AddCombo(opts, row++, 0, p.id, p.label);
    const BitField field = p.field;
    // Of the four links, a change of the additional parameter is the one that also recomputes the
    // enable states.
    const bool update = p.id == 1088;
    connect(c, &QComboBox::activated, this, [this, c, field, update] {
      const int k = c->currentIndex();
      Set(config, field,
          k > 0 && k <= static_cast<int>(paramList_.size()) ? static_cast<uint32_t>(paramList_[k - 1]) : kAnalogLinkNone);
      if (update) UpdateControlStates();
    });
  }
  auto* more = new QGridLayout;
  top->addLayout(more, 0, 2, 2, 1);
  int mrow = 0;
  for (const RowCombo& rc : RowCombos()) {
    QComboBox* c = form::AddCombo(more, mrow++, 0, rc.id, rc.label);
    form::SetRows(c, rc.rows);
    const BitField field = rc.field;
    const int base = rc.base;
    const bool update = rc.update;
    // Answering "нет" to the additional question also drops the main regulator. The value stored
    // then is kRegulatorSlots, one past the last slot, and not kRegulatorLinkNone; FillControls
    // keeps the same rule.
    const bool additional = rc.id == 1062;
    connect(c, &QComboBox::activated, this, [this, c, field, base, update, additional] {
      const int r = c->currentIndex();
      if (r < 0) return;
      Set(config, field, static_cast<uint32_t>(r + base));
      if (additional && r == 0) {
        Set(config, regul::MainRegulator, kRegulatorSlots);
        form::ShowRow(Combo(1063), 0);
      }
      if (update) UpdateControlStates();
    });
  }
  offWinter_ = new QCheckBox(Q("Отключать в зимней конф."));
  offWinter_->setObjectName("1242");
  offSummer_ = new QCheckBox(Q("Отключать в летней конф."));
  offSummer_->setObjectName("1241");
  more->addWidget(offWinter_, mrow++, 0, 1, 2);
  more->addWidget(offSummer_, mrow++, 0, 1, 2);
  connect(offWinter_, &QCheckBox::clicked, this, [this](bool on) { Set(config, regul::OffInWinter, on ? 1 : 0); });
  connect(offSummer_, &QCheckBox::clicked, this, [this](bool on) { Set(config, regul::OffInSummer, on ? 1 : 0); });
  delete_ = new QPushButton(Q("Удалить"));
  delete_->setObjectName("1108");
  top->addWidget(delete_, 0, 3, Qt::AlignTop | Qt::AlignRight);
  connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
  top->setRowStretch(2, 1);
  top->setColumnStretch(4, 1);
}

// The order matters: the base class binds the records and sets initialised_, without which
// FillControls would return at once, and FillControls needs the controls to exist. It may open a
// message box during which the tab is destroyed, so nothing follows it.
void CDlgRegulGeneral::InitTab() {
  BuildControls();
  CRegulTab::InitTab();
  FillControls();
}

void CDlgRegulGeneral::Refresh() {
  if (initialised_) FillControls();
}

// Reads the kind from the low four bits of the device list entry. Entry 0 is not a module's, so
// module 0 reads entry 1; a byte of 0x23 would give kind 3.
int CDlgRegulGeneral::ModuleDeviceKind(int module) const {
  if (!image || module < 0 || module >= kModuleFieldAddresses) return kDeviceNone;
  return reinterpret_cast<const ConfigImage*>(image)->extDeviceList[module + 1] & 0x0F;
}

// The row lists depend on the module and the direction alone, so two lists serve all the channel
// combos.
void CDlgRegulGeneral::FillIoCombos(int module, int deviceKind) {
  const ComboRows in = FillModuleIoCombo(image, module, kIoInput, deviceKind);
  const ComboRows out = FillModuleIoCombo(image, module, kIoOutput, deviceKind);
  for (const IoCombo& c : kIoCombos) form::SetRows(Combo(c.id), c.ioKind == kIoInput ? in : out);
}

// Shows the bound records and at the same time repairs them: values that do not fit the
// designation, links to things no longer listed and stage counts that do not apply are corrected
// in the image. Later steps read fields that earlier ones may have changed, so the steps cannot be
// freely reordered. Step 7 may show a message box, after which the tab may no longer exist.
void CDlgRegulGeneral::FillControls() {
  if (!initialised_ || !config) return;
  filling_ = true;
  const int r = regulator;
  const uint32_t d = Get(config, regul::Designation);

  // 1. Ordinal number.
  QComboBox* ordinal = Combo(1080);
  form::SetRows(ordinal, FillRegulatorNumberCombo(image));
  const uint32_t ord = Get(config, regul::Ordinal);
  form::ShowRow(ordinal, ord == 0x7F ? -1 : static_cast<long long>(ord));
  // 2, 3. Module list, name and times.
  form::SetRows(Combo(1006), FillModuleFieldCombo(image, 3));
  form::ShowText(name_, element::ReadName(config->name, sizeof config->name));
  for (size_t i = 0; i < kTimeEdits.size(); ++i)
    FillScaledEdit(times_[i], LoadU16(settings, kTimeEdits[i].offset), ui::kTenthsU16);
  // 5. Number.
  QComboBox* number = Combo(1028);
  // Designation 7 has no choice of number: the combo is emptied and the record gets the fixed
  // value 4. For the others 0 to 3 select a row, and anything higher is stored as 0xF, no number.
  if (d == 7) {
    form::SetRows(number, {});
    number->setEnabled(false);
    Set(config, regul::Number, 4);
  } else {
    form::SetRows(number, {"1", "2", "3", "4"});
    number->setEnabled(true);
    const uint32_t n = Get(config, regul::Number);
    if (n < 4) form::ShowRow(number, n);
    else Set(config, regul::Number, 0xF);
  }
  // 6. Channel combos, ratio table, logic.
  for (const IoCombo& c : kIoCombos) form::SetRows(Combo(c.id), {});
  // The record holds the index of a table while the combo tells just whether there is one, so an
  // index below kRatioTableNone shows "есть".
  form::ShowRow(Combo(1017), Get(config, regul::RatioTableIndex) < kRatioTableNone ? 1 : 0);
  form::ShowRow(Combo(1018), Get(config, regul::InverseLogic));
  // 7. Procedure types.
  uint8_t allowed[16];
  GetAllowedProcedureTypes(allowed, sizeof allowed, static_cast<int>(d), image);
  QComboBox* law = Combo(1015);
  {
    const QSignalBlocker b(law);
    law->clear();
    // Types that are not allowed are left out, so a row is not a type number. Both this method and
    // OnProcedureTypeChanged therefore match types by their text.
    for (int t = 0; t < 16; ++t)
      if (allowed[t]) law->addItem(Q(ProcedureTypeNames[t]));
    law->setCurrentIndex(-1);
  }
  const uint32_t p = Get(config, regul::ProcedureType);
  if (p != 0) {
    if (p < 16 && allowed[p]) {
      form::ShowRow(law, law->findText(Q(ProcedureTypeNames[p])));
    } else {
      // The message needs some name for the regulator: the designation's text, or the regulator's
      // own name if the designation has none.
      std::string subject = DesignationText(d);
      if (subject.empty()) subject = GetRegulatorName(image, r, false);
      QPointer<CDlgRegulGeneral> self(this);
      platform::MessageBox(this,
                           element::Format("Для регулятора \"%s\" при данной настройке запрещен тип процедуры "
                                           "регулирования \"%s\". Тип процедуры регулирования будет заменен на "
                                           "допустимый!",
                                           {subject, ProcedureTypeText(p)}),
                           kInfo, platform::Icon::Information);
      // The box ran an event loop: the page may be gone, or removed and about to go.
      if (!self || !elements::PageStillShown(QPointer<QWidget>(owningPage), pageProperty.owner)) return;
      // Takes the lowest allowed type and starts at 1, since type 0 marks a free slot. With types
      // 3 and 6 allowed and 9 stored, the record becomes 3.
      for (int t = 1; t < 16; ++t)
        if (allowed[t]) {
          Set(config, regul::ProcedureType, static_cast<uint32_t>(t));
          break;
        }
    }
  }
  // 8. Module, inputs and outputs.
  const int m = static_cast<int>(Get(config, regul::Module));
  const int kind = ModuleDeviceKind(m);
  if (m < kModuleFieldAddresses && (kind == kDeviceMeasuringModule || kind == kDeviceIoModule)) {
    FillIoCombos(m, kind);
    // Rebuilds the text of the module's row, with the address counted from 1, so module 2 is
    // looked up as "№3" after its prefix. The text must match what FillModuleFieldCombo produces,
    // or no row is found and the channels show no selection.
    const int row = Combo(1006)->findText(
        Q(element::Format("%s№%d", {ModuleKindPrefixes[static_cast<size_t>(kind)], element::Decimal(m + 1)})));
    form::ShowRow(Combo(1006), row);
    if (row >= 0) {
      form::ShowRow(Combo(1008), Get(config, regul::InputContactType));
      for (const IoCombo& c : kIoCombos) {
        QComboBox* combo = Combo(c.id);
        // Three cases: kChannelNone shows row 0, a lower value is a channel and is looked up among
        // the module's rows, and a higher one leaves the combo without a selection.
        const uint32_t v = Get(config, c.field);
        if (v == kChannelNone) form::ShowRow(combo, 0);
        else if (v < kChannelNone) {
          // An input or output the module does not have shows "Нет".
          const ComboRows rows = FillModuleIoCombo(image, m, c.ioKind, kind);
          form::ShowRow(combo, SelectModuleIoInCombo(image, m, static_cast<int>(v), rows, kind, c.ioKind));
        } else {
          form::ShowRow(combo, -1);
        }
      }
    }
  } else {
    // A module address of an unsuitable kind is replaced by kModuleFieldAddresses, the first value
    // past the valid addresses, which the handlers treat as no module.
    if (m < kModuleFieldAddresses) Set(config, regul::Module, kModuleFieldAddresses);
    form::ShowRow(Combo(1006), -1);
  }
  // 9. System use.
  QComboBox* use = Combo(1057);
  form::SetTableRows(use, SystemUseNames);
  form::ShowRow(use, TestBit(image + kRegulatorUseBitsOffset, static_cast<unsigned>(r)) ? 1 : 0);
  // 10. Parameter links.
  paramList_.clear();
  // paramRows starts with "Нет" while paramList_ does not, so row k matches paramList_[k - 1]. The
  // handlers of the four links depend on this shift.
  ComboRows paramRows{{"Нет", -1}};
  for (int n = 0; n < kAnalogParamSlots; ++n) {
    if (!IsAnalogParamUsed(image, n)) continue;
    const uint32_t pd = GetAnField(AnalogParamAt(image, n).flags, anflags::Designation);
    // Parameters with designations 47 to 78 are not offered as links, even when they are in use.
    if (pd >= 47 && pd <= 78) continue;
    paramList_.push_back(n);
    paramRows.push_back({GetAnalogParamName(image, n, true), n});
  }
  for (const ParamCombo& pc : kParamCombos) {
    QComboBox* c = Combo(pc.id);
    form::SetRows(c, paramRows);
    const uint32_t v = Get(config, pc.field);
    int row = 0;
    for (size_t k = 0; k < paramList_.size(); ++k)
      if (static_cast<uint32_t>(paramList_[k]) == v) row = static_cast<int>(k) + 1;
    // A link that is not in the list, because its parameter is unused or has an excluded
    // designation, is cleared in the record and not just hidden.
    if (row == 0 && v != kAnalogLinkNone) Set(config, pc.field, kAnalogLinkNone);
    form::ShowRow(c, row);
  }
  // 11. Field combos; a regulator that is not additional has main regulator 24.
  for (int id : {1029, 1059, 1312, 1060, 1061, 1030, 1062, 1064, 1091, 1096, 1058})
    for (const RowCombo& rc : RowCombos())
      if (rc.id == id) form::ShowRow(Combo(id), static_cast<long long>(Get(config, rc.field)) - rc.base);
  // Has to come before step 12, which accepts the value 24 exactly when the regulator is not
  // additional.
  if (Get(config, regul::Additional) == 0) Set(config, regul::MainRegulator, kRegulatorSlots);
  // 12. Main regulator.
  mainList_.clear();
  ComboRows mainRows{{"Нет", -1}};
  for (int i = 0; i < kRegulatorSlots; ++i) {
    // A regulator cannot be its own main regulator, and free slots are skipped.
    if (i == r || !IsRegulatorUsed(image, i)) continue;
    mainList_.push_back(i);
    mainRows.push_back({GetRegulatorName(image, i, true), i});
  }
  QComboBox* main = Combo(1063);
  form::SetRows(main, mainRows);
  {
    const uint32_t v = Get(config, regul::MainRegulator);
    // Row 0 doubles as "not found". A link to a slot that is no longer in use is then reset to
    // none, unless it is the 24 explained below.
    int row = 0;
    for (size_t k = 0; k < mainList_.size(); ++k)
      if (static_cast<uint32_t>(mainList_[k]) == v) row = static_cast<int>(k) + 1;
    // A regulator that is not additional keeps 24.
    const bool keeps24 = v == static_cast<uint32_t>(kRegulatorSlots) && Get(config, regul::Additional) == 0;
    if (row == 0 && v != kRegulatorLinkNone && !keeps24)
      Set(config, regul::MainRegulator, kRegulatorLinkNone);
    form::ShowRow(main, row);
  }
  // 14. Stages.
  if (Get(config, regul::ProcedureType) != 15) {
    // Types other than 15 are brought back to one stage and no stepping. The type is read from the
    // record again because step 7 may have replaced it.
    Set(config, regul::StagesWarmUp, 1);
    Set(config, regul::StagesWorking, 1);
    Set(config, regul::Stepped, 0);
  }
  for (BitField f : {regul::StagesWarmUp, regul::StagesWorking})
    if (Get(config, f) == 0) Set(config, f, 1);
  // Both counts are at least 1 by now, so a count of 1 shows row 0 and 2 shows row 1.
  form::ShowRow(Combo(1093), static_cast<long long>(Get(config, regul::StagesWarmUp)) - 1);
  form::ShowRow(Combo(1204), static_cast<long long>(Get(config, regul::StagesWorking)) - 1);
  form::ShowRow(Combo(1095), Get(config, regul::Stepped));
  {
    const QSignalBlocker b1(offSummer_), b2(offWinter_);
    offSummer_->setChecked(Get(config, regul::OffInSummer) != 0);
    offWinter_->setChecked(Get(config, regul::OffInWinter) != 0);
  }
  filling_ = false;
  // Comes last because it works from the corrected fields, the procedure type above all.
  UpdateControlStates();
}

// Derives the enable states of the controls and of the page's tabs from the record, not from what
// the combos show, so a handler must store its value before calling this. It may also write: a
// designation that has no ratio table loses its table index.
void CDlgRegulGeneral::UpdateControlStates() {
  if (!config) return;
  const uint32_t p = Get(config, regul::ProcedureType);
  if (p == 0) return;
  const uint32_t d = Get(config, regul::Designation);
  bool ratio = false, start = false, input = true, closing = true;
  Combo(1059)->setEnabled(true);
  // The start time belongs to frequency regulation and applies to types 7, 8 and 13.
  if ((p == 7 || p == 8 || p == 13) && Get(config, regul::FrequencyRegulation)) start = true;
  Combo(1023)->setEnabled(true);
  Combo(1312)->setEnabled(d <= 4);
  const uint32_t number = Get(config, regul::Number);
  const uint32_t table = Get(config, regul::RatioTableIndex);
  QComboBox* ratioCombo = Combo(1017);
  // Designations 0, 2 and 3 need a number below 4 for a ratio table; designation 7 needs none.
  // With designation 2, number 1 and a table assigned, the ratio tab opens. With the number unset
  // the stored table index is kept, but ratio stays false and the tab is disabled.
  if (((d == 0 || d == 2 || d == 3) && number < 4) || d == 7) {
    ratioCombo->setEnabled(true);
    ratio = table < kRatioTableNone;
  } else if (d == 0 || d == 2 || d == 3) {
    // keeps its state
  } else {
    // Any other designation cannot have a ratio table, so the index is cleared along with the
    // choice.
    ratioCombo->setEnabled(false);
    Set(config, regul::RatioTableIndex, kRatioTableNone);
  }
  if (owningPage) {
    owningPage->SetTabEnabled(CDlgRegulProperties_RM740::kAddSettings, true);
    owningPage->SetTabEnabled(CDlgRegulProperties_RM740::kRatioTable, ratio);
  }
  Combo(1029)->setEnabled(p == 14);
  // Times and the settings tab by procedure type; -1 leaves a state unchanged.
  int t1020 = 0, t1021 = 0, t1022 = 0, settingsTab = 0;
  // Starts from all times off, the settings tab off and inputs and closing output on, and each
  // type changes what it needs. Type 5, for example, turns off the inputs, keeps the closing
  // output and opens the settings tab. Type 14 leaves that tab as it was.
  switch (p) {
    case 3: break;
    case 1: input = closing = false; break;
    case 2: t1020 = t1021 = 1; break;
    case 4: input = closing = false; settingsTab = 1; break;
    case 5: input = false; settingsTab = 1; break;
    case 6: case 7: case 8: case 12: case 13: case 15:
      t1020 = t1021 = t1022 = 1;
      settingsTab = 1;
      break;
    case 9: t1020 = t1021 = t1022 = 1; break;
    case 10:
      // The same state as type 6.
      t1020 = t1021 = t1022 = 1;
      settingsTab = 1;
      input = closing = false;
      break;
    case 14: settingsTab = -1; break;
    default: break;  // 11 and 16 or more
  }
  times_[0]->setEnabled(t1020 == 1);
  times_[1]->setEnabled(t1021 == 1);
  times_[2]->setEnabled(t1022 == 1);
  // The start time does not depend on the switch above but on the frequency test near the top.
  times_[3]->setEnabled(start);
  if (owningPage && settingsTab >= 0)
    owningPage->SetTabEnabled(CDlgRegulProperties_RM740::kSettings, settingsTab == 1);
  Combo(1011)->setEnabled(false);
  Combo(1007)->setEnabled(input);
  Combo(1008)->setEnabled(input);
  Combo(1009)->setEnabled(input);
  Combo(1014)->setEnabled(closing);
  Combo(1030)->setEnabled(true);
  const bool additional = Get(config, regul::Additional) != 0;
  // The main regulator can be chosen for an additional or a stepped regulator, while the working
  // variant and the regulation side below ask for an additional one.
  Combo(1063)->setEnabled(additional || Get(config, regul::Stepped) != 0);
  Combo(1091)->setEnabled(additional);
  Combo(1096)->setEnabled(additional);
  // Matches step 14 of FillControls, which resets both stage counts for types other than 15.
  Combo(1093)->setEnabled(p == 15);
  Combo(1204)->setEnabled(p == 15);
  Combo(1095)->setEnabled(false);
  if (owningPage) owningPage->update();
}

// Reads the module's address and kind from the row's text. Choosing the same module again returns
// early, so the channels already set are kept.
void CDlgRegulGeneral::OnModuleChanged() {
  if (!initialised_ || !config) return;
  int kind = 0;
  const int m = ParseModuleRowText(S(Combo(1006)->currentText()), &kind);
  if (m < 0) return;
  if (static_cast<uint32_t>(m) == Get(config, regul::Module)) return;
  Set(config, regul::Module, static_cast<uint32_t>(m));
  // Channel numbers have a meaning within one module, so the links to the old module's channels
  // are dropped before the lists are filled for the new one.
  for (const IoCombo& c : kIoCombos) Set(config, c.field, kChannelNone);
  FillIoCombos(m, kind);
}

// Stores the chosen channel if the check for other users allows it. An unchanged choice returns
// before that check, and without a valid module there is nothing to choose from.
void CDlgRegulGeneral::OnIoChanged(int index) {
  if (!initialised_ || !config || index < 0 || index >= static_cast<int>(kIoCombos.size())) return;
  const IoCombo& c = kIoCombos[static_cast<size_t>(index)];
  const int m = static_cast<int>(Get(config, regul::Module));
  if (m >= kModuleFieldAddresses) return;
  QComboBox* combo = Combo(c.id);
  if (combo->currentIndex() < 0) return;
  const int v = ParseModuleIoName(S(combo->currentText()), nullptr, ModuleDeviceKind(m));
  if (static_cast<uint32_t>(v) == Get(config, c.field)) return;
  QPointer<CDlgRegulGeneral> self(this);
  // Copies for use after the check: the test that follows it must not read members until self has
  // been found alive.
  const int r = regulator;
  uint8_t* img = image;
  const int free = CheckIoInUse(img, m, v, this, c.ioKind, kNoPumpRoleFilter);
  // The message box ran an event loop: the tab or the regulator may be gone.
  if (!self || !IsRegulatorUsed(img, r)) return;
  if (!free) {
    // A refused channel leaves the record at none and the combo without a selection, rather than
    // on its "Нет" row.
    Set(config, c.field, kChannelNone);
    form::ShowRow(combo, -1);
  } else {
    Set(config, c.field, static_cast<uint32_t>(v));
  }
}

// Runs on each keystroke. A filter that changes the text raises the signal again, and that nested
// call does the work, so the outer one just returns. What reaches WriteName has therefore passed
// both filters and has at most 7 characters.
void CDlgRegulGeneral::OnNameChanged() {
  if (!initialised_ || !config) return;
  if (form::DropNot1251(name_)) return;     // raises the change again
  if (form::CutEditText(name_, 7)) return;  // raises the change again
  element::WriteName(config->name, sizeof config->name, S(name_->text()));
  const std::string title = GetRegulatorName(image, regulator, true);
  PageProperty p = pageProperty;
  p.page = owningPage;
  // p.text points into the local title, which works because SendMessage returns after the message
  // has been handled; a posted message would read a dead string.
  p.text = title.c_str();
  if (ownerWindow) ownerWindow->SendMessage(UM_RENAME_PAGE, 0, reinterpret_cast<intptr_t>(&p));
}

// Finds the type by the row's text, since the list skips types that are not allowed. The whole tab
// is then refilled, as the type affects the stages, the enable states and the other tabs.
void CDlgRegulGeneral::OnProcedureTypeChanged() {
  if (!initialised_ || !config) return;
  QComboBox* law = Combo(1015);
  if (law->currentIndex() < 0) return;
  const std::string text = S(law->currentText());
  for (size_t t = 1; t < ProcedureTypeNames.size(); ++t) {
    if (ProcedureTypeNames[t] != text) continue;
    Set(config, regul::ProcedureType, static_cast<uint32_t>(t));
    FillControls();
    return;
  }
  // An unknown text changes nothing: a type of 0 would free the slot.
}

void CDlgRegulGeneral::OnRatioTableChanged() {
  if (!initialised_ || !config) return;
  QComboBox* ratio = Combo(1017);
  const int row = ratio->currentIndex();
  if (row == 0) {
    Set(config, regul::RatioTableIndex, kRatioTableNone);
  } else if (row == 1) {
    // A table is taken only if none is assigned, so choosing "есть" a second time keeps the
    // current table and its points.
    if (Get(config, regul::RatioTableIndex) >= kRatioTableNone) {
      if (CountFreeRatioTables(image) == 0) {
        // The record and the combo are put right before the box opens, so they already agree if a
        // refresh runs while it is shown.
        Set(config, regul::RatioTableIndex, kRatioTableNone);
        form::ShowRow(ratio, 0);
        QPointer<CDlgRegulGeneral> self(this);
        platform::MessageBox(this, "Нет свободных таблиц регулирования!", kInfo, platform::Icon::Information);
        if (!self) return;
      } else {
        Set(config, regul::RatioTableIndex, static_cast<uint32_t>(FirstFreeRatioTable(image)));
      }
    }
  } else {
    return;
  }
  // The message box above runs an event loop, so the regulator may have been removed even though
  // this tab still exists.
  if (!IsRegulatorUsed(image, regulator)) return;
  UpdateControlStates();
}

// Asks for confirmation, detaches the regulators that depend on this one and then asks the owner
// window to delete it. The slot and the image are copied first, because the members cannot be
// relied on after the box until self has been checked.
void CDlgRegulGeneral::OnDelete() {
  if (!initialised_ || !config) return;
  const int r = regulator;
  uint8_t* img = image;
  std::vector<int> dependants;
  // Collects the regulators whose main regulator is this one. They all get detached later,
  // although the question names just the first.
  for (int i = 0; i < kRegulatorSlots; ++i)
    if (i != r && IsRegulatorUsed(img, i) &&
        Get(RegulatorConfigAt(img, i), regul::MainRegulator) == static_cast<uint32_t>(r))
      dependants.push_back(i);
  QPointer<CDlgRegulGeneral> self(this);
  QPointer<CDlgRegulProperties_RM740> page(owningPage);
  if (!dependants.empty()) {
    const auto a = platform::MessageBox(
        this,
        element::Format("Данный регулятор используется в качестве основного для %s. Продолжить удаление?",
                        {GetRegulatorName(img, dependants.front(), true)}),
        kConfirmDelete, platform::Icon::Question, platform::Buttons::YesNo);
    if (a != platform::Answer::Yes) return;
  } else {
    const auto a = platform::MessageBox(this, "Удалить регулятор?", kConfirmDelete, platform::Icon::Question,
                                        platform::Buttons::OkCancel);
    if (a == platform::Answer::Cancel) return;
  }
  // The box ran an event loop: the tab, its page or the regulator may be gone.
  if (!self || !page || !IsRegulatorUsed(img, r)) return;
  // Each dependant stops being additional, so that it does not go on pointing to a slot that is
  // about to be emptied.
  for (int i : dependants) {
    RegulatorConfigRecord* c = RegulatorConfigAt(img, i);
    Set(c, regul::Additional, 0);
    Set(c, regul::MainRegulator, kRegulatorLinkNone);
  }
  // The links to the regulators after r are not shifted here: packing the image after the
  // deletion moves every main-regulator and sensor link with the regulator it names.
  PageProperty p = pageProperty;
  p.page = owningPage;
  // Names the owning page, since a tab is not a page of the host. It is sent last, and nothing of
  // this tab is touched afterwards, because the message may lead to its destruction.
  if (ownerWindow) ownerWindow->SendMessage(UM_DELETE_REGULATOR, 0, reinterpret_cast<intptr_t>(&p));
}

// --- "Настройки" -----------------------------------------------------------------------

namespace {
constexpr std::array<int, 11> kSlotEdits = {1027, 1028, 1030, 1032, 1034, 1036, 1038, 1040, 1088, 1042, 1090};
// Entry k labels the edit with entry k of kSlotEdits. The additional settings tab uses the first
// five pairs, which causes no clash, as each tab has its own controls.
constexpr std::array<int, 11> kSlotLabels = {1026, 1029, 1031, 1033, 1035, 1037, 1039, 1041, 1089, 1043, 1091};

// Removes the characters [from, to) as a user's edit would; the change is raised again.
void RemoveChars(QLineEdit* e, const ui::CharRange& r) {
  // A negative end means the end of the text. For "12.3456" a range from 6 to -1 becomes 6 to 7
  // and leaves "12.345".
  const int to = r.to < 0 ? static_cast<int>(e->text().size()) : r.to;
  if (to <= r.from) return;
  // QLineEdit::del on a selection emits textEdited, as setText would not, so the handler runs
  // again, nested, before this function returns.
  e->setSelection(r.from, to - r.from);
  e->del();
}

// A float typed with the digits, the point and the minus sign and at most `decimals`
// decimals. False when the filter changed the text (the change is raised again).
bool FilterFloat(QLineEdit* e, int decimals, float* value) {
  std::string text = S(e->text());
  ui::CharRange removed;
  // The size of the character array includes its terminating zero, hence the -1.
  ui::FilterFloatText(text, value, static_cast<int>(sizeof ui::kDigitsPointMinus) - 1, ui::kDigitsPointMinus,
                      decimals, &removed);
  if (removed.Empty()) return true;
  RemoveChars(e, removed);
  // By now the nested call has already dealt with the shortened text, so the caller must not store
  // its own value, which comes from the text before the cut.
  return false;
}
}  // namespace

CDlgRegulSettings::CDlgRegulSettings() : CRegulTab(237) {}

void CDlgRegulSettings::InitTab() {
  auto* top = new QVBoxLayout(this);
  seasons_ = new QTabBar;
  seasons_->setObjectName("1238");
  seasons_->addTab(Q("Зимняя конф."));
  seasons_->addTab(Q("Летняя конф."));
  // Set before currentChanged is connected, so restoring the season does not start a fill before
  // the records are bound.
  seasons_->setCurrentIndex(season_);
  top->addWidget(seasons_);
  auto* grid = new QGridLayout;
  top->addLayout(grid);
  top->addStretch(1);
  for (int k = 0; k < ui::kSettingSlotCount; ++k) {
    auto* row = new QLabel(Q(element::Format("Настройка %d:", {element::Decimal(k + 1)})));
    grid->addWidget(row, k, 0);
    labels_[k] = new QLabel;
    labels_[k]->setObjectName(QString::number(kSlotLabels[k]));
    labels_[k]->setTextFormat(Qt::PlainText);
    grid->addWidget(labels_[k], k, 1);
    edits_[k] = new QLineEdit;
    edits_[k]->setObjectName(QString::number(kSlotEdits[k]));
    grid->addWidget(edits_[k], k, 2);
    connect(edits_[k], &QLineEdit::textEdited, this, [this, k] { OnSlotEdited(k); });
  }
  connect(seasons_, &QTabBar::currentChanged, this, [this](int i) {
    if (!filling_) OnSeasonChanged(i);
  });
  // Only binds the records; the first fill comes with the refresh when the page selects this tab.
  CRegulTab::InitTab();
}

void CDlgRegulSettings::Refresh() {
  if (initialised_) FillControls();
}

// Lays out the slots for the procedure type and the season. Slots the type does not use are
// emptied and disabled, so no text of the former type stays visible. Type 0, a free slot, leaves
// everything as it is.
void CDlgRegulSettings::FillControls() {
  if (!initialised_ || !config) return;
  const int p = static_cast<int>(Get(config, regul::ProcedureType));
  if (p == 0) return;
  filling_ = true;
  // Kept as a member because OnSlotEdited stores through the same descriptions; an edit thus goes
  // to the place of the season on show.
  slots_ = ui::BuildRegulatorSettingSlots(p, season_);
  for (int k = 0; k < ui::kSettingSlotCount; ++k) {
    const ui::SettingSlot& s = slots_[k];
    const bool on = s.kind != ui::SlotKind::None;
    edits_[k]->setEnabled(on);
    labels_[k]->setEnabled(on);
    labels_[k]->setText(on ? Q(s.label) : QString());
    form::ShowText(edits_[k], on ? ui::SlotValueText(s, reinterpret_cast<const uint8_t*>(settings),
                                                     sizeof(RegulatorSettingsRecord))
                                 : std::string());
  }
  filling_ = false;
}

// StoreSlotText stores the value and returns the characters it did not accept. Removing them comes
// last, since it enters this method again with the shortened text.
void CDlgRegulSettings::OnSlotEdited(int k) {
  if (!initialised_ || !settings || filling_) return;
  QLineEdit* e = edits_[static_cast<size_t>(k)];
  std::string text = S(e->text());
  const ui::CharRange removed = ui::StoreSlotText(slots_[static_cast<size_t>(k)], text,
                                                  reinterpret_cast<uint8_t*>(settings), sizeof(RegulatorSettingsRecord));
  if (!removed.Empty()) RemoveChars(e, removed);  // raises the change again
}

// QTabBar reports -1 when it has no current tab, which must not become the season. The values need
// no saving here, because each edit has already been stored.
void CDlgRegulSettings::OnSeasonChanged(int index) {
  if (index < 0) return;
  season_ = index;
  FillControls();
}

// --- "Доп.настройки" -------------------------------------------------------------------

CDlgRegulAddSettings::CDlgRegulAddSettings() : CRegulTab(234) {}

void CDlgRegulAddSettings::InitTab() {
  auto* grid = new QGridLayout(this);
  lower_ = form::AddEdit(grid, 0, 0, 1115, "Граница min:");
  upper_ = form::AddEdit(grid, 1, 0, 1116, "Граница max:");
  // The numbers 60 and 64 are byte offsets of the two float bounds in the settings record;
  // FillControls reads the same offsets, so both places must agree.
  connect(lower_, &QLineEdit::textEdited, this, [this] { OnBoundEdited(lower_, 60); });
  connect(upper_, &QLineEdit::textEdited, this, [this] { OnBoundEdited(upper_, 64); });
  for (int k = 0; k < 5; ++k) {
    grid->addWidget(new QLabel(Q(element::Format("Настройка %d:", {element::Decimal(k + 1)}))), 2 + k, 0);
    labels_[k] = new QLabel;
    labels_[k]->setObjectName(QString::number(kSlotLabels[k]));
    grid->addWidget(labels_[k], 2 + k, 1);
    edits_[k] = new QLineEdit;
    edits_[k]->setObjectName(QString::number(kSlotEdits[k]));
    grid->addWidget(edits_[k], 2 + k, 2);
  }
  grid->setRowStretch(7, 1);
  CRegulTab::InitTab();
}

void CDlgRegulAddSettings::Refresh() {
  if (initialised_) FillControls();
}

// Shows both bounds with three decimals, the same limit OnBoundEdited sets for typing. The five
// slot rows are cleared and disabled on each fill.
void CDlgRegulAddSettings::FillControls() {
  if (!initialised_ || !config || Get(config, regul::ProcedureType) == 0) return;
  ui::ClearSettingSlots(slots_.data(), static_cast<int>(slots_.size()));
  for (int k = 0; k < 5; ++k) {
    edits_[k]->setEnabled(false);
    labels_[k]->setText(QString());
    labels_[k]->setEnabled(false);
  }
  form::ShowText(lower_, ui::FormatFixed(LoadF32(settings, 60), 3));
  form::ShowText(upper_, ui::FormatFixed(LoadF32(settings, 64), 3));
}

void CDlgRegulAddSettings::OnBoundEdited(QLineEdit* edit, size_t offset) {
  if (!initialised_ || !settings) return;
  float value = 0;
  // When the filter cut the text, the nested edit has run already and this call stores nothing.
  if (FilterFloat(edit, 3, &value)) StoreF32(settings, offset, value);
}

// --- "Таблица соотношения" -------------------------------------------------------------

CDlgRegulRatioTable::CDlgRegulRatioTable() : CRegulTab(236) {}

void CDlgRegulRatioTable::SetRegulator(int r) {
  CRegulTab::SetRegulator(r);
  settings = nullptr;  // this tab keeps only the configuration record
}

void CDlgRegulRatioTable::InitTab() {
  auto* top = new QVBoxLayout(this);
  auto* box = new QGroupBox(Q("Зависимость:"));
  box->setObjectName("1029");
  top->addWidget(box);
  top->addStretch(1);
  auto* grid = new QGridLayout(box);
  argumentTitle_ = new QLabel(Q("Аргумент"));
  argumentTitle_->setObjectName("1030");
  argumentTitle_->setTextFormat(Qt::PlainText);
  functionTitle_ = new QLabel(Q("Функция"));
  functionTitle_->setObjectName("1031");
  functionTitle_->setTextFormat(Qt::PlainText);
  grid->addWidget(argumentTitle_, 0, 1);
  grid->addWidget(functionTitle_, 0, 2);
  // Entry k of both arrays belongs to point k of the table; the numbers are object names and need
  // not be consecutive.
  constexpr std::array<int, 4> kArgs = {1070, 1071, 1072, 1073};
  constexpr std::array<int, 4> kFuncs = {1078, 1086, 1087, 1088};
  for (int k = 0; k < 4; ++k) {
    grid->addWidget(new QLabel(Q(element::Format("%d.", {element::Decimal(k + 1)}))), k + 1, 0);
    arguments_[k] = new QLineEdit;
    arguments_[k]->setObjectName(QString::number(kArgs[k]));
    functions_[k] = new QLineEdit;
    functions_[k]->setObjectName(QString::number(kFuncs[k]));
    grid->addWidget(arguments_[k], k + 1, 1);
    grid->addWidget(functions_[k], k + 1, 2);
    connect(arguments_[k], &QLineEdit::textEdited, this, [this, k] { OnPointEdited(k, false); });
    connect(functions_[k], &QLineEdit::textEdited, this, [this, k] { OnPointEdited(k, true); });
  }
  CRegulTab::InitTab();
  FillControls();
}

void CDlgRegulRatioTable::Refresh() {
  if (initialised_) FillControls();
}

// Reads the table index anew on each refresh, because the general tab can assign or drop a table
// while this tab is hidden.
void CDlgRegulRatioTable::FillControls() {
  if (!initialised_ || !config) return;
  for (int k = 0; k < 4; ++k) {
    arguments_[k]->setEnabled(true);
    functions_[k]->setEnabled(true);
  }
  const uint32_t t = Get(config, regul::RatioTableIndex);
  // Without an assigned table the pointer is null: the fields below stay empty and OnPointEdited
  // ignores typing.
  table_ = t < kRatioTableNone ? RatioTableAt(image, static_cast<int>(t)) : nullptr;
  auto title = [this](uint32_t link) {
    return link < static_cast<uint32_t>(kAnalogParamSlots) ? GetAnalogParamName(image, static_cast<int>(link), true)
                                                            : std::string("Не выбран");
  };
  // The table's argument is the additional parameter and its function the regulated one, so the
  // titles take the names of these two links.
  argumentTitle_->setText(Q(title(Get(config, regul::AddParam))));
  functionTitle_->setText(Q(title(Get(config, regul::RegParam))));
  for (int k = 0; k < 4; ++k) {
    form::ShowText(arguments_[k], table_ ? ui::FormatFixed(table_->point[k].argument, 5) : std::string());
    form::ShowText(functions_[k], table_ ? ui::FormatFixed(table_->point[k].value, 5) : std::string());
  }
}

// Stores one coordinate of point k with at most five decimals, the number FillControls shows. A
// text the filter had to cut is stored by the nested edit instead.
void CDlgRegulRatioTable::OnPointEdited(int k, bool function) {
  if (!initialised_ || !table_ || k < 0 || k >= 4) return;
  QLineEdit* e = function ? functions_[static_cast<size_t>(k)] : arguments_[static_cast<size_t>(k)];
  float value = 0;
  if (!FilterFloat(e, 5, &value)) return;
  if (function) table_->point[k].value = value;
  else table_->point[k].argument = value;
}

// --- The page --------------------------------------------------------------------------

CDlgRegulProperties_RM740::CDlgRegulProperties_RM740()
    : CDlgParentWithMyProperty(kTemplate, kTemplateSize) {}

CDlgRegulProperties_RM740::~CDlgRegulProperties_RM740() = default;

const PageClass* CDlgRegulProperties_RM740::RuntimeClass() {
  return PageClassOf<CDlgRegulProperties_RM740>("CDlgRegulProperties_RM740");
}

// Builds the tab bar and the stacked area, creates the tabs and then initialises them in a second
// loop. The loops are separate because the general tab enables and disables the other tabs through
// this page while it fills itself. Returns false if the page was destroyed meanwhile.
bool CDlgRegulProperties_RM740::OnInitDialog() {
  CDlgParentWithMyProperty::OnInitDialog();
  pageProperty.page = this;
  body_ = new QWidget(this);
  body_->setObjectName("tabBody");
  body_->setGeometry(QRect(QPoint(0, 0), TemplateSize()));
  auto* v = new QVBoxLayout(body_);
  v->setContentsMargins(4, 4, 4, 4);
  v->setSpacing(0);
  tabCtrl_ = new CTabCtrlWithDisableFlags(body_);
  // Every tab starts enabled; the general tab switches off what does not apply.
  tabCtrl_->enabled.fill(1);
  tabCtrl_->SubclassDlgItem(1003, body_);
  v->addWidget(tabCtrl_);
  area_ = new QStackedWidget(body_);
  area_->setObjectName("tabArea");
  area_->setFrameShape(QFrame::StyledPanel);
  v->addWidget(area_, 1);
  body_->show();
  // Without a device operation the page shows an empty tab bar.
  if (!pageProperty.device) return true;

  general_ = new CDlgRegulGeneral;
  settings_ = new CDlgRegulSettings;
  addSettings_ = new CDlgRegulAddSettings;
  ratioTable_ = new CDlgRegulRatioTable;
  tabs_ = {general_, settings_, addSettings_, ratioTable_};
  const std::array<const char*, kTabCount> titles = {"Общие", "Настройки", "Доп.настройки", "Таблица соотношения"};
  for (int i = 0; i < kTabCount; ++i) {
    CRegulTab* tab = tabs_[i];
    // The tab gets the page's image, device and slot but no page pointer, since the host does not
    // know it as a page; it reaches the page through owningPage.
    tab->pageProperty = pageProperty;
    tab->pageProperty.page = nullptr;
    tab->owningPage = this;
    tab->setObjectName(QString::number(tab->TemplateId()));
    area_->addWidget(tab);
    {
      const QSignalBlocker b(tabCtrl_);
      tabCtrl_->addTab(Q(titles[i]));
    }
    childPages.push_back(tab);
    tabCount_ = i + 1;
  }
  // A tab's message box runs an event loop that may remove the page.
  const QPointer<CDlgRegulProperties_RM740> self(this);
  for (CRegulTab* tab : tabs_) {
    tab->InitTab();
    if (!self) return false;
  }
  // The tab area lies below the tab bar's real height.
  tabCtrl_->updateGeometry();
  body_->layout()->invalidate();
  connect(tabCtrl_, &CTabCtrlWithDisable::selChange, this, [this](int index) { SelectTab(index); });
  InstallCtrlTabSwitch(this, tabCtrl_);
  // Set after the loop, so a show or refresh that arrives while a tab's message box is open finds
  // the page not ready and does nothing.
  initialised_ = true;
  SelectTab(0);
  return true;
}

// Reads the current tab from the image again each time the page appears, as other pages may have
// changed it while this one was hidden.
void CDlgRegulProperties_RM740::showEvent(QShowEvent* e) {
  CDlgParentWithMyProperty::showEvent(e);
  if (initialised_) SelectTab(currentTab_);
}

void CDlgRegulProperties_RM740::OnSize(int width, int height) {
  CDlgParentWithMyProperty::OnSize(width, height);
  if (!body_) return;
  // While the page scrolls the tabs keep the page's full size.
  const QRect full = FullRect();
  // With a full size of 900 by 560, a window of 700 by 600 gives a body of 900 by 600: the missing
  // width is scrolled and the extra height is used.
  body_->setGeometry(0, 0, std::max(width, full.width()), std::max(height, full.height()));
}

void CDlgRegulProperties_RM740::Refresh() {
  if (!initialised_) return;
  // A tab's message box runs an event loop that may remove the page.
  QPointer<CDlgRegulProperties_RM740> self(this);
  for (CRegulTab* tab : tabs_) {
    if (tab) tab->Refresh();
    if (!self) return;
  }
}

intptr_t CDlgRegulProperties_RM740::OnMessage(uint32_t msg, uintptr_t, intptr_t) {
  if (msg == UM_REFRESH_PAGE) Refresh();
  return 0;
}

// Brings a tab to the front and refreshes it. The refresh comes before the measuring because the
// rows it fills in affect the width the layout needs.
void CDlgRegulProperties_RM740::SelectTab(int index) {
  if (index < 0 || index >= tabCount_) return;
  {
    // Without the blocker, setting the index could raise selChange and call this method again.
    const QSignalBlocker b(tabCtrl_);
    tabCtrl_->setCurrentIndex(index);
  }
  currentTab_ = index;
  area_->setCurrentWidget(tabs_[index]);
  tabs_[index]->Refresh();
  // The page is as large as the tabs' layouts need with the rows they show, so that no
  // label is squeezed under its control; a smaller window scrolls.
  const QSize need = body_->minimumSizeHint().expandedTo(kTemplateSize);
  // The full size grows but does not shrink, so going back to a smaller tab does not make the page
  // jump.
  if (need.width() > FullRect().width() || need.height() > FullRect().height()) SetFullSize(need);
}

// Changes the flag and repaints the bar, without leaving a tab that is open when it gets disabled.
// The index is checked against the flags, so the call is valid even before the tabs are added.
void CDlgRegulProperties_RM740::SetTabEnabled(int index, bool enabled) {
  if (!tabCtrl_ || index < 0 || index >= static_cast<int>(tabCtrl_->enabled.size())) return;
  tabCtrl_->enabled[static_cast<size_t>(index)] = enabled ? 1 : 0;
  tabCtrl_->update();
}

// False also when the page has no tab bar or no tab at this index.
bool CDlgRegulProperties_RM740::IsTabEnabled(int index) const {
  return tabCtrl_ && index >= 0 && index < tabCount_ && tabCtrl_->IsTabEnabled(index);
}

// Null for an index without a tab, as on a page opened without a device, where tabCount_ stays 0.
CRegulTab* CDlgRegulProperties_RM740::TabAt(int index) const {
  return index >= 0 && index < tabCount_ ? tabs_[static_cast<size_t>(index)] : nullptr;
}
