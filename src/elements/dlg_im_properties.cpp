/*
 * Shows one actuator's configuration as a page of edits and combos and writes each change straight
 * into the configuration image, so there is no separate save step. OnInitDialog builds the
 * controls, takes slot, kind and image from pageProperty and looks up the two records.
 * FillControls then copies records to controls, and on the way may rewrite the record to suit the
 * control law. The storing handlers go the other way and first pass Ready, which filling_ closes
 * while the page fills itself. Message boxes run an event loop, so code after them checks that the
 * page still exists.
 */
#include "elements/dlg_im_properties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTabBar>

#include "device/analog_param_records.h"
#include "device/element_common.h"
#include "device/regulator_records.h"
#include "platform/text1251.h"
#include "common/messages.h"
#include "ui/numeric_filters.h"
#include "ui/qt/numeric_edit.h"
#include "ui/scaled_value.h"
#include "ui/string_tables.h"

using namespace elements;

namespace {

// Law numbers index both ProcedureTypeNames and allowedLaws_, so they are table positions as well
// as the values stored in the record.
constexpr uint32_t kLawValve = 6;   // "Поз.ЭЛДР"
constexpr uint32_t kLawFlap = 14;   // "Клапан"
// Must match the size of allowedLaws_, since the loop that fills the law list indexes that array
// up to this bound.
constexpr int kMaxLaw = 16;

}  // namespace

CDlgImProperties_RM740::CDlgImProperties_RM740() : CDlgParentWithMyProperty(IDD_IM_PROPERTIES, QSize(640, 500)) {}

CDlgImProperties_RM740::~CDlgImProperties_RM740() = default;

const PageClass* CDlgImProperties_RM740::RuntimeClass() {
  return PageClassOf<CDlgImProperties_RM740>("CDlgImProperties_RM740");
}

