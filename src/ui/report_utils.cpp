/*
 * Builds Office HTML reports and does the small file operations around them. A report is put
 * together from a fixed template split in two, with the orientation and scale filled in, then the
 * body and a closing text. Files pass through CReportFile, whose methods only set errno; the free
 * functions turn that errno into a message through Fail and return false. There are two ways to
 * write a file: truncating it in place, or filling a temporary file and renaming it over the
 * target.
 */
#include "ui/report_utils.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/message_box.h"
#include "platform/text1251.h"
#include "platform/window.h"
#include "common/helpers.h"

int AskConfirmation = 1;

int AskConfirmationFromArgs(const std::vector<std::string>& args) {
  // The size test comes first, so args[0] is not read from an empty list; "ar_ohrk" followed by a
  // second word gives 1.
  return (args.size() == 1 && args[0] == "ar_ohrk") ? 0 : 1;
}

CReportFile::~CReportFile() { Close(); }

// Resetting fd_ makes a second call, or the destructor after an explicit close, do nothing.
void CReportFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool CReportFile::CloseChecked() {
  if (fd_ < 0) return true;
  const int rc = ::close(fd_);
  // Cleared whatever close returned: the descriptor number may already be free for reuse, so it
  // must not be closed again. errno still holds the cause for the caller.
  fd_ = -1;
  return rc == 0;
}

bool CReportFile::OpenForRead(const std::string& path) {
  Close();
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd_ >= 0;
}

