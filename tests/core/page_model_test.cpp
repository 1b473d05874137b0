// The page host's model: page list, tree order, page-to-item map, subtree removal, and
// the host's small rules (splitter range, placement record, minimum size, scroll steps).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/messages.h"
#include "ui/my_property.h"
#include "ui/page_model.h"
#include "ui/page_property.h"

namespace {

using ui::Page;
using ui::PageEntry;
using ui::PageList;

// Distinct opaque page pointers; the model never dereferences them.
Page* P(int n) {
  // Static storage keeps the addresses fixed for the whole run, so P(3) is the same page in every
  // call and test. n must stay between 0 and 63.
  static char pool[64][16];
  return reinterpret_cast<Page*>(pool[n]);
}

// Only fills the record; the test still has to Append it and then call InsertTreeItem to give it a
// place in the tree. A null parent makes a top-level entry, and a null page is allowed too.
PageEntry Entry(Page* page, Page* parent, const std::string& title,
                TreeItemHandle after = TVI_LAST) {
  PageEntry e;
  e.page = page;
  e.parentPage = parent;
  e.title = title;
  e.insertAfter = after;
  return e;
}

// Lists direct children in tree order, which can differ from the order in which the pages were
// appended.
std::vector<std::string> ChildTitles(const PageList& l, TreeItemHandle item) {
  std::vector<std::string> out;
  for (TreeItemHandle c : l.ChildItems(item)) out.push_back(l.EntryOfItem(c)->title);
  return out;
}

// Numbers count from WM_USER, 0x0400, so UM_ADD_PAGE is 0x0414. The table has a gap at 14, between
// UM_DELETE_REGULATOR and UM_DELETE_IM, so a number cannot be taken from a name's position in the
// table.
TEST(PrivateMessages, NumberedFromWmUserInOrder) {
  const std::vector<std::pair<uint32_t, int>> table = {
      {UM_OPERATION_STATE, 1},      {UM_ADD_CONFIG_PAGE, 2},        {UM_ADD_ACCESS_PAGE, 3},
      {UM_ADD_ARCHIVE_PAGE, 4},     {UM_ADD_FIRSTVALUES_PAGE, 5},   {UM_ADD_TERMINAL_PAGE, 6},
      {UM_RENAME_PAGE, 7},          {UM_REFRESH_PAGE, 8},           {UM_ARCHIVE_INFO_READ, 9},
      {UM_DELETE_ANALOG_PARAM, 10}, {UM_REMOVE_CHILD_PAGES, 11},    {UM_IMAGE_REPLACED, 12},
      {UM_DELETE_REGULATOR, 13},    {UM_DELETE_IM, 15},             {UM_DELETE_SENSDP, 16},
      {UM_DELETE_ALARM, 17},        {UM_DELETE_DELTA, 18},          {UM_FIRST_VALUES_READ, 19},
      {UM_ADD_PAGE, 20},            {UM_SELECT_PAGE, 21},           {UM_KADM_COM_SETTINGS_READ, 22},
      {UM_KADM_FILTERS_READ, 23},   {UM_DELETE_NASOS_GROUP, 24},    {UM_ADD_MANUALCONTROL_PAGE, 25},
      {UM_TERMINAL_SCREEN, 26}};
  for (auto [msg, n] : table) EXPECT_EQ(msg, 0x0400u + n) << n;
}

TEST(PageIdentity, ANewRecordIsEmptyAndARequestGoesLast) {
  const PageProperty p;
  EXPECT_EQ(p.owner, nullptr);
  EXPECT_EQ(p.index, 0);
  EXPECT_EQ(p.page, nullptr);
  EXPECT_EQ(p.text, nullptr);
  EXPECT_EQ(p.treeType, 0);
  EXPECT_EQ(p.result, nullptr);
  const AddPageRequest r;
  // The one default here that is not zero or null: a request that sets no position goes after its
  // siblings.
  EXPECT_EQ(r.insertAfter, TVI_LAST);
  EXPECT_EQ(r.runtimeClass, nullptr);
  EXPECT_EQ(r.result, nullptr);
  EXPECT_EQ(r.select, 0);
}

TEST(PageIdentity, AMixInStartsEmptyAndANewPageShowsNoElement) {
  CMyProperty mixin;
  EXPECT_EQ(mixin.pageProperty.index, 0);
  EXPECT_TRUE(mixin.childPages.empty());
  const PageProperty fresh = NewPageIdentity();
  // A default record starts with index 0 but NewPageIdentity sets 123, so one cannot stand in for
  // the other when a page is created.
  EXPECT_EQ(fresh.index, 123);
  EXPECT_EQ(fresh.subKind, 0);
  EXPECT_EQ(fresh.owner, nullptr);
  EXPECT_EQ(fresh.image, nullptr);
  EXPECT_EQ(fresh.device, nullptr);
  EXPECT_EQ(fresh.property, nullptr);
}

// The children grow as a; a b; a c b; d a c b; d a c b e. TVI_FIRST puts d in front, and the
// unknown handle 9999 falls back to the end instead of failing.
TEST(PageList, InsertAfterPlacesRightAfterTheSiblingElseLast) {
  PageList l;
  auto* root = l.Append(Entry(P(1), nullptr, "root"));
  l.InsertTreeItem(root);
  auto* a = l.Append(Entry(P(2), P(1), "a"));
  // The handle exists once the item is inserted, so c can name a as its predecessor only from here
  // on.
  const TreeItemHandle ia = l.InsertTreeItem(a);
  auto* b = l.Append(Entry(P(3), P(1), "b"));
  l.InsertTreeItem(b);
  auto* c = l.Append(Entry(P(4), P(1), "c", ia));  // right after a
  l.InsertTreeItem(c);
  auto* d = l.Append(Entry(P(5), P(1), "d", TVI_FIRST));
  l.InsertTreeItem(d);
  auto* e = l.Append(Entry(P(6), P(1), "e", 9999));  // no such sibling: last
  l.InsertTreeItem(e);
  EXPECT_EQ(ChildTitles(l, root->treeItem), (std::vector<std::string>{"d", "a", "c", "b", "e"}));
  // Positions count from zero among the siblings: d is 0, a is 1, c is 2.
  EXPECT_EQ(l.IndexInParent(c->treeItem), 2);
  EXPECT_EQ(l.ParentItem(root->treeItem), TVI_ROOT);
  EXPECT_EQ(l.ParentItem(c->treeItem), root->treeItem);
  // The page list keeps the order of insertion.
  std::vector<std::string> order;
  for (size_t i = 0; i < l.Size(); ++i) order.push_back(l.At(i)->title);
  EXPECT_EQ(order, (std::vector<std::string>{"root", "a", "b", "c", "d", "e"}));
}

// TVI_ROOT doubles as the answer for "no item", so a caller cannot read it as proof that the page
// exists. The map is filled by InsertTreeItem, not by Append.
TEST(PageList, PageToItemMap) {
  PageList l;
  EXPECT_EQ(l.FindTreeItem(P(1)), TVI_ROOT);  // empty map
  auto* root = l.Append(Entry(P(1), nullptr, "root"));
  EXPECT_EQ(l.FindTreeItem(P(1)), TVI_ROOT);  // no item yet
  const TreeItemHandle item = l.InsertTreeItem(root);
  EXPECT_EQ(l.FindTreeItem(P(1)), item);
  EXPECT_EQ(l.FindTreeItem(nullptr), TVI_ROOT);
  EXPECT_EQ(l.FindTreeItem(P(9)), TVI_ROOT);
  EXPECT_EQ(l.EntryOfItem(item), root);
  // A page-less entry gets an item but no map entry.
  auto* none = l.Append(Entry(nullptr, nullptr, "none"));
  EXPECT_NE(l.InsertTreeItem(none), 0);
  EXPECT_EQ(l.MapSize(), 1u);
  // Null has two meanings here: a top-level page has no parent, and a page the list does not know
  // gives the same answer, as P(9) shows below.
  EXPECT_EQ(l.GetParentPage(P(1)), nullptr);
  auto* child = l.Append(Entry(P(2), P(1), "child"));
  l.InsertTreeItem(child);
  EXPECT_EQ(l.GetParentPage(P(2)), P(1));
  EXPECT_EQ(l.GetParentPage(P(9)), nullptr);
}

// Pages 3 and 5 hang under 2, and 4 under 3. Removing 2 reports 4, 3, 5, 2: children come before
// their parent, so a caller that destroys pages in this order never destroys a parent ahead of its
// child.
TEST(PageList, RemovingAThreeLevelSubtreeGoesDeepestFirst) {
  PageList l;
  for (auto [p, parent, title] : std::vector<std::tuple<int, int, const char*>>{
           {1, 0, "root"}, {2, 1, "list"}, {3, 2, "el1"}, {4, 3, "el1.tab"}, {5, 2, "el2"},
           {6, 1, "other"}, {7, 0, "second root"}}) {
    // Parent 0 in the table stands for none. Rows name parents before their children, so a parent
    // already has its item when a child is inserted.
    auto* e = l.Append(Entry(P(p), parent ? P(parent) : nullptr, title));
    l.InsertTreeItem(e);
  }
  const size_t items = l.ItemCount();
  const auto removed = l.RemovePage(P(2));
  std::vector<Page*> pages;
  for (const auto& r : removed) pages.push_back(r.page);
  EXPECT_EQ(pages, (std::vector<Page*>{P(4), P(3), P(5), P(2)}));
  EXPECT_EQ(l.ItemCount(), items - 4);
  for (int p : {2, 3, 4, 5}) {
    EXPECT_EQ(l.FindEntry(P(p)), nullptr) << p;
    EXPECT_EQ(l.FindTreeItem(P(p)), TVI_ROOT) << p;
  }
  // The returned records still carry the old handles, but only as values; the tree no longer knows
  // them.
  for (const auto& r : removed) EXPECT_FALSE(l.HasItem(r.item));
  EXPECT_EQ(ChildTitles(l, l.FindTreeItem(P(1))), (std::vector<std::string>{"other"}));
  // Seven entries less the four removed leaves root, other and second root.
  EXPECT_EQ(l.Size(), 3u);
  // A page the host does not hold: nothing changes.
  EXPECT_TRUE(l.RemovePage(P(40)).empty());
  EXPECT_EQ(l.Size(), 3u);
}

TEST(PageList, RemoveChildPagesKeepsThePageAndRemoveAllEmptiesEverything) {
  PageList l;
  // Page 1 holds 2 and 4, and 2 holds 3. Removing the children of 1 takes 3, 2 and 4, with 3 first
  // as the deepest, and leaves 1 and 5 for the final sweep.
  for (auto [p, parent] : std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {3, 2}, {4, 1}, {5, 0}}) {
    auto* e = l.Append(Entry(P(p), parent ? P(parent) : nullptr, std::to_string(p)));
    l.InsertTreeItem(e);
  }
  auto removed = l.RemoveChildPages(P(1));
  ASSERT_EQ(removed.size(), 3u);
  EXPECT_EQ(removed[0].page, P(3));
  EXPECT_NE(l.FindEntry(P(1)), nullptr);
  EXPECT_TRUE(l.ChildItems(l.FindTreeItem(P(1))).empty());
  EXPECT_TRUE(l.RemoveChildPages(P(30)).empty());
  removed = l.RemoveAllPages();
  EXPECT_EQ(removed.size(), 2u);
  EXPECT_EQ(l.Size(), 0u);
  EXPECT_EQ(l.ItemCount(), 0u);
  EXPECT_EQ(l.MapSize(), 0u);
}

