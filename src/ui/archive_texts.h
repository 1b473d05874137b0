#pragma once
// The texts of the controller's archive records: situation names, the work record as
// the record box shows it and the archive information rows. No Qt.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace archive {

// Situation codes run from 0 to kSituationCount - 1; a code at or above it names none.
inline constexpr int kSituationCount = 2464;
inline constexpr size_t kArchiveInfoFiles = 10;  // file entries the information block holds

// Entry k of the controller's display texts; empty for the entries the situation names
// do not use.
std::string PanelText(int k);

// The display text of a situation code; empty when the code has none.
std::string FormatSituationName(int code);

// The work record (5,120 bytes, program order) as the record box shows it, lines ended
// by CR LF. config_image names the analog parameters (15,076 bytes).
std::string WorkRecordText(const uint8_t* record, const uint8_t* config_image);
// A database-change or administrator-event record: its text (at most 92 characters) and
// CR LF.
std::string TextRecordText(const uint8_t* record92);

// One row of the archive information list.
struct InfoRow {
  std::string type, maxRecords, recordIndex, maxLength, ring, date;
};
// The five archive types, then one row per emergency-archive file (at most ten, whatever
// count the block gives). info: the 172-byte block, program order.
std::vector<InfoRow> ArchiveInfoRows(const uint8_t* info);

// The number of emergency-archive files the block names, bounded to the entries it holds.
size_t EmergencyFileCount(const uint8_t* info);

// The archive types of the type list; the index is the code written to the controller.
extern const char* const kArchiveTypeNames[6];

}  // namespace archive
