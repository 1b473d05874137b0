#pragma once
// Saving a report as a spreadsheet file and the print commands of the report view.
#include <memory>
#include <string>

class QPrinter;
class QString;
class QTextBrowser;
class QTextDocument;
class QWidget;

namespace ui {
struct SaveFileRequest;
}

// The save dialog of a report with the extension ext (with its point): the chosen path
// with the extension forced; when that file exists, the user is asked about that very
// path whether to replace it. Empty for Cancel and for No.
std::string ChooseReportPath(QWidget* parent, ui::SaveFileRequest request, const std::string& ext);

// Save dialog for a spreadsheet file (".xls" forced); writes the report text (UTF-8,
// stored in code page 1251), replacing an existing file only after the question, and
// remembers the folder. True when the file was written.
bool SaveReportAs(const std::string& reportText, QWidget* parent = nullptr);

// Print, print preview and page setup of the report view; nothing happens when the view
// shows no document.
void BrowserPrint(QTextBrowser* view);
void BrowserPrintPreview(QTextBrowser* view);
void BrowserPageSetup(QTextBrowser* view);

// A copy of the document laid out for the printer's page as it is printed: no line wraps,
// so a number stays whole, and a table wider than the page has its font shrunk until it
// fits (down to a legible least).
std::unique_ptr<QTextDocument> PrintLayout(const QTextDocument& source, QPrinter& printer);
// Prints the pages of a document that PrintLayout laid out for this printer.
void PrintPages(QTextDocument& laidOut, QPrinter& printer);
