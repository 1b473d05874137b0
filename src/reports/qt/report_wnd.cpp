/*
 * Displays a finished HTML report file and lets the user save a copy or print it. The caller sets
 * the path, suggested name and extension, and the first show event restores the placement and
 * loads the file. Saving copies the file on disk, not the browser's contents, so the file must
 * exist as long as the window is open. LoadReportFile also serves other windows that own a text
 * browser.
 */
#include "reports/qt/report_wnd.h"

#include <QAction>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>
#include <fstream>
#include <iterator>

#include "platform/profile.h"
#include "platform/system.h"
#include "platform/text1251.h"
#include "ui/page_model.h"
#include "ui/qt/file_choosers.h"
#include "ui/qt/report_commands.h"
#include "ui/report_utils.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }
constexpr const char* kFileSection = "Settings\\File";

// The 30 x 16 images of the two buttons: a disk and a printer.
QIcon ButtonImage(bool printer) {
  // The shapes overlap, so their order matters: the printer's lower sheet starts at y 10 and has
  // to be painted over the body, which spans y 6 to 12.
  QPixmap pm(30, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QColor(40, 40, 40));
  if (printer) {
    p.setBrush(QColor(230, 230, 230));
    p.drawRect(9, 1, 11, 5);
    p.setBrush(QColor(150, 150, 150));
    p.drawRect(6, 6, 17, 6);
    p.setBrush(Qt::white);
    p.drawRect(9, 10, 11, 5);
  } else {
    p.setBrush(QColor(40, 70, 160));
    p.drawRect(8, 1, 14, 14);
    p.setBrush(Qt::white);
    p.drawRect(11, 2, 8, 5);
    p.setBrush(QColor(180, 180, 180));
    p.drawRect(11, 10, 8, 5);
  }
  return QIcon(pm);
}

}  // namespace

bool LoadReportFile(QTextBrowser* view, const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  // Read in binary so that the code page 1251 bytes reach the conversion unchanged.
  const std::string bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  // Reaching the end of the file sets eofbit and failbit but not badbit, so only a real read error
  // is refused; an empty file loads as an empty page.
  if (f.bad()) return false;
  view->setHtml(QString::fromStdString(text1251::ToUtf8(bytes)));
  return true;
}

CDlgReportWnd::CDlgReportWnd(QWidget* parent) : QDialog(parent) {
  setWindowTitle(U("Отчет о поверке"));
  setSizeGripEnabled(true);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  toolbar_ = new QToolBar(this);
  toolbar_->setObjectName(QString::number(0xE800));
  toolbar_->setMovable(false);
  toolbar_->setIconSize(QSize(30, 16));
  toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  save_ = toolbar_->addAction(ButtonImage(false), U(" Сохранить "));
  save_->setObjectName(QString::number(ID_REPORT_SAVE));
  print_ = toolbar_->addAction(ButtonImage(true), U(" Печать "));
  print_->setObjectName(QString::number(ID_REPORT_PRINT));
  browser_ = new QTextBrowser(this);
  browser_->setObjectName(QString::number(IDC_REPORT_BROWSER));
  browser_->setOpenLinks(false);
  // The cells' "white-space: nowrap" is not read by the view: no line wraps, a wider
  // table scrolls.
  browser_->setLineWrapMode(QTextEdit::NoWrap);
  // The template's buttons, never shown.
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("1");
  ok->hide();
  auto* cancel = new QPushButton(U("Отмена"), this);
  cancel->setObjectName("2");
  cancel->hide();
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  // The menu bar slot puts the toolbar above the layout's items; with zero margins and spacing the
  // browser fills the rest of the window.
  box->setMenuBar(toolbar_);
  box->addWidget(browser_);
  resize(760, 520);
  connect(save_, &QAction::triggered, this, [this] { SaveReport(); });
  connect(print_, &QAction::triggered, this, [this] { Print(); });
}

CDlgReportWnd::~CDlgReportWnd() = default;

void CDlgReportWnd::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!initialised_) OnInitDialog();
}

void CDlgReportWnd::OnInitDialog() {
  std::vector<uint8_t> bytes;
  if (platform::GetProfile().GetBinary(kReportWndSection, "Position", bytes)) {
    if (bytes.size() > ui::kPlacementSize) bytes.resize(ui::kPlacementSize);
    const auto p = ui::DecodePlacement(bytes);
    if (p && p->normal.Width() > 0 && p->normal.Height() > 0)
      setGeometry(p->normal.left, p->normal.top, p->normal.Width(), p->normal.Height());
  }
  // Set only after setGeometry, so the move and resize events it causes are not written back to
  // the profile while the placement is being restored.
  initialised_ = 1;
  LoadReportFile(browser_, reportPath);
}

void CDlgReportWnd::StorePlacement() {
  // Maximised and minimised states are skipped, so the profile keeps the last normal rectangle.
  // Events that arrive before the first show are ignored as well, or the constructor's 760 x 520
  // would replace the stored size.
  if (!initialised_ || isMaximized() || isMinimized()) return;
  ui::WindowPlacement p;
  const QRect g = geometry();
  p.normal = ui::Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
  platform::GetProfile().WriteBinary(kReportWndSection, "Position", ui::EncodePlacement(p));
}

void CDlgReportWnd::moveEvent(QMoveEvent* e) {
  QDialog::moveEvent(e);
  StorePlacement();
}

void CDlgReportWnd::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  StorePlacement();
}

void CDlgReportWnd::keyPressEvent(QKeyEvent* e) {
  // QDialog answers Enter by clicking a visible default button, and both buttons here are hidden,
  // so the window is closed directly. Other keys, Escape among them, keep the base handling.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

bool CDlgReportWnd::SaveReport() {
  platform::Profile& profile = platform::GetProfile();
  const std::string stored = profile.GetString(kFileSection, kSaveReportPathValue, "");
  ui::SaveFileRequest request;
  request.title = U("Сохранить...");
  request.folder = QString::fromStdString(platform::StartFolder(stored));
  // extension carries no point, so it is added for each use: "htm" gives the pattern "*.htm" here
  // and the suffix ".htm" for the path chooser.
  request.filterName = QString::fromStdString("Отчеты (*." + extension + ")");
  request.pattern = QString::fromStdString("*." + extension);
  request.fileName = QString::fromStdString(suggestedName);
  const std::string path = ChooseReportPath(this, request, "." + extension);
  if (path.empty()) return false;
  if (!CopyFileReplacing(reportPath, path)) return false;
  // The folder is remembered only after a successful copy, so a cancelled or failed save leaves
  // the next dialog's start folder as it was.
  if (const std::string folder = platform::FolderOfPath(path); !folder.empty())
    profile.WriteString(kFileSection, kSaveReportPathValue, folder);
  return true;
}

void CDlgReportWnd::Print() { BrowserPrint(browser_); }
