#include "ui/my_property.h"

CMyProperty::CMyProperty() = default;

CMyProperty::~CMyProperty() = default;

void CMyProperty::Refresh() {}

intptr_t CMyProperty::OnMessage(uint32_t, uintptr_t, intptr_t) { return 0; }
