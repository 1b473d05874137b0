/*
 * Keeps the pages of a host as a list of entries together with a model of the tree that shows
 * them, and holds the window arithmetic that needs no window. The list owns the entries; tree
 * items point to them and a separate map leads from page to item, so removal has to update all
 * three. Pages themselves are not freed here: removals return them, children before parents, for
 * the caller to deal with. The remaining functions convert stored window placements, limit sizes
 * and compute scroll steps.
 */
#include "ui/page_model.h"

#include <algorithm>

#include "platform/text1251.h"

namespace ui {

PageList::PageList() = default;
PageList::~PageList() = default;

PageEntry* PageList::Append(const PageEntry& entry) {
  entries_.push_back(std::make_unique<PageEntry>(entry));
  PageEntry* e = entries_.back().get();
  // A handle copied from the caller's entry would not belong to this tree; InsertTreeItem sets the
  // real one.
  e->treeItem = 0;
  return e;
}

PageEntry* PageList::FindEntry(const Page* page) const {
  for (const auto& e : entries_)
    if (e->page == page) return e.get();
  return nullptr;
}

PageEntry* PageList::EntryOfItem(TreeItemHandle item) const {
  auto it = items_.find(item);
  return it == items_.end() ? nullptr : it->second.entry;
}

// Drops the items but keeps the entries, so the tree can be filled again from them. nextItem_ goes
// on counting, so an old handle does not come to name a new item.
void PageList::ClearTree() {
  items_.clear();
  rootChildren_.clear();
  pageItems_.clear();
  for (auto& e : entries_) e->treeItem = 0;
}

std::vector<TreeItemHandle>& PageList::ChildList(TreeItemHandle parent) {
  if (parent == TVI_ROOT) return rootChildren_;
  // at() throws for an unknown handle, so callers have to pass TVI_ROOT or an item that exists.
  return items_.at(parent).children;
}

TreeItemHandle PageList::InsertTreeItem(PageEntry* entry) {
  if (!entry) return 0;
  // FindTreeItem returns TVI_ROOT for a page without an item, so a child inserted before its
  // parent lands at the top level. Insert parents first.
  TreeItemHandle parent = entry->parentPage ? FindTreeItem(entry->parentPage) : TVI_ROOT;
  if (parent != TVI_ROOT && !items_.count(parent)) parent = TVI_ROOT;
  auto& siblings = ChildList(parent);
  const TreeItemHandle item = nextItem_++;
  auto pos = siblings.end();
  if (entry->insertAfter == TVI_FIRST) {
    pos = siblings.begin();
  } else if (entry->insertAfter != TVI_LAST) {
    auto it = std::find(siblings.begin(), siblings.end(), entry->insertAfter);
    if (it != siblings.end()) pos = it + 1;  // an item that is no sibling: the last place
  }
  siblings.insert(pos, item);
  items_[item] = Item{parent, {}, entry};
  entry->treeItem = item;
  if (entry->page) pageItems_[entry->page] = item;
  return item;
}

// TVI_ROOT stands for both a null page and one that is not in the tree; the result alone does not
// tell them apart.
TreeItemHandle PageList::FindTreeItem(const Page* page) const {
  if (!page || pageItems_.empty()) return TVI_ROOT;
  auto it = pageItems_.find(page);
  return it == pageItems_.end() ? TVI_ROOT : it->second;
}

Page* PageList::GetParentPage(const Page* page) const {
  PageEntry* e = FindEntry(page);
  return e ? e->parentPage : nullptr;
}

// Updates every entry that holds the page and returns how many there were, 0 for an unknown page.
int PageList::SetPageProperty(const Page* page, const PageProperty& property) {
  int n = 0;
  for (auto& e : entries_) {
    if (e->page == page) {
      e->property = property;
      ++n;
    }
  }
  return n;
}

TreeItemHandle PageList::ParentItem(TreeItemHandle item) const {
  auto it = items_.find(item);
  return it == items_.end() ? 0 : it->second.parent;
}

std::vector<TreeItemHandle> PageList::ChildItems(TreeItemHandle item) const {
  if (item == TVI_ROOT) return rootChildren_;
  auto it = items_.find(item);
  return it == items_.end() ? std::vector<TreeItemHandle>{} : it->second.children;
}

// The position counts from 0 among the siblings; -1 means the item is unknown.
int PageList::IndexInParent(TreeItemHandle item) const {
  auto it = items_.find(item);
  if (it == items_.end()) return -1;
  const auto& siblings = it->second.parent == TVI_ROOT ? rootChildren_
                                                       : items_.at(it->second.parent).children;
  auto pos = std::find(siblings.begin(), siblings.end(), item);
  return pos == siblings.end() ? -1 : static_cast<int>(pos - siblings.begin());
}

bool PageList::HasItem(TreeItemHandle item) const { return items_.count(item) != 0; }

// Frees the entry, so anything still needed from it has to be read before the call.
void PageList::EraseEntry(PageEntry* entry) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [entry](const auto& p) { return p.get() == entry; });
  if (it != entries_.end()) entries_.erase(it);
}

