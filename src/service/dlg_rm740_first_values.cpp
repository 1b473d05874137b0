/*
 * Polls the controller's primary values through the device operation and turns each reading into
 * an HTML report. The read button settles the log file first and then starts the operation. A
 * reading arrives as a pointer through SetValuesSource, followed by UM_FIRST_VALUES_READ, whose
 * handler builds the report text, writes the view file, refreshes the browser and, with logging
 * on, appends a line to the log. The profile keeps the period, the log option and the log path
 * between sessions, and the read button takes the last two from there again.
 */
#include "service/dlg_rm740_first_values.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QToolButton>
#include <cerrno>

#include "config/page_commands.h"
#include "device/rm740_operation.h"
#include "link/modbus_manager.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "platform/text1251.h"
#include "ui/first_values_view.h"
#include "common/helpers.h"
#include "common/messages.h"
#include "ui/numeric_filters.h"
#include "ui/qt/file_choosers.h"
#include "ui/qt/numeric_edit.h"
#include "ui/qt/page_toolbar.h"
#include "ui/qt/report_commands.h"
#include "ui/report_utils.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

constexpr int kSeparator3 = 32800;

// Appends bytes at the end of the file, made when missing; the header first into an
// empty file. errno tells a failure.
bool AppendLog(const std::string& path, const std::string& header, const std::string& line) {
  // O_APPEND puts every write at the current end of the file, so lines added by another program in
  // the meantime are not overwritten.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat st;
  std::string bytes;
  // Only an empty file gets the header, so a log continued in a later run has it once. If fstat
  // fails, the header is left out and the line is still written.
  if (::fstat(fd, &st) == 0 && st.st_size == 0) bytes = text1251::FromUtf8(header);
  bytes += text1251::FromUtf8(line);
  size_t done = 0;
  bool ok = true;
  // write may take only part of the bytes, so the loop goes on from done until all are out; an
  // interrupted call is repeated.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // close may change errno, so the value left by a failed write is kept across it. When the writes
  // went well but close fails, the errno of close is the one the caller sees.
  const int saved = errno;
  if (::close(fd) != 0 && ok) return false;
  errno = saved;
  return ok;
}

// stat follows symbolic links, so a link to a regular file counts as one; a directory or a missing
// path gives false.
bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

CDlgRM740FirstValues::CDlgRM740FirstValues() : CServicePage(IDD_RM740_FIRST_VALUES, QSize(640, 460)) {}

// The view file goes with the page.
CDlgRM740FirstValues::~CDlgRM740FirstValues() = default;

const PageClass* CDlgRM740FirstValues::RuntimeClass() {
  return PageClassOf<CDlgRM740FirstValues>("CDlgRM740FirstValues");
}

void CDlgRM740FirstValues::BuildControls() {
  writeLog_ = Place(new QCheckBox(U("Записывать значения в файл")), IDC_WRITE_LOG, QRect(7, 8, 220, 22), IDC_WRITE_LOG);
  logPathBox_ = Place(new QLineEdit, IDC_LOG_PATH, QRect(7, 34, 520, 22), IDC_LOG_PATH);
  logPathBox_->setReadOnly(true);
  auto* browse = Place(new QPushButton(U("Обзор...")), IDC_BROWSE_LOG, QRect(533, 32, 100, 26), IDC_BROWSE_LOG);
  Label("Периодичность чтения (сек.)", QRect(7, 66, 200, 20));
  periodEdit_ = Place(new QLineEdit, IDC_PERIOD, QRect(210, 64, 60, 22));
  auto* read = Place(new QPushButton(U("Прочитать первичные величины")), IDC_READ_FIRST_VALUES,
                     QRect(280, 62, 240, 26), IDC_READ_FIRST_VALUES);
  frame_ = Place(new QFrame, IDC_VALUES_FRAME, QRect(7, 94, 626, 2));
  frame_->setFrameShape(QFrame::HLine);
  view_ = Place(new QTextBrowser, IDC_VALUES_VIEW, QRect(7, 100, 626, 352));
  view_->setOpenLinks(false);

  // clicked comes only from the user, not from setChecked, so filling the page in OnInitDialog
  // does not write the option back to the profile.
  connect(writeLog_, &QCheckBox::clicked, this, [this](bool on) {
    logOption_ = on ? 1 : 0;
    platform::GetProfile().WriteInt(kFirstValsSection, "CheckWriteLog", logOption_);
  });
  connect(browse, &QPushButton::clicked, this, [this] {
    std::string path;
    // False also covers a page destroyed while the dialog was open, so the path box is touched
    // only when the page still exists.
    if (GetLogFilePath(&path)) logPathBox_->setText(QString::fromStdString(path));
  });
  // textChanged also fires for setText, hence the filling_ check: without it, loading the page
  // would store the period again. The text is parsed after the filter because the filter may have
  // changed it.
  connect(periodEdit_, &QLineEdit::textChanged, this, [this] {
    int value = 0;
    FilterIntEdit(periodEdit_, &value, 10, ui::kDigits, -1);
    if (filling_ || !pageProperty.owner) return;
    period_ = ui::ParseInteger(periodEdit_->text().toStdString());
    platform::GetProfile().WriteInt(kFirstValsPeriodSection, "ReadFirstVals", period_);
  });
  connect(read, &QPushButton::clicked, this, [this] { OnButtonRead(); });
}

