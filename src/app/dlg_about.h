#pragma once
// "О программе": the program's name and edition with its version, and the build date.
#include <QDialog>

class CDlgAbout : public QDialog {
  Q_OBJECT
 public:
  explicit CDlgAbout(QWidget* parent = nullptr);
};

// The program's icon, drawn once.
QIcon ProgramIcon();
