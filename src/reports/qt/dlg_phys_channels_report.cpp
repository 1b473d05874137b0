/*
 * Shows the configuration of the measuring modules' channels as HTML in a modal dialog. The
 * installed callback constructs the dialog, copies the channel table into it and runs exec(). The
 * first show event then builds the report text, writes it to a temporary file in code page 1251
 * and loads the browser from that file. Window placement comes from the profile after the load and
 * goes back there on resizes, once initialised_ is set.
 */
#include "reports/qt/dlg_phys_channels_report.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <cstring>

#include "app/main_dialog.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "platform/text1251.h"
#include "reports/qt/report_wnd.h"
#include "ui/page_model.h"
#include "ui/report_utils.h"

CDlgPhysChannelsReport::CDlgPhysChannelsReport(int modules, const uint16_t words[64], QWidget* parent)
    : QDialog(parent), modules_(modules) {
  // The array parameter is only a pointer, so a non-null argument must really supply 64 words (128
  // bytes); null leaves words_ at its zero initialiser.
  if (words) std::memcpy(words_, words, sizeof words_);
  setWindowTitle(QString::fromUtf8("Настройки каналов измерительных модулей"));
  setSizeGripEnabled(true);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  browser_ = new QTextBrowser(this);
  browser_->setObjectName(QString::number(IDC_REPORT_BROWSER));
  browser_->setOpenLinks(false);
  auto* close = new QPushButton(QString::fromUtf8("Закрыть"), this);
  close->setObjectName("1");
  close->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("2");
  cancel->hide();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* box = new QVBoxLayout(this);
  box->addWidget(browser_);
  box->addLayout(buttons);
  resize(820, 480);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

CDlgPhysChannelsReport::~CDlgPhysChannelsReport() = default;

std::string CDlgPhysChannelsReport::FilePath() const { return file_ ? file_->Path() : std::string(); }

void CDlgPhysChannelsReport::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!initialised_) OnInitDialog();
}

bool CDlgPhysChannelsReport::OnInitDialog() {
  // Set before the first step that can fail, so a later show event does not try again after a
  // failed file creation.
  initialised_ = 1;
  std::string error;
  file_ = platform::TempFile::Create("phys_chanels", ".htm", &error);
  if (!file_) {
    platform::MessageBox(platform::MainWindow(), error, "Информация", platform::Icon::Information);
    return false;
  }
  // table is filled by the caller after construction, which is why the report is built on first
  // show and not in the constructor.
  reportText_ = BuildPhysChannelsReport(modules_, words_, table);
  reportReady_ = 1;
  // A failed write is reported by WriteTextFile; the view then shows nothing.
  if (WriteTextFile(file_->Path(), text1251::FromUtf8(reportText_))) LoadReportFile(browser_, file_->Path());
  std::vector<uint8_t> bytes;
  if (platform::GetProfile().GetBinary(kPhysChannelsSection, "Position", bytes)) {
    // A longer stored value is cut to the size the decoder works with; a result that does not
    // decode or has an empty rectangle leaves the default 820 x 480.
    if (bytes.size() > ui::kPlacementSize) bytes.resize(ui::kPlacementSize);
    const auto p = ui::DecodePlacement(bytes);
    if (p && p->normal.Width() > 0 && p->normal.Height() > 0) {
      setGeometry(p->normal.left, p->normal.top, p->normal.Width(), p->normal.Height());
      if (p->showCmd == ui::SW_SHOWMAXIMIZED) setWindowState(windowState() | Qt::WindowMaximized);
    }
  }
  return true;
}

void CDlgPhysChannelsReport::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // A minimised window keeps the placement it had; a maximised one is stored as such,
  // with its restored rectangle.
  if (!initialised_ || isMinimized()) return;
  ui::WindowPlacement p;
  const bool maximised = isMaximized();
  // geometry() of a maximised window is the maximised area, so the size to return to has to come
  // from normalGeometry().
  const QRect g = maximised ? normalGeometry() : geometry();
  if (!g.isValid()) return;
  if (maximised) p.showCmd = ui::SW_SHOWMAXIMIZED;
  // Right and bottom are exclusive: left 100 with width 820 stores 920, whereas QRect::right()
  // would give 919 and lose a pixel on each restore.
  p.normal = ui::Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
  platform::GetProfile().WriteBinary(kPhysChannelsSection, "Position", ui::EncodePlacement(p));
}

// Both accept() and reject() end here, so every way of closing the dialog through them releases
// the file.
void CDlgPhysChannelsReport::done(int result) {
  file_.reset();  // the file goes with the window
  QDialog::done(result);
}

void InstallPhysChannelsReport() {
  // words is copied by the constructor, but table has to be copied before exec(), because the
  // report is built during the show event inside it.
  CMainDialog::SetPhysChannelsReporter([](CMainDialog& dlg, int modules, const uint16_t* words, const uint8_t* table) {
    CDlgPhysChannelsReport report(modules, words, &dlg);
    if (table) std::memcpy(report.table, table, kPhysChannelTableSize);
    report.exec();
  });
}
