#pragma once
// Controls shared by the element pages: building the template's controls by id, filling
// combo boxes from rows and tables, the analog-parameter link combos, and a record's I/O
// module with its discrete channels.
#include <QComboBox>
#include <QPointer>
#include <QRect>
#include <QString>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/config_image.h"
#include "device/measuring_channels.h"
#include "device/record_bits.h"
#include "device/validation.h"
#include "common/helpers.h"
#include "elements/element_page_util.h"
#include "ui/page_property.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace elements {

QString Utf(std::string_view utf8);  // UTF-8 text of any view
std::string Text(const QComboBox* combo);  // the current row's text, UTF-8

// Controls of a template: a child of parent at r, named by its control id (0: unnamed).
QLabel* MakeLabel(QWidget* parent, std::string_view text, QRect r, int id = 0);
QComboBox* MakeCombo(QWidget* parent, int id, QRect r);
QLineEdit* MakeEdit(QWidget* parent, int id, QRect r);
QCheckBox* MakeCheck(QWidget* parent, int id, std::string_view text, QRect r);
QPushButton* MakeButton(QWidget* parent, int id, std::string_view text, QRect r);
// A labelled combo or edit: the label at (x, y), the control right of it.
QComboBox* LabelledCombo(QWidget* parent, int id, std::string_view label, int x, int y, int labelWidth = 110,
                         int width = 120);
QLineEdit* LabelledEdit(QWidget* parent, int id, std::string_view label, int x, int y, int labelWidth = 110,
                        int width = 120);

template <class Table>
void SetTableRows(QComboBox* combo, const Table& table) {
  ComboRows rows;
  for (std::string_view t : table) rows.push_back({std::string(t), int(rows.size())});
  SetRows(combo, rows);
}

// The analog-parameter link combos: "Нет", then every used parameter (ascending number)
// that passes the filter, named with its kind. Returns the row map: entry r is the
// parameter number of row r + 1.
enum class ParamFilter { NotUserDesignated, UserDesignatedPressure };
std::vector<int> FillAnalogParamCombo(const uint8_t* img, QComboBox* combo, ParamFilter filter);
// Selects the row of the stored link; a link that is not listed is stored as 127 (none).
template <class Record>
void SelectAnalogLink(Record& rec, BitField f, QComboBox* combo, const std::vector<int>& map) {
  const uint32_t link = GetField(rec, f);
  for (size_t r = 0; r < map.size(); ++r)
    if (uint32_t(map[r]) == link) return Select(combo, int(r) + 1);
  SetField(rec, f, 0x7F);
  Select(combo, 0);
}
template <class Record>
void StoreAnalogLink(Record& rec, BitField f, const QComboBox* combo, const std::vector<int>& map) {
  const int row = combo->currentIndex();
  SetField(rec, f, row >= 1 && size_t(row) <= map.size() ? uint32_t(map[size_t(row) - 1]) : 0x7Fu);
}

// One discrete channel of a record: its combo, its field, input or output, and the role
// filter handed to the in-use check (-1 none).
struct IoChannel {
  QComboBox* combo;
  BitField field;
  int ioKind;
  int roleFilter;
};

// Device kind of module field m (0..9) in the external-device list; 0 for none.
int ModuleDeviceKind(const uint8_t* img, int m);

// A record's module with its channels, field by field as the record holds them.
template <class Record>
struct ModuleChannels {
  QComboBox* moduleCombo = nullptr;
  BitField moduleField{};
  QComboBox* typeCombo = nullptr;  // "Тип вх.", may be null
  BitField typeField{};
  std::vector<IoChannel> channels;

