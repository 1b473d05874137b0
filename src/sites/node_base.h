#pragma once
// The node database: metering nodes and their devices, kept in NodeBase.dat in the
// "NodeBase" subfolder of the service folder.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Text fields hold code page 1251 bytes, NUL-terminated when shorter than the field.
// A field read from a file may carry no NUL: read it only through FieldText.
constexpr size_t kNodeFieldSize = 50;

#pragma pack(push, 1)
struct NodeData {
  char name[kNodeFieldSize];
  char connectionType[kNodeFieldSize];
  char phone[kNodeFieldSize];
  char comment[kNodeFieldSize];
  int32_t reserved;
  int32_t selected;
};

struct NodeDeviceData {
  char name[kNodeFieldSize];
  char netAddress[kNodeFieldSize];
  char ipAddress[kNodeFieldSize];
  char port[kNodeFieldSize];
  char comment[kNodeFieldSize];
  char protocol[kNodeFieldSize];
  int32_t reserved;
  int32_t selected;
};

struct NodeSelection {
  NodeData node;
  NodeDeviceData device;
};
#pragma pack(pop)

static_assert(sizeof(NodeData) == 208);
static_assert(sizeof(NodeDeviceData) == 308);
static_assert(sizeof(NodeSelection) == 516);

// Connection types as stored in NodeData.connectionType.
inline constexpr const char* kConnDirect = "прямое";
inline constexpr const char* kConnModem = "модем";
inline constexpr const char* kConnUdp = "IP network(UDP)";
inline constexpr const char* kConnTcp = "IP network(TCP)";
inline constexpr const char* kConnGprs = "Gprs Tcp Server";
// Device protocols as stored in NodeDeviceData.protocol.
inline constexpr const char* kProtoRtu = "Двоичный";
inline constexpr const char* kProtoAscii = "Текстовый";

// A field's text as UTF-8, never reading past the field.
template <size_t N>
std::string FieldText(const char (&field)[N]);
template <size_t N>
void SetFieldText(char (&field)[N], const std::string& utf8);

std::string FieldTextOf(const char* field, size_t width);
void SetFieldTextOf(char* field, size_t width, const std::string& utf8);

template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return FieldTextOf(field, N);
}
template <size_t N>
void SetFieldText(char (&field)[N], const std::string& utf8) {
  SetFieldTextOf(field, N, utf8);
}

// Decimal text of a node field as a number: leading blanks, an optional sign and digits,
// the rest ignored. Text that is no number, or a number outside int32, gives 0.
int32_t ParseNodeNumber(const std::string& text);

// Connection kind used by the device dialog: 0 serial or modem, 1 IP, 2 GPRS.
int ConnectionKindOf(const std::string& connectionType);

class CNodeDevice {
 public:
  CNodeDevice() { Clear(); }
  virtual ~CNodeDevice() = default;
  void Clear();
  NodeDeviceData data;
};

class CNodeRecord {
 public:
  CNodeRecord() { Clear(); }
  virtual ~CNodeRecord() = default;
  void Clear();
  NodeData data;
  std::vector<CNodeDevice> devices;
};

class CNodeList {
 public:
  CNodeList();
  virtual ~CNodeList() = default;
  void RemoveAll();
  CNodeRecord* AddNew();
  void RemoveAt(int index);
  int GetSize() const { return static_cast<int>(nodes_.size()); }
  CNodeRecord* GetAt(int index) const;

  NodeSelection selection;

 private:
  std::vector<std::unique_ptr<CNodeRecord>> nodes_;
};

// Layout of the file.
namespace nodebase {
constexpr size_t kLeadBytes = 200;
constexpr size_t kHeaderBytes = 1004;
constexpr size_t kNodeFixedBytes = 312;  // NodeData, device count, 100 zero bytes
constexpr size_t kDataStart = kLeadBytes + kHeaderBytes;
}  // namespace nodebase

// Why a load did not give the file's whole content.
enum class NodeBaseLoadResult {
  Ok,          // the list holds the file's content (or is empty for want of a file)
  OpenFailed,  // the file exists but could not be opened or read
  Incomplete,  // short or corrupt: the list holds the nodes read completely
};

class CNodeBaseFile {
 public:
  CNodeBaseFile() = default;
  virtual ~CNodeBaseFile();

  void SetPath(const std::string& path, bool folderOk) {
    path_ = path;
    folderOk_ = folderOk;
  }
  const std::string& Path() const { return path_; }

  // Loads the list, runs the dialog on it; on OK takes the selection and saves.
  // A database that could not be read completely is never saved over.
  // Returns true on OK (also when saving failed).
  bool EditNodeBase(const std::function<bool(CNodeList&)>& runDialog);

  bool Load();
  bool Save();
  NodeBaseLoadResult LastLoadResult() const { return loadResult_; }

  NodeSelection selection{};
  CNodeList list;

 private:
  std::string path_;
  bool folderOk_ = false;
  NodeBaseLoadResult loadResult_ = NodeBaseLoadResult::Ok;
};

// Byte images of the records, field by field, little-endian.
void EncodeNodeData(const NodeData& d, uint8_t* out);
void DecodeNodeData(const uint8_t* in, NodeData& d);
void EncodeNodeDeviceData(const NodeDeviceData& d, uint8_t* out);
void DecodeNodeDeviceData(const uint8_t* in, NodeDeviceData& d);
// The whole file for a list.
std::vector<uint8_t> EncodeNodeBase(const CNodeList& list);
// Parses a file image into the list; returns Incomplete when it is short or its counts
// cannot be right (the nodes read completely stay in the list).
NodeBaseLoadResult DecodeNodeBase(const uint8_t* data, size_t size, CNodeList& list);
