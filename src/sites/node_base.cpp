/*
 * Keeps the node list in memory and moves it to and from a fixed-layout little-endian file.
 * EditNodeBase drives the cycle: Load reads the file and DecodeNodeBase fills the list, a dialog
 * callback edits it, and Save encodes it and replaces the file by a rename. The result of the last
 * load decides whether EditNodeBase may save. Failures are shown to the user where they occur, and
 * the list is emptied again after editing.
 */
#include "sites/node_base.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/message_box.h"
#include "platform/text1251.h"
#include "platform/window.h"
#include "common/helpers.h"

std::string FieldTextOf(const char* field, size_t width) { return text1251::ReadField(field, width); }

void SetFieldTextOf(char* field, size_t width, const std::string& utf8) {
  text1251::WriteField(field, width, utf8, true);
}

// The blanks and the sign are handled by hand because from_chars skips no blanks and takes no plus
// sign. " +12ab" gives 12; "abc" and a lone "-" give 0.
int32_t ParseNodeNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                             text[i] == '\v' || text[i] == '\f'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t value = 0;
  const char* first = text.data() + i;
  const char* last = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr == first) return 0;
  // from_chars takes a minus sign itself, so without this test "--5" would be negated twice and
  // read as 5. Reading *first is valid here because at least one character was consumed.
  if (*first == '-' || *first == '+') return 0;  // a second sign
  // Negated in 64 bits before the int32 check, so "-2147483648" is accepted while "2147483648"
  // gives 0.
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<int32_t>(value);
}

// The comparison is exact, so an empty or unknown type counts as 0, as the direct and modem types
// do.
int ConnectionKindOf(const std::string& connectionType) {
  if (connectionType == kConnUdp || connectionType == kConnTcp) return 1;
  if (connectionType == kConnGprs) return 2;
  return 0;
}

// Only the plain record is zeroed. The object itself has virtual functions, so a memset over all
// of it would destroy its dispatch pointer.
void CNodeDevice::Clear() { std::memset(&data, 0, sizeof(data)); }

void CNodeRecord::Clear() {
  std::memset(&data, 0, sizeof(data));
  devices.clear();
}

CNodeList::CNodeList() { std::memset(&selection, 0, sizeof(selection)); }

// Clears the selection as well as the nodes; a caller that still needs the selection must copy it
// first.
void CNodeList::RemoveAll() {
  std::memset(&selection, 0, sizeof(selection));
  nodes_.clear();
}

// The list owns the node. Its address survives further additions because the vector holds
// pointers, but it ends with RemoveAt or RemoveAll.
CNodeRecord* CNodeList::AddNew() {
  nodes_.push_back(std::make_unique<CNodeRecord>());
  return nodes_.back().get();
}

// An index outside the list is ignored. Later nodes move down by one, so indexes kept by a caller
// shift too.
void CNodeList::RemoveAt(int index) {
  if (index < 0 || index >= GetSize()) return;
  nodes_.erase(nodes_.begin() + index);
}

CNodeRecord* CNodeList::GetAt(int index) const {
  if (index < 0 || index >= GetSize()) return nullptr;
  return nodes_[static_cast<size_t>(index)].get();
}

// ---- byte images ----

