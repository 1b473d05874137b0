/*
 * Edits one pump of a pump group, and the valves before and after it, straight in the device
 * image: a user's choice goes into the records at once, with no separate apply step. Create builds
 * the controls, then SetPump finds the group and pump records, ResolveValves follows the pump's
 * two valve links to the records they name, and Refresh shows the result. The handlers that store
 * share the guard Ready(), which fails until a pump is bound and while a fill is running. A
 * changed valve link goes back through SetPump, since it alters which record the valve controls
 * edit.
 */
#include "elements/dlg_nasos_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "device/analog_param_records.h"
#include "device/element_common.h"
#include "device/regulator_records.h"
#include "elements/dlg_nasos_gr_properties.h"
#include "ui/qt/anchored_layout.h"
#include "ui/qt/numeric_edit.h"
#include "ui/scaled_value.h"
#include "ui/string_tables.h"

using namespace elements;

namespace {

// Stored values of im::Law, not combo rows. Row 0 of the type combo stands for 6 and row 1 for 14;
// FillValve and OnValveType translate in opposite directions and must stay in step.
constexpr uint32_t kValveElectric = 6;  // "ЭЛДР"
constexpr uint32_t kValveFlap = 14;     // "Клапан"

// Control ids of the valve before and after the pump, in the order of Valve's members:
// link, module, type, input type, mode, opening, closing and start outputs, opening,
// closing, running and remote inputs, use, manual control, the two times, the two boxes.
constexpr int kBeforeIds[18] = {1022, 1009, 1013, 1068, 1016, 1018, 1023, 1039, 1019,
                                1020, 1040, 1021, 1058, 1061, 1035, 1036, 1244, 1243};
// BuildValve reads both tables by index, so a position must mean the same control in each: ids[14]
// and ids[15], for example, are the two time edits.
constexpr int kAfterIds[18] = {1033, 1024, 1026, 1069, 1028, 1029, 1034, 1041, 1030,
                               1031, 1042, 1032, 1059, 1062, 1037, 1038, 1246, 1245};

}  // namespace

// Gives each valve entry its link field and its use bitmap, so that the code that resolves, fills
// and stores a valve can simply take the index 0 (before) or 1 (after).
CDlgNasosSettings::CDlgNasosSettings(CDlgNasosGrProperties_RM740* ownerPage) : ownerPage_(ownerPage) {
  valves_[0].linkField = pump::ValveBefore;
  valves_[0].useBits = kValveBeforeUseBitsOffset;
  valves_[1].linkField = pump::ValveAfter;
  valves_[1].useBits = kValveAfterUseBitsOffset;
}

CDlgNasosSettings::~CDlgNasosSettings() = default;