// Creates the controls first, then the channel table, then the connections, because the table and
// the lambdas copy the control pointers by value. The rows added here are fixed; lists that depend
// on the image or on the string tables are loaded later.
void CDlgImProperties_RM740::BuildControls() {
  const int x1 = 8, x2 = 320;
  name_ = LabelledEdit(this, 1101, "Название:", x1, 8, 150, 140);
  law_ = LabelledCombo(this, 1015, "Закон регулирования:", x1, 36, 150, 140);
  number_ = LabelledCombo(this, 1029, "Номер:", x1, 64, 150, 140);
  ordinal_ = LabelledCombo(this, 1080, "Порядковый номер:", x1, 92, 150, 140);
  use_ = LabelledCombo(this, 1057, "Использование в системе:", x1, 120, 150, 140);
  module_ = LabelledCombo(this, 1006, "Модуль ввода/вывода:", x1, 148, 150, 140);
  position_ = LabelledCombo(this, 1090, "Полож. ИМ:", x1, 176, 150, 140);
  startOnPower_ = LabelledCombo(this, 1064, "Пуск от питания?", x1, 204, 150, 140);
  regParam_ = LabelledCombo(this, 1087, "Рег-ый парам.:", x1, 232, 150, 140);
  manual_ = LabelledCombo(this, 1058, "Разреш.ручн.упр.:", x1, 260, 150, 140);
  mode_ = MakeCombo(this, 1000, QRect(x1 + 150, 288, 140, 24));  // hidden, with no label
  mode_->hide();
  travel_ = LabelledEdit(this, 1020, "Время п.х.:", x1, 288, 150, 140);
  squeeze_ = LabelledEdit(this, 1021, "Время дожима:", x1, 316, 150, 140);
  firstPosition_ = LabelledCombo(this, 1060, "Перв. полож.:", x1, 344, 150, 140);
  positionAtAo_ = LabelledCombo(this, 1061, "Полож. при АО:", x1, 372, 150, 140);

  openIn_ = LabelledCombo(this, 1007, "Вход открытия:", x2, 8, 120, 170);
  closeIn_ = LabelledCombo(this, 1009, "Вход закрытия:", x2, 36, 120, 170);
  dpIn_ = LabelledCombo(this, 1016, "ДП:", x2, 64, 120, 170);
  inputType_ = LabelledCombo(this, 1008, "Тип вх.:", x2, 92, 120, 170);
  alarmIn_ = LabelledCombo(this, 1010, "Авария:", x2, 120, 120, 170);
  runIn_ = LabelledCombo(this, 1012, "Рабочий:", x2, 148, 120, 170);
  manualIn_ = LabelledCombo(this, 1025, "Ручн.:", x2, 176, 120, 170);
  stopIn_ = LabelledCombo(this, 1026, "Стоп:", x2, 204, 120, 170);
  openOut_ = LabelledCombo(this, 1013, "Открытие:", x2, 232, 120, 170);
  closeOut_ = LabelledCombo(this, 1014, "Закрытие:", x2, 260, 120, 170);
  startOut_ = LabelledCombo(this, 1027, "Пуск:", x2, 288, 120, 170);
  resetOut_ = LabelledCombo(this, 1028, "Сброс аварии:", x2, 316, 120, 170);
  startSignal_ = LabelledCombo(this, 1030, "Сиг. вкл.:", x2, 344, 120, 170);
  offWinter_ = MakeCheck(this, 1242, "Отключать в зимней конф.", QRect(x2, 372, 290, 22));
  offSummer_ = MakeCheck(this, 1241, "Отключать в летней конф.", QRect(x2, 396, 290, 22));

  seasons_ = new QTabBar(this);
  seasons_->setObjectName("1238");
  seasons_->setGeometry(x1, 404, 300, 26);
  setpoint_ = LabelledEdit(this, 1031, "Уставка:", x1, 436, 150, 140);
  zone_ = LabelledEdit(this, 1033, "Зона неч.:", x1, 464, 150, 140);
  delete_ = MakeButton(this, 1108, "Удалить", QRect(540, 440, 90, 26));

  // Rows from the template.
  startOnPower_->addItems({Utf("нет"), Utf("да")});
  // The row order is the stored encoding: rowStore writes the row number, so picking "1" stores 1.
  // Reordering such rows would change the meaning of saved records.
  startSignal_->addItems({"0", "1"});
  for (QComboBox* c : {firstPosition_, positionAtAo_}) c->addItems({Utf("Откр."), Utf("Закр."), Utf("Невозвр.")});

  // Ties each channel combo to its record field and direction: seven inputs and four outputs.
  // Filling, storing and the connections below all go through this table, while EnableForLaw names
  // the combos itself and has to be kept in step.
  io_.moduleCombo = module_;
  io_.moduleField = im::Module;
  io_.typeCombo = inputType_;
  io_.typeField = im::InputContactType;
  io_.channels = {{openIn_, im::OpenInput, kIoInput, -1},      {closeIn_, im::CloseInput, kIoInput, -1},
                  {alarmIn_, im::AlarmInput, kIoInput, -1},    {runIn_, im::RunningInput, kIoInput, -1},
                  {manualIn_, im::ManualInput, kIoInput, -1},  {stopIn_, im::StopInput, kIoInput, -1},
                  {dpIn_, im::DpInput, kIoInput, -1},          {openOut_, im::OpenOutput, kIoOutput, -1},
                  {closeOut_, im::CloseOutput, kIoOutput, -1}, {startOut_, im::StartOutput, kIoOutput, -1},
                  {resetOut_, im::AlarmResetOutput, kIoOutput, -1}};

  connect(name_, &QLineEdit::textChanged, this, [this] { OnName(); });
  connect(law_, &QComboBox::activated, this, [this] { OnLaw(); });
  connect(module_, &QComboBox::activated, this, [this] { OnModule(); });
  for (const IoChannel& c : io_.channels) {
    // The pointer is copied out so that the lambda holds the combo itself and not a reference to
    // the loop's table entry.
    QComboBox* combo = c.combo;
    connect(combo, &QComboBox::activated, this, [this, combo] { OnChannel(combo); });
  }
  // Stores the chosen row number as the field value. QComboBox emits activated only for a user's
  // choice, so selecting a row from code does not come back here.
  auto rowStore = [this](QComboBox* combo, BitField f) {
    connect(combo, &QComboBox::activated, this, [this, combo, f](int row) {
      if (Ready() && row >= 0) SetField(*rec_, f, uint32_t(row));
    });
  };
  rowStore(inputType_, im::InputContactType);
  rowStore(number_, im::Number);
  rowStore(firstPosition_, im::FirstPosition);
  rowStore(positionAtAo_, im::PositionAtAo);
  rowStore(startSignal_, im::StartSignal);
  rowStore(startOnPower_, im::StartOnPowerUp);
  rowStore(manual_, im::ManualAllowed);
  // Uses clicked, which setChecked does not emit, so filling the boxes never writes the record.
  auto checkStore = [this](QCheckBox* box, BitField f) {
    connect(box, &QCheckBox::clicked, this, [this, box, f] {
      if (Ready()) SetField(*rec_, f, box->isChecked() ? 1u : 0u);
    });
  };
  checkStore(offWinter_, im::OffInWinter);
  checkStore(offSummer_, im::OffInSummer);
  connect(position_, &QComboBox::activated, this, [this] {
    // positionMap_ is rebuilt together with the combo's rows in FillControls; the two must stay in
    // step for a row to lead to the right parameter.
    if (Ready()) StoreAnalogLink(*rec_, im::PositionParam, position_, positionMap_);
  });
  connect(regParam_, &QComboBox::activated, this, [this] {
    if (Ready()) StoreAnalogLink(*rec_, im::RegParam, regParam_, paramMap_);
  });
  connect(ordinal_, &QComboBox::activated, this, [this](int row) {
    if (!Ready() || row < 0) return;
    // The list shows numbers from 1 while the field counts from 0: "3" stores 2. An empty text or
    // a number below 1 stores 127.
    const std::string text = Text(ordinal_);
    const int n = text.empty() ? 0 : ui::ParseInteger(text);
    SetField(*rec_, im::Ordinal, n >= 1 ? uint32_t(n - 1) : 127u);
  });
  connect(use_, &QComboBox::activated, this, [this](int row) {
    if (!Ready() || row < 0) return;
    // The use flag is not in the actuator's record but in a bitmap kept per kind, with one bit for
    // each slot. The row is the bit value, matching FillControls, which selects row 1 for a set
    // bit.
    if (uint8_t* bits = GetImUseBitmapByte(image_, kind_)) SetBit(bits, unsigned(slot_), unsigned(row));
  });
  BindScaledEdit(travel_, ui::kTenthsU16, [this](int32_t units) {
    if (Ready()) set_->full_travel_time = uint16_t(units);
  });
  BindScaledEdit(squeeze_, ui::kTenthsU16, [this](int32_t units) {
    if (Ready()) set_->squeeze_time = uint16_t(units);
  });
  // textChanged also fires when FillControls sets the text, so these handlers depend on the Ready
  // test to tell typing from filling.
  connect(setpoint_, &QLineEdit::textChanged, this, [this] { OnFloat(setpoint_, 0); });
  connect(zone_, &QLineEdit::textChanged, this, [this] { OnFloat(zone_, 1); });
  connect(seasons_, &QTabBar::currentChanged, this, [this](int i) { OnSeason(i); });
  connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
}

