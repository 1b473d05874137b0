/*
 * Holds one page class pointer for each element kind in a table built on first use, so it is ready
 * whenever a class is set. A kind out of range is ignored on setting and gives null on reading.
 */
#include "config/element_page_classes.h"

#include <array>

namespace {
std::array<const PageClass*, kElementKindCount>& Classes() {
  static std::array<const PageClass*, kElementKindCount> classes{};
  return classes;
}
}  // namespace

void SetElementPageClass(ElementKind kind, const PageClass* pageClass) {
  const int i = static_cast<int>(kind);
  if (i >= 0 && i < kElementKindCount) Classes()[i] = pageClass;
}

const PageClass* ElementPageClass(ElementKind kind) {
  const int i = static_cast<int>(kind);
  return i >= 0 && i < kElementKindCount ? Classes()[i] : nullptr;
}