// Builds one valve's column at x and wires it. The handlers capture the index v and look up
// valves_[v] when they run, because SetPump replaces rec and set on each binding; a captured
// record pointer would go stale.
void CDlgNasosSettings::BuildValve(int v, const int ids[18], int x) {
  Valve& a = valves_[v];
  const int lw = 150, w = 140;
  MakeLabel(this, v == 0 ? "Задвижка до насоса" : "Задвижка после насоса", QRect(x, 8, lw + w, 18));
  a.link = LabelledCombo(this, ids[0], "Использование:", x, 30, lw, w);
  a.module = LabelledCombo(this, ids[1], "Модуль ввода/вывода:", x, 58, lw, w);
  a.type = LabelledCombo(this, ids[2], "Тип задвижки:", x, 86, lw, w);
  a.inputType = LabelledCombo(this, ids[3], "Тип вх.:", x, 114, lw, w);
  // Takes the same place as the input type combo above, so it is hidden at once. It is still
  // filled with rows, but no handler stores its choice.
  a.mode = MakeCombo(this, ids[4], QRect(x + lw, 114, w, 24));
  a.mode->hide();
  a.openOut = LabelledCombo(this, ids[5], "Выход откр.:", x, 142, lw, w);
  a.closeOut = LabelledCombo(this, ids[6], "Выход закр.:", x, 170, lw, w);
  a.startOut = LabelledCombo(this, ids[7], "Выход пуск:", x, 198, lw, w);
  a.openIn = LabelledCombo(this, ids[8], "Вход откр:", x, 226, lw, w);
  a.closeIn = LabelledCombo(this, ids[9], "Вход закр:", x, 254, lw, w);
  a.runIn = LabelledCombo(this, ids[10], "Вход раб:", x, 282, lw, w);
  a.remoteIn = LabelledCombo(this, ids[11], "Вход дист:", x, 310, lw, w);
  a.use = LabelledCombo(this, ids[12], "Испол. в системе:", x, 338, lw, w);
  a.manual = LabelledCombo(this, ids[13], "Разреш.ручн.упр.:", x, 366, lw, w);
  a.travel = LabelledEdit(this, ids[14], "Время п.х. (сек.):", x, 394, lw, w);
  a.squeeze = LabelledEdit(this, ids[15], "Время дож/ (сек.):", x, 422, lw, w);
  a.offWinter = MakeCheck(this, ids[16], "Откл. в зимней конф.", QRect(x, 450, lw + w, 22));
  a.offSummer = MakeCheck(this, ids[17], "Откл. в летней конф.", QRect(x, 474, lw + w, 22));

  // The pump's own inputs use the filters 0 to 3, the valve before it 4 to 7 and the valve after
  // it 8 to 11. The running input of the second valve, for example, gets 8 + 2 = 10. Outputs carry
  // -1 instead.
  const int base = v == 0 ? 4 : 8;  // role filters of the valve's inputs
  a.io.moduleCombo = a.module;
  a.io.moduleField = im::Module;
  a.io.typeCombo = a.inputType;
  a.io.typeField = im::InputContactType;
  a.io.channels = {{a.openIn, im::OpenInput, kIoInput, base},         {a.closeIn, im::CloseInput, kIoInput, base + 1},
                   {a.runIn, im::RunningInput, kIoInput, base + 2},   {a.remoteIn, im::ManualInput, kIoInput, base + 3},
                   {a.openOut, im::OpenOutput, kIoOutput, -1},        {a.closeOut, im::CloseOutput, kIoOutput, -1},
                   {a.startOut, im::StartOutput, kIoOutput, -1}};

  // The signal activated comes from the user's choice and not from setCurrentIndex, so filling the
  // combos writes nothing back to the records.
  connect(a.link, &QComboBox::activated, this, [this, v] { OnValveLink(v); });
  connect(a.type, &QComboBox::activated, this, [this, v] { OnValveType(v); });
  connect(a.module, &QComboBox::activated, this, [this, v] {
    Valve& b = valves_[v];
    if (!Ready() || !b.rec) return;
    // While filling_ is set Ready() fails and Refresh() returns early, so a handler entered during
    // StoreModule can neither store nor refill.
    filling_ = true;
    b.io.StoreModule(image_, *b.rec);
    filling_ = false;
  });
  // Runs over the list assigned above, which must therefore be complete by now. The handler keeps
  // the combo and asks ChannelOf for its entry on each use, rather than holding a reference into
  // the list.
  for (const IoChannel& c : a.io.channels) {
    QComboBox* combo = c.combo;
    connect(combo, &QComboBox::activated, this, [this, v, combo] {
      Valve& b = valves_[v];
      if (!Ready() || !b.rec) return;
      if (const IoChannel* ch = b.io.ChannelOf(combo)) b.io.StoreChannel(image_, *b.rec, *ch, this);
    });
  }
  // For combos whose row number is itself the stored value. An empty selection gives row -1, which
  // the cast to unsigned would turn into a huge number, hence the test.
  auto rowStore = [this, v](QComboBox* combo, BitField f) {
    connect(combo, &QComboBox::activated, this, [this, v, f](int row) {
      if (Ready() && valves_[v].rec && row >= 0) SetField(*valves_[v].rec, f, uint32_t(row));
    });
  };
  rowStore(a.inputType, im::InputContactType);
  rowStore(a.manual, im::ManualAllowed);
  auto checkStore = [this, v](QCheckBox* box, BitField f) {
    connect(box, &QCheckBox::clicked, this, [this, v, box, f] {
      if (Ready() && valves_[v].rec) SetField(*valves_[v].rec, f, box->isChecked() ? 1u : 0u);
    });
  };
  checkStore(a.offWinter, im::OffInWinter);
  checkStore(a.offSummer, im::OffInSummer);
  // The use flag lies outside the valve record: it is bit p_ of a bitmap in the image, so it is
  // stored by the pump's slot.
  connect(a.use, &QComboBox::activated, this, [this, v](int row) {
    if (Ready() && valves_[v].rec && row >= 0) SetBit(image_ + valves_[v].useBits, unsigned(p_), unsigned(row));
  });
  BindScaledEdit(a.travel, ui::kTenthsU16, [this, v](int32_t units) {
    if (Ready() && valves_[v].set) valves_[v].set->full_travel_time = uint16_t(units);
  });
  BindScaledEdit(a.squeeze, ui::kTenthsU16, [this, v](int32_t units) {
    if (Ready() && valves_[v].set) valves_[v].set->squeeze_time = uint16_t(units);
  });
}

