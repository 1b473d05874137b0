/*
 * Shows and edits one analog parameter of the configuration image. The page reads the parameter's
 * kind and puts one of three sub-pages, temperature, pressure or flow, into its tab control. The
 * sub-page turns user input into calls on an anpage::AnalogParamModel over the image; where a
 * change affects other controls, it asks the model for a fresh View and applies it whole.
 * SetOwnerPage must come before the sub-page's OnInitDialog, which reads the property it stores.
 * Renames and deletions go to the owner window in the name of the outer page.
 */
#include "elements/dlg_ext_param_properties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>

#include "device/analog_param_records.h"
#include "device/config_image.h"
#include "elements/element_page_util.h"
#include "common/messages.h"
#include "ui/numeric_filters.h"
#include "ui/qt/anchored_layout.h"
#include "ui/qt/numeric_edit.h"
#include "ui/scaled_value.h"

using elements::Label;
using elements::Place;
using elements::S;
using elements::U;

namespace {

// The page in pixels: the tab control fills it.
constexpr QSize kPageSize(780, 600);
// Holds the fixed layout below: the rightmost controls end at 624 + 130 = 754 and the lowest, the
// delete button, at 520 + 28 = 548.
constexpr QSize kSubPageSize(760, 560);
// Passed to CleanNameEdit for the name and for the units alike.
constexpr int kNameMax = 7;

// Ids of the common controls.
enum : int {
  IDC_METHOD = 1020,
  IDC_ORDINAL = 1080,
  IDC_REACTION = 1044,
  IDC_USE = 1057,
  IDC_OFF_SUMMER = 1241,
  IDC_OFF_WINTER = 1242,
  IDC_MODULE = 1023,
  IDC_CHANNEL = 1024,
  IDC_RANGE = 1025,
  IDC_SENSOR_TYPE = 1026,
  IDC_NAME = 1101,
  IDC_UNITS = 1102,
  IDC_WARN_LOW = 1110,
  IDC_WARN_HIGH = 1111,
  IDC_ALARM_LOW = 1113,
  IDC_ALARM_HIGH = 1112,
  IDC_T_LOW = 1104,
  IDC_T_HIGH = 1109,
  IDC_FILTER = 1117,
  IDC_DELTA = 1118,
  IDC_DELETE = 1108,
  IDC_DEFAULTS = 1222,
};

// Measurement edits of each sub-page: scale low and high, Pп, pulse weight, the flow values.
struct MeasureIds {
  // 0 means that the sub-page has no such control. Edit(0) gives null, which ApplyEdit and
  // bindFloat pass over.
  int scaleLow = 0, scaleHigh = 0, pp = 0, pulseWeight = 0, gost = 0, gLow = 0, gHigh = 0, kt = 0;
};

// The same number means different things on different sub-pages: 1029 is Pп for pressure but the
// pulse weight for flow, and 1030 is the low end of the scale for pressure but kt for flow. Take
// these ids from here and not from another sub-page.
MeasureIds IdsOf(anpage::SubKind sub) {
  switch (sub) {
    case anpage::SubKind::Temperature: return {1027, 1028, 0, 0, 0, 0, 0, 0};
    case anpage::SubKind::Pressure: return {1030, 1031, 1029, 0, 0, 0, 0, 0};
    case anpage::SubKind::Flow: return {1033, 1034, 0, 1029, 1036, 1203, 1204, 1030};
  }
  return {};
}

// A view without text leaves what stands in the edit and changes only whether it is enabled and
// visible.
void ApplyEdit(QLineEdit* e, const anpage::EditView& v) {
  if (!e) return;
  if (v.text) e->setText(U(*v.text));  // setText raises no textEdited
  e->setEnabled(v.enabled);
  e->setVisible(v.visible);
}

// Without rows the present list stays and only the selection moves. New rows go in first, because
// v.row counts within them.
void ApplyCombo(QComboBox* c, const anpage::ComboView& v) {
  if (!c) return;
  if (v.rows) elements::SetRows(c, *v.rows);
  elements::Select(c, v.row);
  c->setEnabled(v.enabled);
}

}  // namespace

// ---- sub-page ----

CAnalogParamSubPage::CAnalogParamSubPage(anpage::SubKind sub, int templateId)
    : QWidget(nullptr), sub_(sub), templateId_(templateId) {
  pageProperty = NewPageIdentity();
  setObjectName(QString::number(templateId));
  resize(kSubPageSize);
  // The widget has no parent yet and would open as a window of its own if shown; it stays hidden
  // until the tab control takes it.
  hide();
}

CAnalogParamSubPage::~CAnalogParamSubPage() = default;

// Must run before OnInitDialog, which takes device, image and slot from this property. owner_ is
// the page named in the messages to the host, since the sub-page itself is unknown there.
void CAnalogParamSubPage::SetOwnerPage(CDlgExtParamPropertiesRm740* owner, const PageProperty& property) {
  owner_ = owner;
  pageProperty = property;
  pageProperty.page = nullptr;
}

