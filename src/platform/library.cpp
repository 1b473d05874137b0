/*
 * Holds one dlopen handle at a time and keeps the loader's message when an open fails.
 */
#include "platform/library.h"

#include <dlfcn.h>

namespace platform {

Library::~Library() { Close(); }

bool Library::Open(const std::string& path) {
  // The earlier library is gone even when the new one fails to load.
  Close();
  dlerror();
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* e = dlerror();
    error_ = e ? e : "dlopen failed";
    return false;
  }
  error_.clear();
  return true;
}

void* Library::Symbol(const char* name) const {
  if (!handle_) return nullptr;
  return dlsym(handle_, name);
}

void Library::Close() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
}

}  // namespace platform
