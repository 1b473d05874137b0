/*
 * Keeps the current settings profile in one atomic pointer and falls back to an in-memory profile
 * when none is installed. The in-memory one stores tagged records in a map and holds its mutex for
 * the whole of each call. A read that asks for another kind than the stored one counts as missing,
 * while a write replaces the record whatever its kind was.
 */
#include "platform/profile.h"

#include <atomic>

namespace platform {
namespace {
// Built on first use, so it is ready even for a caller that runs during static initialisation.
MemoryProfile& DefaultProfile() {
  static MemoryProfile p;
  return p;
}
std::atomic<Profile*> g_profile{nullptr};
// The newline keeps pairs apart: "ab" with "c" and "a" with "bc" would otherwise share one key.
std::string Key(const std::string& section, const std::string& name) { return section + '\n' + name; }
}  // namespace

Profile& GetProfile() {
  Profile* p = g_profile.load();
  return p ? *p : DefaultProfile();
}

Profile* SetProfile(Profile* profile) {
  Profile* old = g_profile.exchange(profile);
  // An empty slot is reported as the default object, so the result is never null and can be passed
  // back later.
  return old ? old : &DefaultProfile();
}

int MemoryProfile::GetInt(const std::string& section, const std::string& name, int def) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(Key(section, name));
  if (it == values_.end() || it->second.kind != Value::Int) return def;
  return it->second.i;
}

bool MemoryProfile::WriteInt(const std::string& section, const std::string& name, int value) {
  std::lock_guard<std::mutex> lock(mutex_);
  Value v;
  v.kind = Value::Int;
  v.i = value;
  values_[Key(section, name)] = v;
  return true;
}

std::string MemoryProfile::GetString(const std::string& section, const std::string& name,
                                     const std::string& def) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(Key(section, name));
  if (it == values_.end() || it->second.kind != Value::String) return def;
  return it->second.s;
}

bool MemoryProfile::WriteString(const std::string& section, const std::string& name,
                                const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  Value v;
  v.kind = Value::String;
  v.s = value;
  values_[Key(section, name)] = v;
  return true;
}

bool MemoryProfile::GetBinary(const std::string& section, const std::string& name,
                              std::vector<uint8_t>& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(Key(section, name));
  // out keeps its old contents when this returns false.
  if (it == values_.end() || it->second.kind != Value::Binary) return false;
  out = it->second.b;
  return true;
}

bool MemoryProfile::WriteBinary(const std::string& section, const std::string& name,
                                const std::vector<uint8_t>& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  Value v;
  v.kind = Value::Binary;
  v.b = value;
  values_[Key(section, name)] = v;
  return true;
}

}  // namespace platform
