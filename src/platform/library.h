/*
 * Owns one dlopen handle, which the destructor releases.
 */
#pragma once
// Run-time loading of a shared library.
#include <string>

namespace platform {

class Library {
 public:
  Library() = default;
  ~Library();
  // A copy would close the same handle a second time.
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  bool Open(const std::string& path);
  void* Symbol(const char* name) const;
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }
  const std::string& Error() const { return error_; }

 private:
  void* handle_ = nullptr;
  // Set by a failed Open, cleared by a successful one.
  std::string error_;
};

}  // namespace platform