bool CReportFile::Write(const std::string& bytes) {
  if (fd_ < 0) {
    // Callers pass errno to Fail, so the not-open case has to set one too.
    errno = EBADF;
    return false;
  }
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    // write may take fewer bytes than asked: of 100 bytes it may accept 60, then p moves on by 60
    // and the loop writes the other 40.
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Stops inside the style element and its opening "<!--", so style lines appended here are still
// read as CSS; the tail closes both.
const char* const kExcelTemplateHead =
    "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"\r\n"
    "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\r\n"
    "xmlns=\"http://www.w3.org/TR/REC-html40\">\r\n"
    "\r\n"
    "<head>\r\n"
    "<meta http-equiv=Content-Type content=\"text/html; charset=windows-1251\">\r\n"
    "<meta name=ProgId content=Excel.Sheet>\r\n"
    "<meta name=Generator content=\"Microsoft Excel 9\">\r\n"
    "<title>Отчет</title>\r\n"
    "<style>\r\n"
    "<!--table\r\n"
    "\t{mso-displayed-decimal-separator:\"\\.\";\r\n"
    "\tmso-displayed-thousand-separator:\"\";}\r\n"
    "@page\r\n"
    "\t{margin:.98in .79in .98in .79in;\r\n"
    "\tmso-header-margin:.5in;\r\n"
    "\tmso-footer-margin:.5in;\r\n"
    "##ORIENTATION##\r\n"
    "\t}";

const char* const kExcelTemplateTail =
    "\r\n"
    "-->\r\n"
    "</style>\r\n"
    "<!--[if gte mso 9]><xml>\r\n"
    " <x:ExcelWorkbook>\r\n"
    "  <x:ExcelWorksheets>\r\n"
    "   <x:ExcelWorksheet>\r\n"
    "    <x:Name>xls</x:Name>\r\n"
    "    <x:WorksheetOptions>\r\n"
    "     <x:Print>\r\n"
    "      <x:ValidPrinterInfo/>\r\n"
    "      <x:PaperSizeIndex>9</x:PaperSizeIndex>\r\n"
    "      <x:Scale>##SCALE##</x:Scale>\r\n"
    "      <x:HorizontalResolution>1200</x:HorizontalResolution>\r\n"
    "      <x:VerticalResolution>1200</x:VerticalResolution>\r\n"
    "     </x:Print>\r\n"
    "     <x:PageBreakZoom>60</x:PageBreakZoom>\r\n"
    "     <x:Selected/>\r\n"
    "     <x:DoNotDisplayGridlines/>\r\n"
    "     <x:Panes>\r\n"
    "      <x:Pane>\r\n"
    "       <x:Number>3</x:Number>\r\n"
    "       <x:ActiveRow>30</x:ActiveRow>\r\n"
    "       <x:ActiveCol>4</x:ActiveCol>\r\n"
    "      </x:Pane>\r\n"
    "     </x:Panes>\r\n"
    "     <x:ProtectContents>False</x:ProtectContents>\r\n"
    "     <x:ProtectObjects>False</x:ProtectObjects>\r\n"
    "     <x:ProtectScenarios>False</x:ProtectScenarios>\r\n"
    "    </x:WorksheetOptions>\r\n"
    "   </x:ExcelWorksheet>\r\n"
    "  </x:ExcelWorksheets>\r\n"
    "  <x:WindowHeight>8835</x:WindowHeight>\r\n"
    "  <x:WindowWidth>15180</x:WindowWidth>\r\n"
    "  <x:WindowTopX>120</x:WindowTopX>\r\n"
    "  <x:WindowTopY>105</x:WindowTopY>\r\n"
    "  <x:ProtectStructure>False</x:ProtectStructure>\r\n"
    "  <x:ProtectWindows>False</x:ProtectWindows>\r\n"
    " </x:ExcelWorkbook>\r\n"
    "</xml><![endif]-->\r\n"
    "</head>\r\n"
    "\r\n"
    "<body>\r\n";

const char* const kExcelClosing = "\r\n</BODY>\r\n</HTML>";

namespace {

constexpr const char* kEmptyStyle = "<!--<STYLE></STYLE>-->\r\n";

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not expanded again. The searched text must not be empty: it would match at every position and
// the loop would not end.
std::string ReplaceAll(std::string s, const std::string& what, const std::string& with) {
  size_t pos = 0;
  while ((pos = s.find(what, pos)) != std::string::npos) {
    s.replace(pos, what.size(), with);
    pos += with.size();
  }
  return s;
}

std::string Head(int landscape) {
  return ReplaceAll(kExcelTemplateHead, "##ORIENTATION##",
                    landscape ? "mso-page-orientation:landscape;" : "");
}

std::string Tail(const std::string& scale) { return ReplaceAll(kExcelTemplateTail, "##SCALE##", scale); }

// Takes the code by value, so errno is read before the message is shown, and returns false so that
// callers can report and leave in one statement.
bool Fail(int code) {
  ShowSystemError(code, false);
  return false;
}

}  // namespace

// Unlike WriteExcelReport it adds no style lines or empty STYLE element and leaves the text in
// UTF-8. The whole text is built before the assignment, so body and out may be the same string.
void MakeExcelHtml(const std::string& body, std::string& out, int landscape, const std::string& scale) {
  out = Head(landscape) + Tail(scale) + body + kExcelClosing;
}

bool WriteExcelReport(CReportFile& body, CReportFile& output, const ExcelReportOptions& options) {
  if (!output.IsOpen()) return Fail(EBADF);
  std::string head = Head(options.landscape);
  if (!options.styleLines.empty()) {
    head += "\r\n";
    for (const std::string& line : options.styleLines) head += line + "\r\n";
  }
  std::string tail = Tail(options.scale);
  // The empty STYLE element goes before the conditional comment.
  const std::string cond = "<!--[if gte mso 9]>";
  // The marker must stay in kExcelTemplateTail: if find failed, insert would throw
  // std::out_of_range.
  tail.insert(tail.find(cond), kEmptyStyle);
  if (!output.Write(text1251::FromUtf8(head + tail))) return Fail(errno);
  // No Fail here, since CopyFileContents shows its own read and write errors and a second message
  // would follow.
  if (!CopyFileContents(body, output)) return false;
  // Plain ASCII, the same bytes in UTF-8 and 1251, so it needs no conversion.
  if (!output.Write(kExcelClosing)) return Fail(errno);
  return true;
}

bool WriteTextFile(const std::string& path, const std::string& bytes) {
  CReportFile f;
  if (!OpenFileForWrite(f, path)) return false;
  if (!f.Write(bytes)) return Fail(errno);
  // Some write errors surface only at close, which the destructor would ignore.
  if (!f.CloseChecked()) return Fail(errno);
  return true;
}

std::string ReplaceFileExtension(const std::string& path, const std::string& ext) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || ext.empty()) return path;
  // Only ext itself is removed, wherever it occurs in the name: "/r/a.htm.htm" with ".htm" becomes
  // "/r/a" and then "/r/a.htm". Folder names are left alone.
  std::string name = ReplaceAll(path.substr(slash + 1), ext, "");
  return path.substr(0, slash + 1) + name + ext;
}