// Looking up a page without an item gives TVI_ROOT. If RemovePage took that as the start of the
// subtree, it would delete every page, so this case must drop the single entry and report item 0.
TEST(PageList, AnEntryWithoutItemIsRemovedAloneNotTheTopLevel) {
  PageList l;
  auto* a = l.Append(Entry(P(1), nullptr, "a"));
  l.InsertTreeItem(a);
  l.Append(Entry(P(2), nullptr, "registered, no item yet"));
  const auto removed = l.RemovePage(P(2));
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].page, P(2));
  EXPECT_EQ(removed[0].item, 0);
  EXPECT_NE(l.FindEntry(P(1)), nullptr);
  EXPECT_EQ(l.ItemCount(), 1u);
}

// Returns 1 when the page is held and 0 when it is not. The entries have no tree items here, so
// the record can be replaced before the page enters the tree.
TEST(PageList, SetPagePropertyReplacesTheRecordOfThatPage) {
  PageList l;
  l.Append(Entry(P(1), nullptr, "a"));
  l.Append(Entry(P(2), nullptr, "b"));
  PageProperty p;
  p.index = 7;
  p.subKind = 2;
  p.treeType = TREE_TYPE_RM740;
  EXPECT_EQ(l.SetPageProperty(P(2), p), 1);
  EXPECT_EQ(l.SetPageProperty(P(9), p), 0);
  EXPECT_EQ(l.FindEntry(P(2))->property.index, 7);
  EXPECT_EQ(l.FindEntry(P(1))->property.index, 0);
}

