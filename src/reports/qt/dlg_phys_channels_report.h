#pragma once
// The physical-channel report window: the channel configuration of the modules on the
// controller's module bus as HTML, shown from a unique temporary file that is removed
// when the window closes.
#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>

#include "reports/phys_channels_report.h"

class QTextBrowser;
namespace platform {
class TempFile;
}

inline constexpr const char* kPhysChannelsSection = "Settings\\Screen\\PhysChanelsSost";

class CDlgPhysChannelsReport : public QDialog {
  Q_OBJECT
 public:
  CDlgPhysChannelsReport(int modules, const uint16_t words[64], QWidget* parent = nullptr);
  ~CDlgPhysChannelsReport() override;

  // Filled by the caller before the window is shown.
  uint8_t table[kPhysChannelTableSize] = {};

  QTextBrowser* Browser() const { return browser_; }
  bool ReportReady() const { return reportReady_ != 0; }
  const std::string& ReportText() const { return reportText_; }
  // The file shown; empty when none was made or once the window has closed.
  std::string FilePath() const;

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  bool OnInitDialog();

  int initialised_ = 0;
  int reportReady_ = 0;
  std::string reportText_;
  int modules_ = 0;
  uint16_t words_[64] = {};
  QTextBrowser* browser_ = nullptr;
  std::unique_ptr<platform::TempFile> file_;
};

// Installs the window as the opener of the controller operation's report.
void InstallPhysChannelsReport();