QWidget* CAnalogParamSubPage::Control(int id) const { return findChild<QWidget*>(QString::number(id)); }
// Accepts 0, the mark for a control this sub-page lacks, and gives null for it.
QLineEdit* CAnalogParamSubPage::Edit(int id) const { return id ? findChild<QLineEdit*>(QString::number(id)) : nullptr; }
QComboBox* CAnalogParamSubPage::Combo(int id) const { return findChild<QComboBox*>(QString::number(id)); }

// Places what all three kinds share: name, numbers and use at the top, limits and times at the
// bottom. The space from 98 to 324 is left for BuildMeasurement. Labels with id 0 are not looked
// up again; those with an id are shown, hidden or renamed later.
void CAnalogParamSubPage::BuildCommon() {
  // Each box is placed before the controls that lie inside it: later siblings stack above earlier
  // ones, so a box placed afterwards would cover them.
  auto* nameGroup = Place(this, new QGroupBox, 1199, 6, 4, 748, 88);
  (void)nameGroup;
  Label(this, "Наименование:", 1201, 14, 18, 110);
  Place(this, new QLineEdit, IDC_NAME, 126, 16, 110, 24);
  Label(this, "Единицы изм.:", 1202, 14, 46, 110);
  Place(this, new QLineEdit, IDC_UNITS, 126, 44, 110, 24);
  Label(this, "Порядковый номер:", 0, 250, 18, 130);
  Place(this, new QComboBox, IDC_ORDINAL, 382, 16, 70, 24);
  Label(this, "Номер:", 0, 250, 46, 130);
  Place(this, new QComboBox, NumberComboId(), 382, 44, 70, 24);
  Label(this, "Реакция на АП:", 0, 454, 18, 168);
  Place(this, new QComboBox, IDC_REACTION, 624, 16, 130, 24);
  Label(this, "Использование в системе:", 0, 454, 46, 168);
  Place(this, new QComboBox, IDC_USE, 624, 44, 130, 24);
  auto* summer = Place(this, new QCheckBox(QString::fromUtf8("Отключать в летней конф.")), IDC_OFF_SUMMER, 14, 70, 220, 20);
  auto* winter = Place(this, new QCheckBox(QString::fromUtf8("Отключать в зимней конф.")), IDC_OFF_WINTER, 250, 70, 220, 20);
  (void)summer;
  (void)winter;

  Place(this, new QGroupBox(QString::fromUtf8("Уставки:")), 1200, 6, 330, 748, 84);
  Label(this, "Пред.нижн.:", 0, 14, 352, 90);
  Place(this, new QLineEdit, IDC_WARN_LOW, 104, 350, 90, 24);
  Label(this, "Пред.верхн.:", 0, 204, 352, 90);
  Place(this, new QLineEdit, IDC_WARN_HIGH, 294, 350, 90, 24);
  Label(this, "Авар.нижн.:", 0, 14, 382, 90);
  Place(this, new QLineEdit, IDC_ALARM_LOW, 104, 380, 90, 24);
  Label(this, "Авар.верхн.:", 0, 204, 382, 90);
  Place(this, new QLineEdit, IDC_ALARM_HIGH, 294, 380, 90, 24);
  Label(this, "Дельта:", 0, 404, 352, 60);
  Place(this, new QLineEdit, IDC_DELTA, 466, 350, 90, 24);

  Place(this, new QGroupBox(QString::fromUtf8("Время подтверждения аварийной ситуации (сек.):")), 0, 6, 420, 400, 60);
  Label(this, "tн (сек.):", 0, 14, 446, 70);
  Place(this, new QLineEdit, IDC_T_LOW, 84, 444, 90, 24);
  Label(this, "tв (сек.):", 0, 194, 446, 70);
  Place(this, new QLineEdit, IDC_T_HIGH, 264, 444, 90, 24);
  Place(this, new QGroupBox(QString::fromUtf8("Фильтрация:")), 0, 412, 420, 342, 60);
  Label(this, "Tфильтр. (сек.):", 0, 420, 446, 110);
  Place(this, new QLineEdit, IDC_FILTER, 534, 444, 90, 24);

  auto* del = Place(this, new QPushButton(QString::fromUtf8("Удалить")), IDC_DELETE, 664, 520, 90, 28);
  del->setAutoDefault(false);
  del->hide();  // shown when the lists are loaded
}

