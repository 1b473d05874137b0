/*
 * Shows one sensor's packed record in a grid of Qt controls and writes user changes straight back
 * into the image. OnInitDialog builds the controls, locates the record from pageProperty and has
 * UpdateControls fill everything; showing or refreshing the page repeats that fill. User signals
 * run the other way, through the lambdas in BuildControls or the On... handlers, into the record
 * or the image's use bits. UpdateControls also rebuilds regulators_ and groups_, which tie combo
 * rows to slot numbers. Renaming and deletion go to the owner window as messages.
 */
#include "elements/dlg_sensdp_properties.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>

#include "device/analog_param_records.h"
#include "device/element_common.h"
#include "device/measuring_channels.h"
#include "device/pump_records.h"
#include "device/regulator_records.h"
#include "device/validation.h"
#include "elements/form_helpers.h"
#include "platform/message_box.h"
#include "common/messages.h"
#include "ui/numeric_filters.h"
#include "ui/qt/numeric_edit.h"
#include "ui/scaled_value.h"

using form::Q;
using form::S;

namespace {

// Stored in Link when nothing is linked. UpdateControls also writes it over a link that the
// current designation and use cannot show.
constexpr uint32_t kLinkNone = 0x3F;

uint32_t Get(const SensDpRecord* r, BitField f) { return GetField(*r, f); }
void Set(SensDpRecord* r, BitField f, uint32_t v) { SetField(*r, f, v); }

}  // namespace

CDlgSensDpProperties_RM740::CDlgSensDpProperties_RM740()
    : CDlgParentWithMyProperty(kTemplate, QSize(620, 360)) {}

const PageClass* CDlgSensDpProperties_RM740::RuntimeClass() {
  return PageClassOf<CDlgSensDpProperties_RM740>("CDlgSensDpProperties_RM740");
}

// Finds a control by its object name, the decimal id given in BuildControls. It yields null for an
// unknown id, and callers use the result unchecked, so ids here and there must agree.
QComboBox* CDlgSensDpProperties_RM740::Combo(int id) const { return findChild<QComboBox*>(QString::number(id)); }
QWidget* CDlgSensDpProperties_RM740::Control(int id) const { return findChild<QWidget*>(QString::number(id)); }

