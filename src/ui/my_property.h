#pragma once
// The page mix-in: the page's identity and its child pages. A page is a window of the
// platform layer, so device operations and other threads can send it private messages.
#include <vector>

#include "platform/window.h"
#include "ui/page_property.h"

// The identity a new page starts with: all zero but the element index, PAGE_INDEX_NONE.
PageProperty NewPageIdentity();

class CMyProperty : public platform::Window {
 public:
  CMyProperty();
  ~CMyProperty() override;  // frees the child array; the page host destroys the children

  // Reloads the page's controls from the data it shows.
  virtual void Refresh();

  // Private messages; the base handles none of them.
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

  PageProperty pageProperty;               // the page's identity
  std::vector<CMyProperty*> childPages;    // element pages of a list page, tabs of a page
};
