/*
 * Builds the small Qt controls used by element pages, fills the analog-parameter combo, and passes
 * renames and deletions to a page's owner. The Make functions go through Place, which sets parent,
 * id and position, and the Labelled ones combine two of them. The functions keep no state; records
 * and images come in as arguments.
 */
#include "elements/element_controls.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "device/analog_param_records.h"
#include "device/ext_devices.h"

namespace elements {

// Passes the length explicitly, so the view need not end in a NUL.
QString Utf(std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

std::string Text(const QComboBox* combo) {
  if (!combo || combo->currentIndex() < 0) return {};
  return combo->currentText().toStdString();
}

namespace {
template <class W>
W* Place(W* w, QWidget* parent, int id, QRect r) {
  w->setParent(parent);
  // The decimal id becomes the object name, by which findChild can find the control.
  if (id) w->setObjectName(QString::number(id));
  w->setGeometry(r);
  return w;
}
}  // namespace

QLabel* MakeLabel(QWidget* parent, std::string_view text, QRect r, int id) {
  auto* l = new QLabel(Utf(text));
  // Keeps Qt from reading markup characters in a label as rich text.
  l->setTextFormat(Qt::PlainText);
  return Place(l, parent, id, r);
}

QComboBox* MakeCombo(QWidget* parent, int id, QRect r) {
  auto* c = new QComboBox;
  c->setMaxVisibleItems(20);
  return Place(c, parent, id, r);
}

QLineEdit* MakeEdit(QWidget* parent, int id, QRect r) { return Place(new QLineEdit, parent, id, r); }

QCheckBox* MakeCheck(QWidget* parent, int id, std::string_view text, QRect r) {
  return Place(new QCheckBox(Utf(text)), parent, id, r);
}

QPushButton* MakeButton(QWidget* parent, int id, std::string_view text, QRect r) {
  auto* b = new QPushButton(Utf(text));
  // Otherwise Enter in a dialog's edit could press this button.
  b->setAutoDefault(false);
  b->setDefault(false);
  return Place(b, parent, id, r);
}

QComboBox* LabelledCombo(QWidget* parent, int id, std::string_view label, int x, int y, int labelWidth,
                         int width) {
  // Three pixels down centres the 18-pixel label on the 24-pixel control.
  MakeLabel(parent, label, QRect(x, y + 3, labelWidth, 18));
  return MakeCombo(parent, id, QRect(x + labelWidth, y, width, 24));
}

QLineEdit* LabelledEdit(QWidget* parent, int id, std::string_view label, int x, int y, int labelWidth,
                        int width) {
  MakeLabel(parent, label, QRect(x, y + 3, labelWidth, 18));
  return MakeEdit(parent, id, QRect(x + labelWidth, y, width, 24));
}

std::vector<int> FillAnalogParamCombo(const uint8_t* img, QComboBox* combo, ParamFilter filter) {
  std::vector<int> map;
  ComboRows rows{{"Нет", -1}};
  for (int n = 0; n < 64; ++n) {
    if (!IsAnalogParamUsed(img, n)) continue;
    const uint32_t flags = AnalogParamAt(img, n).flags;
    const uint32_t designation = GetBits(flags, anflags::Designation.lo, anflags::Designation.width);
    const bool user = designation >= 47 && designation <= 78;  // "дА1" .. "дА32"
    // The two filters do not cover everything: a user-designated parameter of a kind other than
    // pressure passes neither.
    const bool pass = filter == ParamFilter::NotUserDesignated
                          ? !user
                          : user && AnalogParamKindOf(img, n) == kParamPressure;
    if (!pass) continue;
    rows.push_back({GetAnalogParamName(img, n, true), n});
    // Grows in step with rows after "Нет", so map[0] belongs to row 1.
    map.push_back(n);
  }
  SetRows(combo, rows);
  return map;
}

int ModuleDeviceKind(const uint8_t* img, int m) {
  if (m < 0 || m >= kModuleFieldAddresses) return kDeviceNone;
  // Entry m + 1 belongs to module field m.
  return ExtDeviceKind(Image(img).extDeviceList[m + 1]);
}

}  // namespace elements

#include "app/main_dialog.h"
#include "platform/message_box.h"
#include "platform/text1251.h"
#include "common/messages.h"
#include "ui/numeric_filters.h"

namespace elements {

bool StoreNameEdit(QLineEdit* edit, char* field) {
  // False means that nothing was written to the field, so a caller should not announce a new name.
  if (!CleanNameEdit(edit, 7)) return false;
  text1251::WriteField(field, 8, edit->text().toStdString());
  return true;
}

void SendRename(const PageProperty& property, CDlgParentWithMyProperty* page, const std::string& text) {
  if (!property.owner) return;
  PageProperty copy = property;
  copy.page = page;
  // Borrows text's buffer, so the receiver must copy it if it needs it after SendMessage returns.
  copy.text = text.c_str();
  property.owner->SendMessage(UM_RENAME_PAGE, 0, reinterpret_cast<intptr_t>(&copy));
}

void SendDelete(const PageProperty& property, CDlgParentWithMyProperty* page, uint32_t msg) {
  if (!property.owner) return;
  PageProperty copy = property;
  copy.page = page;
  property.owner->SendMessage(msg, 0, reinterpret_cast<intptr_t>(&copy));
}

bool AskDeletion(platform::Window* parent, const std::string& question) {
  // Any answer but OK counts as a refusal.
  return platform::MessageBox(parent, question, "Подтверждение удаления", platform::Icon::Question,
                              platform::Buttons::OkCancel) == platform::Answer::Ok;
}

QString FixedText(double value, int decimals) { return QString::fromStdString(ui::FormatFixed(value, decimals)); }

}  // namespace elements