// Lays out three columns, each 150 + 140 = 290 wide with a gap of 8: the pump at 8, the valves at
// 8 + 290 + 8 = 306 and 306 + 290 + 8 = 604. A wider label or field moves both valve columns.
void CDlgNasosSettings::BuildControls() {
  const int x = 8, lw = 150, w = 140;
  info_ = MakeLabel(this, "", QRect(x, 8, 290, 18), 1123);
  module_ = LabelledCombo(this, 1006, "Модуль ввода/вывода:", x, 30, lw, w);
  role_ = LabelledCombo(this, 1007, "Назначение:", x, 58, lw, w);
  dp_ = LabelledCombo(this, 1087, "ДП аналог.:", x, 86, lw, w);
  ddp_ = LabelledCombo(this, 1088, "дdP:", x, 114, lw, w);
  use_ = LabelledCombo(this, 1057, "Испол. в системе:", x, 142, lw, w);
  mode_ = MakeCombo(this, 1000, QRect(x + lw, 142, w, 24));
  mode_->hide();
  runIn_ = LabelledCombo(this, 1012, "Вход работа:", x, 170, lw, w);
  remoteIn_ = LabelledCombo(this, 1014, "Вход дист:", x, 198, lw, w);
  alarmIn_ = LabelledCombo(this, 1010, "Вход авария:", x, 226, lw, w);
  stopIn_ = LabelledCombo(this, 1025, "Вход стоп:", x, 254, lw, w);
  inputType_ = LabelledCombo(this, 1067, "Тип вх.:", x, 282, lw, w);
  manual_ = LabelledCombo(this, 1060, "Разреш.ручн.упр.:", x, 310, lw, w);
  onOffOut_ = LabelledCombo(this, 1017, "Выход вкл./выкл.:", x, 338, lw, w);
  moreOut_ = LabelledCombo(this, 1015, "Выход больше:", x, 366, lw, w);
  lessOut_ = LabelledCombo(this, 1011, "Выход меньше:", x, 394, lw, w);
  resetOut_ = LabelledCombo(this, 1027, "Выход сбр.авар.:", x, 422, lw, w);
  offWinter_ = MakeCheck(this, 1242, "Откл. в зимней конф.", QRect(x, 450, lw + w, 22));
  offSummer_ = MakeCheck(this, 1241, "Откл. в летней конф.", QRect(x, 474, lw + w, 22));
  BuildValve(0, kBeforeIds, 306);
  BuildValve(1, kAfterIds, 604);
  delete_ = MakeButton(this, 1108, "Удалить насос", QRect(784, 502, 110, 26));

  // Ties each channel combo to its record field, direction and role filter. The connect loop
  // below, the fill and the stores all work from this list, so a further channel combo must be
  // entered here to take part.
  io_.moduleCombo = module_;
  io_.moduleField = pump::Module;
  io_.typeCombo = inputType_;
  io_.typeField = pump::InputContactType;
  io_.channels = {{runIn_, pump::RunningInput, kIoInput, 0},      {remoteIn_, pump::RemoteInput, kIoInput, 1},
                  {alarmIn_, pump::AlarmInput, kIoInput, 2},      {stopIn_, pump::StopInput, kIoInput, 3},
                  {onOffOut_, pump::OnOffOutput, kIoOutput, -1},  {moreOut_, pump::OutputMore, kIoOutput, -1},
                  {lessOut_, pump::OutputLess, kIoOutput, -1},    {resetOut_, pump::AlarmResetOutput, kIoOutput, -1}};

  connect(module_, &QComboBox::activated, this, [this] { OnPumpModule(); });
  for (const IoChannel& c : io_.channels) {
    QComboBox* combo = c.combo;
    connect(combo, &QComboBox::activated, this, [this, combo] {
      if (!Ready()) return;
      if (const IoChannel* ch = io_.ChannelOf(combo)) io_.StoreChannel(image_, *pump_, *ch, this);
    });
  }
  auto rowStore = [this](QComboBox* combo, BitField f) {
    connect(combo, &QComboBox::activated, this, [this, f](int row) {
      if (Ready() && row >= 0) SetField(*pump_, f, uint32_t(row));
    });
  };
  rowStore(role_, pump::Role);
  rowStore(inputType_, pump::InputContactType);
  rowStore(manual_, pump::ManualAllowed);
  auto checkStore = [this](QCheckBox* box, BitField f) {
    connect(box, &QCheckBox::clicked, this, [this, box, f] {
      if (Ready()) SetField(*pump_, f, box->isChecked() ? 1u : 0u);
    });
  };
  checkStore(offWinter_, pump::OffInWinter);
  checkStore(offSummer_, pump::OffInSummer);
  // The rows of the two pressure combos are not parameter slots. The maps that Refresh gets from
  // FillAnalogParamCombo carry the translation, so they have to belong to the rows now on show.
  connect(dp_, &QComboBox::activated, this, [this] {
    if (Ready()) StoreAnalogLink(*pump_, pump::DpAnalog, dp_, dpMap_);
  });
  connect(ddp_, &QComboBox::activated, this, [this] {
    if (Ready()) StoreAnalogLink(*pump_, pump::DdP, ddp_, ddpMap_);
  });
  connect(use_, &QComboBox::activated, this, [this](int row) {
    if (Ready() && row >= 0) SetBit(image_ + kPumpUseBitsOffset, unsigned(p_), unsigned(row));
  });
  // The group page rebuilds every pump tab when a pump goes: the request runs from the
  // event loop, never inside this tab's own handler.
  connect(delete_, &QPushButton::clicked, this, [this] {
    if (!initialised_ || !ownerPage_) return;
    QPointer<CDlgNasosGrProperties_RM740> owner(ownerPage_);
    // The slots are copied because this tab may be destroyed before the timer fires. If the page
    // itself goes first, its role as the timer's context object cancels the call.
    const int g = g_, p = p_;
    QTimer::singleShot(0, ownerPage_, [owner, g, p] {
      if (owner) owner->DeletePump(g, p);
    });
  });
}