bool CDlgRM740FirstValues::OnInitDialog() {
  BuildControls();
  toolbar_ = CreateToolBarWithButtons(*this, IDR_PAGE_TOOLBAR,
                                      {{ID_DISCONNECT, 0, "Разорвать связь"},
                                       {ID_STOP_PROCESS, 1, "Остановить процесс"},
                                       {ID_TOOLBAR_SEPARATOR_2, -1, ""},
                                       {ID_PRINT_MENU, 3, "Печать и сохранение"},
                                       {kSeparator3, -1, ""}});
  CDlgParentWithMyProperty::OnInitDialog();
  menu_ = new QMenu(this);
  const struct {
    int id;
    const char* text;
  } items[] = {{ID_PRINT_REPORT, "Печать отчета...."},
               {ID_PRINT_PREVIEW, "Предварительный просмотр..."},
               {ID_PAGE_SETUP, "Параметры страницы..."},
               {ID_SAVE_REPORT, "Сохранить..."}};
  for (const auto& item : items) {
    QAction* a = menu_->addAction(U(item.text));
    // The command id travels with the action, so that UpdateMenu can ask for the state of each
    // item by its id.
    a->setProperty(kCommandIdProperty, item.id);
    const int id = item.id;
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
  }
  connect(menu_, &QMenu::aboutToShow, this, [this] { UpdateMenu(); });
  if (auto* button = qobject_cast<QToolButton*>(toolbar_->widgetForAction(toolbar_->CommandAction(ID_PRINT_MENU)))) {
    button->setMenu(menu_);
    // In this mode the arrow opens the menu, while the button itself still sends ID_PRINT_MENU,
    // which OnCommand treats as a direct print.
    button->setPopupMode(QToolButton::MenuButtonPopup);
  }
  initialised_ = 1;
  pageProperty.page = this;
  view_->setHtml(QString());

  std::string error;
  // The page owns this temporary file through viewFile_; viewPath_ is only a copy of its name,
  // used for writing each report.
  viewFile_ = platform::TempFile::Create("tech_vals", ".htm", &error);
  if (!viewFile_) {
    ShowSystemError(errno ? errno : EIO, false);
    return false;
  }
  viewPath_ = viewFile_->Path();

  platform::Profile& profile = platform::GetProfile();
  period_ = profile.GetInt(kFirstValsPeriodSection, "ReadFirstVals", 5);
  // Set while the stored settings go into the controls, so that the handler of the period box does
  // not take them for user input.
  filling_ = true;
  if (pageProperty.owner) periodEdit_->setText(QString::number(period_));
  logPathBox_->setText(QString::fromStdString(profile.GetString(kFirstValsSection, "LogFilePath", "")));
  logOption_ = profile.GetInt(kFirstValsSection, "CheckWriteLog", 0) ? 1 : 0;
  writeLog_->setChecked(logOption_ != 0);
  filling_ = false;

  {
    using ui::AnchorAxis;
    // The value view follows the window edge on both axes; the line above it follows on the first
    // axis only and keeps its thickness. The anchors have to be in place before the two
    // LayoutControls calls below.
    const AnchorAxis toEdge{ui::START_KEEP, ANCHOR_WINDOW_EDGE};
    const AnchorAxis keepSize{ui::START_KEEP, ANCHOR_KEEP_SIZE};
    Anchors() = ui::AnchorLayout();
    Anchors().Add(IDC_VALUES_VIEW, toEdge, toEdge);
    Anchors().Add(IDC_VALUES_FRAME, toEdge, keepSize);
  }
  LayoutControls(1);
  LayoutControls(0);
  return true;
}

