/*
 * Stores a page's identity and gives do-nothing defaults for refreshing and messages, which
 * derived pages override.
 */
#include "ui/my_property.h"

PageProperty NewPageIdentity() {
  PageProperty p;
  p.index = PAGE_INDEX_NONE;
  return p;
}

CMyProperty::CMyProperty() = default;

CMyProperty::~CMyProperty() = default;

void CMyProperty::Refresh() {}

intptr_t CMyProperty::OnMessage(uint32_t, uintptr_t, intptr_t) { return 0; }
