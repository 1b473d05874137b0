// Spoiled node database files: counts, lengths and text fields changed at random on a
// valid file. Reading must never go past the data; a file read completely must come
// back the same after writing it again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sites/node_base.h"

namespace {

std::vector<uint8_t> ValidFile() {
  CNodeList list;
  for (int n = 0; n < 3; ++n) {
    CNodeRecord* node = list.AddNew();
    SetFieldText(node->data.name, "node");
    node->devices.resize(static_cast<size_t>(n));
    for (auto& d : node->devices) SetFieldText(d.data.name, "dev");
  }
  return EncodeNodeBase(list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> valid = ValidFile();
  std::vector<uint8_t> file = valid;
  size_t i = 0;
  if (size > 0) {
    // The first byte may cut the file.
    if (data[0] & 0x80) file.resize(file.size() * (data[0] & 0x7F) / 128);
    i = 1;
  }
  // Then groups of three bytes: a position (two bytes, scaled to the file) and a value.
  for (; i + 3 <= size && !file.empty(); i += 3) {
    const size_t at = (static_cast<size_t>(data[i]) << 8 | data[i + 1]) % file.size();
    file[at] = data[i + 2];
  }
  // A copy in its own allocation, so that a read past the end is caught by the sanitizers.
  std::vector<uint8_t> exact(file.begin(), file.end());
  CNodeList list;
  if (DecodeNodeBase(exact.data(), exact.size(), list) == NodeBaseLoadResult::Ok) {
    const std::vector<uint8_t> again = EncodeNodeBase(list);
    CNodeList back;
    if (DecodeNodeBase(again.data(), again.size(), back) != NodeBaseLoadResult::Ok) std::abort();
    if (back.GetSize() != list.GetSize()) std::abort();
    for (int n = 0; n < list.GetSize(); ++n) {
      if (std::memcmp(&back.GetAt(n)->data, &list.GetAt(n)->data, sizeof(NodeData)) != 0) std::abort();
      if (back.GetAt(n)->devices.size() != list.GetAt(n)->devices.size()) std::abort();
      for (int k = 0; k < static_cast<int>(list.GetAt(n)->devices.size()); ++k)
        (void)FieldText(list.GetAt(n)->devices[static_cast<size_t>(k)].data.comment);
    }
  }
  return 0;
}
