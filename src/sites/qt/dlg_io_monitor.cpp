#include "sites/qt/dlg_io_monitor.h"

#include <QCloseEvent>
#include <QFont>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "platform/text1251.h"
#include "platform/window.h"
#include "ui/page_model.h"
#include "ui/qt/file_choosers.h"
#include "ui/qt/report_commands.h"
#include "ui/report_utils.h"

namespace {
QString U(const char* s) { return QString::fromUtf8(s); }
constexpr const char* kScreenSection = "Settings\\Screen\\IoMonitor";
// The folder of the last saved monitor text.
constexpr const char* kFileSection = "Settings\\File";
constexpr const char* kSaveMonitorPathValue = "SaveMonitorPath";
constexpr const char* kViewSection = "Settings\\View\\IoMonitor";
}  // namespace

CDlgIoMonitor::CDlgIoMonitor(QWidget* parent) : QDialog(parent) {
  setObjectName("105");  // its template
  setWindowTitle(U("Монитор обменов"));
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  setModal(false);
  menu_ = new QMenuBar(this);
  QMenu* ops = menu_->addMenu(U("Операции"));
  QAction* clear = ops->addAction(U("Очистить содержимое"));
  clear->setObjectName("32785");
  QAction* save = ops->addAction(U("Сохранить содержимое как..."));
  save->setObjectName("32786");
  connect(clear, &QAction::triggered, this, &CDlgIoMonitor::OnClear);
  connect(save, &QAction::triggered, this, &CDlgIoMonitor::OnSaveAs);

  edit_ = new QPlainTextEdit(this);
  edit_->setObjectName("1001");
  edit_->setReadOnly(true);
  // A log: no undo history grows with it.
  edit_->setUndoRedoEnabled(false);
  edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont font("Courier New");
  font.setStyleHint(QFont::Monospace);
  font.setPointSize(8);
  edit_->setFont(font);
  auto* box = new QVBoxLayout(this);
  box->setMenuBar(menu_);
  box->setContentsMargins(2, 2, 2, 2);
  box->addWidget(edit_);
  resize(640, 400);

  std::vector<uint8_t> bytes;
  if (platform::GetProfile().GetBinary(kScreenSection, "Position", bytes)) {
    if (bytes.size() > ui::kPlacementSize) bytes.resize(ui::kPlacementSize);  // the first 44 bytes count
    const auto p = ui::DecodePlacement(bytes);
    if (p && p->normal.Width() > 0 && p->normal.Height() > 0)
      setGeometry(p->normal.left, p->normal.top, p->normal.Width(), p->normal.Height());
  }
  initialised_ = true;
}

void CDlgIoMonitor::AppendText(const QString& text) { AppendTexts(QStringList{text}); }

void CDlgIoMonitor::AppendTexts(const QStringList& texts) {
  QTextDocument* doc = edit_->document();
  // The lines the control holds as each text arrives: a text that finds more than
  // kMaxLines takes the first lines (each with its break) away before it is appended,
  // down to kMaxLines.
  int lines = doc->blockCount();
  int drop = 0;
  QString all;
  for (const QString& text : texts) {
    if (lines > kMaxLines) {
      drop += lines - kMaxLines;
      lines = kMaxLines;
    }
    QString normal = text;
    normal.replace("\r\n", "\n");
    normal.replace('\r', '\n');
    lines += static_cast<int>(normal.count('\n'));
    all += normal;
  }
  if (!all.isEmpty()) {
    QTextCursor end(doc);
    end.movePosition(QTextCursor::End);
    end.insertText(all);
  }
  if (drop > 0) {
    // Every line taken away lay before the ones appended after it: the first `drop` lines
    // of the whole text, each with its break.
    QTextCursor c(doc);
    c.movePosition(QTextCursor::Start);
    c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, drop);
    c.removeSelectedText();
  }
  edit_->verticalScrollBar()->setValue(edit_->verticalScrollBar()->maximum());
}

QString CDlgIoMonitor::TextCrLf() const {
  QString text = edit_->toPlainText();
  text.replace("\n", "\r\n");
  return text;
}

void CDlgIoMonitor::OnClear() { edit_->clear(); }

void CDlgIoMonitor::OnSaveAs() {
  platform::Profile& profile = platform::GetProfile();
  ui::SaveFileRequest request;
  request.title = U("Сохранить...");
  request.folder = QString::fromStdString(platform::StartFolder(profile.GetString(kFileSection, kSaveMonitorPathValue, "")));
  request.filterName = U("Текстовые файлы (*.txt)");
  request.pattern = "*.txt";
  // The replace question is asked about the file that is written, with ".txt" forced.
  const std::string path = ChooseReportPath(this, request, ".txt");
  if (path.empty()) return;
  if (path.find('/') == std::string::npos) {
    platform::MessageBox(platform::MainWindow(), "Ошибка выполнения!", "Ошибка", platform::Icon::Information);
    return;
  }
  profile.WriteString(kFileSection, kSaveMonitorPathValue, platform::FolderOfPath(path));
  WriteTextFile(path, text1251::FromUtf8(TextCrLf().toStdString()));
}

void CDlgIoMonitor::StorePlacement() {
  if (!initialised_ || isMaximized() || isMinimized()) return;
  ui::WindowPlacement p;
  const QRect g = geometry();
  p.normal = ui::Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
  platform::GetProfile().WriteBinary(kScreenSection, "Position", ui::EncodePlacement(p));
}

void CDlgIoMonitor::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  StorePlacement();
}

void CDlgIoMonitor::moveEvent(QMoveEvent* e) {
  QDialog::moveEvent(e);
  StorePlacement();
}

void CDlgIoMonitor::closeEvent(QCloseEvent* e) {
  platform::GetProfile().WriteInt(kViewSection, "Show", 0);
  e->ignore();
  hide();
}

void CDlgIoMonitor::keyPressEvent(QKeyEvent* e) {
  // The monitor is closed by its close box only.
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}