// pageProperty must be filled in beforehand, as its sub-kind and index choose the pump bound at
// the end. initialised_ is set after BuildControls because SetPump, Refresh and resizeEvent rely
// on the controls as soon as it is true.
bool CDlgNasosSettings::Create(QWidget* parent) {
  setParent(parent);
  setObjectName(QString::number(IDD_NASOS_SETTINGS));
  resize(900, 534);
  BuildControls();
  initialised_ = true;
  anchors_.Add(1108, {ui::START_PIN, ANCHOR_WINDOW_EDGE}, {ui::START_KEEP, ANCHOR_KEEP_SIZE});
  LayoutControls(this, anchors_, true);
  LayoutControls(this, anchors_, false);
  SetPump(pageProperty.subKind, pageProperty.index);
  return true;
}

void CDlgNasosSettings::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (initialised_) LayoutControls(this, anchors_, false);
}

// Tells whether a pump slot lies in the group's run of consecutive slots. With a first pump of 3
// and a count of 2, slots 3 and 4 belong and 5 does not. Without a bound group the answer is no.
bool CDlgNasosSettings::InGroup(int slot) const {
  if (!desc_ || slot < 0 || slot >= kPumpSlots) return false;
  const int first = int(GetField(*desc_, pgroup::FirstPump));
  const int count = int(GetField(*desc_, pgroup::PumpCount));
  return slot >= first && slot < first + count;
}

