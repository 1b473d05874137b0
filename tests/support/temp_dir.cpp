/*
 * Makes a uniquely named folder with mkdtemp and deletes its whole tree on destruction.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "platform/system.h"

namespace testing_support {

TempDir::TempDir() {
  std::string tmpl = platform::TempFolder() + "/rm740test-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // With an error_code a failed removal is dropped instead of thrown from the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace testing_support
