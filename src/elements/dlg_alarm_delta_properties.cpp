/*
 * Runs the property pages of one alarm and one delta, each a form over a single record of the
 * configuration image. OnInitDialog takes image, slot and owner window from pageProperty, builds
 * the controls and fills them; until it succeeds, the guards on initialised_ keep edits away from
 * the image. User edits go through the alarmpage and deltapage functions straight into the record,
 * and FillControls reads the record back on refresh and on show. Renames and deletions are sent as
 * messages to the owner window, with a copy of pageProperty naming the page.
 */
#include "elements/dlg_alarm_delta_properties.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>

#include "device/alarm_records.h"
#include "device/analog_param_records.h"
#include "device/config_image.h"
#include "device/delta_records.h"
#include "elements/element_page_util.h"
#include "platform/message_box.h"
#include "ui/alarm_delta_model.h"
#include "common/messages.h"

using elements::Label;
using elements::Place;
using elements::S;
using elements::U;

namespace {

// One list serves both pages, which share ids such as the name edit and the delete button. Each id
// in decimal is also the object name that findChild looks for, so an id must not occur twice
// within one page.
enum : int {
  IDC_USE = 1057,
  IDC_NAME = 1101,
  IDC_OUTPUT = 1023,
  IDC_MODULE = 1006,
  IDC_NUMBER = 1028,
  IDC_DELETE = 1108,
  IDC_UNITS = 1102,
  IDC_WARN_THRESHOLD = 1103,
  IDC_ALARM_THRESHOLD = 1104,
  IDC_PARAM1 = 1159,
  IDC_PARAM2 = 1160,
};

// Both sizes leave 10 pixels to the right of the widest row in Build: 200 + 190 = 390 of 400 on
// the alarm page, 210 + 200 = 410 of 420 on the delta page.
constexpr QSize kAlarmSize(400, 160);
constexpr QSize kDeltaSize(420, 200);

// "Удалить" keeps its distance from the right edge, its top and its size; the base
// re-applies the layout on every resize.
void AnchorDelete(CDlgParentWithMyProperty* page) {
  // Starting from an empty layout keeps a repeated call from adding a second entry for the button.
  page->Anchors() = ui::AnchorLayout();
  page->Anchors().Add(IDC_DELETE, {ui::START_PIN, ANCHOR_WINDOW_EDGE}, {ui::START_KEEP, ANCHOR_KEEP_SIZE});
  // The first pass records where the button stands against the page, the second applies the
  // anchors. The button must have been placed before, so this runs after Build.
  page->LayoutControls(1);
  page->LayoutControls(0);
}

// The deletion question; true for OK while the page and its element still stand.
bool ConfirmDeletion(QWidget* page, platform::Window* owner, const char* question, const std::function<bool()>& stillUsed) {
  // The box is modal and events go on while it is open, so the page may be destroyed before the
  // answer comes. The guard then turns null.
  const QPointer<QWidget> guard(page);
  const platform::Answer a = platform::MessageBox(dynamic_cast<platform::Window*>(page), question, "Подтверждение удаления",
                                                  platform::Icon::Question, platform::Buttons::OkCancel);
  if (a == platform::Answer::Cancel) return false;
  // The order matters: stillUsed reads the image, so it is asked only once the page is known to be
  // still shown. It turns down an element that was removed while the question was open.
  return elements::PageStillShown(guard, owner) && stillUsed();
}

}  // namespace

// ---- alarm page ----

CDlgAlarmProperties_RM740::CDlgAlarmProperties_RM740() : CDlgParentWithMyProperty(IDD_ALARM_PROPERTIES, kAlarmSize) {}

const PageClass* CDlgAlarmProperties_RM740::RuntimeClass() {
  return PageClassOf<CDlgAlarmProperties_RM740>("CDlgAlarmProperties_RM740");
}

// Finds a combo by its id in decimal. The result is null before Build has placed it, and callers
// use it without a test.
QComboBox* CDlgAlarmProperties_RM740::Combo(int id) const { return findChild<QComboBox*>(QString::number(id)); }

