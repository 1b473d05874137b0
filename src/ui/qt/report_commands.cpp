#include "ui/qt/report_commands.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QTextBrowser>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>
#include <vector>

#include <sys/stat.h>

#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "platform/system.h"
#include "platform/text1251.h"
#include "ui/qt/file_choosers.h"
#include "ui/report_utils.h"

namespace {

constexpr const char* kFileSection = "Settings\\File";

bool HasDocument(QTextBrowser* view) { return view && view->document() && !view->document()->isEmpty(); }

// The least font a shrunk table is printed with, in points.
constexpr qreal kLeastPrintPoints = 4.0;

// Scales every font of the document by the factor; false when a font is at its least.
bool ScaleFonts(QTextDocument& doc, qreal factor) {
  bool scaled = true;
  auto smaller = [&](qreal points) {
    const qreal next = points * factor;
    if (next >= kLeastPrintPoints) return next;
    scaled = false;
    return std::min(points, kLeastPrintPoints);
  };
  QFont base = doc.defaultFont();
  if (base.pointSizeF() > 0) base.setPointSizeF(smaller(base.pointSizeF()));
  doc.setDefaultFont(base);
  // The changes are gathered first, by position: merging formats splits and joins the
  // fragments, but moves no text.
  struct Change {
    int from, length;
    QTextCharFormat format;
  };
  std::vector<Change> changes;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const QTextCharFormat current = fragment.charFormat();
      QTextCharFormat change;
      if (current.hasProperty(QTextFormat::FontPointSize))
        change.setFontPointSize(smaller(current.fontPointSize()));
      else if (current.hasProperty(QTextFormat::FontPixelSize))
        change.setProperty(QTextFormat::FontPixelSize,
                           std::max(1, static_cast<int>(current.intProperty(QTextFormat::FontPixelSize) * factor)));
      else
        continue;
      changes.push_back({fragment.position(), fragment.length(), change});
    }
  }
  QTextCursor cursor(&doc);
  for (const Change& c : changes) {
    cursor.setPosition(c.from);
    cursor.setPosition(c.from + c.length, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(c.format);
  }
  return scaled;
}

// The logical resolution the text layout takes frame lengths in.
qreal ScreenDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen && screen->logicalDotsPerInchX() > 0 ? screen->logicalDotsPerInchX() : 96.0;
}

// The width the widest table or line of the laid-out document takes.
qreal UsedWidth(QTextDocument& doc) {
  QAbstractTextDocumentLayout* layout = doc.documentLayout();
  qreal widest = 0;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
    widest = std::max(widest, layout->blockBoundingRect(block).width());
  for (QTextFrame* frame : doc.rootFrame()->childFrames()) widest = std::max(widest, layout->frameBoundingRect(frame).width());
  return widest;
}

void PrintDocument(const QTextDocument& source, QPrinter* printer) {
  std::unique_ptr<QTextDocument> laidOut = PrintLayout(source, *printer);
  PrintPages(*laidOut, *printer);
}

// The printer settings live as long as the program, as the spooler's settings do.
QPrinter& ReportPrinter() {
  static QPrinter printer(QPrinter::HighResolution);
  return printer;
}

}  // namespace

std::string ChooseReportPath(QWidget* parent, ui::SaveFileRequest request, const std::string& ext) {
  // The question is asked here, about the path that is written after the extension is
  // forced, not by the dialog about the name as typed.
  request.confirmOverwrite = false;
  const QString chosen = ui::ChooseSaveFile(parent, request);
  if (chosen.isEmpty()) return std::string();
  const std::string path = ReplaceFileExtension(chosen.toStdString(), ext);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    const std::string question = "Файл \"" + path + "\" уже существует.\nЗаменить его?";
    if (platform::MessageBox(platform::MainWindow(), question, "Сохранить...", platform::Icon::Warning,
                             platform::Buttons::YesNo) != platform::Answer::Yes)
      return std::string();
  }
  return path;
}

