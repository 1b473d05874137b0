/*
 * Lets the user pick one designation from a table, leaving out those whose offered flag is
 * cleared. The base class builds the controls once and refills the combo at each exec(), so the
 * flags must be set before that call. A combo row is therefore a rank among the offered
 * designations, and OK turns it back into a table index. The analog parameter dialog adds a second
 * combo whose choices depend on the designation; the other subclasses supply just their ids, texts
 * and table.
 */
#include "config/add_element_dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

#include "device/actuator_records.h"
#include "device/alarm_records.h"
#include "device/analog_param_records.h"
#include "device/pump_records.h"
#include "device/regulator_records.h"
#include "device/sensdp_records.h"

namespace {

QString U(const std::string& s) { return QString::fromStdString(s); }

template <class Table>
std::vector<std::string> Texts(const Table& t) {
  std::vector<std::string> out;
  for (const auto& s : t) out.emplace_back(s);
  return out;
}

constexpr std::array<const char*, 4> kAnalogKindNames = {"как температура", "как давление", "как перепад давления",
                                                         "как расход"};

}  // namespace

// Members are initialised in declaration order, so m_offered takes its size before designations_
// moves the vector away. The label is kept as a bare pointer and must outlive the dialog, as the
// string literals passed in this file do.
CDlgAddElement::CDlgAddElement(QWidget* parent, int templateId, const char* title, int comboId, const char* label,
                               std::vector<std::string> designations)
    : QDialog(parent), m_offered(designations.size(), 1), templateId_(templateId), comboId_(comboId),
      label_(label), designations_(std::move(designations)) {
  setWindowTitle(QString::fromUtf8(title));
  setObjectName(QString::number(templateId));
  setModal(true);
}

void CDlgAddElement::OnInitDialog() {
  if (!built_) {
    built_ = true;
    auto* rows = new QVBoxLayout(this);
    auto* line = new QHBoxLayout;
    auto* label = new QLabel(QString::fromUtf8(label_));
    label->setTextFormat(Qt::PlainText);
    combo_ = new QComboBox;
    combo_->setObjectName(QString::number(comboId_));
    line->addWidget(label);
    line->addWidget(combo_, 1);
    rows->addLayout(line);
    auto* buttons = new QHBoxLayout;
    ok_ = new QPushButton("OK");
    ok_->setObjectName("1");
    auto* cancel = new QPushButton(QString::fromUtf8("Отмена"));
    cancel->setObjectName("2");
    ok_->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    rows->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  }
  combo_->clear();
  // A flag vector shorter than the table counts as "not offered" for the rest. DesignationOfRow
  // has to skip by the same test, or rows and designations drift apart.
  for (size_t d = 0; d < designations_.size(); ++d)
    if (d < m_offered.size() && m_offered[d]) combo_->addItem(U(designations_[d]));
  combo_->setCurrentIndex(combo_->count() > 0 ? 0 : -1);
}

int CDlgAddElement::exec() {
  OnInitDialog();
  return QDialog::exec();
}

// With flags 1, 0, 1, 1, row 1 is designation 2: designation 0 takes rank 0, designation 1 is
// skipped, and designation 2 has rank 1.
int CDlgAddElement::DesignationOfRow(int row) const {
  if (row < 0) return -1;
  int rank = 0;
  for (size_t d = 0; d < designations_.size(); ++d) {
    if (d >= m_offered.size() || !m_offered[d]) continue;
    if (rank++ == row) return int(d);
  }
  return -1;
}

void CDlgAddElement::OnOK() {
  if (!combo_ || combo_->count() == 0) return;
  const int d = DesignationOfRow(combo_->currentIndex());
  if (d < 0) return;
  m_result = d;
  accept();
}

CDlgAddAlarm::CDlgAddAlarm(QWidget* parent)
    : CDlgAddElement(parent, 303, "Добавление сигнализации", 1084, "Сигнализация:", Texts(AlarmDesignations)) {}

CDlgAddAnalogParam::CDlgAddAnalogParam(QWidget* parent)
    : CDlgAddElement(parent, 221, "Добавление нового параметра", 1000, "Параметр:", Texts(AnParamDesignations)) {}