// Binds the tab to group slot g and pump slot p. With no image or a slot out of range both record
// pointers become null, so Ready() fails and Refresh() leaves the controls as they were. The
// valves are resolved before the refresh because FillValve takes a null rec to mean that the link
// is not valid.
void CDlgNasosSettings::SetPump(int g, int p) {
  if (!initialised_) return;
  p_ = p;
  g_ = g;
  pageProperty.index = uint8_t(p);
  pageProperty.subKind = uint8_t(g);
  image_ = reinterpret_cast<uint8_t*>(pageProperty.image);
  device_ = pageProperty.device;
  owner_ = pageProperty.owner;
  const bool bound = image_ && g >= 0 && g < kPumpGroupSlots && p >= 0 && p < kPumpSlots;
  desc_ = bound ? PumpGroupAt(image_, g) : nullptr;
  pump_ = bound ? PumpRecordAt(image_, p) : nullptr;
  ResolveValves();
  Refresh();
}

// Finds the records behind both valve links. A link to the pump's own slot is accepted directly.
// Another slot counts if it is in the group and that pump uses its own valve: pump 3 may link to 5
// while pump 5 links to 5, but not once pump 5 links to 4, so links cannot form chains. Otherwise
// rec and set stay null together.
void CDlgNasosSettings::ResolveValves() {
  for (int v = 0; v < 2; ++v) {
    Valve& a = valves_[v];
    a.rec = nullptr;
    a.set = nullptr;
    if (!pump_) continue;
    const uint32_t link = GetField(*pump_, a.linkField);
    int slot = -1;
    if (link == uint32_t(p_)) {
      slot = p_;
    } else if (link < uint32_t(kPumpSlots) && InGroup(int(link)) &&
               GetField(*PumpRecordAt(image_, int(link)), a.linkField) == link) {
      slot = int(link);  // the valve of another pump of the group
    }
    if (slot < 0) continue;
    a.rec = v == 0 ? PumpValveBefore(image_, slot) : PumpValveAfter(image_, slot);
    a.set = v == 0 ? PumpValveBeforeSettings(image_, slot) : PumpValveAfterSettings(image_, slot);
  }
}