// Prepares everything FillControls needs before setting initialised_, since FillControls returns
// at once without it. With no image rec_ stays null, and both filling and storing do nothing.
bool CDlgImProperties_RM740::OnInitDialog() {
  BuildControls();
  CDlgParentWithMyProperty::OnInitDialog();
  // QTabBar emits currentChanged when the first tab is added; with filling_ set, OnSeason ignores
  // it.
  filling_ = true;
  seasons_->addTab(Utf("Зимняя конф."));
  seasons_->addTab(Utf("Летняя конф."));
  seasons_->setCurrentIndex(season_);
  filling_ = false;
  slot_ = pageProperty.index;
  kind_ = ActuatorKind(pageProperty.subKind);
  image_ = reinterpret_cast<uint8_t*>(pageProperty.image);
  device_ = pageProperty.device;
  owner_ = pageProperty.owner;
  if (image_) GetImRecords(image_, kind_, slot_, &rec_, &set_);
  // Only two laws are offered, so the combo row is not the law number: row 0 is law 6 and row 1 is
  // law 14. This is why FillLaw and OnLaw translate through the name.
  allowedLaws_.fill(0);
  allowedLaws_[kLawValve] = 1;
  allowedLaws_[kLawFlap] = 1;
  law_->clear();
  for (int i = 0; i < kMaxLaw; ++i)
    if (allowedLaws_[size_t(i)]) law_->addItem(Utf(ProcedureTypeNames[size_t(i)]));
  SetTableRows(inputType_, ContactTypeNames);
  initialised_ = true;
  // The law's message runs an event loop that may remove the page.
  const QPointer<CDlgImProperties_RM740> self(this);
  FillControls();
  // After this point members may be touched only if the page survived the message.
  if (!self) return false;
  Anchors().Add(1108, {ui::START_PIN, ANCHOR_WINDOW_EDGE}, {ui::START_KEEP, ANCHOR_KEEP_SIZE});
  LayoutControls(1);
  LayoutControls(0);
  return true;
}

// Reloads from the image at every show, so changes made while the page was hidden appear. A show
// before OnInitDialog has finished its setup does nothing.
void CDlgImProperties_RM740::showEvent(QShowEvent* e) {
  CDlgParentWithMyProperty::showEvent(e);
  FillControls();
}