bool OpenFileForWrite(CReportFile& file, const std::string& path) {
  file.Close();
  // Opened for reading as well, so the same object can later be the source of CopyFileContents.
  file.fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (file.fd_ < 0) return Fail(errno);
  return true;
}

bool CloseFileIfOpen(CReportFile& file) {
  file.Close();
  return true;
}

bool DeleteFilesByMask(CReportFile& file, const std::string& mask) {
  file.Close();
  glob_t g{};
  const int rc = ::glob(mask.c_str(), GLOB_NOSORT, nullptr, &g);
  bool ok = true;
  if (rc == 0) {
    for (size_t i = 0; i < g.gl_pathc && ok; ++i) {
      struct stat st {};
      // lstat looks at a link itself, so a symbolic link is deleted and not its target.
      // Directories and names that have vanished meanwhile are passed over without ending the
      // loop.
      if (::lstat(g.gl_pathv[i], &st) != 0 || S_ISDIR(st.st_mode)) continue;
      if (::unlink(g.gl_pathv[i]) != 0) ok = Fail(errno);
    }
  }
  ::globfree(&g);
  return ok;
}

bool CopyFileContents(CReportFile& source, CReportFile& destination) {
  if (!source.IsOpen() || !destination.IsOpen()) return false;
  // The source may have just been written and stand at its end; without the rewind nothing would
  // be read.
  if (::lseek(source.Fd(), 0, SEEK_SET) < 0) return Fail(errno);
  if (::lseek(destination.Fd(), 0, SEEK_END) < 0) return Fail(errno);
  std::string chunk(65536, '\0');
  for (;;) {
    const ssize_t n = ::read(source.Fd(), chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    if (n == 0) break;
    // Only the bytes read are passed on: a 100,000-byte source goes out as 65,536 and then 34,464.
    if (!destination.Write(chunk.substr(0, static_cast<size_t>(n)))) return Fail(errno);
  }
  return true;
}

bool WriteFileReplacing(const std::string& path, const std::string& bytes) {
  const size_t slash = path.rfind('/');
  // "a.htm" gives ".", "/a.htm" gives "/" and "/r/a.htm" gives "/r". The temporary file must be in
  // the target's folder because rename cannot cross file systems.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  std::string temp = folder + (folder == "/" ? "" : "/") + ".report-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return Fail(errno);
  // The argument is evaluated before the call, so unlink cannot overwrite the errno being
  // reported.
  auto failed = [&temp](int code) {
    ::unlink(temp.c_str());
    return Fail(code);
  };
  CReportFile file;
  // From here the object owns the descriptor, and each early return closes it.
  file.fd_ = fd;
  if (!file.Write(bytes)) return failed(errno);
  // Data reaches the disk before the rename, so a crash should not leave the final name on an
  // unwritten file.
  if (::fsync(file.Fd()) != 0) return failed(errno);
  // mkstemp makes the file private; a saved report gets the usual permissions.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // The mask can only be read by setting it, hence the set and restore above, which touch the
  // whole process for a moment. A mask of 022 gives 0644.
  if (::fchmod(file.Fd(), 0666 & ~mask) != 0) return failed(errno);
  if (!file.CloseChecked()) return failed(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return failed(errno);
  return true;
}

// The source is read completely into memory before the destination is touched, so both paths may
// name the same file.
bool CopyFileReplacing(const std::string& source, const std::string& destination) {
  CReportFile in;
  if (!in.OpenForRead(source)) return Fail(errno);
  std::string bytes;
  std::string chunk(65536, '\0');
  for (;;) {
    const ssize_t n = ::read(in.Fd(), chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    if (n == 0) break;
    bytes.append(chunk.data(), static_cast<size_t>(n));
  }
  return WriteFileReplacing(destination, bytes);
}

// Any answer other than Yes counts as a refusal.
bool ConfirmOperation() {
  if (AskConfirmation == 0) return true;
  return platform::MessageBox(platform::MainWindow(), "Вы действительно хотите выполнить эту операцию?",
                              "Подтверждение", platform::Icon::Question,
                              platform::Buttons::YesNo) == platform::Answer::Yes;
}