// Method, module and channel are common to all kinds; the rest depends on sub_. The ids come from
// IdsOf, so that Connect and ApplyView find the same edits again.
void CAnalogParamSubPage::BuildMeasurement() {
  Place(this, new QGroupBox(QString::fromUtf8("Измерение:")), 0, 6, 98, 748, 226);
  Label(this, "Способ измерения:", 0, 14, 122, 160);
  Place(this, new QComboBox, IDC_METHOD, 176, 120, 180, 24);
  Label(this, "Измерительный модуль:", 0, 14, 150, 160);
  Place(this, new QComboBox, IDC_MODULE, 176, 148, 180, 24);
  Label(this, "Измерительный канал:", 0, 14, 178, 160);
  Place(this, new QComboBox, IDC_CHANNEL, 176, 176, 180, 24);
  const MeasureIds ids = IdsOf(sub_);
  switch (sub_) {
    case anpage::SubKind::Temperature: {
      Label(this, "Токовый канал:", 0, 14, 206, 160);
      Label(this, "Диапазон тока:", 0, 14, 230, 160);
      Place(this, new QComboBox, IDC_RANGE, 176, 228, 180, 24);
      Label(this, "Канал сопротивления:", 0, 14, 262, 160);
      Label(this, "Тип датчика:", 0, 14, 288, 160);
      Place(this, new QComboBox, IDC_SENSOR_TYPE, 176, 286, 220, 24);
      Label(this, "Tmin (гр.С):", 1115, 390, 230, 110);
      Place(this, new QLineEdit, ids.scaleLow, 502, 228, 90, 24);
      Label(this, "Tmax (гр.С):", 1116, 390, 258, 110);
      Place(this, new QLineEdit, ids.scaleHigh, 502, 256, 90, 24);
      Label(this, "Догов. значение (гр.С):", 1114, 390, 122, 110)->hide();
      Place(this, new QLineEdit, 1022, 502, 120, 90, 24)->hide();
      break;
    }
    case anpage::SubKind::Pressure: {
      Label(this, "Диапазон тока:", 0, 14, 206, 160);
      Place(this, new QComboBox, IDC_RANGE, 176, 204, 180, 24);
      Label(this, "Pmin:", 1083, 390, 206, 110);
      Place(this, new QLineEdit, ids.scaleLow, 502, 204, 90, 24);
      Label(this, "Pmax:", 1084, 390, 234, 110);
      Place(this, new QLineEdit, ids.scaleHigh, 502, 232, 90, 24);
      Label(this, "Pп (МПа):", 1085, 390, 262, 110);
      Place(this, new QLineEdit, ids.pp, 502, 260, 90, 24);
      Label(this, "Договорное значение:", 1082, 390, 122, 110)->hide();
      Place(this, new QLineEdit, 1022, 502, 120, 90, 24)->hide();
      break;
    }
    case anpage::SubKind::Flow: {
      Label(this, "Имп .датчик:", 0, 14, 206, 160);
      Label(this, "Вес. имп.(л./имп.):", 0, 14, 230, 160);
      Place(this, new QLineEdit, ids.pulseWeight, 176, 228, 90, 24);
      Label(this, "Gост(м3/ч):", 0, 390, 122, 110);
      Place(this, new QLineEdit, ids.gost, 502, 120, 90, 24);
      Label(this, "Gн (м3/ч):", 1205, 390, 150, 110);
      Place(this, new QLineEdit, ids.gLow, 502, 148, 90, 24);
      Label(this, "Gв (м3/ч):", 1206, 390, 178, 110);
      Place(this, new QLineEdit, ids.gHigh, 502, 176, 90, 24);
      // Hidden at first; ApplyView then sets its visibility from v.kt.
      Place(this, new QLineEdit, ids.kt, 502, 204, 90, 24)->hide();  // "Kt (%/гр.С):"
      Place(this, new QLineEdit, 1031, 502, 232, 90, 24)->hide();    // "Хдог. (кг/кг):"
      // Alternatives to the three flow edits above: ApplyView shows these two with their labels
      // only while the Gост edit is disabled.
      Label(this, "Gдог.н (м3/ч):", 1207, 390, 262, 110);
      Place(this, new QLineEdit, 1037, 502, 260, 90, 24);
      Label(this, "Gдог.в (м3/ч):", 1208, 390, 290, 110);
      Place(this, new QLineEdit, 1038, 502, 288, 90, 24);
      Label(this, "Проп. ток. датчик:", 0, 14, 252, 160);
      Label(this, "Диапазон тока:", 0, 14, 275, 110);
      // Connect binds neither this combo nor the two scale edits below on the flow sub-page, and
      // ApplyView disables the two edits again on each fill.
      Place(this, new QComboBox, IDC_RANGE, 126, 272, 90, 24)->setEnabled(false);
      Place(this, new QPushButton(QString::fromUtf8("Параметры")), 1032, 226, 271, 90, 26)->setEnabled(false);
      Label(this, "Gmin(м3/ч):", 0, 14, 300, 110);
      Place(this, new QLineEdit, ids.scaleLow, 126, 298, 60, 22)->setEnabled(false);
      Label(this, "Gmax(м3/ч):", 0, 196, 300, 90);
      Place(this, new QLineEdit, ids.scaleHigh, 288, 298, 60, 22)->setEnabled(false);
      auto* defaults = Place(this, new QPushButton(QString::fromUtf8("Умолчания")), IDC_DEFAULTS, 664, 486, 90, 28);
      defaults->setAutoDefault(false);
      // "Вихревой датчик:" keeps its place; nothing is stored from it.
      auto* vortex = Place(this, new QGroupBox(QString::fromUtf8("Вихревой датчик:")), 1035, 256, 200, 126, 56);
      vortex->setEnabled(false);
      vortex->hide();
      Label(this, "РПП", 0, 300, 228, 60);
      break;
    }
  }
  // With this policy a combo's size hint doesn't follow its longest row, so reloading the lists
  // has no effect on it.
  for (QComboBox* c : findChildren<QComboBox*>()) c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
}