// Both limits, -100 and 100, still apply. The default position has to lie outside the range, so
// that an unset splitter is left alone.
TEST(HostRules, SplitterOffsetRange) {
  const std::vector<std::pair<int, bool>> table = {{-1000, false}, {-101, false}, {-100, true}, {0, true},
                                                   {100, true},    {101, false},  {55, true}};
  for (auto [offset, applies] : table) EXPECT_EQ(ui::SplitterOffsetApplies(offset), applies) << offset;
  EXPECT_FALSE(ui::SplitterOffsetApplies(ui::kSplitterPositionDefault));
}

// An empty name falls back to the SettingsDialog section, so hosts without a name share one stored
// placement.
TEST(HostRules, ScreenSection) {
  EXPECT_EQ(ui::ScreenSection("MainDialog"), "Settings\\Screen\\MainDialog");
  EXPECT_EQ(ui::ScreenSection(""), "Settings\\Screen\\SettingsDialog");
}

// The record is eleven 32-bit values: its own length at 0, showCmd at 8, the minimum point from 12
// and the normal rectangle from 28 in the order left, top, right, bottom. The top of -20 is
// FFFFFFEC, which puts EC at 32 and FF at 35.
TEST(HostRules, PlacementRecordIs44LittleEndianBytes) {
  ui::WindowPlacement p;
  p.showCmd = ui::SW_SHOWMAXIMIZED;
  p.normal = ui::Rect{10, -20, 650, 0x01020304};
  const auto bytes = ui::EncodePlacement(p);
  ASSERT_EQ(bytes.size(), 44u);
  EXPECT_EQ(bytes[0], 44);
  EXPECT_EQ(bytes[8], 3);
  EXPECT_EQ(bytes[12], 0xFF);  // minimum point -1
  EXPECT_EQ(bytes[28], 10);
  EXPECT_EQ(bytes[32], 0xEC);  // -20
  EXPECT_EQ(bytes[35], 0xFF);
  EXPECT_EQ(bytes[40], 0x04);
  EXPECT_EQ(bytes[43], 0x01);
  EXPECT_EQ(ui::DecodePlacement(bytes), p);
  // Two separate checks are tested: the buffer must have 44 bytes, and the length stored in its
  // first field must also say 44.
  auto shorter = bytes;
  shorter.pop_back();
  EXPECT_FALSE(ui::DecodePlacement(shorter));
  auto wrongLength = bytes;
  wrongLength[0] = 40;
  EXPECT_FALSE(ui::DecodePlacement(wrongLength));
  EXPECT_FALSE(ui::DecodePlacement({}));
}