// Runs each time the menu is about to open, so the save item becomes available once a first
// reading has set reportReady_.
void CDlgRM740FirstValues::UpdateMenu() {
  for (QAction* a : menu_->actions()) {
    CmdUI cmd;
    cmd.id = a->property(kCommandIdProperty).toInt();
    if (OnUpdateCommand(cmd)) a->setEnabled(cmd.enabled);
  }
}

bool CDlgRM740FirstValues::OnUpdateCommand(CmdUI& cmd) {
  CModbusManager* link = OwnerLink(*this);
  // The log option and path can be changed only while no operation runs, which keeps the controls
  // in step with the file the run is writing to. Printing stays available during polling.
  const bool idle = !link || link->m_running.load() == 0;
  switch (cmd.id) {
    case ID_PRINT_REPORT:
    case ID_PRINT_PREVIEW:
    case ID_PAGE_SETUP:
    case ID_PRINT_MENU:
      cmd.enabled = true;
      return true;
    case ID_SAVE_REPORT:
      cmd.enabled = reportReady_ != 0;
      return true;
    case IDC_READ_FIRST_VALUES:
      OnUpdateDeviceCommand(*this, cmd);
      return true;
    case IDC_WRITE_LOG:
      cmd.enabled = idle;
      return true;
    case IDC_BROWSE_LOG:
    case IDC_LOG_PATH:
      cmd.enabled = idle && logOption_ != 0;
      return true;
    default:
      return CServicePage::OnUpdateCommand(cmd);
  }
}

bool CDlgRM740FirstValues::OnCommand(int commandId) {
  switch (commandId) {
    case ID_PRINT_MENU:
    case ID_PRINT_REPORT: BrowserPrint(view_); return true;
    case ID_PRINT_PREVIEW: BrowserPrintPreview(view_); return true;
    case ID_PAGE_SETUP: BrowserPageSetup(view_); return true;
    case ID_SAVE_REPORT:
      if (reportReady_) SaveReportAs(reportText_, this);
      return true;
    default: return CServicePage::OnCommand(commandId);
  }
}

intptr_t CDlgRM740FirstValues::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  switch (msg) {
    case UM_FIRST_VALUES_READ:
      if (pageProperty.owner) OnValuesRead();
      return 0;
    // Answered here so that the base class does not handle it: the page shows readings delivered
    // by the polling loop, not the replaced image.
    case UM_IMAGE_REPLACED: return 0;
    default: return CServicePage::OnMessage(msg, wParam, lParam);
  }
}

void CDlgRM740FirstValues::OnButtonRead() {
  CRm740Operation* op = Device();
  if (!pageProperty.owner || !op || !initialised_) return;
  // The questions and the file dialog run nested loops: the page may be gone after them.
  QPointer<CDlgRM740FirstValues> self(this);
  if (!PrepareLogFile() || !self) return;
  // Drops the pointer from the previous run; until SetValuesSource supplies a new one,
  // OnValuesRead returns without doing anything.
  source_ = nullptr;
  op->StartReadFirstValues(period_);
}

// Sets logOption_ and logPath_ for the coming run. With the option off, the result is 1 and the
// path is empty, so nothing is logged. With no stored path, the user is asked for one, and
// cancelling still starts an unlogged run. An existing file is continued on Yes; on No another
// must be chosen, and cancelling there gives 0. A stored path without a regular file behind it is
// taken as it is, and AppendLog creates the file.
int CDlgRM740FirstValues::PrepareLogFile() {
  platform::Profile& profile = platform::GetProfile();
  const std::string stored = profile.GetString(kFirstValsSection, "LogFilePath", "");
  logOption_ = profile.GetInt(kFirstValsSection, "CheckWriteLog", 0) ? 1 : 0;
  if (!logOption_) {
    logPath_.clear();
    return 1;
  }
  QPointer<CDlgRM740FirstValues> self(this);
  if (stored.empty()) {
    platform::MessageBox(this,
                         "Установлена опция \"Записывать значения в файл\", но путь к файлу не задан! "
                         "Необходимо задать путь к файлу!",
                         "Информация", platform::Icon::Information);
    if (!self) return 0;
    std::string path;
    if (GetLogFilePath(&path) && self) {
      logPathBox_->setText(QString::fromStdString(path));
      logPath_ = path;
    } else {
      logPath_.clear();
    }
    return 1;
  }
  if (IsRegularFile(stored)) {
    const platform::Answer a = platform::MessageBox(
        this,
        "Файл " + stored +
            " уже существует! Для того, чтобы дописать существующий файл нажмите \"Да\", для того, чтобы выбрать "
            "другой файл - \"Нет\".",
        "Информация", platform::Icon::Information, platform::Buttons::YesNo);
    if (!self) return 0;
    if (a == platform::Answer::Yes) {
      logPath_ = stored;
      return 1;
    }
    std::string path;
    if (!GetLogFilePath(&path) || !self) return 0;
    logPathBox_->setText(QString::fromStdString(path));
    logPath_ = path;
    return 1;
  }
  logPath_ = stored;
  return 1;
}