// Runs once, after all controls are placed. The handlers reach the model through model_ at the
// time of the call, so they go on working when OnInitDialog puts a new model there.
void CAnalogParamSubPage::Connect() {
  // Wraps a handler so that it runs only with the sub-page initialised and with device and model
  // present. The wrapper accepts whatever arguments the signal brings and drops them; the handlers
  // read the control instead.
  auto guarded = [this](auto fn) {
    return [this, fn](auto&&...) {
      if (initialised_ && device_ && model_) fn();
    };
  };
  connect(Edit(IDC_NAME), &QLineEdit::textEdited, this, guarded([this] { OnNameEdited(); }));
  connect(Edit(IDC_UNITS), &QLineEdit::textEdited, this, guarded([this] { OnUnitsEdited(); }));
  // The ordinal is passed as the text of the row, the number, reaction and use as row indexes.
  // Changing the rows of the latter three therefore changes what reaches the model.
  connect(Combo(IDC_ORDINAL), &QComboBox::activated, this, guarded([this] {
            model_->OnOrdinal(S(Combo(IDC_ORDINAL)->currentText()));
          }));
  connect(Combo(NumberComboId()), &QComboBox::activated, this,
          guarded([this] { model_->OnNumber(Combo(NumberComboId())->currentIndex()); }));
  connect(Combo(IDC_REACTION), &QComboBox::activated, this,
          guarded([this] { model_->OnReaction(Combo(IDC_REACTION)->currentIndex()); }));
  connect(Combo(IDC_USE), &QComboBox::activated, this, guarded([this] { model_->OnUse(Combo(IDC_USE)->currentIndex()); }));
  // clicked comes from the user and not from setChecked, so ApplyView can set the boxes without
  // writing to the record.
  connect(findChild<QCheckBox*>(QString::number(IDC_OFF_SUMMER)), &QCheckBox::clicked, this, [this](bool on) {
    if (initialised_ && model_) model_->OnOffInSummer(on);
  });
  connect(findChild<QCheckBox*>(QString::number(IDC_OFF_WINTER)), &QCheckBox::clicked, this, [this](bool on) {
    if (initialised_ && model_) model_->OnOffInWinter(on);
  });
  connect(findChild<QPushButton*>(QString::number(IDC_DELETE)), &QPushButton::clicked, this,
          [this] { OnDeleteAnalogParam(); });

  // Ties an edit to a model setter through the same guard as above. An id that this sub-page
  // doesn't have is passed over.
  auto bindFloat = [this](int id, const char* allowed, int decimals, std::function<void(float)> store) {
    if (QLineEdit* e = Edit(id)) {
      elements::BindFloatEdit(e, allowed, decimals, [this, store](float v) {
        if (initialised_ && device_ && model_) store(v);
      });
    }
  };
  const char* signedChars = ui::kDigitsPointMinus;
  const char* unsignedChars = "0123456789.";
  // The first argument of SetLimit picks the limit: 0 warning low, 1 warning high, 2 alarm low, 3
  // alarm high.
  bindFloat(IDC_WARN_LOW, signedChars, 3, [this](float v) { model_->SetLimit(0, v); });
  bindFloat(IDC_WARN_HIGH, signedChars, 3, [this](float v) { model_->SetLimit(1, v); });
  bindFloat(IDC_ALARM_LOW, signedChars, 3, [this](float v) { model_->SetLimit(2, v); });
  bindFloat(IDC_ALARM_HIGH, signedChars, 3, [this](float v) { model_->SetLimit(3, v); });
  bindFloat(IDC_DELTA, signedChars, 3, [this](float v) { model_->SetDelta(v); });
  // The position in this array is the index given to SetTimePattern, so the order must stay: 0 for
  // the low side, 1 for the high side, 2 for the filter.
  const int times[3] = {IDC_T_LOW, IDC_T_HIGH, IDC_FILTER};
  for (int i = 0; i < 3; ++i) {
    BindScaledEdit(Edit(times[i]), ui::kTenthsS16, [this, i](int32_t units) {
      if (initialised_ && device_ && model_) model_->SetTimePattern(i, ui::ScaledToPattern16(units));
    });
  }

  // A true result means that other controls depend on the new choice, so the whole view is filled
  // again; otherwise the controls stay as they are. The module combo works the same way.
  connect(Combo(IDC_METHOD), &QComboBox::activated, this, guarded([this] {
            if (model_->OnMethod(S(Combo(IDC_METHOD)->currentText()))) FillAnalogParamControls();
          }));
  connect(Combo(IDC_MODULE), &QComboBox::activated, this, guarded([this] {
            if (model_->OnModule(S(Combo(IDC_MODULE)->currentText()))) FillAnalogParamControls();
          }));
  // The model also gets the current rows of the range and sensor combos. The sensor combo exists
  // only on the temperature sub-page, so the others pass -1 for it.
  connect(Combo(IDC_CHANNEL), &QComboBox::activated, this, guarded([this] {
            QComboBox* range = Combo(IDC_RANGE);
            QComboBox* sensor = Combo(IDC_SENSOR_TYPE);
            const QPointer<CAnalogParamSubPage> self(this);
            // The in-use check may ask in a modal box.
            const bool refill = model_->OnChannel(S(Combo(IDC_CHANNEL)->currentText()),
                                                  range ? range->currentIndex() : -1,
                                                  sensor ? sensor->currentIndex() : -1, pageProperty.owner);
            // The sub-page may be gone once the box has closed, so nothing of it is used before
            // this test.
            if (!self) return;
            // An accepted channel refills the controls; a refused one is taken off the combo by
            // selecting no row.
            if (refill) FillAnalogParamControls();
            else elements::Select(Combo(IDC_CHANNEL), -1);
          }));
  if (sub_ != anpage::SubKind::Flow) {
    connect(Combo(IDC_RANGE), &QComboBox::activated, this, guarded([this] {
              model_->OnRange(Combo(IDC_RANGE)->currentIndex());
            }));
  }
  if (QComboBox* sensor = Combo(IDC_SENSOR_TYPE)) {
    connect(sensor, &QComboBox::activated, this, guarded([this] {
              model_->OnSensorType(Combo(IDC_SENSOR_TYPE)->currentIndex());
            }));
  }
  const MeasureIds ids = IdsOf(sub_);
  if (sub_ != anpage::SubKind::Flow) {
    // The flag names the end of the scale: false for the low one, true for the high one.
    bindFloat(ids.scaleLow, signedChars, 3, [this](float v) { model_->SetScale(false, v); });
    // Pmax takes no minus sign; Tmax does.
    bindFloat(ids.scaleHigh, sub_ == anpage::SubKind::Pressure ? unsignedChars : signedChars, 3,
              [this](float v) { model_->SetScale(true, v); });
  }
  if (ids.pp) bindFloat(ids.pp, signedChars, 3, [this](float v) { model_->SetPressurePp(v); });
  if (ids.pulseWeight) bindFloat(ids.pulseWeight, signedChars, 3, [this](float v) { model_->SetPulseWeight(v); });
  // gost is nonzero for flow only, so this block also covers the defaults button, which no other
  // sub-page places. The indexes of SetFlowValue are 0 for Gост, 1 for Gн, 2 for Gв and 3 for kt,
  // the one of the four that accepts a minus sign.
  if (ids.gost) {
    bindFloat(ids.gost, unsignedChars, 3, [this](float v) { model_->SetFlowValue(0, v); });
    bindFloat(ids.gLow, unsignedChars, 3, [this](float v) { model_->SetFlowValue(1, v); });
    bindFloat(ids.gHigh, unsignedChars, 3, [this](float v) { model_->SetFlowValue(2, v); });
    bindFloat(ids.kt, signedChars, 3, [this](float v) { model_->SetFlowValue(3, v); });
    connect(findChild<QPushButton*>(QString::number(IDC_DEFAULTS)), &QPushButton::clicked, this, [this] {
      if (device_ && model_) OnFlowDefaults();
    });
  }
}