// Lays the controls out as two label-and-control pairs per grid row; row++ stands on the last
// control of each row. Call it once per page, before any Combo or Control lookup, since a second
// call would create duplicate ids.
void CDlgSensDpProperties_RM740::BuildControls() {
  auto* body = new QWidget(this);
  body->setGeometry(QRect(QPoint(0, 0), TemplateSize()));
  auto* g = new QGridLayout(body);
  // The body grows to what its labels and combos need rather than clipping them.
  g->setSizeConstraint(QLayout::SetMinimumSize);
  int row = 0;
  name_ = form::AddEdit(g, row, 0, 1101, "Название:");
  QComboBox* ordinal = form::AddCombo(g, row++, 2, 1080, "Порядковый номер:");
  QComboBox* module = form::AddCombo(g, row, 0, 1006, "Модуль ввода/вывода:");
  QComboBox* number = form::AddCombo(g, row++, 2, 1028, "Номер:");
  QComboBox* input = form::AddCombo(g, row, 0, 1023, "Вход:");
  QComboBox* contact = form::AddCombo(g, row++, 2, 1067, "Тип:");
  filter_ = form::AddEdit(g, row, 0, 1068, "tф, сек.:");
  antiBounce_ = form::AddEdit(g, row++, 2, 1069, "tантидреб., мс.:");
  QComboBox* use = form::AddCombo(g, row, 0, 1057, "Использование в системе:");
  QComboBox* reaction = form::AddCombo(g, row++, 2, 1058, "Тип реакции:");
  QLabel* useLabel = form::AddLabel(g, row, 0, "Использ.");
  // The label is named because UpdateControls hides and shows it by id together with its combo.
  useLabel->setObjectName("1278");
  QComboBox* linkUse = form::NewWholeCombo(1020);
  g->addWidget(linkUse, row++, 1);
  QLabel* regLabel = form::AddLabel(g, row, 0, "Регулятор:");
  regLabel->setObjectName("1181");
  QComboBox* regulator = form::NewWholeCombo(1180);
  g->addWidget(regulator, row, 1);
  QLabel* groupLabel = form::AddLabel(g, row, 2, "Насосн.группа:");
  groupLabel->setObjectName("1183");
  QComboBox* group = form::NewWholeCombo(1184);
  g->addWidget(group, row++, 3);
  offWinter_ = new QCheckBox(Q("Отключать в зимней конф."));
  offWinter_->setObjectName("1242");
  offSummer_ = new QCheckBox(Q("Отключать в летней конф."));
  offSummer_->setObjectName("1241");
  g->addWidget(offWinter_, row, 0, 1, 2);
  g->addWidget(offSummer_, row++, 2, 1, 2);
  auto* del = new QPushButton(Q("Удалить"));
  del->setObjectName("1108");
  g->addWidget(del, 0, 4, Qt::AlignTop | Qt::AlignRight);
  // row is now the first unused row. It takes the spare height and column 5 the spare width, so
  // the controls stay packed at the top left.
  g->setRowStretch(row, 1);
  g->setColumnStretch(5, 1);
  // Qt does not show a child added to an already visible parent by itself.
  body->show();

  connect(name_, &QLineEdit::textEdited, this, [this] { OnNameChanged(); });
  // activated fires on a user's choice and not on setCurrentIndex, so refilling the combos does
  // not write back into the record.
  connect(module, &QComboBox::activated, this, [this] { OnModuleChanged(); });
  connect(input, &QComboBox::activated, this, [this] { OnInputChanged(); });
  connect(contact, &QComboBox::activated, this, [this, contact] {
    if (record_ && contact->currentIndex() >= 0) Set(record_, sensdp::ContactType, static_cast<uint32_t>(contact->currentIndex()));
  });
  connect(reaction, &QComboBox::activated, this, [this, reaction] {
    if (record_ && reaction->currentIndex() >= 0) Set(record_, sensdp::Reaction, static_cast<uint32_t>(reaction->currentIndex()));
  });
  connect(use, &QComboBox::activated, this, [this, use] {
    // This setting lives in a bit table of the image, one bit per sensor number, not in the
    // record: row 0 clears the bit, row 1 sets it.
    if (record_ && use->currentIndex() >= 0)
      SetBit(image_ + kSensDpUseBitsOffset, static_cast<unsigned>(sensor_), static_cast<unsigned>(use->currentIndex()));
  });
  connect(ordinal, &QComboBox::activated, this, [this, ordinal] {
    if (!record_) return;
    const std::string text = S(ordinal->currentText());
    // The ordinal is shown from one and stored from zero: "5" is stored as 4. A blank row stores
    // 0x7F, meaning no ordinal.
    Set(record_, sensdp::Ordinal, text.empty() ? 0x7F : static_cast<uint32_t>(ui::ParseInteger(text) - 1));
  });
  connect(number, &QComboBox::activated, this, [this, number] {
    if (!record_) return;
    const int r = number->currentIndex();
    // Rows "1" to "4" are stored as links 0 to 3, so choosing "3" stores 2.
    Set(record_, sensdp::Link, r < 0 ? kLinkNone : static_cast<uint32_t>(r));
  });
  connect(regulator, &QComboBox::activated, this, [this, regulator] {
    if (!record_) return;
    const int k = regulator->currentIndex();
    // Row 0 is "Нет", so row k stands for regulators_[k - 1]. With regulators_ = {2, 5}, row 2
    // stores slot 5 and row 0 stores kLinkNone.
    Set(record_, sensdp::Link,
        k > 0 && k <= static_cast<int>(regulators_.size()) ? static_cast<uint32_t>(regulators_[k - 1]) : kLinkNone);
  });
  connect(group, &QComboBox::activated, this, [this, group] {
    if (!record_) return;
    const int k = group->currentIndex();
    Set(record_, sensdp::Link,
        k > 0 && k <= static_cast<int>(groups_.size()) ? static_cast<uint32_t>(groups_[k - 1]) : kLinkNone);
  });
  connect(linkUse, &QComboBox::activated, this, [this, linkUse] {
    if (!record_ || linkUse->currentIndex() < 0) return;
    Set(record_, sensdp::Use, static_cast<uint32_t>(linkUse->currentIndex()));
    // The use decides which of the two link combos is enabled and which list the link is checked
    // against, so the page is filled again.
    UpdateControls();
  });
  BindScaledEdit(filter_, ui::kTenthsU16, [this](int32_t units) {
    if (record_) record_->filter_time = ui::ScaledToPattern16(units);
  });
  connect(antiBounce_, &QLineEdit::textEdited, this, [this] { OnAntiBounceChanged(); });
  connect(offWinter_, &QCheckBox::clicked, this, [this](bool on) {
    if (record_) Set(record_, sensdp::OffInWinter, on ? 1 : 0);
  });
  connect(offSummer_, &QCheckBox::clicked, this, [this](bool on) {
    if (record_) Set(record_, sensdp::OffInSummer, on ? 1 : 0);
  });
  connect(del, &QPushButton::clicked, this, [this] { OnDelete(); });
}