void CDlgImProperties_RM740::FillControls() {
  // The filling_ test also stops a nested fill: the event loop of the law's message can deliver a
  // show or a refresh while the outer call is still halfway through.
  if (!initialised_ || !rec_ || !image_ || filling_) return;
  filling_ = true;
  ImConfigRecord& r = *rec_;
  // 1. Ordinal, name.
  SetRows(ordinal_, FillImNumberCombo(image_, kind_));
  Select(ordinal_, int(GetField(r, im::Ordinal)));
  name_->setText(Utf(text1251::ReadField(r.name, sizeof(r.name))));
  // 2. The channels the law does not use.
  const uint32_t law = GetField(r, im::Law);
  // Filling the page changes the record here: law 6 drops the start output and the running input,
  // law 14 drops the open and close channels. It has to precede io_.Fill, so that the combos show
  // the cleared values.
  if (law == kLawValve) {
    SetField(r, im::StartOutput, uint32_t(kDiscreteNone));
    SetField(r, im::RunningInput, uint32_t(kDiscreteNone));
  } else if (law == kLawFlap) {
    for (BitField f : {im::OpenOutput, im::CloseOutput, im::OpenInput, im::CloseInput})
      SetField(r, f, uint32_t(kDiscreteNone));
  }
  // 3. Module and channels.
  for (const IoChannel& c : io_.channels) c.combo->setEnabled(true);
  // FillLaw comes later and has the last word on which of these combos are enabled.
  io_.Fill(image_, r);
  // 4. Law. Its message runs an event loop that may remove the page.
  if (!FillLaw()) return;
  // 5-6. Use, number.
  SetTableRows(use_, SystemUseNames);
  if (uint8_t* bits = GetImUseBitmapByte(image_, kind_)) Select(use_, TestBit(bits, unsigned(slot_)) ? 1 : 0);
  number_->clear();
  // The stored value is the row, so a field of 0 shows "1" and 3 shows "4".
  number_->addItems({"1", "2", "3", "4"});
  Select(number_, int(GetField(r, im::Number)));
  // 7. Parameter links.
  positionMap_ = FillAnalogParamCombo(image_, position_, ParamFilter::NotUserDesignated);
  SelectAnalogLink(r, im::PositionParam, position_, positionMap_);
  paramMap_ = FillAnalogParamCombo(image_, regParam_, ParamFilter::NotUserDesignated);
  SelectAnalogLink(r, im::RegParam, regParam_, paramMap_);
  // 8. Set-point, dead zone, times.
  setpoint_->setText(FixedText(set_->season[season_].setpoint, 1));
  // The edit gets formatted text, and filling_ keeps OnFloat from reading it back, so merely
  // showing a value does not alter the stored float.
  zone_->setText(FixedText(set_->season[season_].dead_zone, 1));
  FillScaledEdit(travel_, set_->full_travel_time, ui::kTenthsU16);
  FillScaledEdit(squeeze_, set_->squeeze_time, ui::kTenthsU16);
  // 9. The rest.
  Select(firstPosition_, int(GetField(r, im::FirstPosition)));
  Select(positionAtAo_, int(GetField(r, im::PositionAtAo)));
  Select(startSignal_, int(GetField(r, im::StartSignal)));
  // The law is read again because FillLaw may have replaced it: with a stored law of 3 the local
  // variable still holds 3 while the field is now 6.
  startSignal_->setEnabled(GetField(r, im::Law) == kLawFlap);
  Select(startOnPower_, int(GetField(r, im::StartOnPowerUp)));
  mode_->clear();
  mode_->addItems({Utf("Автомат."), Utf("Ручн.")});
  SetTableRows(manual_, tables::YesNoNames);
  Select(manual_, int(GetField(r, im::ManualAllowed)));
  offSummer_->setChecked(GetField(r, im::OffInSummer) != 0);
  offWinter_->setChecked(GetField(r, im::OffInWinter) != 0);
  filling_ = false;
}

// Law 0 is accepted silently and only disables controls. A law outside the allowed pair is
// reported and replaced by 6, and an allowed one is selected in the list.
bool CDlgImProperties_RM740::FillLaw() {
  ImConfigRecord& r = *rec_;
  uint32_t law = GetField(r, im::Law);
  if (law == 0) {
    EnableForLaw(0);
    return true;
  }
  // The range test must come first, as it keeps a large field value from indexing past the 16
  // entries.
  if (law >= allowedLaws_.size() || !allowedLaws_[law]) {
    const std::string text = element::Format(
        "Для ИМ \"%s\" при данной настройке запрещен тип процедуры регулирования \"%s\". Тип процедуры "
        "регулирования будет заменен на допустимый!",
        {GetImName(image_, slot_, kind_), element::TableText(ProcedureTypeNames, law)});
    QPointer<CDlgImProperties_RM740> self(this);
    element::ShowInfo(this, text);
    // The page is gone, or removed and about to go: nothing more is touched.
    if (!self || !elements::PageStillShown(QPointer<QWidget>(self.data()), owner_)) return false;
    law = kLawValve;
    SetField(r, im::Law, law);
    EnableForLaw(law);
    return true;
  }
  // Finds the row by name, so law 14 gives row 1. If the name is not found the row is -1 and the
  // controls are set as for law 0.
  const int row = law_->findText(Utf(ProcedureTypeNames[law]), Qt::MatchExactly);
  law_->setCurrentIndex(row);
  EnableForLaw(row < 0 ? 0 : law);
  return true;
}