// Fails without a device or an image, or with a slot at or beyond kAnalogParamSlots. A later call
// keeps the controls and connections but makes a new model, so it can move the sub-page to another
// slot or image.
bool CAnalogParamSubPage::OnInitDialog() {
  pageProperty.page = nullptr;  // a sub-page is no page of the host
  if (!pageProperty.device || !pageProperty.image || pageProperty.index >= kAnalogParamSlots) return false;
  if (!built_) {
    BuildCommon();
    BuildMeasurement();
    Connect();
    built_ = true;
  }
  device_ = pageProperty.device;
  image_ = pageProperty.image;
  slot_ = pageProperty.index;
  model_ = std::make_unique<anpage::AnalogParamModel>(Bytes(*image_), slot_);
  // On the first call this runs while initialised_ is still false, so it fills the controls but
  // not the ordinal list. That list and the labels come with the first Refresh, which the page
  // triggers through SelectTab.
  LoadAnalogParamLists();
  initialised_ = true;
  layout_ = ui::AnchorLayout();
  layout_.Add(IDC_DELETE, {ui::START_PIN, ANCHOR_WINDOW_EDGE}, {ui::START_KEEP, ANCHOR_KEEP_SIZE});
  // Only the flow sub-page places this button.
  layout_.Add(IDC_DEFAULTS, {ui::START_PIN, ANCHOR_WINDOW_EDGE}, {ui::START_KEEP, ANCHOR_KEEP_SIZE});
  ::LayoutControls(this, layout_, true);
  // Raised once the positions are recorded; before that resizeEvent must not apply the layout.
  layoutRecorded_ = true;
  ::LayoutControls(this, layout_, false);
  return true;
}