// The controls must exist before UpdateControls runs, because it looks them up by id and uses
// name_, filter_ and the other pointers directly.
bool CDlgSensDpProperties_RM740::OnInitDialog() {
  CDlgParentWithMyProperty::OnInitDialog();
  BuildControls();
  sensor_ = pageProperty.index;
  image_ = reinterpret_cast<uint8_t*>(pageProperty.image);
  device_ = pageProperty.device;
  ownerWindow_ = pageProperty.owner;
  // A missing image or a sensor number outside 0..kSensDpSlots - 1 leaves record_ null and
  // initialised_ false; the page then stays unfilled and its handlers do nothing.
  record_ = image_ && sensor_ >= 0 && sensor_ < kSensDpSlots ? SensDpAt(image_, sensor_) : nullptr;
  initialised_ = record_ != nullptr;
  UpdateControls();
  return true;
}

void CDlgSensDpProperties_RM740::Refresh() {
  if (initialised_) UpdateControls();
}

// Fills the page again on showing, so that changes made to the image while it was hidden appear. A
// show before OnInitDialog does nothing, as initialised_ is still false.
void CDlgSensDpProperties_RM740::showEvent(QShowEvent* e) {
  CDlgParentWithMyProperty::showEvent(e);
  Refresh();
}

int CDlgSensDpProperties_RM740::ModuleDeviceKind(int module) const {
  if (!image_ || module < 0 || module >= kModuleFieldAddresses) return kDeviceNone;
  // Module field m uses list entry m + 1, so module 0 reads entry 1. The low four bits hold the
  // kind: an entry of 0x21 gives kind 1.
  return reinterpret_cast<const ConfigImage*>(image_)->extDeviceList[module + 1] & 0x0F;
}

