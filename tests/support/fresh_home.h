#pragma once
// A new user's home for the test's lifetime: HOME and the XDG folders point into a
// temporary folder (with or without a "Documents" folder), restored at the end.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace testing_support {

class FreshHome {
 public:
  explicit FreshHome(bool withDocuments = true) {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR"}) {
      const char* v = std::getenv(name);
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    setenv("HOME", dir_.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir_.File(".config").c_str(), 1);
    setenv("XDG_DATA_HOME", dir_.File(".local/share").c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    if (withDocuments) std::filesystem::create_directory(Documents());
  }
  ~FreshHome() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  FreshHome(const FreshHome&) = delete;
  FreshHome& operator=(const FreshHome&) = delete;

  const std::string& path() const { return dir_.path(); }
  std::string Documents() const { return dir_.File("Documents"); }

 private:
  TempDir dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace testing_support