// Loads the fixed lists first, then has the model read the record, and only then asks it for the
// rows and selections, so that they reflect what Load found.
void CAnalogParamSubPage::LoadAnalogParamLists() {
  if (!model_) return;
  if (QWidget* del = Control(IDC_DELETE)) del->show();
  std::vector<std::string> methods;
  // The methods on offer depend on the parameter's kind as well as on the sub-page, since the
  // pressure sub-page serves two kinds.
  for (const anpage::MethodRow& r : anpage::MethodRows(sub_, model_->ParamKind())) methods.push_back(r.text);
  elements::SetRows(Combo(IDC_METHOD), methods);
  std::vector<std::string> ranges(CurrentRanges.begin(), CurrentRanges.end());
  elements::SetRows(Combo(IDC_RANGE), ranges);
  if (QComboBox* sensor = Combo(IDC_SENSOR_TYPE))
    elements::SetRows(sensor, std::vector<std::string>(RtdSensorTypes.begin(), RtdSensorTypes.end()));
  // The position is what OnReaction receives: 0 for "Авар.", 1 for "Пред.".
  elements::SetRows(Combo(IDC_REACTION), std::vector<std::string>{"Авар.", "Пред."});
  const int methodRow = model_->Load();
  elements::Select(Combo(IDC_REACTION), model_->ReactionRow());
  elements::SetRows(Combo(IDC_MODULE), model_->ModuleRows());
  elements::Select(Combo(IDC_METHOD), methodRow);
  elements::SetRows(Combo(IDC_USE), std::vector<std::string>(SystemUseNames.begin(), SystemUseNames.end()));
  elements::Select(Combo(IDC_USE), model_->UseRow());
  // After initialisation the ordinal list must be renewed too; RefreshOrdinalNumbers does that and
  // ends in the same fill as the other branch.
  if (initialised_) RefreshOrdinalNumbers();
  else FillAnalogParamControls();
}

// Despite the name it renews the kind-dependent labels, the ordinal list and, at the end, all the
// values. The ordinal combo gets its rows nowhere else.
void CAnalogParamSubPage::RefreshOrdinalNumbers() {
  if (!initialised_ || !model_) return;
  auto setLabel = [this](int id, const char* text) {
    if (auto* l = findChild<QLabel*>(QString::number(id))) l->setText(QString::fromUtf8(text));
  };
  if (sub_ == anpage::SubKind::Temperature) {
    setLabel(1115, "Tmin (гр.С):");
    setLabel(1116, "Tmax (гр.С):");
    setLabel(1114, "Дог.зн.(гр.С):");
  } else if (sub_ == anpage::SubKind::Pressure) {
    // Pressure and differential pressure share one sub-page, and the labels tell them apart:
    // "Pmin:" becomes "dPmin:" for the latter.
    const bool diff = model_->ParamKind() == kParamDiffPressure;
    setLabel(1082, "Дог.зн.(МПа):");
    setLabel(1083, diff ? "dPmin:" : "Pmin:");
    setLabel(1084, diff ? "dPmax:" : "Pmax:");
    setLabel(1085, "Pп:");
  }
  elements::SetRows(Combo(IDC_ORDINAL), model_->OrdinalRows());
  elements::Select(Combo(IDC_ORDINAL), model_->OrdinalRow());
  FillAnalogParamControls();
}

// Writes a complete View into the controls. It runs on each fill, so a state set by hand on one of
// these controls lasts only until the next one.
void CAnalogParamSubPage::ApplyView(const anpage::View& v) {
  if (auto* c = findChild<QCheckBox*>(QString::number(IDC_OFF_WINTER))) c->setChecked(v.offInWinter);
  if (auto* c = findChild<QCheckBox*>(QString::number(IDC_OFF_SUMMER))) c->setChecked(v.offInSummer);
  ApplyCombo(Combo(NumberComboId()), v.number);
  Edit(IDC_NAME)->setText(U(v.name));
  Edit(IDC_UNITS)->setText(U(v.units));
  for (int id : {1199, 1200, 1201, 1202, int(IDC_NAME), int(IDC_UNITS)})
    if (QWidget* w = Control(id)) w->show();
  ApplyEdit(Edit(IDC_WARN_LOW), v.warningLow);
  ApplyEdit(Edit(IDC_WARN_HIGH), v.warningHigh);
  ApplyEdit(Edit(IDC_ALARM_LOW), v.alarmLow);
  ApplyEdit(Edit(IDC_ALARM_HIGH), v.alarmHigh);
  ApplyEdit(Edit(IDC_DELTA), v.delta);
  ApplyEdit(Edit(IDC_T_LOW), v.tLow);
  ApplyEdit(Edit(IDC_T_HIGH), v.tHigh);
  ApplyEdit(Edit(IDC_FILTER), v.filterTime);
  ApplyCombo(Combo(IDC_MODULE), v.module);
  ApplyCombo(Combo(IDC_CHANNEL), v.channel);
  ApplyCombo(Combo(IDC_RANGE), v.range);
  if (QComboBox* sensor = Combo(IDC_SENSOR_TYPE)) ApplyCombo(sensor, v.sensorType);
  const MeasureIds ids = IdsOf(sub_);
  if (sub_ == anpage::SubKind::Flow) {
    ApplyEdit(Edit(ids.pulseWeight), v.pulseWeight);
    ApplyEdit(Edit(ids.gost), v.gost);
    ApplyEdit(Edit(ids.gLow), v.gLow);
    ApplyEdit(Edit(ids.gHigh), v.gHigh);
    ApplyEdit(Edit(ids.kt), v.kt);
    // Whether the Gост edit is enabled decides for the whole group: while it is, the two Gдог.
    // edits and their labels are hidden, otherwise they are shown greyed.
    const bool measured = v.gost.enabled;
    for (int id : {1037, 1038, 1207, 1208}) {
      if (QWidget* w = Control(id)) {
        w->setVisible(!measured);
        w->setEnabled(false);  // nothing is stored from them
      }
    }
    Edit(1031)->setEnabled(false);
    Edit(ids.scaleLow)->setEnabled(false);
    Edit(ids.scaleHigh)->setEnabled(false);
  } else {
    ApplyEdit(Edit(ids.scaleLow), v.scaleLow);
    ApplyEdit(Edit(ids.scaleHigh), v.scaleHigh);
    if (ids.pp) ApplyEdit(Edit(ids.pp), v.pressurePp);
    // The ids of all the kinds are tried; one that this sub-page hasn't placed gives null and is
    // skipped.
    for (int id : {1022, 1082, 1114, 1210})
      if (QWidget* w = Control(id)) w->hide();
  }
}

