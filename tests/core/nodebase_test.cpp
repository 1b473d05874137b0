/*
 * Tests a node database kept in one binary file: fixed-size node and device records, the list that
 * owns them, loading, saving and the edit session around the file. FillList builds a known list,
 * Save or EncodeNodeBase turns it into bytes, and the tests check those bytes, spoil them, or load
 * them into a second CNodeBaseFile for comparison. The fixture supplies a temporary folder, a path
 * in it and a recorder that collects the message boxes raised by failures. SetPath comes before
 * Load, Save or EditNodeBase, and its second argument says whether the folder can be used.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/text1251.h"
#include "sites/node_base.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

namespace {

using testing_support::MessageRecorder;
using testing_support::TempDir;

// A path that cannot be opened yields an empty vector, exactly like an empty file; the result does
// not tell the two apart.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The old content is dropped first, so a short image is not followed by the tail of a longer one
// written to the same path before.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Lowest byte first. The top byte is widened to unsigned before its shift, because a value of 0x80
// or more would otherwise move into the sign bit of an int. There is no bounds check: at + 3 must
// lie inside the vector.
int32_t I32At(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24));
}

// Shifts the unsigned form, so negative counts split into defined bytes: -5 is stored as FB FF FF
// FF. It overwrites in place and never grows the vector.
void PutI32At(std::vector<uint8_t>& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// Appends one node per entry with that many devices, so {3, 0} gives a node with three devices and
// one with none. The serial runs on across nodes, which keeps device names distinct: with {2, 1}
// the second node's device is #3. The first node and the second device of a node are marked
// selected.
void FillList(CNodeList& list, const std::vector<int>& deviceCounts) {
  int serial = 0;
  for (size_t n = 0; n < deviceCounts.size(); ++n) {
    CNodeRecord* node = list.AddNew();
    SetFieldText(node->data.name, "Котельная №" + std::to_string(n));
    SetFieldText(node->data.connectionType, n % 2 ? kConnModem : kConnTcp);
    SetFieldText(node->data.phone, "+7,495W" + std::to_string(n));
    SetFieldText(node->data.comment, "узел");
    node->data.selected = n == 0;
    for (int d = 0; d < deviceCounts[n]; ++d) {
      CNodeDevice dev;
      SetFieldText(dev.data.name, "РМ-740 #" + std::to_string(++serial));
      SetFieldText(dev.data.netAddress, std::to_string(serial));
      SetFieldText(dev.data.ipAddress, "127.0.0.1");
      SetFieldText(dev.data.port, "502");
      SetFieldText(dev.data.comment, "клиент");
      SetFieldText(dev.data.protocol, d % 2 ? kProtoAscii : kProtoRtu);
      dev.data.selected = d == 1;
      node->devices.push_back(dev);
    }
  }
}

// Compares raw record bytes, so whatever follows a text's terminator must match too. The size
// assertions guard the indexing below them; when one fails it leaves this helper, not the calling
// test.
void ExpectSameLists(const CNodeList& a, const CNodeList& b) {
  ASSERT_EQ(a.GetSize(), b.GetSize());
  for (int i = 0; i < a.GetSize(); ++i) {
    EXPECT_EQ(std::memcmp(&a.GetAt(i)->data, &b.GetAt(i)->data, sizeof(NodeData)), 0) << i;
    ASSERT_EQ(a.GetAt(i)->devices.size(), b.GetAt(i)->devices.size());
    for (size_t d = 0; d < a.GetAt(i)->devices.size(); ++d)
      EXPECT_EQ(std::memcmp(&a.GetAt(i)->devices[d].data, &b.GetAt(i)->devices[d].data,
                            sizeof(NodeDeviceData)),
                0);
  }
}

// gtest builds a new fixture for each test, so box counts start at zero and no database file
// exists yet. Members are initialised in declaration order, and path asks dir for its name, so dir
// has to stay above it.
struct NodeBaseFileTest : ::testing::Test {
  TempDir dir;
  MessageRecorder boxes;
  std::string path = dir.File("NodeBase.dat");
  CNodeBaseFile file;
  void SetUp() override { file.SetPath(path, true); }
};

// The encoded records use these same offsets, so a changed field width would shift every later
// field and old files would be misread. In NodeData the last field starts at 204 and takes four
// bytes, which is why the device part of a selection begins at 208.
TEST(NodeRecords, FieldOffsetsAndSizes) {
  EXPECT_EQ(offsetof(NodeData, connectionType), 50u);
  EXPECT_EQ(offsetof(NodeData, reserved), 200u);
  EXPECT_EQ(offsetof(NodeData, selected), 204u);
  EXPECT_EQ(offsetof(NodeDeviceData, protocol), 250u);
  EXPECT_EQ(offsetof(NodeDeviceData, selected), 304u);
  EXPECT_EQ(offsetof(NodeSelection, device), 208u);
}

TEST(NodeRecords, EncodedFieldsAreLittleEndianAndIn1251) {
  NodeDeviceData d{};
  SetFieldText(d.name, "Вычислитель");
  // Four different bytes reveal the order: the lowest, 4, must land at 304 and the highest, 1, at
  // 307. The name has 11 letters and takes one byte per letter in 1251, against 22 bytes in UTF-8.
  d.selected = 0x01020304;
  uint8_t out[308];
  EncodeNodeDeviceData(d, out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 11), text1251::FromUtf8("Вычислитель"));
  EXPECT_EQ(out[304], 4);
  EXPECT_EQ(out[307], 1);
  NodeDeviceData back{};
  DecodeNodeDeviceData(out, back);
  EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0);
}

// The name field holds 50 bytes. With no NUL in the whole record, reading must stop at 50 and not
// run on into connectionType. Writing reserves the last byte for the terminator, so 80 letters are
// cut to 49.
TEST(NodeRecords, FieldWithoutNulIsReadWithinTheField) {
  NodeData d;
  std::memset(&d, 'A', sizeof d);
  EXPECT_EQ(FieldText(d.name), std::string(50, 'A'));
  SetFieldText(d.name, std::string(80, 'B'));
  EXPECT_EQ(FieldText(d.name), std::string(49, 'B'));
  EXPECT_EQ(d.name[49], '\0');
}

TEST(NodeList, IndexRules) {
  CNodeList list;
  EXPECT_EQ(list.GetAt(0), nullptr);
  CNodeRecord* a = list.AddNew();
  CNodeRecord* b = list.AddNew();
  EXPECT_EQ(list.GetAt(1), b);
  // Both indexes lie just outside a list of two, and removal ignores them without touching the
  // nodes.
  list.RemoveAt(-1);
  list.RemoveAt(2);
  EXPECT_EQ(list.GetSize(), 2);
  list.RemoveAt(0);
  // The record moves from index 1 to 0 but keeps its address, so a pointer from AddNew survives
  // the removal of another node.
  EXPECT_EQ(list.GetAt(0), b);
  EXPECT_EQ(list.GetAt(-1), nullptr);
  (void)a;
  list.RemoveAll();
  EXPECT_EQ(list.GetSize(), 0);
}

TEST_F(NodeBaseFileTest, RoundTripAndLayout) {
  FillList(file.list, {3, 0});
  ASSERT_TRUE(file.Save());
  const auto bytes = ReadBytes(path);
  // A 1204-byte header holds the node count at 200 and zeros elsewhere. A node takes 312 bytes:
  // 208 of data, its device count, then 100 zero bytes. Its devices follow at 308 bytes apiece.
  ASSERT_EQ(bytes.size(), 1204u + 2 * 312 + 3 * 308);
  EXPECT_EQ(I32At(bytes, 200), 2);
  auto zero = [&](size_t from, size_t n) {
    for (size_t i = from; i < from + n; ++i)
      if (bytes[i] != 0) return false;
    return true;
  };
  EXPECT_TRUE(zero(0, 200));
  EXPECT_TRUE(zero(204, 1000));
  EXPECT_EQ(I32At(bytes, 1204 + 208), 3);
  EXPECT_TRUE(zero(1204 + 212, 100));
  // The first node's three devices stand in between: 1204 + 312 + 924 = 2440. Nodes have no fixed
  // stride, so a reader must walk them in order.
  const size_t second = 1204 + 312 + 3 * 308;
  EXPECT_EQ(I32At(bytes, second + 208), 0);
  EXPECT_TRUE(zero(second + 212, 100));

  // A separate object loads the file, so the comparison cannot pass on data still held in memory.
  CNodeBaseFile again;
  again.SetPath(path, true);
  ASSERT_TRUE(again.Load());
  ExpectSameLists(file.list, again.list);
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(NodeBaseFileTest, MissingFileGivesAnEmptyList) {
  // This node must vanish: Load empties the list even when there is no file to read, and that case
  // counts as success.
  file.list.AddNew();
  EXPECT_TRUE(file.Load());
  EXPECT_EQ(file.list.GetSize(), 0);
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(NodeBaseFileTest, FolderNotOkLoadsNothingAndRefusesToSave) {
  FillList(file.list, {1});
  ASSERT_TRUE(file.Save());
  // A valid file is on disk, yet with the flag false Load ignores it, returns true and shows no
  // box. The single box counted below comes from Save.
  file.SetPath(path, false);
  EXPECT_TRUE(file.Load());
  EXPECT_EQ(file.list.GetSize(), 0);
  EXPECT_FALSE(file.Save());
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].title, "Ошибка");
  EXPECT_NE(boxes.Boxes()[0].text.find("для хранения базы узлов учета не был создан"), std::string::npos);
  EXPECT_NE(boxes.Boxes()[0].text.find(path), std::string::npos);
}

// Files that cannot be read completely: each is reported, the nodes read completely are
// kept, and editing never writes the file back.
TEST_F(NodeBaseFileTest, HostileFilesAreReportedAndNeverSavedOver) {
  CNodeList good;
  // Node 0 with two devices spans 1204 to 2132 and node 1 with one device ends the image at 2752.
  // Offsets in the cases below refer to this layout.
  FillList(good, {2, 1});
  const std::vector<uint8_t> valid = EncodeNodeBase(good);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
    // A node is kept when its fixed part and its full set of devices were read. Cutting at 1204 +
    // 312 + 308 + 10 = 1834 falls inside node 0's second device and keeps none; dropping the last
    // byte harms node 1 and keeps one.
    int nodesKept;
  } cases[] = {
      {"empty file", [](auto& b) { b.clear(); }, 0},
      {"shorter than the header", [](auto& b) { b.resize(1000); }, 0},
      {"negative node count", [](auto& b) { PutI32At(b, 200, -1); }, 0},
      {"node count beyond the data", [](auto& b) { PutI32At(b, 200, 3); }, 2},
      {"huge node count", [](auto& b) { PutI32At(b, 200, INT32_MAX); }, 2},
      {"cut inside a node's fixed part", [](auto& b) { b.resize(1204 + 100); }, 0},
      {"cut inside a device", [](auto& b) { b.resize(1204 + 312 + 308 + 10); }, 0},
      {"second node cut", [](auto& b) { b.resize(b.size() - 1); }, 1},
      {"negative device count", [](auto& b) { PutI32At(b, 1204 + 208, -5); }, 0},
      {"huge device count", [](auto& b) { PutI32At(b, 1204 + 208, INT32_MAX); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from the valid image on every pass, so damage from one case does not carry into the
    // next.
    std::vector<uint8_t> bytes = valid;
    c.spoil(bytes);
    WriteBytes(path, bytes);
    boxes.Clear();
    CNodeBaseFile f;
    f.SetPath(path, true);
    EXPECT_FALSE(f.Load());
    EXPECT_EQ(f.LastLoadResult(), NodeBaseLoadResult::Incomplete);
    EXPECT_EQ(f.list.GetSize(), c.nodesKept);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].title, "Ошибка");
    EXPECT_EQ(boxes.Boxes()[0].icon, platform::Icon::Error);

    bool dialogRan = false;
    // The callback plays the dialog, and true stands for OK. The session still runs and its
    // selection is taken over, but the spoiled bytes must stay: saving the few kept nodes would
    // destroy the rest for good.
    const bool chosen = f.EditNodeBase([&](CNodeList& list) {
      dialogRan = true;
      list.AddNew();  // an edit that must not reach the file
      list.selection.device.selected = 1;
      return true;
    });
    EXPECT_TRUE(dialogRan);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(f.selection.device.selected, 1);
    EXPECT_EQ(ReadBytes(path), bytes);
  }
}

TEST_F(NodeBaseFileTest, FieldsWithoutNulFromAFileStayBounded) {
  CNodeList one;
  FillList(one, {1});
  std::vector<uint8_t> bytes = EncodeNodeBase(one);
  std::memset(bytes.data() + 1204, 'X', 208);  // the whole NodeData, no NUL anywhere
  // The overwritten bytes end at 1412, where the device count begins; a count of one matches the
  // 308 bytes that follow.
  PutI32At(bytes, 1204 + 208, 1);
  WriteBytes(path, bytes);
  ASSERT_TRUE(file.Load());
  EXPECT_EQ(FieldText(file.list.GetAt(0)->data.name), std::string(50, 'X'));
  EXPECT_EQ(FieldText(file.list.GetAt(0)->data.comment), std::string(50, 'X'));
}

TEST_F(NodeBaseFileTest, EditCancelWritesNothingOkSavesTheSelection) {
  FillList(file.list, {1});
  ASSERT_TRUE(file.Save());
  const auto before = ReadBytes(path);
  // The callback edits the session's list and then cancels. The file keeps its bytes, and the list
  // is empty once the session ends.
  EXPECT_FALSE(file.EditNodeBase([](CNodeList& list) {
    list.RemoveAt(0);
    return false;
  }));
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_EQ(file.list.GetSize(), 0);

  EXPECT_TRUE(file.EditNodeBase([](CNodeList& list) {
    // One node again although the cancelled session removed it: a session reads the file anew.
    EXPECT_EQ(list.GetSize(), 1);
    list.GetAt(0)->devices[0].data.selected = 1;
    // The selection holds copies of the records, so it remains valid after the list is emptied at
    // the end of the session.
    list.selection.node = list.GetAt(0)->data;
    list.selection.device = list.GetAt(0)->devices[0].data;
    list.AddNew();
    return true;
  }));
  EXPECT_EQ(FieldText(file.selection.device.name), "РМ-740 #1");
  EXPECT_EQ(file.list.GetSize(), 0);
  CNodeBaseFile again;
  again.SetPath(path, true);
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(again.list.GetSize(), 2);
  EXPECT_EQ(again.list.GetAt(0)->devices[0].data.selected, 1);
}

TEST_F(NodeBaseFileTest, NoFileYetOkCreatesIt) {
  EXPECT_TRUE(file.EditNodeBase([](CNodeList& list) {
    FillList(list, {1});
    return true;
  }));
  // Room for one node with one device, 1824 bytes in total, so the session started from an empty
  // list.
  EXPECT_EQ(ReadBytes(path).size(), 1204u + 312 + 308);
}

TEST_F(NodeBaseFileTest, FailedSaveIsReportedAndLeavesTheOldFileWhole) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  FillList(file.list, {1});
  ASSERT_TRUE(file.Save());
  const auto before = ReadBytes(path);
  // The folder refuses new entries while the existing file itself stays writable. The save must
  // therefore fail before touching the old file, which means it writes a new file first.
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  file.list.AddNew();
  EXPECT_FALSE(file.Save());
  // Rights return before the next assertion; if that one left the test early, the folder could not
  // be emptied.
  chmod(dir.path().c_str(), 0755);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find("Доступ к изменению папки"), std::string::npos);
  EXPECT_EQ(ReadBytes(path), before);
  // No temporary file is left behind.
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(NodeBaseFileTest, OtherSaveErrorsGiveTheCodeAndTheSystemText) {
  CNodeBaseFile f;
  f.SetPath(dir.File("missing/NodeBase.dat"), true);
  EXPECT_FALSE(f.Save());
  // Here the folder in the path does not exist although the flag says it is fine. This error takes
  // two boxes, the code and then the system's text, while a denied folder takes one.
  ASSERT_EQ(boxes.Count(), 2u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Ошибка при сохранении базы объектов (код " + std::to_string(ENOENT) + ")!");
  EXPECT_EQ(boxes.Boxes()[1].title, "Информация");
}

TEST_F(NodeBaseFileTest, UnreadableEntryIsReported) {
  // Something exists at the path, so this is not the missing-file case that loads as an empty
  // list. An OK afterwards must leave the folder in place.
  std::filesystem::create_directory(path);  // a folder where the file should be
  EXPECT_FALSE(file.Load());
  EXPECT_EQ(file.LastLoadResult(), NodeBaseLoadResult::OpenFailed);
  EXPECT_EQ(boxes.Count(), 1u);
  EXPECT_TRUE(file.EditNodeBase([](CNodeList&) { return true; }));
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

// Leading blanks and one sign are accepted, and parsing stops at the first other character, so "
// 7x" gives 7. A value outside 32 bits gives 0 instead of the nearest limit: 2147483647 stands,
// 2147483648 becomes 0.
TEST(NodeNumbers, ParsedWithoutOverflow) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"12", 12},          {"300", 300},       {" 7x", 7},           {"-3", -3},  {"+4", 4},
      {"", 0},             {"abc", 0},         {"4294967295", 0},    {"2147483647", 2147483647},
      {"2147483648", 0},   {"-2147483648", INT32_MIN}, {"99999999999999999999999", 0}, {"--1", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseNodeNumber(c.text), c.value) << c.text;
}

TEST(NodeNumbers, ConnectionKinds) {
  EXPECT_EQ(ConnectionKindOf(kConnDirect), 0);
  EXPECT_EQ(ConnectionKindOf(kConnModem), 0);
  EXPECT_EQ(ConnectionKindOf(kConnUdp), 1);
  EXPECT_EQ(ConnectionKindOf(kConnTcp), 1);
  EXPECT_EQ(ConnectionKindOf(kConnGprs), 2);
  // Text that matches no kind falls back to 0, the result for a direct line.
  EXPECT_EQ(ConnectionKindOf("ip network(tcp)"), 0);
}

}  // namespace

namespace {

TEST(NodeBaseFileSave, FailedRenameRemovesTheTemporaryFileAndReports) {
  TempDir dir;
  MessageRecorder boxes;
  const std::string path = dir.File("NodeBase.dat");
  // A folder that is not empty cannot be replaced by a rename, so the temporary file gets written
  // and the last step fails. One entry in the folder afterwards proves the temporary file was
  // removed.
  std::filesystem::create_directories(path + "/inside");  // cannot be replaced by a file
  CNodeBaseFile f;
  f.SetPath(path, true);
  FillList(f.list, {1});
  EXPECT_FALSE(f.Save());
  ASSERT_GE(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].title, "Ошибка");
  // Searching backwards from position 0 makes this a prefix test; the error number is left open
  // because it can differ between systems.
  EXPECT_EQ(boxes.Boxes()[0].text.rfind("Ошибка при сохранении базы объектов (код ", 0), 0u);
  EXPECT_TRUE(std::filesystem::is_directory(path + "/inside"));
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++entries;
  EXPECT_EQ(entries, 1);
}

}  // namespace