// Rebuilds the lists and shows the bound records. It does not resolve the valve links again, so a
// caller that changed a link must go through SetPump. filling_ is held throughout to silence the
// handlers, and it also stops a nested refresh.
void CDlgNasosSettings::Refresh() {
  if (!initialised_ || !pump_ || filling_) return;
  filling_ = true;
  PumpRecord& r = *pump_;
  // 1. Info line and lists.
  info_->setText(Utf(element::Format("Группа %d(%d), насос №%d",
                                   {element::Decimal(g_), element::Decimal(GetField(r, pump::OwnerGroup)),
                                    element::Decimal(p_)})));
  SetTableRows(inputType_, ContactTypeNames);
  for (Valve& a : valves_) SetTableRows(a.inputType, ContactTypeNames);
  mode_->clear();
  mode_->addItems({Utf("Автомат."), Utf("Ручн.")});
  // 2. Module and channels.
  io_.Fill(image_, r);
  // 3. Purpose.
  SetTableRows(role_, tables::PumpRoleNames);
  Select(role_, int(GetField(r, pump::Role)));
  // 4. Pressure links.
  dpMap_ = FillAnalogParamCombo(image_, dp_, ParamFilter::UserDesignatedPressure);
  SelectAnalogLink(r, pump::DpAnalog, dp_, dpMap_);
  ddpMap_ = FillAnalogParamCombo(image_, ddp_, ParamFilter::UserDesignatedPressure);
  SelectAnalogLink(r, pump::DdP, ddp_, ddpMap_);
  // 5. The regulating outputs of a frequency-driven group.
  const bool frequency = desc_ && GetField(*desc_, pgroup::AggregateType) == 0;
  // Both outputs are offered when the group's aggregate type is 0. For another type the combos are
  // merely disabled; the channels stored in the record stay.
  moreOut_->setEnabled(frequency);
  lessOut_->setEnabled(frequency);
  // 6. Use, manual control.
  SetTableRows(use_, SystemUseNames);
  Select(use_, TestBit(image_ + kPumpUseBitsOffset, unsigned(p_)) ? 1 : 0);
  SetTableRows(manual_, tables::YesNoNames);
  Select(manual_, int(GetField(r, pump::ManualAllowed)));
  // 7-9. The valves.
  FillValve(0);
  FillValve(1);
  // 10. Check boxes.
  offWinter_->setChecked(GetField(r, pump::OffInWinter) != 0);
  offSummer_->setChecked(GetField(r, pump::OffInSummer) != 0);
  filling_ = false;
}

// Needs a bound pump, which Refresh has checked. Besides showing the valve it may write to the
// image: a link that ResolveValves could not follow is replaced by none.
void CDlgNasosSettings::FillValve(int v) {
  Valve& a = valves_[v];
  PumpRecord& r = *pump_;
  // A link to a valve that is no longer used is none.
  if (!a.rec && GetField(r, a.linkField) != kPumpValveLinkNone) SetField(r, a.linkField, kPumpValveLinkNone);
  const uint32_t link = GetField(r, a.linkField);

  // 7. "Использование": none, own, then the valves of the group's other pumps.
  a.link->clear();
  a.link->addItems({Utf("Не использовать"), Utf("Использовать")});
  a.rowOfSlot.fill(-1);
  if (desc_) {
    const int first = int(GetField(*desc_, pgroup::FirstPump));
    const int count = int(GetField(*desc_, pgroup::PumpCount));
    // Lists the pumps that use their own valve and can therefore lend it. With first 4, count 3
    // and this pump in slot 4, slots 5 and 6 get rows 2 and 3 and the names "Задв.насоса 2" and
    // "Задв.насоса 3". The row is noted before addItem, when count() is still the index of the
    // coming row.
    for (int i = first; i < first + count && i < kPumpSlots; ++i) {
      if (i == p_ || GetField(*PumpRecordAt(image_, i), a.linkField) != uint32_t(i)) continue;
      a.rowOfSlot[size_t(i)] = a.link->count();
      a.link->addItem(Utf(element::Format("Задв.насоса %d", {element::Decimal(i - first + 1)})));
    }
  }
  // Rows 0 and 1 are fixed, and a borrowed valve's row comes from rowOfSlot. A slot without a row
  // gives -1, which leaves the combo without a selection.
  if (link == kPumpValveLinkNone) Select(a.link, 0);
  else if (link == uint32_t(p_)) Select(a.link, 1);
  else Select(a.link, link < uint32_t(kPumpSlots) ? a.rowOfSlot[link] : -1);
  const bool own = link == uint32_t(p_);
  for (QWidget* w : std::initializer_list<QWidget*>{a.inputType, a.module, a.type, a.mode, a.openOut, a.closeOut,
                                                    a.openIn, a.closeIn, a.remoteIn, a.use, a.travel, a.squeeze,
                                                    a.manual, a.startOut, a.runIn})
    w->setEnabled(own);

  // Without a valve the controls are emptied, so that nothing of the pump shown before remains.
  // The input type combo keeps the rows Refresh gave it and loses just its selection.
  if (!a.rec) {
    // 8 (none). No valve data.
    a.type->clear();
    a.mode->clear();
    a.manual->clear();
    a.use->clear();
    a.io.moduleCombo->clear();
    for (const IoChannel& c : a.io.channels) c.combo->clear();
    a.inputType->setCurrentIndex(-1);
    a.travel->clear();
    a.squeeze->clear();
    a.offWinter->setChecked(false);
    a.offSummer->setChecked(false);
    return;
  }
  // 8. The resolved valve.
  ImConfigRecord& vr = *a.rec;
  SetTableRows(a.type, tables::ValveDriveNames);
  const uint32_t type = GetField(vr, im::Law);
  // A stored type other than the two known values shows no selection and stays untouched in the
  // record until the user picks one.
  Select(a.type, type == kValveElectric ? 0 : type == kValveFlap ? 1 : -1);
  a.mode->clear();
  a.mode->addItems({Utf("Автомат."), Utf("Ручн.")});
  SetTableRows(a.manual, tables::YesNoNames);
  Select(a.manual, int(GetField(vr, im::ManualAllowed)));
  a.io.Fill(image_, vr);
  const bool electric = type == kValveElectric;
  // An electric valve works with the closing output and the opening and closing inputs; any other
  // type works with the start output and the running input.
  for (QComboBox* c : {a.closeOut, a.openIn, a.closeIn}) c->setEnabled(electric);
  for (QComboBox* c : {a.startOut, a.runIn}) c->setEnabled(!electric);
  // The opening output stays offered for a flap too: validation asks one of every own valve.
  a.openOut->setEnabled(true);
  a.remoteIn->setEnabled(true);
  SetTableRows(a.use, SystemUseNames);
  Select(a.use, TestBit(image_ + a.useBits, unsigned(p_)) ? 1 : 0);
  // set is read without a test of its own, because ResolveValves assigns rec and set together for
  // the same slot.
  FillScaledEdit(a.travel, a.set->full_travel_time, ui::kTenthsU16);
  FillScaledEdit(a.squeeze, a.set->squeeze_time, ui::kTenthsU16);
  // 10. Its check boxes.
  a.offWinter->setChecked(GetField(vr, im::OffInWinter) != 0);
  a.offSummer->setChecked(GetField(vr, im::OffInSummer) != 0);
}

