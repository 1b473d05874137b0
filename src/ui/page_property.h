#pragma once
// The page identity record and the page-creation request. Both live only in memory and
// hold pointers, so they keep their fields and order at the machine's pointer width, with
// natural alignment (no field is ever read through a misaligned address).
#include <cstddef>
#include <cstdint>

namespace platform {
class Window;
}
struct ConfigImage;
class CDeviceOperation;
class CMyProperty;
class CDlgParentWithMyProperty;
struct PageClass;

// Tree item handles. The three special values are the tree's own.
using TreeItemHandle = intptr_t;
inline constexpr TreeItemHandle TVI_ROOT = -0x10000;
inline constexpr TreeItemHandle TVI_FIRST = -0x0FFFF;
inline constexpr TreeItemHandle TVI_LAST = -0x0FFFE;

// Element index of a page that shows no element.
inline constexpr uint8_t PAGE_INDEX_NONE = 123;

struct PageProperty {
  platform::Window* owner = nullptr;       // receives the page's requests: the main dialog
  uint8_t index = 0;                       // element shown; PAGE_INDEX_NONE = none
  uint8_t subKind = 0;                     // element sub-kind (actuator kind)
  CDlgParentWithMyProperty* page = nullptr;  // the page this record speaks of
  ConfigImage* image = nullptr;            // the configuration image the page edits
  CDeviceOperation* device = nullptr;      // the device operation object
  const char* text = nullptr;              // new display text of a rename (UTF-8)
  uint8_t treeType = 0;                    // TREE_TYPE_RM740 or TREE_TYPE_KADM
  CMyProperty* property = nullptr;         // the requesting page's mix-in
  CDlgParentWithMyProperty* result = nullptr;  // out: the page a section request created
};

struct AddPageRequest {
  TreeItemHandle insertAfter = TVI_LAST;   // sibling after which the new item goes
  PageProperty property;                   // identity of the new page
  const PageClass* runtimeClass = nullptr; // class of the new page
  const char* title = nullptr;             // tree item text and caption (UTF-8)
  int templateId = 0;                      // template of the new page
  CDlgParentWithMyProperty* parentPage = nullptr;  // null: under the tree's root
  CDlgParentWithMyProperty* result = nullptr;      // out: the created page
  int select = 0;                          // non-zero: select and so show the new page
};

static_assert(offsetof(PageProperty, index) > offsetof(PageProperty, owner) &&
              offsetof(PageProperty, subKind) > offsetof(PageProperty, index) &&
              offsetof(PageProperty, page) > offsetof(PageProperty, subKind) &&
              offsetof(PageProperty, image) > offsetof(PageProperty, page) &&
              offsetof(PageProperty, device) > offsetof(PageProperty, image) &&
              offsetof(PageProperty, text) > offsetof(PageProperty, device) &&
              offsetof(PageProperty, treeType) > offsetof(PageProperty, text) &&
              offsetof(PageProperty, property) > offsetof(PageProperty, treeType) &&
              offsetof(PageProperty, result) > offsetof(PageProperty, property));
static_assert(offsetof(AddPageRequest, property) > offsetof(AddPageRequest, insertAfter) &&
              offsetof(AddPageRequest, runtimeClass) > offsetof(AddPageRequest, property) &&
              offsetof(AddPageRequest, title) > offsetof(AddPageRequest, runtimeClass) &&
              offsetof(AddPageRequest, templateId) > offsetof(AddPageRequest, title) &&
              offsetof(AddPageRequest, parentPage) > offsetof(AddPageRequest, templateId) &&
              offsetof(AddPageRequest, result) > offsetof(AddPageRequest, parentPage) &&
              offsetof(AddPageRequest, select) > offsetof(AddPageRequest, result));
