#pragma once
// The settings profile: integers, strings and binary values by section and name.
// Sections use backslashes, as in "Settings\CommPort".
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class Profile {
 public:
  virtual ~Profile() = default;
  virtual int GetInt(const std::string& section, const std::string& name, int def) = 0;
  virtual bool WriteInt(const std::string& section, const std::string& name, int value) = 0;
  virtual std::string GetString(const std::string& section, const std::string& name,
                                const std::string& def) = 0;
  virtual bool WriteString(const std::string& section, const std::string& name,
                           const std::string& value) = 0;
  // False when the value does not exist.
  virtual bool GetBinary(const std::string& section, const std::string& name,
                         std::vector<uint8_t>& out) = 0;
  virtual bool WriteBinary(const std::string& section, const std::string& name,
                           const std::vector<uint8_t>& value) = 0;
};

// The profile in use. Defaults to an in-memory profile until the program installs its own.
Profile& GetProfile();
// Installs a profile; returns the previous one. nullptr restores the in-memory default.
Profile* SetProfile(Profile* profile);

class MemoryProfile : public Profile {
 public:
  int GetInt(const std::string& section, const std::string& name, int def) override;
  bool WriteInt(const std::string& section, const std::string& name, int value) override;
  std::string GetString(const std::string& section, const std::string& name,
                        const std::string& def) override;
  bool WriteString(const std::string& section, const std::string& name,
                   const std::string& value) override;
  bool GetBinary(const std::string& section, const std::string& name,
                 std::vector<uint8_t>& out) override;
  bool WriteBinary(const std::string& section, const std::string& name,
                   const std::vector<uint8_t>& value) override;

 private:
  struct Value {
    enum Kind { Int, String, Binary } kind = Int;
    int i = 0;
    std::string s;
    std::vector<uint8_t> b;
  };
  std::mutex mutex_;
  std::map<std::string, Value> values_;  // key: section + '\n' + name
};

}  // namespace platform