// The minimum is 640 by 480. The edge opposite the dragged one stays, so dragging the left edge to
// a width of 500 gives left = 800 - 640 = 160. Dragging the top to a height of 300 gives top = 300
// - 480 = -180, and a negative result is accepted. A size above the minimum passes unchanged.
TEST(HostRules, MinimumSizeMovesTheDraggedEdgeBack) {
  using E = ui::SizingEdge;
  struct Case {
    E edge;
    ui::Rect in, out;
  };
  const std::vector<Case> table = {
      {E::Left, {300, 0, 800, 600}, {160, 0, 800, 600}},   // 500 wide: right edge stays
      {E::TopLeft, {300, 0, 800, 600}, {160, 0, 800, 600}},
      {E::BottomLeft, {300, 100, 800, 400}, {160, 100, 800, 580}},
      {E::Right, {100, 0, 600, 600}, {100, 0, 740, 600}},
      {E::TopRight, {100, 200, 600, 600}, {100, 120, 740, 600}},
      {E::Bottom, {0, 100, 800, 300}, {0, 100, 800, 580}},
      {E::Top, {0, 100, 800, 300}, {0, -180, 800, 300}},
      {E::BottomRight, {0, 0, 900, 700}, {0, 0, 900, 700}},
  };
  for (const auto& c : table) {
    ui::Rect r = c.in;
    ui::ApplyMinimumSize(r, c.edge);
    EXPECT_EQ(r, c.out) << int(c.edge);
  }
}

