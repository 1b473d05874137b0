#pragma once
// The controller's "Технологические данные" page: polls the primary values of the first
// two measuring modules at a set period, shows each reading as an HTML view and appends
// it to a TAB-separated log file.
#include <memory>
#include <string>

#include "device/register_map.h"
#include "platform/system.h"
#include "service/service_page.h"

class QCheckBox;
class QFrame;
class QLineEdit;
class QMenu;
class QTextBrowser;

inline constexpr int IDD_RM740_FIRST_VALUES = 314;
inline constexpr int IDC_LOG_PATH = 1152;
inline constexpr int IDC_BROWSE_LOG = 1003;
inline constexpr int IDC_WRITE_LOG = 1149;
inline constexpr int IDC_PERIOD = 1147;
inline constexpr int IDC_READ_FIRST_VALUES = 1072;
inline constexpr int IDC_VALUES_VIEW = 1148;
inline constexpr int IDC_VALUES_FRAME = 1060;
// The print and save menu of the toolbar.
inline constexpr int ID_PRINT_MENU = 32798;
inline constexpr int ID_PRINT_REPORT = 32772;
inline constexpr int ID_PRINT_PREVIEW = 32773;
inline constexpr int ID_PAGE_SETUP = 32774;
inline constexpr int ID_SAVE_REPORT = 32801;

inline constexpr const char* kFirstValsPeriodSection = "Settings\\ModbusManager\\RM740";
inline constexpr const char* kFirstValsSection = "Settings\\FirstVals\\RM740";

class CDlgRM740FirstValues : public CServicePage {
  Q_OBJECT
 public:
  CDlgRM740FirstValues();
  ~CDlgRM740FirstValues() override;
  static const PageClass* RuntimeClass();

  bool OnInitDialog() override;
  bool OnUpdateCommand(CmdUI& cmd) override;
  bool OnCommand(int commandId) override;
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

  void OnButtonRead();
  // 1 to start, 0 to start nothing.
  int PrepareLogFile();
  // The chosen log file (".xls"), stored in the profile; empty for none.
  bool GetLogFilePath(std::string* path);
  // Set by the polling loop (UI thread, the worker waits) before each notification.
  void SetValuesSource(const Rm740RegisterImage* reg, int sequence);
  void OnValuesRead();

  const std::string& ViewPath() const { return viewPath_; }
  const std::string& RunLogPath() const { return logPath_; }
  const std::string& ReportText() const { return reportText_; }
  int Period() const { return period_; }
  bool ReportReady() const { return reportReady_ != 0; }
  // How often the view was opened anew (first reading of a run) and refreshed.
  int Navigations() const { return navigations_; }
  int Refreshes() const { return refreshes_; }
  QTextBrowser* View() const { return view_; }
  QMenu* PrintMenu() const { return menu_; }

 private:
  void BuildControls();
  void WriteLogLine();
  void UpdateMenu();

  std::unique_ptr<platform::TempFile> viewFile_;
  std::string viewPath_;
  std::string logPath_;
  int logOption_ = 0;
  QMenu* menu_ = nullptr;
  int reportReady_ = 0;
  std::string reportText_;
  int period_ = 5;
  const Rm740RegisterImage* source_ = nullptr;
  int sequence_ = 0;
  int navigations_ = 0, refreshes_ = 0;
  bool filling_ = false;

  QLineEdit* logPathBox_ = nullptr;
  QCheckBox* writeLog_ = nullptr;
  QLineEdit* periodEdit_ = nullptr;
  QTextBrowser* view_ = nullptr;
  QFrame* frame_ = nullptr;
};