// Tests the model but not initialised_, because OnInitDialog needs this fill before the flag is
// set.
void CAnalogParamSubPage::FillAnalogParamControls() {
  if (!model_) return;
  ApplyView(model_->Fill());
}

void CAnalogParamSubPage::Refresh() { RefreshOrdinalNumbers(); }

// UM_REFRESH_PAGE goes further than Refresh: it also reloads the method and module lists and has
// the model read the record again. Other messages are ignored, and the result is 0 in each case.
intptr_t CAnalogParamSubPage::OnMessage(uint32_t msg, uintptr_t, intptr_t) {
  if (msg == UM_REFRESH_PAGE && initialised_) LoadAnalogParamLists();
  return 0;
}

// Stores the cleaned name and announces it to the owner window, with the text read back from the
// image. Without an owner window the name is still stored.
void CAnalogParamSubPage::OnNameEdited() {
  QLineEdit* e = Edit(IDC_NAME);
  if (!elements::CleanNameEdit(e, kNameMax)) return;
  model_->SetName(S(e->text()));
  platform::Window* owner = pageProperty.owner;
  if (!owner) return;
  PageProperty copy = pageProperty;
  // The host knows the outer page and not this widget, so the message names owner_.
  copy.page = owner_;
  // The message holds only a pointer to this text; the member keeps it alive while the owner
  // handles the call.
  renameText_ = GetAnalogParamName(Bytes(*image_), slot_, true);
  copy.text = renameText_.c_str();
  owner->SendMessage(UM_RENAME_PAGE, 0, reinterpret_cast<intptr_t>(&copy));
}

void CAnalogParamSubPage::OnUnitsEdited() {
  QLineEdit* e = Edit(IDC_UNITS);
  if (!elements::CleanNameEdit(e, kNameMax)) return;
  model_->SetUnits(S(e->text()));
}

void CAnalogParamSubPage::OnFlowDefaults() {
  // The values go into the record even where the edits are disabled.
  model_->SetFlowDefaults();
  const MeasureIds ids = IdsOf(sub_);
  // These texts are written out here and not read from the record, so a change to the model's
  // defaults has to be repeated in this table. The next fill replaces them with what the model
  // gives.
  const std::pair<int, const char*> texts[] = {
      {ids.gost, "0.001"},      {ids.gLow, "0.002"},      {ids.gHigh, "100.0"},      {ids.kt, "0.003"},
      {IDC_WARN_LOW, "0.000"},  {IDC_WARN_HIGH, "0.000"}, {IDC_ALARM_LOW, "0.000"},  {IDC_ALARM_HIGH, "0.000"},
      {IDC_T_LOW, "0.0"},       {IDC_T_HIGH, "0.0"},      {IDC_DELTA, "0.000"},      {IDC_FILTER, "0"}};
  for (const auto& [id, text] : texts)
    if (QLineEdit* e = Edit(id)) e->setText(QString::fromUtf8(text));
}

// Only passes the request on, with the outer page named as the one to delete; without an owner
// window nothing happens.
void CAnalogParamSubPage::OnDeleteAnalogParam() {
  if (!initialised_) return;
  platform::Window* owner = pageProperty.owner;
  if (!owner) return;
  PageProperty copy = pageProperty;
  copy.page = owner_;
  // The tree root asks and deletes; this page may be gone when the call returns.
  owner->SendMessage(UM_DELETE_ANALOG_PARAM, 0, reinterpret_cast<intptr_t>(&copy));
}

// Only the flow sub-page refills itself on show. The other two rely on the page, whose own
// showEvent refreshes the current sub-page.
void CAnalogParamSubPage::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (initialised_ && sub_ == anpage::SubKind::Flow) FillAnalogParamControls();
}

// Tells the model when a temperature or pressure sub-page is left with no method chosen. The tests
// before that make sure the slot still belongs to this sub-page.
void CAnalogParamSubPage::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  if (!initialised_ || !device_ || !model_ || sub_ == anpage::SubKind::Flow) return;
  // A page on its way out (its element deleted, the image replaced) writes nothing: its
  // slot may hold another element by now.
  if (!elements::PageStillShown(QPointer<QWidget>(owner_), pageProperty.owner)) return;
  anpage::SubKind now;
  // The slot may have changed its kind meanwhile. If it now holds a temperature parameter and this
  // is the pressure sub-page, the two kinds differ and nothing is written.
  if (!anpage::SubKindOf(model_->ParamKind(), &now) || now != sub_) return;
  QComboBox* method = Combo(IDC_METHOD);
  // A disabled method combo without a selection doesn't count: the user had no way to choose
  // there.
  if (method && method->currentIndex() < 0 && method->isEnabled()) model_->OnHiddenWithoutMethod();
}