// Fills all controls from the record, and is not read-only: a use of 3, a module without a
// suitable device and a link that cannot be shown are replaced in the record on the way. It may be
// called repeatedly; each call rebuilds the combo rows before selecting in them.
void CDlgSensDpProperties_RM740::UpdateControls() {
  if (!initialised_) return;
  // The designation governs the later sections: above 1 it enables the filter time and reaction, 2
  // and 3 link to a number, 4 to 7 to a regulator or pump group.
  const uint32_t d = Get(record_, sensdp::Designation);
  // 1.
  QComboBox* ordinal = Combo(1080);
  form::SetRows(ordinal, FillSensDpNumberCombo(image_));
  const uint32_t ord = Get(record_, sensdp::Ordinal);
  form::ShowRow(ordinal, ord == 0x7F ? -1 : static_cast<long long>(ord));
  form::SetRows(Combo(1006), FillModuleFieldCombo(image_, 3));
  form::ShowText(name_, element::ReadName(record_->name, sizeof record_->name));
  form::SetRows(Combo(1067), {"нр", "нз"});
  QComboBox* linkUse = Combo(1020);
  form::SetRows(linkUse, {"Рег.", "Насос гр.", "Нет"});
  // The combo has rows 0 to 2 only, so a stored 3 would have no row to show.
  if (Get(record_, sensdp::Use) == 3) Set(record_, sensdp::Use, kSensDpUseRegulator);
  const uint32_t use = Get(record_, sensdp::Use);
  form::ShowRow(linkUse, use);
  // 2. Module and input.
  const int m = static_cast<int>(Get(record_, sensdp::Module));
  const int kind = ModuleDeviceKind(m);
  // Emptied first, so that a module without a suitable device leaves no inputs from the previous
  // fill.
  form::SetRows(Combo(1023), {});
  if (m < kModuleFieldAddresses && (kind == kDeviceMeasuringModule || kind == kDeviceIoModule)) {
    const ComboRows inputs = FillModuleIoCombo(image_, m, kIoInput, kind);
    form::SetRows(Combo(1023), inputs);
    // The row is found by text, not by module number, so this format must match the rows of
    // FillModuleFieldCombo. Module 2 is looked up as its kind's prefix followed by "№3"; without a
    // match row is -1 and neither input nor contact type is selected.
    const int row = Combo(1006)->findText(
        Q(element::Format("%s№%d", {ModuleKindPrefixes[static_cast<size_t>(kind)], element::Decimal(m + 1)})));
    form::ShowRow(Combo(1006), row);
    if (row >= 0) {
      const uint32_t in = Get(record_, sensdp::Input);
      // Three cases: a value below kChannelNone is a real channel and is found by its name,
      // kChannelNone itself selects row 0, and anything above it selects no row. The contact type
      // is shown just for a real channel.
      if (in < kChannelNone) {
        const std::string text = FormatModuleIoName(image_, m, static_cast<int>(in), kIoInput, kind);
        form::ShowRow(Combo(1023), text.empty() ? -1 : FindComboString(inputs, text));
        form::ShowRow(Combo(1067), Get(record_, sensdp::ContactType));
      } else {
        form::ShowRow(Combo(1023), in == kChannelNone ? 0 : -1);
        form::ShowRow(Combo(1067), -1);
      }
    }
  } else {
    // kModuleFieldAddresses is the first value past the valid modules and stands for no module; a
    // larger stored value is left as it is.
    if (m < kModuleFieldAddresses) Set(record_, sensdp::Module, kModuleFieldAddresses);
    form::ShowRow(Combo(1006), -1);
  }
  // 3.
  form::SetTableRows(Combo(1057), SystemUseNames);
  form::ShowRow(Combo(1057), TestBit(image_ + kSensDpUseBitsOffset, static_cast<unsigned>(sensor_)) ? 1 : 0);
  form::SetRows(Combo(1058), {"Авар.", "Пред.", "Раб."});
  form::ShowRow(Combo(1058), Get(record_, sensdp::Reaction));
  // 4, 5.
  FillScaledEdit(filter_, record_->filter_time, ui::kTenthsU16);
  form::ShowText(antiBounce_, element::Decimal(record_->antibounce_time));
  filter_->setEnabled(d > 1);
  Combo(1058)->setEnabled(d > 1);
  // 6, 7.
  regulators_.clear();
  groups_.clear();
  QComboBox* number = Combo(1028);
  form::SetRows(number, {});
  QComboBox* regulator = Combo(1180);
  QComboBox* group = Combo(1184);
  const std::array<QWidget*, 6> linkControls = {regulator, Control(1181), Control(1278), linkUse, Control(1183), group};
  const uint32_t link = Get(record_, sensdp::Link);
  if (d == 2 || d == 3) {
    number->setEnabled(true);
    for (QWidget* w : linkControls) w->setVisible(false);
    form::SetRows(number, {"1", "2", "3", "4"});
    // Only links 0 to 3 have a row here; another value, such as one left from a regulator link,
    // becomes kLinkNone and no number is selected.
    if (link < 4) form::ShowRow(number, link);
    else Set(record_, sensdp::Link, kLinkNone);
  } else if (d >= 4 && d <= 7) {
    // Designations 4 to 7 keep a regulator slot or a pump group slot in the same Link field, and
    // use tells which. Both combos are filled, but just the one matching use is enabled.
    number->setEnabled(false);
    for (QWidget* w : linkControls) w->setVisible(true);
    ComboRows regRows{{"Нет", -1}};
    for (int r = 0; r < kRegulatorSlots; ++r) {
      if (!IsRegulatorUsed(image_, r)) continue;
      const RegulatorConfigRecord& c = *RegulatorConfigAt(image_, r);
      const uint32_t rd = GetField(c, regul::Designation);
      if (rd < 14 || rd > 17) continue;
      // Pushed in step with regRows, whose extra first row "Нет" puts entry k at row k + 1.
      regulators_.push_back(r);
      regRows.push_back({element::Format("%s (%d)", {GetRegulatorName(image_, r, true),
                                                       element::Decimal(GetField(c, regul::Number) + 1)}),
                         r});
    }
    form::SetRows(regulator, regRows);
    // Turns a slot number into its combo row, or 0, the "Нет" row, when it is not listed. With {2,
    // 5}, v = 5 gives 2 and v = 3 gives 0.
    auto rowOf = [](const std::vector<int>& list, uint32_t v) {
      for (size_t k = 0; k < list.size(); ++k)
        if (static_cast<uint32_t>(list[k]) == v) return static_cast<int>(k) + 1;
      return 0;
    };
    if (use == kSensDpUseRegulator) {
      regulator->setEnabled(true);
      const int row = rowOf(regulators_, link);
      // The linked regulator may have been removed or given another designation since, so a link
      // missing from the list is cleared in the record too.
      if (row == 0 && link != kLinkNone) Set(record_, sensdp::Link, kLinkNone);
      form::ShowRow(regulator, row);
    } else {
      regulator->setEnabled(false);
    }
    ComboRows groupRows{{"Нет", -1}};
    for (int gi = 0; gi < kPumpGroupSlots; ++gi) {
      if (!IsPumpGroupUsed(image_, gi)) continue;
      const PumpGroupDescriptor& pg = *PumpGroupAt(image_, gi);
      // Pump groups of any other designation are not offered, so a link to one is cleared below.
      if (GetField(pg, pgroup::Designation) != 5) continue;
      groups_.push_back(gi);
      groupRows.push_back({element::Format("%s (%d)", {GetPumpGroupName(image_, gi, true),
                                                         element::Decimal(GetField(pg, pgroup::Number) + 1)}),
                           gi});
    }
    form::SetRows(group, groupRows);
    if (use == kSensDpUsePumpGroup) {
      group->setEnabled(true);
      const int row = rowOf(groups_, link);
      if (row == 0 && link != kLinkNone) Set(record_, sensdp::Link, kLinkNone);
      form::ShowRow(group, row);
    } else {
      group->setEnabled(false);
    }
  } else {
    // 4 is just past the number rows 0 to 3. Should the designation later become 2 or 3, the next
    // fill finds no row for it and turns it into kLinkNone.
    Set(record_, sensdp::Link, 4);
    number->setEnabled(false);
    for (QWidget* w : linkControls) w->setVisible(false);
  }
  // 8.
  const QSignalBlocker b1(offWinter_), b2(offSummer_);
  offWinter_->setChecked(Get(record_, sensdp::OffInWinter) != 0);
  offSummer_->setChecked(Get(record_, sensdp::OffInSummer) != 0);
}