// Places the controls first and connects them afterwards, because the connections look the
// controls up by id. textEdited and activated are raised by the user's input and not by setText or
// a selection made in code, so filling the page writes nothing back.
void CDlgAlarmProperties_RM740::Build() {
  Label(this, "Название:", 0, 10, 10, 120);
  Place(this, new QLineEdit, IDC_NAME, 10, 32, 120, 24);
  Label(this, "Номер:", 0, 140, 10, 80);
  Place(this, new QComboBox, IDC_NUMBER, 140, 32, 80, 24);
  auto* del = Place(this, new QPushButton(QString::fromUtf8("Удалить")), IDC_DELETE, 300, 30, 90, 28);
  del->setAutoDefault(false);
  Label(this, "Модуль ввода/вывода:", 0, 10, 64, 180);
  Place(this, new QComboBox, IDC_MODULE, 10, 86, 180, 24);
  Label(this, "Выход:", 0, 200, 64, 180);
  Place(this, new QComboBox, IDC_OUTPUT, 200, 86, 190, 24);
  Label(this, "Использование в системе:", 0, 10, 118, 180);
  Place(this, new QComboBox, IDC_USE, 200, 116, 190, 24);

  connect(findChild<QLineEdit*>(QString::number(IDC_NAME)), &QLineEdit::textEdited, this, [this] {
    // The handlers use image_ and slot_, which OnInitDialog sets after Build; the flag holds them
    // off until then.
    if (initialised_) OnNameEdited();
  });
  connect(Combo(IDC_MODULE), &QComboBox::activated, this, [this] {
    if (initialised_) OnModule();
  });
  connect(Combo(IDC_OUTPUT), &QComboBox::activated, this, [this] {
    if (initialised_) OnOutput();
  });
  // The use is stored by row number, so the rows must keep the order of SystemUseNames, from which
  // FillControls loads them. Module and output are passed on by their text instead.
  connect(Combo(IDC_USE), &QComboBox::activated, this, [this](int row) {
    if (initialised_) alarmpage::OnUse(Bytes(*image_), slot_, row);
  });
  connect(Combo(IDC_NUMBER), &QComboBox::activated, this, [this](int row) {
    // The combo is always empty and disabled.
    if (initialised_ && row >= 0) {
      AlarmRecord& rec = AlarmAt(Bytes(*image_), slot_);
      rec.word = alarmword::With(rec.word, alarmword::Number, static_cast<uint32_t>(row));
    }
  });
  connect(del, &QPushButton::clicked, this, [this] { OnDelete(); });
}

// Returns false without an image or with a slot at or beyond kAlarmSlots; the page then stays
// without controls, and FillControls and OnDelete return at once. Call it once for a page, since
// Build places a new set of controls each time.
bool CDlgAlarmProperties_RM740::OnInitDialog() {
  CDlgParentWithMyProperty::OnInitDialog();
  pageProperty.page = this;
  if (!pageProperty.image || pageProperty.index >= kAlarmSlots) return false;
  Build();
  image_ = pageProperty.image;
  device_ = pageProperty.device;
  slot_ = pageProperty.index;
  owner_ = pageProperty.owner;
  // Set before FillControls, which returns at once while the flag is false.
  initialised_ = true;
  FillControls();
  AnchorDelete(this);
  return true;
}

// Shows the record as it is now: one View is computed from the image, and each list is loaded
// before its row is selected, since the row counts within the new list.
void CDlgAlarmProperties_RM740::FillControls() {
  if (!initialised_) return;
  const alarmpage::View v = alarmpage::Fill(Bytes(*image_), slot_);
  elements::SetRows(Combo(IDC_MODULE), v.modules);
  elements::Select(Combo(IDC_MODULE), v.moduleRow);
  findChild<QLineEdit*>(QString::number(IDC_NAME))->setText(U(v.name));
  elements::SetRows(Combo(IDC_OUTPUT), v.outputs);
  elements::Select(Combo(IDC_OUTPUT), v.outputRow);
  elements::SetRows(Combo(IDC_USE), std::vector<std::string>(SystemUseNames.begin(), SystemUseNames.end()));
  elements::Select(Combo(IDC_USE), v.useRow);
  elements::SetRows(Combo(IDC_NUMBER), std::vector<std::string>{});
  Combo(IDC_NUMBER)->setEnabled(false);
}

void CDlgAlarmProperties_RM740::Refresh() { FillControls(); }

// Another page may have changed the image while this one was hidden, so the record is read again
// on each show.
void CDlgAlarmProperties_RM740::showEvent(QShowEvent* e) {
  CDlgParentWithMyProperty::showEvent(e);
  FillControls();
}

