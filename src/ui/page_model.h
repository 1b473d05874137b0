#pragma once
// The page host's model without a window system: the page list, the tree of page items,
// the page-to-item map, removal of whole subtrees, and the small rules of the host window
// (splitter range, window placement record, minimum size) and of a scrolling page.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/page_property.h"

namespace ui {

using Page = CDlgParentWithMyProperty;

struct PageEntry {
  int templateId = 0;
  Page* page = nullptr;        // the page object; its window exists only after the first show
  Page* parentPage = nullptr;  // under whose item this page's item lies; null: the root
  std::string title;           // tree item text and caption (UTF-8)
  PageProperty property;       // the identity the page is given
  TreeItemHandle treeItem = 0; // 0: no item yet
  TreeItemHandle insertAfter = TVI_LAST;
  const PageClass* runtimeClass = nullptr;
};

// What a removal took away: the page (null for a page-less entry) and its tree item
// (0 when it had none). Reported deepest first.
struct RemovedPage {
  Page* page = nullptr;
  TreeItemHandle item = 0;
};

class PageList {
 public:
  PageList();
  ~PageList();
  PageList(const PageList&) = delete;
  PageList& operator=(const PageList&) = delete;

  // Appends an entry and returns it (stable address until it is removed).
  PageEntry* Append(const PageEntry& entry);
  size_t Size() const { return entries_.size(); }
  PageEntry* At(size_t i) const { return entries_[i].get(); }
  PageEntry* FindEntry(const Page* page) const;
  PageEntry* EntryOfItem(TreeItemHandle item) const;

  // Deletes every tree item and clears the map (entries stay, without items).
  void ClearTree();
  // Inserts the entry's item under its parent page's item (the root when it has none),
  // after entry.insertAfter; records page to item unless the entry has no page.
  // Returns the new item.
  TreeItemHandle InsertTreeItem(PageEntry* entry);
  // The page's item; TVI_ROOT for a null page or a page that the map does not hold.
  TreeItemHandle FindTreeItem(const Page* page) const;
  Page* GetParentPage(const Page* page) const;
  // Replaces the property of every entry of the page; returns how many.
  int SetPageProperty(const Page* page, const PageProperty& property);

  TreeItemHandle ParentItem(TreeItemHandle item) const;  // TVI_ROOT for top level, 0 unknown
  std::vector<TreeItemHandle> ChildItems(TreeItemHandle item) const;  // TVI_ROOT: top level
  int IndexInParent(TreeItemHandle item) const;  // -1 unknown
  bool HasItem(TreeItemHandle item) const;
  size_t ItemCount() const { return items_.size(); }
  size_t MapSize() const { return pageItems_.size(); }

  // Removes the page with every page below its item, deepest first. The entries are gone
  // when this returns; the caller destroys the pages in the order given.
  std::vector<RemovedPage> RemovePage(const Page* page);
  // Removes every page below the page's item; the page stays.
  std::vector<RemovedPage> RemoveChildPages(const Page* page);
  // Removes the page of the first entry until the list is empty.
  std::vector<RemovedPage> RemoveAllPages();

 private:
  struct Item {
    TreeItemHandle parent = TVI_ROOT;
    std::vector<TreeItemHandle> children;
    PageEntry* entry = nullptr;
  };
  std::vector<TreeItemHandle>& ChildList(TreeItemHandle parent);
  void RemoveItemTree(TreeItemHandle item, std::vector<RemovedPage>& out);
  void EraseEntry(PageEntry* entry);
  void EraseItem(TreeItemHandle item);

  std::vector<std::unique_ptr<PageEntry>> entries_;
  std::map<TreeItemHandle, Item> items_;
  std::vector<TreeItemHandle> rootChildren_;
  std::unordered_map<const Page*, TreeItemHandle> pageItems_;
  TreeItemHandle nextItem_ = 1;
};

// The splitter's stored offset is applied only within -before .. +after.
inline constexpr int kSplitterRangeBefore = 100;
inline constexpr int kSplitterRangeAfter = 100;
inline constexpr int kSplitterPositionDefault = -1000;
bool SplitterOffsetApplies(int offset, int before = kSplitterRangeBefore,
                           int after = kSplitterRangeAfter);

// The registry section of a window's placement and splitter offset.
std::string ScreenSection(const std::string& registryName);

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

// The 44-byte window placement record: length, flags, show state, minimum and maximum
// points and the normal rectangle, each a 32-bit little-endian value.
inline constexpr size_t kPlacementSize = 44;
inline constexpr uint32_t SW_SHOWNORMAL = 1;
inline constexpr uint32_t SW_SHOWMINIMIZED = 2;
inline constexpr uint32_t SW_SHOWMAXIMIZED = 3;
struct WindowPlacement {
  uint32_t length = kPlacementSize;
  uint32_t flags = 0;
  uint32_t showCmd = SW_SHOWNORMAL;
  int32_t minX = -1, minY = -1;
  int32_t maxX = -1, maxY = -1;
  Rect normal;
  bool operator==(const WindowPlacement&) const = default;
};
std::vector<uint8_t> EncodePlacement(const WindowPlacement& p);
// Nothing for a value that is not 44 bytes or whose length field is not 44.
std::optional<WindowPlacement> DecodePlacement(const std::vector<uint8_t>& bytes);

// Minimum tracking size of the host while an edge or corner is dragged.
enum class SizingEdge { Left = 1, Right, Top, TopLeft, TopRight, Bottom, BottomLeft, BottomRight };
inline constexpr int kMinWidth = 640;
inline constexpr int kMinHeight = 480;
void ApplyMinimumSize(Rect& r, SizingEdge edge, int minWidth = kMinWidth, int minHeight = kMinHeight);

// Scrolling a page that is larger than its window.
enum class ScrollCode { LineUp = 0, LineDown, PageUp, PageDown, ThumbPosition, ThumbTrack, Top, Bottom, EndScroll };
// The scroll range: the hidden size when the client is smaller than the full size.
int ScrollRange(int clientSize, int fullSize);
// The scroll bar's page: range / 10.
int ScrollBarPage(int range);
// How far one scroll action moves (hidden = full size - client size).
int ScrollStep(ScrollCode code, int position, int hidden, int thumbPosition);

// Tool tip of a command string: the text after the line break, at most 80 characters.
std::string ToolTipFromCommandString(const std::string& text);
// The first max characters of a UTF-8 text.
std::string CutChars(const std::string& text, size_t max);
inline constexpr size_t kTreeItemTextMax = 254;

}  // namespace ui
