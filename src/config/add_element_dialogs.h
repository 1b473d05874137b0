#pragma once
// The add-element dialogs: a modal choice of the designation a new element gets. The
// caller clears the offered flags of the designations that may not be added, runs the
// dialog and on OK reads the chosen designation (and, for analog parameters, the
// calculation kind).
#include <QDialog>
#include <string>
#include <vector>

class QComboBox;
class QPushButton;

class CDlgAddElement : public QDialog {
  Q_OBJECT
 public:
  // Result designation (index into the kind's table), initially 0.
  int m_result = 0;
  // One offered flag per designation, initially 1.
  std::vector<unsigned char> m_offered;

  int TemplateId() const { return templateId_; }
  QComboBox* DesignationCombo() const { return combo_; }
  QPushButton* OkButton() const { return ok_; }
  // Builds the controls (once) and fills the combo; exec() does it too.
  virtual void OnInitDialog();
  // OK: nothing while the combo has no rows; otherwise the result and accept().
  virtual void OnOK();
  int exec() override;

 protected:
  CDlgAddElement(QWidget* parent, int templateId, const char* title, int comboId, const char* label,
                 std::vector<std::string> designations);
  // The designation of a combo row: the row-th designation whose flag is set; -1 for none.
  int DesignationOfRow(int row) const;
  QComboBox* combo_ = nullptr;
  QPushButton* ok_ = nullptr;
  bool built_ = false;

 private:
  int templateId_;
  int comboId_;
  const char* label_;
  std::vector<std::string> designations_;
};

class CDlgAddAlarm : public CDlgAddElement {
  Q_OBJECT
 public:
  explicit CDlgAddAlarm(QWidget* parent = nullptr);
};

class CDlgAddAnalogParam : public CDlgAddElement {
  Q_OBJECT
 public:
  explicit CDlgAddAnalogParam(QWidget* parent = nullptr);
  // Result calculation kind (0 temperature, 1 pressure, 2 differential pressure, 3 flow).
  int m_kind = 0;
  QComboBox* KindCombo() const { return kindCombo_; }
  void OnInitDialog() override;
  void OnOK() override;
  // Rebuilds the calculation combo for the selected designation.
  void OnSelChangeDesignation();

 private:
  QComboBox* kindCombo_ = nullptr;
};

class CDlgAddIm : public CDlgAddElement {
  Q_OBJECT
 public:
  // The actuator kind (0 valve, 1 fan, 2 ГТК/ТКЖ) and its designation count.
  CDlgAddIm(QWidget* parent, int actuatorKind, int designationCount);
  int ActuatorKindIndex() const { return actuatorKind_; }

 private:
  int actuatorKind_;
};

class CDlgAddNasosGroup : public CDlgAddElement {
  Q_OBJECT
 public:
  explicit CDlgAddNasosGroup(QWidget* parent = nullptr);
};

class CDlgAddRegul : public CDlgAddElement {
  Q_OBJECT
 public:
  explicit CDlgAddRegul(QWidget* parent = nullptr);
};

class CDlgAddSensDp : public CDlgAddElement {
  Q_OBJECT
 public:
  explicit CDlgAddSensDp(QWidget* parent = nullptr);
};