// Stores the cleaned name and tells the owner window. The text sent is read back through
// GetAlarmName, so the owner gets the name as the record yields it and not as it was typed.
void CDlgAlarmProperties_RM740::OnNameEdited() {
  auto* e = findChild<QLineEdit*>(QString::number(IDC_NAME));
  if (!elements::CleanNameEdit(e, 5)) return;
  alarmpage::SetName(Bytes(*image_), slot_, S(e->text()));
  if (!owner_) return;
  PageProperty copy = pageProperty;
  copy.page = this;
  // The message carries a bare pointer to this text, so it is kept in a member. The copy itself
  // lives on the stack: the receiver may use it only during the call.
  renameText_ = GetAlarmName(slot_, Bytes(*image_));
  copy.text = renameText_.c_str();
  owner_->SendMessage(UM_RENAME_PAGE, 0, reinterpret_cast<intptr_t>(&copy));
}

// A new module brings another list of outputs, so that list is reloaded. When alarmpage::OnModule
// returns false, the controls stay as they are.
void CDlgAlarmProperties_RM740::OnModule() {
  alarmpage::View v;
  if (!alarmpage::OnModule(Bytes(*image_), slot_, S(Combo(IDC_MODULE)->currentText()), &v)) return;
  elements::SetRows(Combo(IDC_OUTPUT), v.outputs);
}

void CDlgAlarmProperties_RM740::OnOutput() {
  const QPointer<CDlgAlarmProperties_RM740> self(this);
  // The in-use check may ask in a modal box.
  const bool ok = alarmpage::OnOutput(Bytes(*image_), slot_, S(Combo(IDC_OUTPUT)->currentText()), owner_);
  // The page may have been destroyed while the box was open; from here on its members can be used
  // only if the guard still holds.
  if (!self) return;
  // A refused output leaves the combo without a selection, so that it doesn't show the row that
  // was not accepted.
  if (!ok) elements::Select(Combo(IDC_OUTPUT), -1);
}

// Asks, then sends UM_DELETE_ALARM; the page itself removes nothing from the image.
void CDlgAlarmProperties_RM740::OnDelete() {
  if (!initialised_) return;
  // The image pointer and the slot are taken as locals so that the check after the question works
  // without going through the page.
  uint8_t* img = Bytes(*image_);
  const int slot = slot_;
  if (!ConfirmDeletion(this, owner_, "Удалить сигнализацию?", [img, slot] { return IsAlarmUsed(img, slot); })) return;
  if (!owner_) return;
  PageProperty copy = pageProperty;
  copy.page = this;
  owner_->SendMessage(UM_DELETE_ALARM, 0, reinterpret_cast<intptr_t>(&copy));
}

// ---- delta page ----

CDlgDeltaProperties_RM740::CDlgDeltaProperties_RM740() : CDlgParentWithMyProperty(IDD_DELTA_PROPERTIES, kDeltaSize) {}

const PageClass* CDlgDeltaProperties_RM740::RuntimeClass() {
  return PageClassOf<CDlgDeltaProperties_RM740>("CDlgDeltaProperties_RM740");
}

// Works as on the alarm page: controls first, then the connections that look them up.
void CDlgDeltaProperties_RM740::Build() {
  Label(this, "Название:", 0, 10, 10, 120);
  Place(this, new QLineEdit, IDC_NAME, 10, 32, 120, 24);
  Label(this, "Единицы изм.:", 0, 140, 10, 120);
  Place(this, new QLineEdit, IDC_UNITS, 140, 32, 120, 24);
  auto* del = Place(this, new QPushButton(QString::fromUtf8("Удалить")), IDC_DELETE, 320, 30, 90, 28);
  del->setAutoDefault(false);
  Label(this, "Предупр. порог:", 0, 10, 64, 120);
  // The record has no room for the two thresholds: they are shown, but take no input.
  Place(this, new QLineEdit, IDC_WARN_THRESHOLD, 10, 86, 120, 24)->setEnabled(false);
  Label(this, "Авар. порог:", 0, 140, 64, 120);
  Place(this, new QLineEdit, IDC_ALARM_THRESHOLD, 140, 86, 120, 24)->setEnabled(false);
  Label(this, "Параметр 1:", 0, 10, 118, 190);
  Place(this, new QComboBox, IDC_PARAM1, 10, 140, 190, 24);
  Label(this, "Параметр 2:", 0, 210, 118, 190);
  Place(this, new QComboBox, IDC_PARAM2, 210, 140, 200, 24);

  connect(findChild<QLineEdit*>(QString::number(IDC_NAME)), &QLineEdit::textEdited, this, [this] {
    if (initialised_) OnNameEdited();
  });
  connect(findChild<QLineEdit*>(QString::number(IDC_UNITS)), &QLineEdit::textEdited, this, [this] {
    if (initialised_) OnUnitsEdited();
  });
  // One handler serves both parameter combos; which is captured by value, 0 for the first and 1
  // for the second. params_ is read when the user picks a row, so it is the list of the latest
  // fill.
  for (int which = 0; which < 2; ++which) {
    connect(findChild<QComboBox*>(QString::number(which == 0 ? IDC_PARAM1 : IDC_PARAM2)), &QComboBox::activated, this,
            [this, which](int row) {
              if (initialised_) deltapage::OnParam(Bytes(*image_), slot_, which, row, params_);
            });
  }
  connect(del, &QPushButton::clicked, this, [this] { OnDelete(); });
}