// Runs on each edit. A cut made by either check re-enters this method with the shorter text, so
// the outer call returns and leaves the storing to the inner one.
void CDlgSensDpProperties_RM740::OnNameChanged() {
  if (!initialised_) return;
  if (form::DropNot1251(name_)) return;     // raises the change again
  if (form::CutEditText(name_, 7)) return;  // raises the change again
  element::WriteName(record_->name, sizeof record_->name, S(name_->text()));
  // Read back from the image, so the name has to be written first.
  const std::string title = GetSensDpName(image_, sensor_);
  PageProperty p = pageProperty;
  p.page = this;
  // p and title are locals, so the receiver may use them only until SendMessage returns.
  p.text = title.c_str();
  if (ownerWindow_) ownerWindow_->SendMessage(UM_RENAME_PAGE, 0, reinterpret_cast<intptr_t>(&p));
}

void CDlgSensDpProperties_RM740::OnModuleChanged() {
  if (!initialised_) return;
  int kind = 0;
  const int m = ParseModuleRowText(S(Combo(1006)->currentText()), &kind);
  // Choosing the stored module again must not reset its input, so it ends here, as does text that
  // names no module.
  if (m < 0 || static_cast<uint32_t>(m) == Get(record_, sensdp::Module)) return;
  Set(record_, sensdp::Module, static_cast<uint32_t>(m));
  // The old channel number belonged to the previous module and has no meaning on the new one.
  Set(record_, sensdp::Input, kChannelNone);
  form::SetRows(Combo(1023), FillModuleIoCombo(image_, m, kIoInput, kind));
}

