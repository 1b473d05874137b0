#pragma once
// The program's only top-level window: the page host with the link manager, the status
// fields, the exchange lamps and busy icon, menu 210, the node selection and the
// exchange monitor.
#include <QPixmap>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/tree_root.h"
#include "link/main_dialog_iface.h"
#include "link/modbus_manager.h"
#include "sites/channel_settings.h"
#include "sites/node_base.h"
#include "ui/qt/settings_dialog.h"

class QAction;
class QLabel;
class QMenuBar;
class QTimer;
class CDlgIoMonitor;

// Menu 210.
inline constexpr int ID_VIEW_EXCHANGE_MONITOR = 32776;
inline constexpr int ID_COMM_PORT_SETTINGS = 32774;
inline constexpr int ID_WORK_FOLDER_SETTINGS = 32771;
inline constexpr int ID_APP_ABOUT = 32777;

inline constexpr const char* kMainTitle = "Тарнел Орсан РМ-740 (ГЛВ)";

class CMainDialog : public CSettingsDialog, public CModbusManager, public IMainDialog {
  Q_OBJECT
 public:
  CMainDialog();
  ~CMainDialog() override;

  void RegisterTreeRoots(const PageProperty& property);

  // IMainDialog
  platform::Window* MainWindow() override { return this; }
  bool IsWindowShown() const override { return windowShown_.load(); }
  void SetResultText(const std::string& text) override;
  void SetOperationText(const std::string& text) override;
  void SetStatusText(const std::string& text) override;
  void SetLinkStateText(const std::string& text) override;
  // Queues the text for the monitor and returns; the UI thread appends the queued lines
  // together, at most every kMonitorFlushMs (at once when called on the UI thread).
  void LogToMonitor(const std::string& text) override;
  static constexpr int kMonitorFlushMs = 50;
  bool EditDeviceList(uint16_t words[64]) override;
  void ShowPhysChannelsReport(int modules, const uint16_t words[64], const uint8_t table[1520]) override;

  CModbusManager* GetLink() { return this; }
  // UI thread: runs the node database dialog; true when a device was chosen.
  bool SelectNodeFromBase();
  // UI thread: the user's stop command.
  void StopProcess();
  bool BreakConnection() { return CModbusManager::BreakConnection(); }
  CDlgParentWithMyProperty* RequestAddPage(AddPageRequest& request);
  void RequestSelectPage(CDlgParentWithMyProperty* page);

  void LoadCommPortSettings();
  void SaveCommPortSettings();
  // Hands the channel settings to the link.
  void ApplyChannelSettings();
  // The channel settings as the link holds them now.
  ChannelSettings CurrentChannelSettings() const;
  bool EditCommPortSettings();
  bool CheckServiceFolder(bool quiet);

  // Command handlers of menu 210.
  void OnViewExchangeMonitor();
  void OnCommPortSettings();
  void OnWorkFolderSettings();
  void OnAbout();

  // The windows that the operations open on the worker thread (the external-device list,
  // the physical-channel report) install their openers here; they run on the UI thread.
  static void SetDeviceListEditor(std::function<bool(CMainDialog&, uint16_t*)> editor);
  static void SetPhysChannelsReporter(
      std::function<void(CMainDialog&, int, const uint16_t*, const uint8_t*)> reporter);

  bool OnInitDialog() override;
  void OnCancel() override;
  void UpdateDialogControls() override;
  void OnKickIdle() override;
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
  void OnTimer(uint32_t id) override;

  // State, for the pages and the tests.
  CDlgIoMonitor* Monitor() const { return monitor_; }
  QMenuBar* Menu() const { return menu_; }
  QAction* MenuAction(int id) const;
  bool FolderOk() const { return folderOk_; }
  int UseWorkFolder() const { return useWorkFolder_; }
  const std::string& WorkFolderPath() const { return workFolderPath_; }
  const NodeSelection& Selection() const { return selection_; }
  const ChannelSettings& ChannelExtras() const { return channel_; }
  ITreeRoot* ControllerTreeRoot() const { return controllerRoot_.get(); }
  ITreeRoot* ModuleTreeRoot() const { return moduleRoot_.get(); }
  // Which lamp icons are lit (1 receive, 2 send) and whether the busy icon shows busy.
  bool LampLit(int lamp) const;
  bool BusyShown() const { return busyShown_; }

 private:
  void BuildStatusControls();
  void BuildMenu();
  void CreateExchangeMonitor();
  void showEvent(QShowEvent* e) override;
  void ShowPortTexts();
  void SetLamp(int lamp, bool lit);
  QLabel* Control(int id) const;
  void CopyText(const std::string& text, int controlId);
  // UI thread: the monitor lines that have gathered go into the monitor in one go.
  void FlushMonitorLines();
  // UI thread: the next flush, at least kMonitorFlushMs after the last one.
  void ScheduleMonitorFlush();

  // Lines on their way to the exchange monitor: any thread queues them and goes on, the
  // UI thread appends what has gathered.
  struct MonitorQueue {
    std::mutex lock;
    std::vector<std::string> lines;
    bool flushPending = false;  // a flush is asked for and has not yet taken the lines
    bool open = false;          // the monitor exists and takes lines
    CMainDialog* owner = nullptr;  // UI thread only; null once the dialog goes
  };
  std::shared_ptr<MonitorQueue> monitorQueue_ = std::make_shared<MonitorQueue>();
  QTimer* monitorTimer_ = nullptr;
  std::chrono::steady_clock::time_point monitorFlushed_{};

  CDlgIoMonitor* monitor_ = nullptr;
  bool monitorOnShow_ = false;  // the stored choice opens the monitor with the window
  QMenuBar* menu_ = nullptr;
  bool folderOk_ = false;
  int useWorkFolder_ = 1;
  std::string workFolderPath_;
  NodeSelection selection_{};
  // The six hand-off texts, behind one lock.
  std::mutex textLock_;
  std::string resultText_, nodeCaption_, deviceCaption_, statusText_, operationText_, linkStateText_;
  ChannelSettings channel_;  // values of "Settings\CommPort" the link does not hold
  std::unique_ptr<ITreeRoot> controllerRoot_;
  std::unique_ptr<ITreeRoot> moduleRoot_;
  std::atomic<bool> windowShown_{false};
  bool lampLit_[3] = {false, false, false};
  bool busyShown_ = false;
  bool closing_ = false;
};

// The main dialog while it exists (any thread may read it).
extern CMainDialog* g_pMainDialog;

// The main dialog behind a page's owner window (PageProperty.owner), or null.
inline CMainDialog* MainDialogOf(platform::Window* owner) { return dynamic_cast<CMainDialog*>(owner); }
// The link manager of a main dialog; null for none.
inline CModbusManager* GetLink(CMainDialog* dialog) { return dialog ? dialog->GetLink() : nullptr; }

// Builds and runs the main dialog; returns 1.
class CMainDialogRunner {
 public:
  int RunMainDialog();
};