TEST(ScrollSteps, LineAndPageStepsFollowTheHiddenSize) {
  using C = ui::ScrollCode;
  struct Case {
    C code;
    // position is the current offset, hidden the length that does not fit in the window, and thumb
    // an absolute target. The result is a signed distance to move, not a new position, so a thumb
    // at 400 from position 100 gives 300.
    int position, hidden, thumb, step;
  };
  // A line is a hundredth of the hidden size and a page a tenth. The fallbacks of one and ten
  // pixels replace a quotient of 0; they are not minimums, since a hidden size of 50 gives a page
  // step of 5. From 995 of 1000 a line step of 10 is cut to the 5 that remain.
  const std::vector<Case> table = {
      {C::LineDown, 0, 50, 0, 1},       // 50 / 100 = 0: one pixel
      {C::PageDown, 0, 50, 0, 5},       // 50 / 10
      {C::PageDown, 0, 9, 0, 10},       // 9 / 10 = 0: ten pixels
      {C::LineDown, 995, 1000, 0, 5},   // 10 would pass the end
      {C::PageDown, 995, 1000, 0, 5},
      {C::LineDown, 1000, 1000, 0, 0},  // at the end
      {C::LineUp, 0, 1000, 0, 0},
      {C::LineUp, 5, 1000, 0, -5},
      {C::LineUp, 500, 1000, 0, -10},
      {C::LineUp, 3, 50, 0, -1},
      {C::PageUp, 500, 1000, 0, -100},
      {C::PageUp, 30, 1000, 0, -30},
      {C::PageUp, 3, 9, 0, -10},
      {C::ThumbPosition, 100, 1000, 400, 300},
      {C::ThumbTrack, 100, 1000, 400, 0},  // the thumb moves, the page does not
      {C::Top, 100, 1000, 0, 0},
      {C::EndScroll, 100, 1000, 0, 0},
      {C::LineDown, 0, -20, 0, 0},  // the page is smaller than its window
  };
  for (const auto& c : table)
    EXPECT_EQ(ui::ScrollStep(c.code, c.position, c.hidden, c.thumb), c.step)
        << int(c.code) << " pos " << c.position << " hidden " << c.hidden;
}

TEST(ScrollSteps, RangeAndBarPage) {
  // The window size comes first and the page size second: 400 - 300 = 100. A page that fits gives
  // 0, never a negative range.
  EXPECT_EQ(ui::ScrollRange(300, 400), 100);
  EXPECT_EQ(ui::ScrollRange(400, 400), 0);
  EXPECT_EQ(ui::ScrollRange(500, 400), 0);
  EXPECT_EQ(ui::ScrollBarPage(100), 10);
  // Integer division by ten, with no fallback here: 9 gives 0, although a page step over the same
  // hidden size moves ten pixels.
  EXPECT_EQ(ui::ScrollBarPage(9), 0);
}

// Takes a string because "ж" is two bytes in UTF-8, and the std::string fill constructor repeats a
// single char.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The tip is the second line: without a break it is empty, and a further break ends it, so
// "a\nb\nc" gives "b". The limit counts characters: 90 Cyrillic letters are cut to 80, which is
// 160 bytes, while a cut at 80 bytes would leave 40 letters.
TEST(CommandStrings, ToolTipIsTheTextAfterTheLineBreakCutTo80) {
  const std::string longTip(100, 'x');
  const std::vector<std::pair<std::string, std::string>> table = {
      {"Подключиться к контроллеру\nПодключиться", "Подключиться"},
      {"status only", ""},
      {"status\n" + longTip, std::string(80, 'x')},
      {"a\nb\nc", "b"},
      {"\n" + Repeat("ж", 90), Repeat("ж", 80)},  // characters, not bytes
  };
  for (const auto& [in, out] : table) EXPECT_EQ(ui::ToolTipFromCommandString(in), out) << in;
}

}  // namespace