bool SaveReportAs(const std::string& reportText, QWidget* parent) {
  platform::Profile& profile = platform::GetProfile();
  const std::string last = profile.GetString(kFileSection, "SaveReportPath", "");
  ui::SaveFileRequest request;
  request.title = QString::fromUtf8("Сохранить...");
  request.folder = QString::fromStdString(platform::StartFolder(last));
  request.filterName = QString::fromUtf8("Отчеты (*.xls)");
  request.pattern = "*.xls";
  const std::string path = ChooseReportPath(parent, request, ".xls");
  if (path.empty()) return false;
  const bool ok = WriteFileReplacing(path, text1251::FromUtf8(reportText));
  if (const std::string folder = platform::FolderOfPath(path); !folder.empty())
    profile.WriteString(kFileSection, "SaveReportPath", folder);
  return ok;
}

void BrowserPrint(QTextBrowser* view) {
  if (!HasDocument(view)) return;
  QPrintDialog dialog(&ReportPrinter(), view);
  if (dialog.exec() == QDialog::Accepted) PrintDocument(*view->document(), &ReportPrinter());
}

void BrowserPrintPreview(QTextBrowser* view) {
  if (!HasDocument(view)) return;
  QPrintPreviewDialog dialog(&ReportPrinter(), view);
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, view,
                   [view](QPrinter* printer) { PrintDocument(*view->document(), printer); });
  dialog.exec();
}

void BrowserPageSetup(QTextBrowser* view) {
  if (!HasDocument(view)) return;
  QPageSetupDialog dialog(&ReportPrinter(), view);
  dialog.exec();
}

std::unique_ptr<QTextDocument> PrintLayout(const QTextDocument& source, QPrinter& printer) {
  std::unique_ptr<QTextDocument> doc(source.clone());
  QTextOption option = doc->defaultTextOption();
  option.setWrapMode(QTextOption::NoWrap);
  doc->setDefaultTextOption(option);
  doc->documentLayout()->setPaintDevice(&printer);
  // Margins of 2 cm inside the printer's page, as the document's own printing keeps. The
  // layout reads frame lengths in the screen's pixels and scales them to the printer.
  const qreal screenDpi = ScreenDpi();
  const qreal margin = screenDpi * 2 / 2.54;
  QTextFrameFormat root = doc->rootFrame()->frameFormat();
  root.setLeftMargin(margin);
  root.setRightMargin(margin);
  root.setTopMargin(margin);
  root.setBottomMargin(margin);
  doc->rootFrame()->setFrameFormat(root);
  doc->setPageSize(QSizeF(printer.width(), printer.height()));
  const qreal room = printer.width() - 2 * margin * printer.logicalDpiX() / screenDpi;
  // Fonts do not scale exactly (hinting, fixed padding and borders): shrink until it fits.
  for (int round = 0; round < 8; ++round) {
    const qreal used = UsedWidth(*doc);
    if (used <= room || room <= 0) break;
    if (!ScaleFonts(*doc, std::max(0.5, room / used * 0.98))) break;
  }
  return doc;
}

void PrintPages(QTextDocument& laidOut, QPrinter& printer) {
  QPainter painter(&printer);
  if (!painter.isActive()) return;
  const QSizeF page = laidOut.pageSize();
  const int pages = laidOut.pageCount();
  // The page number at the right of the bottom margin.
  const QTextFrameFormat root = laidOut.rootFrame()->frameFormat();
  const qreal toDevice = printer.logicalDpiX() / ScreenDpi();
  const QPointF numberAt(page.width() - root.rightMargin() * toDevice,
                         page.height() - root.bottomMargin() * toDevice * 0.5);
  for (int i = 0; i < pages; ++i) {
    if (i > 0) printer.newPage();
    painter.save();
    const QRectF shown(0, i * page.height(), page.width(), page.height());
    painter.translate(0, -shown.top());
    painter.setClipRect(shown);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = shown;
    context.palette.setColor(QPalette::Text, Qt::black);
    laidOut.documentLayout()->draw(&painter, context);
    painter.restore();
    painter.setFont(QFont(laidOut.defaultFont(), &printer));
    const QString number = QString::number(i + 1);
    painter.drawText(QPointF(numberAt.x() - painter.fontMetrics().horizontalAdvance(number), numberAt.y()), number);
  }
}