// Stores the chosen input after checking that it is not in use elsewhere. A refusal stores
// kChannelNone and leaves the combo without a row.
void CDlgSensDpProperties_RM740::OnInputChanged() {
  if (!initialised_) return;
  const int m = static_cast<int>(Get(record_, sensdp::Module));
  if (m >= kModuleFieldAddresses) return;
  QComboBox* input = Combo(1023);
  if (input->currentIndex() < 0) return;
  const int v = ParseModuleIoName(S(input->currentText()), nullptr, ModuleDeviceKind(m));
  if (static_cast<uint32_t>(v) == Get(record_, sensdp::Input)) return;
  QPointer<CDlgSensDpProperties_RM740> self(this);
  // Copied to locals because the test after the check needs them without reading members of a page
  // that may have been destroyed.
  uint8_t* img = image_;
  const int n = sensor_;
  const int free = CheckIoInUse(img, m, v, this, kIoInput, kNoPumpRoleFilter);
  // The message box ran an event loop: the page or the sensor may be gone.
  if (!self || !IsSensDpUsed(img, n)) return;
  if (!free) {
    Set(record_, sensdp::Input, kChannelNone);
    form::ShowRow(input, -1);
  } else {
    Set(record_, sensdp::Input, static_cast<uint32_t>(v));
  }
}

// Keeps the field to digits that fit in 16 bits. Each correction deletes text, which calls this
// method again, so a value is stored only by the call that finds nothing to correct.
void CDlgSensDpProperties_RM740::OnAntiBounceChanged() {
  if (!initialised_) return;
  std::string text = S(antiBounce_->text());
  int value = 0;
  ui::CharRange removed;
  ui::FilterIntText(text, &value, 10, ui::kDigits, 5, &removed);
  if (!removed.Empty()) {
    // A negative end means that the removed range runs to the end of the text.
    const int to = removed.to < 0 ? static_cast<int>(antiBounce_->text().size()) : removed.to;
    antiBounce_->setSelection(removed.from, to - removed.from);
    antiBounce_->del();  // raises the change again
    return;
  }
  if (value <= 65535) {
    record_->antibounce_time = static_cast<uint16_t>(value);
    return;
  }
  const int len = static_cast<int>(antiBounce_->text().size());
  // Too large for the 16-bit field, so the last digit goes: "70000" becomes "7000", which the
  // repeated call stores.
  antiBounce_->setSelection(len - 1, 1);
  antiBounce_->del();
}

// Deletes nothing itself: after confirmation it asks the owner window to delete the sensor, and
// touches no member once the message is sent.
void CDlgSensDpProperties_RM740::OnDelete() {
  if (!initialised_) return;
  QPointer<CDlgSensDpProperties_RM740> self(this);
  const auto a = platform::MessageBox(this, "Удалить двухпоз. датчик?", "Подтверждение удаления",
                                      platform::Icon::Question, platform::Buttons::OkCancel);
  if (a == platform::Answer::Cancel) return;
  // The box ran an event loop: the page or the sensor may be gone.
  if (!self || !IsSensDpUsed(image_, sensor_)) return;
  PageProperty p = pageProperty;
  p.page = this;
  if (ownerWindow_) ownerWindow_->SendMessage(UM_DELETE_SENSDP, 0, reinterpret_cast<intptr_t>(&p));
}