// Resizes that come before OnInitDialog has recorded the layout are passed over.
void CAnalogParamSubPage::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (layoutRecorded_) ::LayoutControls(this, layout_, false);
}

// ---- page ----

CDlgExtParamPropertiesRm740::CDlgExtParamPropertiesRm740()
    : CDlgParentWithMyProperty(IDD_EXT_PARAM_PROPERTIES, kPageSize) {}

CDlgExtParamPropertiesRm740::~CDlgExtParamPropertiesRm740() {
  // The sub-pages are members: they leave the tab control before it goes. Leaving hides
  // them, and the host may be half destroyed by now: they store nothing on the way.
  for (CAnalogParamSubPage* w : {static_cast<CAnalogParamSubPage*>(&flow_), static_cast<CAnalogParamSubPage*>(&temperature_),
                                 static_cast<CAnalogParamSubPage*>(&pressure_)}) {
    // Must come before setParent, which hides the widget and so leads into hideEvent.
    w->Detach();
    w->setParent(nullptr);
  }
}

const PageClass* CDlgExtParamPropertiesRm740::RuntimeClass() {
  return PageClassOf<CDlgExtParamPropertiesRm740>("CDlgExtParamPropertiesRm740");
}

// Picks the sub-page by the kind stored in the image. Only a missing device or image makes it
// fail: a free slot, an unknown kind or a sub-page that refuses to start gives an empty tab
// control and still true.
bool CDlgExtParamPropertiesRm740::OnInitDialog() {
  CDlgParentWithMyProperty::OnInitDialog();
  pageProperty.page = this;
  if (!pageProperty.device || !pageProperty.image) return false;
  if (!tabs_) tabs_ = Place(this, new QTabWidget, IDC_PARAM_TABS, 0, 0, kPageSize.width(), kPageSize.height());
  const int slot = pageProperty.index;
  // The range is tested before the image is read; a slot at or beyond kAnalogParamSlots counts as
  // free.
  const uint32_t kind = slot < kAnalogParamSlots ? AnalogParamKindOf(Bytes(*pageProperty.image), slot) : kParamFree;
  CAnalogParamSubPage* sub = nullptr;
  const char* title = nullptr;
  switch (kind) {
    case kParamTemperature: sub = &temperature_; title = "Температура"; break;
    case kParamFlow: sub = &flow_; title = "Расход"; break;
    case kParamPressure: sub = &pressure_; title = "Давление"; break;
    case kParamDiffPressure: sub = &pressure_; title = "Разность давлений"; break;
    default: break;
  }
  // A page takes one sub-page and keeps it: once subPage_ is set, a later call adds no second tab.
  // It is set only after the sub-page has started, so the other methods never reach one that
  // failed.
  if (sub && !subPage_) {
    PageProperty copy = pageProperty;
    copy.page = nullptr;
    sub->SetOwnerPage(this, copy);
    if (sub->OnInitDialog()) {
      tabs_->insertTab(tabCount_, sub, QString::fromUtf8(title));
      ++tabCount_;
      subPage_ = sub;
    }
  }
  initialised_ = true;
  // Connected after the tab is inserted, because the first tab put into an empty tab control
  // becomes current and raises this signal at once.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int i) {
    if (initialised_ && i >= 0 && i != currentTab_) {
      currentTab_ = i;
      SelectTab(i);
    }
  });
  // Brings the first Refresh, which fills the ordinal list that the sub-page's own start left
  // empty.
  SelectTab(0);
  return true;
}

// An index outside the tabs is ignored, which covers a page without any tab. A valid one refreshes
// the sub-page even if that tab is already current.
void CDlgExtParamPropertiesRm740::SelectTab(int i) {
  if (i < 0 || i >= tabCount_) return;
  {
    // Changing the index in code would otherwise raise currentChanged and enter this method a
    // second time.
    const QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(i);
  }
  if (subPage_) subPage_->Refresh();
}

// Reads the record again on each show, so changes made elsewhere in the meantime appear.
void CDlgExtParamPropertiesRm740::showEvent(QShowEvent* e) {
  CDlgParentWithMyProperty::showEvent(e);
  if (initialised_) SelectTab(currentTab_);
}

void CDlgExtParamPropertiesRm740::OnSize(int width, int height) {
  CDlgParentWithMyProperty::OnSize(width, height);
  if (!initialised_ || !tabs_) return;
  // The tab control follows the page's edges but never gets smaller than the page's full
  // size: a smaller page scrolls.
  tabs_->setGeometry(0, 0, std::max(width, kPageSize.width()), std::max(height, kPageSize.height()));
}

void CDlgExtParamPropertiesRm740::Refresh() {
  if (initialised_ && subPage_) subPage_->Refresh();
}

// Passes only the refresh message on to the sub-page, and only when there is one; the result is 0
// in each case.
intptr_t CDlgExtParamPropertiesRm740::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == UM_REFRESH_PAGE && pageProperty.device && subPage_) subPage_->OnMessage(msg, wParam, lParam);
  return 0;
}