void CDlgNasosSettings::OnPumpModule() {
  if (!Ready()) return;
  filling_ = true;
  io_.StoreModule(image_, *pump_);
  filling_ = false;
}

// Turns the chosen row back into a link value: row 0 is none, row 1 the pump's own slot, and a
// later row is looked up in rowOfSlot. In the example in FillValve, row 3 leads back to slot 6.
// Slots without a row hold -1 and cannot match.
void CDlgNasosSettings::OnValveLink(int v) {
  if (!Ready()) return;
  Valve& a = valves_[v];
  const int row = a.link->currentIndex();
  if (row < 0) return;
  uint32_t link = kPumpValveLinkNone;
  if (row == 1) {
    link = uint32_t(p_);
  } else if (row > 1) {
    int slot = -1;
    for (int i = 0; i < kPumpSlots; ++i)
      if (a.rowOfSlot[size_t(i)] == row) slot = i;
    if (slot < 0) return;
    link = uint32_t(slot);
  }
  SetField(*pump_, a.linkField, link);
  // Refresh alone would keep the old valve pointers; SetPump resolves them again for the new link
  // before showing the valve.
  SetPump(g_, p_);
}

void CDlgNasosSettings::OnValveType(int v) {
  Valve& a = valves_[v];
  if (!Ready() || !a.rec) return;
  const int row = a.type->currentIndex();
  if (row < 0 || row > 1) return;  // an empty selection changes nothing
  SetField(*a.rec, im::Law, row == 0 ? kValveElectric : kValveFlap);
  // The record stays the same here, so a refresh is enough. It is needed because the type decides
  // which channel combos are enabled.
  Refresh();
}
