#pragma once
// The report window: one HTML report file in a read-only view, with " Сохранить " to save
// a copy under a name of the user's choice and " Печать " to print it. Its placement is
// kept in the profile.
#include <QDialog>
#include <string>

class QAction;
class QTextBrowser;
class QToolBar;

inline constexpr int ID_REPORT_SAVE = 32801;
inline constexpr int ID_REPORT_PRINT = 32772;
inline constexpr int IDC_REPORT_BROWSER = 1144;
inline constexpr const char* kReportWndSection = "Settings\\Screen\\ReportWnd";
inline constexpr const char* kSaveReportPathValue = "SaveReportPath_QX";

class CDlgReportWnd : public QDialog {
  Q_OBJECT
 public:
  explicit CDlgReportWnd(QWidget* parent = nullptr);
  ~CDlgReportWnd() override;

  // Set by the caller before the window is shown.
  std::string reportPath;
  std::string suggestedName;
  std::string extension = "htm";  // without the point

  // The save dialog, then a copy of the report file at the chosen path (the extension
  // forced); true when a copy was made.
  bool SaveReport();
  void Print();

  QTextBrowser* Browser() const { return browser_; }
  QToolBar* ToolBar() const { return toolbar_; }
  QAction* SaveAction() const { return save_; }
  QAction* PrintAction() const { return print_; }
  bool IsInitialised() const { return initialised_ != 0; }

 protected:
  void showEvent(QShowEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void OnInitDialog();
  void StorePlacement();

  QTextBrowser* browser_ = nullptr;
  int initialised_ = 0;
  QToolBar* toolbar_ = nullptr;
  QAction* save_ = nullptr;
  QAction* print_ = nullptr;
};

// Shows a report file (code page 1251 HTML) in a view; false when it cannot be read.
bool LoadReportFile(QTextBrowser* view, const std::string& path);