void CDlgAddAnalogParam::OnInitDialog() {
  // Read before the base call, which sets built_; afterwards the first run could not be told from
  // later ones.
  const bool first = !built_;
  CDlgAddElement::OnInitDialog();
  if (first) {
    auto* line = new QHBoxLayout;
    auto* label = new QLabel(QString::fromUtf8("Алгоритм расчета:"));
    label->setTextFormat(Qt::PlainText);
    kindCombo_ = new QComboBox;
    kindCombo_->setObjectName("1001");
    for (const char* name : kAnalogKindNames) kindCombo_->addItem(QString::fromUtf8(name));
    line->addWidget(label);
    line->addWidget(kindCombo_, 1);
    // Index 1 puts the row between the designation row and the buttons. The cast holds because the
    // base class creates a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->insertLayout(1, line);
    connect(combo_, &QComboBox::currentIndexChanged, this, [this](int) { OnSelChangeDesignation(); });
  }
  // The first fill of the designation combo came before the signal was connected, so the kind
  // combo is brought into line by a direct call.
  OnSelChangeDesignation();
}

void CDlgAddAnalogParam::OnSelChangeDesignation() {
  if (!kindCombo_) return;
  const int d = DesignationOfRow(combo_->currentIndex());
  // For designations 43 to 78 the user chooses the kind; for the others OnOK takes it from
  // AnParamKinds. The disabled combo then keeps its old rows, which are not read.
  const bool free = d >= 43 && d <= 78;
  kindCombo_->setEnabled(free);
  if (!free) return;
  kindCombo_->clear();
  kindCombo_->addItem(QString::fromUtf8(kAnalogKindNames[0]));
  kindCombo_->addItem(QString::fromUtf8(kAnalogKindNames[1]));
  // Designations 43 to 46 also offer the last kind. It sits in row 2 but is kind 3, so a row
  // number can't serve as a kind.
  if (d <= 46) kindCombo_->addItem(QString::fromUtf8(kAnalogKindNames[3]));
  kindCombo_->setCurrentIndex(0);
}

void CDlgAddAnalogParam::OnOK() {
  if (!combo_ || combo_->count() == 0) return;
  const int d = DesignationOfRow(combo_->currentIndex());
  if (d < 0) return;
  m_result = d;
  if (d >= 43 && d <= 78) {
    m_kind = 0;
    const QString text = kindCombo_ ? kindCombo_->currentText() : QString();
    // Matching by text recovers the kind whatever rows were offered; with no match it stays 0.
    for (size_t k = 0; k < kAnalogKindNames.size(); ++k)
      if (text == QString::fromUtf8(kAnalogKindNames[k])) m_kind = int(k);
  } else {
    m_kind = d < int(AnParamKinds.size()) ? AnParamKinds[d] : 0;
  }
  accept();
}

namespace {
// A kind outside 0 to 2 gives an empty table, so the combo has no rows and OK does nothing. A
// negative count, or one above the table's size, does not shorten it, but 100 entries remain the
// limit.
std::vector<std::string> ImTexts(int kind, int count) {
  if (kind < 0 || kind > 2) return {};
  std::vector<std::string> all = Texts(ImDesignations(static_cast<ActuatorKind>(kind)));
  if (count >= 0 && size_t(count) < all.size()) all.resize(size_t(count));
  if (all.size() > 100) all.resize(100);
  return all;
}
}  // namespace

CDlgAddIm::CDlgAddIm(QWidget* parent, int actuatorKind, int designationCount)
    : CDlgAddElement(parent, 222, "Добавление исп. механизма", 1022, "Исп. механизм:",
                     ImTexts(actuatorKind, designationCount)),
      actuatorKind_(actuatorKind) {}

CDlgAddNasosGroup::CDlgAddNasosGroup(QWidget* parent)
    : CDlgAddElement(parent, 316, "Добавление насосной группы", 1158, "Насосная группа:",
                     Texts(NasosGroupDesignations)) {}

CDlgAddRegul::CDlgAddRegul(QWidget* parent)
    : CDlgAddElement(parent, 223, "Добавление регулятора", 1005, "Регулятор:", Texts(RegulDesignations)) {}

CDlgAddSensDp::CDlgAddSensDp(QWidget* parent)
    : CDlgAddElement(parent, 224, "Добавление двухпоз. датчика", 1056, "Датчик:", Texts(SensDpDesignations)) {}