// Takes out this item alone. Its children would keep a parent handle that no longer exists, which
// is why RemoveItemTree removes them first.
void PageList::EraseItem(TreeItemHandle item) {
  auto it = items_.find(item);
  if (it == items_.end()) return;
  auto& siblings = ChildList(it->second.parent);
  siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
  items_.erase(it);
}

void PageList::RemoveItemTree(TreeItemHandle item, std::vector<RemovedPage>& out) {
  // The children first, one after another, each with its own subtree.
  for (TreeItemHandle child : ChildItems(item)) RemoveItemTree(child, out);
  PageEntry* entry = EntryOfItem(item);
  // Read now, because EraseEntry frees the entry.
  Page* page = entry ? entry->page : nullptr;
  if (entry) EraseEntry(entry);
  EraseItem(item);
  if (page) {
    auto it = pageItems_.find(page);
    // The page may have been given a newer item since; that mapping has to stay.
    if (it != pageItems_.end() && it->second == item) pageItems_.erase(it);
  }
  out.push_back(RemovedPage{page, item});
}

std::vector<RemovedPage> PageList::RemovePage(const Page* page) {
  std::vector<RemovedPage> out;
  PageEntry* entry = FindEntry(page);
  if (!entry) return out;  // a page that the host does not hold
  if (entry->treeItem && items_.count(entry->treeItem)) {
    RemoveItemTree(entry->treeItem, out);
  } else {
    // An entry without an item has no children in the tree.
    Page* p = entry->page;
    EraseEntry(entry);
    if (p) pageItems_.erase(p);
    out.push_back(RemovedPage{p, 0});
  }
  return out;
}

// Removes everything below the page but keeps the page's own entry and item. An unknown page or
// one without an item gives an empty result.
std::vector<RemovedPage> PageList::RemoveChildPages(const Page* page) {
  std::vector<RemovedPage> out;
  PageEntry* entry = FindEntry(page);
  if (!entry || !entry->treeItem || !items_.count(entry->treeItem)) return out;
  for (TreeItemHandle child : ChildItems(entry->treeItem)) RemoveItemTree(child, out);
  return out;
}

std::vector<RemovedPage> PageList::RemoveAllPages() {
  std::vector<RemovedPage> out;
  while (!entries_.empty()) {
    // Each pass takes the first entry's whole subtree, so the list shrinks until it is empty, and
    // a page removed along with its parent is not visited twice.
    auto part = RemovePage(entries_.front()->page);
    if (part.empty()) {  // cannot happen; never loop for ever
      entries_.erase(entries_.begin());
      continue;
    }
    out.insert(out.end(), part.begin(), part.end());
  }
  ClearTree();
  return out;
}

// Both limits are included: with before = 100 and after = 50, offsets from -100 to 50 apply.
bool SplitterOffsetApplies(int offset, int before, int after) {
  return offset >= -before && offset <= after;
}

std::string ScreenSection(const std::string& registryName) {
  return std::string("Settings\\Screen\\") + (registryName.empty() ? "SettingsDialog" : registryName);
}

