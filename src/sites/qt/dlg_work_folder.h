#pragma once
// "Параметры": the program folder or another folder for the service files.
#include <QDialog>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;

class CDlgWorkFolder : public QDialog {
  Q_OBJECT
 public:
  CDlgWorkFolder(int useWorkFolder, const std::string& path, QWidget* parent = nullptr);
  int useWorkFolder = 1;
  std::string path;

  void accept() override;

 private:
  void Enable();
  void OnBrowse();
  QCheckBox* check_ = nullptr;
  QLineEdit* pathText_ = nullptr;
  QPushButton* browse_ = nullptr;
};