// Writes to the caller's string and to the profile only on success. An empty choice means the
// dialog was cancelled; a choice without a path separator is reported and refused, since it names
// no folder.
bool CDlgRM740FirstValues::GetLogFilePath(std::string* path) {
  platform::Profile& profile = platform::GetProfile();
  const std::string stored = profile.GetString(kFirstValsSection, "LogFilePath", "");
  ui::SaveFileRequest request;
  request.title = U("Открыть...");
  request.folder = QString::fromStdString(platform::StartFolder(platform::FolderOfPath(stored)));
  request.filterName = U("Файлы Excel(*.xls)");
  request.pattern = "*.xls";
  request.confirmOverwrite = false;  // the log is appended to, never replaced
  QPointer<CDlgRM740FirstValues> self(this);
  const std::string chosen = ui::ChooseSaveFile(this, request).toStdString();
  if (chosen.empty() || !self) return false;
  if (chosen.find(platform::kPathSeparator) == std::string::npos) {
    platform::MessageBox(this, "Ошибка выполнения GetLogFilePath", "Информация", platform::Icon::Information);
    return false;
  }
  *path = ReplaceFileExtension(chosen, ".xls");
  profile.WriteString(kFirstValsSection, "LogFilePath", *path);
  return true;
}

void CDlgRM740FirstValues::SetValuesSource(const Rm740RegisterImage* reg, int sequence) {
  // Only the pointer is kept, so the image must stay alive and unchanged until OnValuesRead has
  // used it. Sequence 0 marks the first reading of a run.
  source_ = reg;
  sequence_ = sequence;
}

void CDlgRM740FirstValues::OnValuesRead() {
  if (!initialised_ || !source_) return;
  const uint8_t* reg = source_->bytes.data();
  MakeExcelHtml(first_values::ViewBody(reg), reportText_, 0, "100");
  reportReady_ = 1;
  if (!viewPath_.empty()) WriteTextFile(viewPath_, text1251::FromUtf8(reportText_));
  // The view shows the text it was given (its file holds the same in code page 1251). A
  // later reading of the run only refreshes it: the place the user scrolled to stays.
  const QPoint place(view_->horizontalScrollBar()->value(), view_->verticalScrollBar()->value());
  view_->setHtml(QString::fromStdString(reportText_));
  if (sequence_ != 0) {
    view_->document()->documentLayout()->documentSize();  // the scroll ranges of the new text
    view_->horizontalScrollBar()->setValue(place.x());
    view_->verticalScrollBar()->setValue(place.y());
  }
  // A run with sequences 0, 1 and 2 adds one to navigations_ and two to refreshes_.
  if (sequence_ == 0) ++navigations_;
  else ++refreshes_;
  if (logOption_ && !logPath_.empty()) WriteLogLine();
}

void CDlgRM740FirstValues::WriteLogLine() {
  const uint8_t* reg = source_->bytes.data();
  // Both modules go into one line: the values of the second start kModuleBlockSize bytes after
  // those of the first, and its other block is at 224 where that of the first is at 192.
  const std::string line = first_values::LogLine(platform::Now(), reg + rm740::kFirstValues, reg + 192,
                                                 reg + rm740::kFirstValues + first_values::kModuleBlockSize, reg + 224);
  // errno still holds the cause here because AppendLog restores it after closing. A failed line is
  // reported, and this method does not stop the polling.
  if (!AppendLog(logPath_, first_values::LogHeader(), line)) ShowSystemError(errno, false);
}