// Law 6 enables the open and close channels and disables start and running; law 14 does the
// reverse. The disabled ones are those FillControls clears for that law. The reset, alarm, manual,
// stop and DP channels are enabled for both.
void CDlgImProperties_RM740::EnableForLaw(uint32_t law) {
  if (law == 0) {
    for (QComboBox* c : {openIn_, closeIn_, alarmIn_, runIn_, manualIn_, stopIn_, dpIn_, startOut_, resetOut_})
      c->setEnabled(false);
    return;
  }
  const bool valve = law == kLawValve;
  for (QComboBox* c : {openOut_, closeOut_, openIn_, closeIn_}) c->setEnabled(valve);
  for (QComboBox* c : {startOut_, runIn_}) c->setEnabled(!valve);
  for (QComboBox* c : {resetOut_, alarmIn_, manualIn_, stopIn_, dpIn_}) c->setEnabled(true);
}

void CDlgImProperties_RM740::OnName() {
  if (!Ready()) return;
  // The rename carries the name read back from the image, so it is sent only after the store has
  // reported success.
  if (StoreNameEdit(name_, rec_->name)) SendRename(pageProperty, this, GetImName(image_, slot_, kind_));
}

void CDlgImProperties_RM740::OnLaw() {
  if (!Ready()) return;
  const std::string text = Text(law_);
  const int law = text.empty() ? -1 : FindComboString(std::vector<std::string>(ProcedureTypeNames.begin(),
                                                                               ProcedureTypeNames.end()),
                                                      text);
  if (law < 0) return;  // an empty or unknown row changes nothing
  SetField(*rec_, im::Law, uint32_t(law));
  // A full refill is needed because the new law clears the channels it does not use: going from 6
  // to 14 empties both open and both close fields, and going back does not restore them.
  FillControls();
}

void CDlgImProperties_RM740::OnModule() {
  if (!Ready()) return;
  const BitField extra[] = {im::Channel0_24};
  // Holds back the handlers gated by Ready while the module change is carried through the
  // channels.
  filling_ = true;
  io_.StoreModule(image_, *rec_, extra);
  filling_ = false;
}

void CDlgImProperties_RM740::OnChannel(QComboBox* combo) {
  if (!Ready()) return;
  if (const IoChannel* c = io_.ChannelOf(combo)) io_.StoreChannel(image_, *rec_, *c, this);
}

void CDlgImProperties_RM740::OnFloat(QLineEdit* edit, int which) {
  if (!Ready()) return;
  float value = 0;
  FilterFloatEdit(edit, &value, int(sizeof(ui::kDigitsPointMinus) - 1), ui::kDigitsPointMinus, 1);
  // Ready is tested again after the filter has worked on the edit, before anything is written to
  // the settings.
  if (!Ready()) return;
  if (which == 0) set_->season[season_].setpoint = value;
  else set_->season[season_].dead_zone = value;
}

void CDlgImProperties_RM740::OnSeason(int index) {
  // The bounds protect the season index used by OnFloat and FillControls. Edits are stored as they
  // are typed, so nothing has to be saved before switching.
  if (filling_ || index < 0 || index > 1) return;
  season_ = index;
  FillControls();
}

void CDlgImProperties_RM740::OnDelete() {
  if (!Ready()) return;
  QPointer<CDlgImProperties_RM740> self(this);
  // Copied to a local because the check after the question needs it, when this object may already
  // be gone.
  platform::Window* owner = owner_;
  if (!AskDeletion(this, "Удалить исп. механизм?")) return;
  // The question's loop may have removed this page.
  if (!self || !PageStillShown(QPointer<QWidget>(this), owner) || !IsImUsed(image_, slot_, kind_)) return;
  // Nothing is cleared in the image here; the page only sends the delete request.
  SendDelete(pageProperty, this, UM_DELETE_IM);
}