  // Fills the module rows and, for a module whose device is an I/O device, the channel
  // rows and selections. A module whose device is neither kind 1 nor 2 is stored as 10.
  void Fill(uint8_t* img, Record& rec) const {
    SetRows(moduleCombo, FillModuleFieldCombo(img, 3));
    moduleCombo->setCurrentIndex(-1);
    for (const IoChannel& c : channels) c.combo->clear();
    if (typeCombo) typeCombo->setCurrentIndex(-1);
    const int m = int(GetField(rec, moduleField));
    if (m >= kModuleFieldAddresses) return;
    const int kind = ModuleDeviceKind(img, m);
    if (kind != kDeviceMeasuringModule && kind != kDeviceIoModule) {
      SetField(rec, moduleField, uint32_t(kModuleFieldAddresses));
      return;
    }
    FillChannelRows(img, m, kind);
    const std::string row = std::string(ModuleKindPrefixes[size_t(kind)]) + "№" + std::to_string(m + 1);
    const int at = moduleCombo->findText(Utf(row), Qt::MatchExactly);
    moduleCombo->setCurrentIndex(at);
    if (at < 0) return;
    if (typeCombo) Select(typeCombo, int(GetField(rec, typeField)));
    for (const IoChannel& c : channels) {
      const int j = int(GetField(rec, c.field));
      if (j == kDiscreteNone) Select(c.combo, 0);
      else if (j > kDiscreteNone) Select(c.combo, -1);
      else Select(c.combo, SelectModuleIoInCombo(img, m, j, Rows(img, m, kind, c.ioKind), kind, c.ioKind));
    }
  }

  // The module row chosen: a new module is stored, every channel field (and the extra
  // fields) becomes 36 and the channel rows are filled again.
  void StoreModule(uint8_t* img, Record& rec, std::span<const BitField> extraFields = {}) const {
    const int m = ParseModuleRowText(Text(moduleCombo));
    if (m < 0 || m == int(GetField(rec, moduleField))) return;
    SetField(rec, moduleField, uint32_t(m));
    for (const IoChannel& c : channels) SetField(rec, c.field, uint32_t(kDiscreteNone));
    for (BitField f : extraFields) SetField(rec, f, uint32_t(kDiscreteNone));
    for (const IoChannel& c : channels) c.combo->clear();
    const int kind = ModuleDeviceKind(img, m);
    FillChannelRows(img, m, kind);
    for (const IoChannel& c : channels) Select(c.combo, 0);
  }

  // A channel row chosen: the in-use check for a changed channel, then the store; a
  // refusal leaves the field at 36 and the combo without a row.
  // The in-use check's box runs a nested loop: when the combo (and so its page) went
  // away meanwhile, nothing is stored.
  void StoreChannel(uint8_t* img, Record& rec, IoChannel c, platform::Window* parent) const {
    const int m = int(GetField(rec, moduleField));
    if (m > 9 || c.combo->currentIndex() < 0) return;
    const int j = ParseModuleIoName(Text(c.combo), nullptr, ModuleDeviceKind(img, m));
    if (uint32_t(j) == GetField(rec, c.field)) return;
    QPointer<QComboBox> combo(c.combo);
    const bool free = CheckIoInUse(img, m, j, parent, c.ioKind, c.roleFilter) != 0;
    if (!combo) return;
    if (!free) {
      SetField(rec, c.field, uint32_t(kDiscreteNone));
      combo->setCurrentIndex(-1);
      return;
    }
    SetField(rec, c.field, uint32_t(j));
  }

  const IoChannel* ChannelOf(const QComboBox* combo) const {
    for (const IoChannel& c : channels)
      if (c.combo == combo) return &c;
    return nullptr;
  }

 private:
  static ComboRows Rows(const uint8_t* img, int m, int kind, int ioKind) {
    return FillModuleIoCombo(img, m, ioKind, kind);
  }
  void FillChannelRows(const uint8_t* img, int m, int kind) const {
    for (const IoChannel& c : channels) SetRows(c.combo, Rows(img, m, kind, c.ioKind));
  }
};

}  // namespace elements

namespace elements {

// The name edit's change: a character code page 1251 cannot hold is removed, so is an
// eighth character; a name of at most 7 characters is stored (NUL-terminated) into the
// 8-byte field. True when it was stored.
bool StoreNameEdit(QLineEdit* edit, char* field);

// Sends UM_RENAME_PAGE for page with the new display text.
void SendRename(const PageProperty& property, CDlgParentWithMyProperty* page, const std::string& text);
// Sends a deletion message with a copy of the property whose page field is page.
void SendDelete(const PageProperty& property, CDlgParentWithMyProperty* page, uint32_t msg);

// "Подтверждение удаления", OK and Cancel with the question icon: true for OK.
bool AskDeletion(platform::Window* parent, const std::string& question);

// The float as a page shows it, with the given decimals (never locale-dependent).
QString FixedText(double value, int decimals);

}  // namespace elements