// Turns down a missing image and a slot at or beyond kDeltaSlots before anything is built. The
// flag goes up after the members are set and before FillControls, which needs both.
bool CDlgDeltaProperties_RM740::OnInitDialog() {
  CDlgParentWithMyProperty::OnInitDialog();
  pageProperty.page = this;
  if (!pageProperty.image || pageProperty.index >= kDeltaSlots) return false;
  Build();
  slot_ = pageProperty.index;
  image_ = pageProperty.image;
  device_ = pageProperty.device;
  owner_ = pageProperty.owner;
  initialised_ = true;
  FillControls();
  AnchorDelete(this);
  return true;
}

// Both combos get the same rows, and params_ is renewed together with them: OnParam receives a row
// number along with this list, so the two must come from the same Fill.
void CDlgDeltaProperties_RM740::FillControls() {
  if (!initialised_) return;
  const deltapage::View v = deltapage::Fill(Bytes(*image_), slot_);
  findChild<QLineEdit*>(QString::number(IDC_NAME))->setText(U(v.name));
  findChild<QLineEdit*>(QString::number(IDC_UNITS))->setText(U(v.units));
  params_ = v.params;
  auto* p1 = findChild<QComboBox*>(QString::number(IDC_PARAM1));
  auto* p2 = findChild<QComboBox*>(QString::number(IDC_PARAM2));
  elements::SetRows(p1, v.paramRows);
  elements::SetRows(p2, v.paramRows);
  elements::Select(p1, v.param1Row);
  elements::Select(p2, v.param2Row);
}

void CDlgDeltaProperties_RM740::Refresh() { FillControls(); }

void CDlgDeltaProperties_RM740::showEvent(QShowEvent* e) {
  CDlgParentWithMyProperty::showEvent(e);
  FillControls();
}

// Same path as the alarm's name, with a limit of 7 instead of 5. The owner gets the text from
// GetDeltaName, held in renameText_ while the message is handled.
void CDlgDeltaProperties_RM740::OnNameEdited() {
  auto* e = findChild<QLineEdit*>(QString::number(IDC_NAME));
  if (!elements::CleanNameEdit(e, 7)) return;
  deltapage::SetName(Bytes(*image_), slot_, S(e->text()));
  if (!owner_) return;
  PageProperty copy = pageProperty;
  copy.page = this;
  renameText_ = GetDeltaName(Bytes(*image_), slot_);
  copy.text = renameText_.c_str();
  owner_->SendMessage(UM_RENAME_PAGE, 0, reinterpret_cast<intptr_t>(&copy));
}

// The units are stored without a message to the owner window, unlike the name.
void CDlgDeltaProperties_RM740::OnUnitsEdited() {
  auto* e = findChild<QLineEdit*>(QString::number(IDC_UNITS));
  if (!elements::CleanNameEdit(e, 7)) return;
  deltapage::SetUnits(Bytes(*image_), slot_, S(e->text()));
}

// As with an alarm, the page asks and sends a request. owner_ is read after the question, which is
// possible because ConfirmDeletion returns true only while the page still stands.
void CDlgDeltaProperties_RM740::OnDelete() {
  if (!initialised_) return;
  uint8_t* img = Bytes(*image_);
  const int slot = slot_;
  if (!ConfirmDeletion(this, owner_, "Удалить дельту?", [img, slot] { return IsDeltaUsed(img, slot); })) return;
  if (!owner_) return;
  PageProperty copy = pageProperty;
  copy.page = this;
  owner_->SendMessage(UM_DELETE_DELTA, 0, reinterpret_cast<intptr_t>(&copy));
}