namespace {

// Lowest byte first whatever the host's byte order: 0x01020304 is written as 04 03 02 01. The
// conversion to unsigned makes the shifts well defined for negative values.
void PutI32(uint8_t* out, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  out[0] = static_cast<uint8_t>(u);
  out[1] = static_cast<uint8_t>(u >> 8);
  out[2] = static_cast<uint8_t>(u >> 16);
  out[3] = static_cast<uint8_t>(u >> 24);
}

int32_t GetI32(const uint8_t* in) {
  const uint32_t u = static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
                     (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
  return static_cast<int32_t>(u);
}

// Copies the whole fixed width, including what follows a NUL, and returns the position after it,
// so that calls chain in file order.
template <size_t N>
uint8_t* PutField(uint8_t* out, const char (&f)[N]) {
  std::memcpy(out, f, N);
  return out + N;
}

template <size_t N>
const uint8_t* GetField(const uint8_t* in, char (&f)[N]) {
  std::memcpy(f, in, N);
  return in + N;
}

}  // namespace

// Writes exactly 208 bytes: four fields of 50, then the two integers at offsets 200 and 204. The
// buffer must have that room, and DecodeNodeData must read in the same order.
void EncodeNodeData(const NodeData& d, uint8_t* out) {
  out = PutField(out, d.name);
  out = PutField(out, d.connectionType);
  out = PutField(out, d.phone);
  out = PutField(out, d.comment);
  PutI32(out, d.reserved);
  PutI32(out + 4, d.selected);
}

void DecodeNodeData(const uint8_t* in, NodeData& d) {
  in = GetField(in, d.name);
  in = GetField(in, d.connectionType);
  in = GetField(in, d.phone);
  in = GetField(in, d.comment);
  d.reserved = GetI32(in);
  d.selected = GetI32(in + 4);
}

// Writes 308 bytes: six fields of 50, then the integers at offsets 300 and 304. A change of order
// here needs the same change in DecodeNodeDeviceData.
void EncodeNodeDeviceData(const NodeDeviceData& d, uint8_t* out) {
  out = PutField(out, d.name);
  out = PutField(out, d.netAddress);
  out = PutField(out, d.ipAddress);
  out = PutField(out, d.port);
  out = PutField(out, d.comment);
  out = PutField(out, d.protocol);
  PutI32(out, d.reserved);
  PutI32(out + 4, d.selected);
}

void DecodeNodeDeviceData(const uint8_t* in, NodeDeviceData& d) {
  in = GetField(in, d.name);
  in = GetField(in, d.netAddress);
  in = GetField(in, d.ipAddress);
  in = GetField(in, d.port);
  in = GetField(in, d.comment);
  in = GetField(in, d.protocol);
  d.reserved = GetI32(in);
  d.selected = GetI32(in + 4);
}

// Sizes the image first, then fills it at a moving offset. One node with two devices takes 1204 +
// 312 + 2 * 308 = 2132 bytes.
std::vector<uint8_t> EncodeNodeBase(const CNodeList& list) {
  using namespace nodebase;
  size_t total = kDataStart;
  for (int i = 0; i < list.GetSize(); ++i)
    total += kNodeFixedBytes + list.GetAt(i)->devices.size() * sizeof(NodeDeviceData);
  // The zero fill supplies the bytes that are not written below: the lead, the header after the
  // node count and the tail of each node's fixed part.
  std::vector<uint8_t> out(total, 0);
  PutI32(out.data() + kLeadBytes, list.GetSize());
  size_t pos = kDataStart;
  for (int i = 0; i < list.GetSize(); ++i) {
    const CNodeRecord* node = list.GetAt(i);
    EncodeNodeData(node->data, out.data() + pos);
    // The device count sits at offset 208 of the node, right after its data; the devices
    // themselves start at offset 312.
    PutI32(out.data() + pos + sizeof(NodeData), static_cast<int32_t>(node->devices.size()));
    pos += kNodeFixedBytes;
    for (const CNodeDevice& dev : node->devices) {
      EncodeNodeDeviceData(dev.data, out.data() + pos);
      pos += sizeof(NodeDeviceData);
    }
  }
  return out;
}

// Checks every count against the bytes left before using it. Bytes after the last node are
// ignored, and a file shorter than 1204 bytes, even an empty one, is Incomplete.
NodeBaseLoadResult DecodeNodeBase(const uint8_t* data, size_t size, CNodeList& list) {
  using namespace nodebase;
  list.RemoveAll();
  if (size < kDataStart) return NodeBaseLoadResult::Incomplete;
  const int32_t count = GetI32(data + kLeadBytes);
  if (count < 0) return NodeBaseLoadResult::Incomplete;
  size_t pos = kDataStart;
  for (int32_t n = 0; n < count; ++n) {
    // pos never passes size, so this unsigned subtraction cannot wrap. The same holds for the
    // device check below, which runs only after the fixed part is known to fit.
    if (size - pos < kNodeFixedBytes) return NodeBaseLoadResult::Incomplete;
    const int32_t devices = GetI32(data + pos + sizeof(NodeData));
    if (devices < 0) return NodeBaseLoadResult::Incomplete;
    const size_t need = static_cast<size_t>(devices) * sizeof(NodeDeviceData);
    if (size - pos - kNodeFixedBytes < need) return NodeBaseLoadResult::Incomplete;
    // The node is added only once its fixed part and its devices are known to be present, so a
    // truncated record never enters the list half filled.
    CNodeRecord* node = list.AddNew();
    DecodeNodeData(data + pos, node->data);
    pos += kNodeFixedBytes;
    node->devices.resize(static_cast<size_t>(devices));
    for (CNodeDevice& dev : node->devices) {
      DecodeNodeDeviceData(data + pos, dev.data);
      pos += sizeof(NodeDeviceData);
    }
  }
  return NodeBaseLoadResult::Ok;
}

// ---- the file ----

namespace {

constexpr const char* kTitleError = "Ошибка";

// The inserted argument is not scanned again, so a path that itself contains "%s" is kept as it
// is.
std::string Format1(const char* pattern, const std::string& arg) {
  std::string out;
  for (const char* p = pattern; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out += arg;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// write may take only part of the data, so the loop goes on from where it stopped and repeats a
// call interrupted by a signal. On false, errno still holds the cause for the caller.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Refused access and a read-only file system get advice to choose another folder; other codes get
// the number and the system's own message.
void ReportSaveError(int code, const std::string& path) {
  if (code == EACCES || code == EPERM || code == EROFS) {
    platform::MessageBox(platform::MainWindow(),
                         Format1("Ошибка при сохранении базы объектов! Доступ к изменению папки \"%s\" "
                                 "ограничен! Возможно, это ограничение связано с локальной политикой "
                                 "безопасности. Рекомендуется задать другой каталог для хранения "
                                 "служебной информации (меню Настройки-Параметры)!",
                                 path),
                         kTitleError, platform::Icon::Error);
    return;
  }
  platform::MessageBox(platform::MainWindow(),
                       "Ошибка при сохранении базы объектов (код " + std::to_string(code) + ")!",
                       kTitleError, platform::Icon::Error);
  ShowSystemError(code, false);
}

}  // namespace

CNodeBaseFile::~CNodeBaseFile() { list.RemoveAll(); }

bool CNodeBaseFile::EditNodeBase(const std::function<bool(CNodeList&)>& runDialog) {
  list.RemoveAll();
  // The return value is not used: after a failed load the dialog still runs, on the nodes that
  // could be read or on an empty list. loadResult_ remembers the failure for the save below.
  Load();
  bool ok = false;
  if (runDialog && runDialog(list)) {
    // Must come before the final RemoveAll, which zeroes the list's own selection.
    selection = list.selection;
    // What could not be read completely is not written back over.
    if (loadResult_ == NodeBaseLoadResult::Ok) Save();
    ok = true;
  }
  list.RemoveAll();
  return ok;
}

// A missing folder or a missing file counts as an empty database and succeeds, so a first start
// shows no error.
bool CNodeBaseFile::Load() {
  loadResult_ = NodeBaseLoadResult::Ok;
  if (!folderOk_) {
    list.RemoveAll();
    return true;
  }
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Kept at once, because later calls may overwrite errno.
    const int code = errno;
    list.RemoveAll();
    if (code == ENOENT) return true;
    loadResult_ = NodeBaseLoadResult::OpenFailed;
    ShowSystemError(code, false);
    return false;
  }
  std::vector<uint8_t> bytes;
  int code = 0;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    code = errno;
  } else if (!S_ISREG(st.st_mode)) {
    // On Linux a directory can be opened for reading, so the file type is checked explicitly;
    // anything but a regular file is reported with this code.
    code = EISDIR;
  } else {
    uint8_t buf[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof(buf));
      if (n < 0) {
        if (errno == EINTR) continue;
        code = errno;
        break;
      }
      if (n == 0) break;
      bytes.insert(bytes.end(), buf, buf + n);
    }
  }
  ::close(fd);
  // After a read error the bytes already collected are dropped, and the list is left empty rather
  // than partly filled.
  if (code != 0) {
    list.RemoveAll();
    loadResult_ = NodeBaseLoadResult::OpenFailed;
    ShowSystemError(code, false);
    return false;
  }
  loadResult_ = DecodeNodeBase(bytes.data(), bytes.size(), list);
  if (loadResult_ != NodeBaseLoadResult::Ok) {
    platform::MessageBox(platform::MainWindow(),
                         Format1("База узлов учета \"%s\" повреждена и прочитана не полностью! "
                                 "Изменения базы не будут сохранены в этот файл.",
                                 path_),
                         kTitleError, platform::Icon::Error);
    return false;
  }
  return true;
}