namespace {
// Least significant byte first, independent of the machine's byte order; Get32 reads it back the
// same way.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}  // namespace

std::vector<uint8_t> EncodePlacement(const WindowPlacement& p) {
  std::vector<uint8_t> out;
  out.reserve(kPlacementSize);
  // The order of these eleven fields is the stored format and has to match the offsets in
  // DecodePlacement. Negative coordinates pass through uint32_t and come back unchanged.
  for (uint32_t v : {p.length, p.flags, p.showCmd, uint32_t(p.minX), uint32_t(p.minY),
                     uint32_t(p.maxX), uint32_t(p.maxY), uint32_t(p.normal.left),
                     uint32_t(p.normal.top), uint32_t(p.normal.right), uint32_t(p.normal.bottom)})
    Put32(out, v);
  return out;
}

std::optional<WindowPlacement> DecodePlacement(const std::vector<uint8_t>& bytes) {
  if (bytes.size() != kPlacementSize) return std::nullopt;
  const uint8_t* b = bytes.data();
  WindowPlacement p;
  p.length = Get32(b);
  // The total size and the length stored inside must both match, so data of another layout is
  // refused before its fields are used.
  if (p.length != kPlacementSize) return std::nullopt;
  p.flags = Get32(b + 4);
  p.showCmd = Get32(b + 8);
  p.minX = int32_t(Get32(b + 12));
  p.minY = int32_t(Get32(b + 16));
  p.maxX = int32_t(Get32(b + 20));
  p.maxY = int32_t(Get32(b + 24));
  p.normal = Rect{int32_t(Get32(b + 28)), int32_t(Get32(b + 32)), int32_t(Get32(b + 36)),
                  int32_t(Get32(b + 40))};
  return p;
}

// Moves the edge being dragged and leaves the opposite one in place. Dragging the left edge to 450
// with right = 500 and minWidth = 100 puts left back at 400. A side that the drag does not touch
// is not corrected.
void ApplyMinimumSize(Rect& r, SizingEdge edge, int minWidth, int minHeight) {
  if (r.Width() < minWidth) {
    switch (edge) {
      case SizingEdge::Left:
      case SizingEdge::TopLeft:
      case SizingEdge::BottomLeft: r.left = r.right - minWidth; break;
      case SizingEdge::Right:
      case SizingEdge::TopRight:
      case SizingEdge::BottomRight: r.right = r.left + minWidth; break;
      default: break;
    }
  }
  if (r.Height() < minHeight) {
    switch (edge) {
      case SizingEdge::Bottom:
      case SizingEdge::BottomLeft:
      case SizingEdge::BottomRight: r.bottom = r.top + minHeight; break;
      case SizingEdge::Top:
      case SizingEdge::TopLeft:
      case SizingEdge::TopRight: r.top = r.bottom - minHeight; break;
      default: break;
    }
  }
}

int ScrollRange(int clientSize, int fullSize) {
  return clientSize < fullSize ? fullSize - clientSize : 0;
}

int ScrollBarPage(int range) { return range / 10; }

// Returns the signed change to the position, not the new position. With hidden = 1000 a line is 10
// and a page 100; near an end the step shrinks to what is left, so LineUp from position 4 gives
// -4.
int ScrollStep(ScrollCode code, int position, int hidden, int thumbPosition) {
  const int line = hidden / 100;
  const int page = hidden / 10;
  switch (code) {
    case ScrollCode::LineUp:
      if (position > 0) {
        int s = std::min(position, line);
        // Below a hidden size of 100 the line is 0 by integer division; a step of 1 keeps the
        // arrows working.
        return s == 0 ? -1 : -s;
      }
      return 0;
    case ScrollCode::LineDown:
      if (position < hidden) {
        int s = std::min(hidden - position, line);
        return s == 0 ? 1 : s;
      }
      return 0;
    case ScrollCode::PageUp:
      if (position > 0) {
        int s = std::min(position, page);
        return s == 0 ? -10 : -s;
      }
      return 0;
    case ScrollCode::PageDown:
      if (position < hidden) {
        int s = std::min(hidden - position, page);
        return s == 0 ? 10 : s;
      }
      return 0;
    case ScrollCode::ThumbPosition: return thumbPosition - position;
    default: return 0;
  }
}

// The tip is the part between the first and the second line break: "Open a file\nOpen" gives
// "Open". Without a line break there is no tip.
std::string ToolTipFromCommandString(const std::string& text) {
  auto nl = text.find('\n');
  if (nl == std::string::npos) return std::string();
  std::string tip = text.substr(nl + 1);
  auto next = tip.find('\n');
  if (next != std::string::npos) tip.resize(next);
  return CutChars(tip, 80);
}

std::string CutChars(const std::string& text, size_t max) { return text1251::Truncate(text, max); }

}  // namespace ui
