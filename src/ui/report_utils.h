#pragma once
// Report and file utilities: the spreadsheet (Office HTML) writers, small file operations
// and the confirmation question.
#include <string>
#include <vector>

// Cleared at start-up when the command line is exactly "ar_ohrk".
extern int AskConfirmation;
// The start-up rule: 0 when the arguments (without the program name) are exactly the one
// word "ar_ohrk", byte by byte; 1 otherwise.
int AskConfirmationFromArgs(const std::vector<std::string>& args);

// A file opened by these helpers (a POSIX descriptor); closed by its destructor.
class CReportFile {
 public:
  CReportFile() = default;
  ~CReportFile();
  CReportFile(const CReportFile&) = delete;
  CReportFile& operator=(const CReportFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  void Close();
  int Fd() const { return fd_; }
  // Closes and reports whether the close succeeded (errno on failure).
  bool CloseChecked();
  // Opens for reading only; false (and errno) on failure; no message.
  bool OpenForRead(const std::string& path);
  // Writes every byte; false (and errno) on failure; no message.
  bool Write(const std::string& bytes);

 private:
  friend bool OpenFileForWrite(CReportFile& file, const std::string& path);
  friend bool WriteFileReplacing(const std::string& path, const std::string& bytes);
  int fd_ = -1;
};

struct ExcelReportOptions {
  int landscape = 0;
  std::string scale;
  std::vector<std::string> styleLines;
};

// The spreadsheet template, split where WriteExcelReport adds its style lines. The texts
// are UTF-8; the files get them in code page 1251.
extern const char* const kExcelTemplateHead;  // up to the end of the @page rule
extern const char* const kExcelTemplateTail;  // from the end of the style block
extern const char* const kExcelClosing;       // "\r\n</BODY>\r\n</HTML>"

// out = the template with both placeholders replaced, the body, the closing text (UTF-8).
void MakeExcelHtml(const std::string& body, std::string& out, int landscape, const std::string& scale);

// Streams a report: template, style lines, the whole body file, the closing text.
// The body file is taken as it is (code page 1251); the template is written in 1251.
// False after a failed write or read (reported with ShowSystemError).
bool WriteExcelReport(CReportFile& body, CReportFile& output, const ExcelReportOptions& options);

// Creates or truncates path and writes the bytes as they are. Failures are reported
// with ShowSystemError and give false.
bool WriteTextFile(const std::string& path, const std::string& bytes);

// For a path with a folder: every occurrence of ext (with its point) is removed from the
// file name and ext appended; a bare name comes back unchanged.
std::string ReplaceFileExtension(const std::string& path, const std::string& ext);

// Closes the file when open, then creates (truncating) path for reading and writing;
// on failure ShowSystemError and false.
bool OpenFileForWrite(CReportFile& file, const std::string& path);
bool CloseFileIfOpen(CReportFile& file);
// Closes the file, then deletes every regular file that matches the mask; the first
// failure is reported and gives false; true also when nothing matches.
bool DeleteFilesByMask(CReportFile& file, const std::string& mask);
// Appends the whole source, from its start, at the destination's end, in chunks of at
// most 65,536 bytes. False when either is not open or a read or write fails (reported).
bool CopyFileContents(CReportFile& source, CReportFile& destination);

// Puts the bytes at path, replacing an existing file: they go into a new file with a
// unique name in path's folder, which is flushed, closed and then renamed over path.
// Every step is checked; a failure is reported (ShowSystemError), removes the new file
// and leaves path as it was.
bool WriteFileReplacing(const std::string& path, const std::string& bytes);
// The whole source file, from its start, put at destination in the same way.
bool CopyFileReplacing(const std::string& source, const std::string& destination);

// True at once when AskConfirmation is 0; otherwise asks "Вы действительно хотите
// выполнить эту операцию?" and gives true for Yes.
bool ConfirmOperation();