// Collects the first error in code and goes on to close the file whatever happened, so there is
// one place for cleanup and report.
bool CNodeBaseFile::Save() {
  if (!folderOk_) {
    platform::MessageBox(platform::MainWindow(),
                         Format1("Каталог \"%s\" для хранения базы узлов учета не был создан! Возможно, "
                                 "это связано с локальной политикой безопасности. Рекомендуется задать "
                                 "другой каталог для хранения служебной информации (меню "
                                 "Настройки-Параметры)!",
                                 path_),
                         kTitleError, platform::Icon::Error);
    return false;
  }
  const std::vector<uint8_t> bytes = EncodeNodeBase(list);
  // Written beside the file under a unique name, then renamed over it, so that a failed
  // write never leaves a half-written database.
  std::string tmp = path_ + ".XXXXXX";
  // mkstemp replaces the X characters inside tmp, which from here on holds the real name for
  // chmod, rename and unlink.
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    ReportSaveError(errno, path_);
    return false;
  }
  int code = 0;
  if (!WriteAll(fd, bytes.data(), bytes.size())) code = errno;
  // The data is flushed before the rename, so the new name should not reach the disk ahead of its
  // content. EINVAL means the descriptor does not support syncing and is not treated as a failure.
  if (code == 0 && ::fsync(fd) != 0 && errno != EINVAL) code = errno;
  if (::close(fd) != 0 && code == 0) code = errno;
  if (code == 0) {
    // mkstemp makes the file private; a database is an ordinary file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(tmp.c_str(), 0666 & ~mask);
    // The rename swaps the file in one step; until it succeeds the old database stays untouched.
    if (::rename(tmp.c_str(), path_.c_str()) != 0) code = errno;
  }
  if (code != 0) {
    ::unlink(tmp.c_str());
    ReportSaveError(code, path_);
    return false;
  }
  return true;
}
