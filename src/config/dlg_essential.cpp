/*
 * Binds two edits to the requisites in the configuration image. FillFromImage loads both under the
 * filling_ guard; afterwards each text change runs a handler that either corrects the edit, which
 * raises the signal again with the shorter text, or stores the value. The image thus follows the
 * typing, with no separate save step.
 */
#include "config/dlg_essential.h"

#include <QLabel>
#include <QLineEdit>
#include <cstring>

#include "device/config_image.h"
#include "platform/text1251.h"
#include "ui/numeric_filters.h"
#include "ui/qt/numeric_edit.h"
#include "ui/qt/text1251_filter.h"

namespace {

constexpr size_t kNameField = sizeof(DeviceRequisites::name);  // 15 characters and a NUL

}  // namespace

CDlgRM740EssentialElements::CDlgRM740EssentialElements()
    : CDlgRM740SectionPage(IDD_RM740_ESSENTIAL, QSize(420, 110)) {}

const PageClass* CDlgRM740EssentialElements::RuntimeClass() {
  return PageClassOf<CDlgRM740EssentialElements>("CDlgRM740EssentialElements");
}

void CDlgRM740EssentialElements::BuildControls() {
  auto* nameLabel = new QLabel(QString::fromUtf8("Наименование прибора:"), this);
  nameLabel->setTextFormat(Qt::PlainText);
  nameLabel->setGeometry(10, 14, 160, 22);
  name_ = new QLineEdit(this);
  name_->setObjectName(QString::number(IDC_DEVICE_NAME));
  name_->setGeometry(175, 12, 200, 24);
  auto* addressLabel = new QLabel(QString::fromUtf8("Сетевой адрес:"), this);
  addressLabel->setTextFormat(Qt::PlainText);
  addressLabel->setGeometry(10, 48, 160, 22);
  address_ = new QLineEdit(this);
  address_->setObjectName(QString::number(IDC_NET_ADDRESS));
  address_->setGeometry(175, 46, 80, 24);
  connect(name_, &QLineEdit::textChanged, this, [this] { OnChangeName(); });
  connect(address_, &QLineEdit::textChanged, this, [this] { OnChangeAddress(); });
}

bool CDlgRM740EssentialElements::OnInitDialog() {
  // FillFromImage returns at once until SectionInitialised() holds, so the initialisation has to
  // come first.
  InitSectionPage();
  FillFromImage();
  return true;
}

void CDlgRM740EssentialElements::FillFromImage() {
  if (!SectionInitialised() || !Image()) return;
  DeviceRequisites& r = Image()->config.requisites;
  std::string name = text1251::ReadField(r.name, kNameField);
  const size_t end = name.find_last_not_of(' ');
  // "AB  " is cut after index 1; a name of blanks alone has no such index and becomes empty.
  name.erase(end == std::string::npos ? 0 : end + 1);
  {
    // The scope closes before the OnChangeName call below, which would otherwise return without
    // storing anything.
    FillingScope scope(filling_);
    address_->setText(QString::number(r.networkAddress));
    name_->setText(QString::fromStdString(name));
  }
  // A padded name (as a write leaves it) is stored back without its blanks.
  OnChangeName();
}

void CDlgRM740EssentialElements::OnChangeAddress() {
  if (filling_ || !Image()) return;
  int value = 0;
  const QString before = address_->text();
  FilterIntEdit(address_, &value, 10, ui::kDigits, 3);
  if (address_->text() != before) return;  // the removal's own change stored the rest
  // For 256 nothing is stored here: dropping the last digit leaves 25, and that change runs the
  // handler again and stores 25.
  if (value >= 0 && value < 256) Image()->config.requisites.networkAddress = static_cast<uint8_t>(value);
  else DropLastChar(address_);
}

void CDlgRM740EssentialElements::OnChangeName() {
  if (filling_ || !Image()) return;
  const QString text = name_->text();
  if (ui::FirstNot1251(text) >= 0) {
    // setText runs this handler again, nested, until every character fits; the outer call holds
    // outdated text and must return.
    name_->setText(ui::Drop1stNot1251(text));
    return;
  }
  const std::string utf8 = text.toStdString();
  // A Cyrillic letter takes two bytes in UTF-8 but one in 1251, so the length is not taken from
  // utf8.size(). A 16th character is dropped, which keeps room for the NUL.
  if (text1251::Length(utf8) >= kNameField) {
    DropLastChar(name_);
    return;
  }
  DeviceRequisites& r = Image()->config.requisites;
  const std::string bytes = text1251::FromUtf8(utf8);
  char field[kNameField] = {};
  // At most 15 bytes arrive here and the buffer starts zeroed, so the byte after the text is its
  // NUL.
  std::memcpy(field, bytes.data(), bytes.size());
  // Only the text and its NUL change; what lies beyond the NUL stays.
  std::memcpy(r.name, field, bytes.size() + 1);
}
