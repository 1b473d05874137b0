#pragma once
// Saving a report as a spreadsheet file and the print commands of the report view.
#include <string>

class QTextBrowser;
class QWidget;

// Save dialog for a spreadsheet file (".xls" forced); writes the report text (UTF-8,
// stored in code page 1251) and remembers the folder. True when the file was written.
bool SaveReportAs(const std::string& reportText, QWidget* parent = nullptr);

// Print, print preview and page setup of the report view; nothing happens when the view
// shows no document.
void BrowserPrint(QTextBrowser* view);
void BrowserPrintPreview(QTextBrowser* view);
void BrowserPageSetup(QTextBrowser* view);
