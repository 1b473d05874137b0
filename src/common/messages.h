#pragma once
// Private window messages of the main dialog and the pages: one numbering from
// WM_USER + 1. Every message is sent with wParam 0; the lParam forms are a pointer to a
// PageProperty or an AddPageRequest on the sender's stack, a page pointer, or 0.
#include <cstdint>

#include "platform/window.h"

inline constexpr uint32_t UM_OPERATION_STATE = platform::WM_USER + 1;
inline constexpr uint32_t UM_ADD_CONFIG_PAGE = platform::WM_USER + 2;
inline constexpr uint32_t UM_ADD_ACCESS_PAGE = platform::WM_USER + 3;
inline constexpr uint32_t UM_ADD_ARCHIVE_PAGE = platform::WM_USER + 4;
inline constexpr uint32_t UM_ADD_FIRSTVALUES_PAGE = platform::WM_USER + 5;
inline constexpr uint32_t UM_ADD_TERMINAL_PAGE = platform::WM_USER + 6;
inline constexpr uint32_t UM_RENAME_PAGE = platform::WM_USER + 7;
inline constexpr uint32_t UM_REFRESH_PAGE = platform::WM_USER + 8;
inline constexpr uint32_t UM_ARCHIVE_INFO_READ = platform::WM_USER + 9;
inline constexpr uint32_t UM_DELETE_ANALOG_PARAM = platform::WM_USER + 10;
inline constexpr uint32_t UM_REMOVE_CHILD_PAGES = platform::WM_USER + 11;
inline constexpr uint32_t UM_IMAGE_REPLACED = platform::WM_USER + 12;
inline constexpr uint32_t UM_DELETE_REGULATOR = platform::WM_USER + 13;
// WM_USER + 14 is not used.
inline constexpr uint32_t UM_DELETE_IM = platform::WM_USER + 15;
inline constexpr uint32_t UM_DELETE_SENSDP = platform::WM_USER + 16;
inline constexpr uint32_t UM_DELETE_ALARM = platform::WM_USER + 17;
inline constexpr uint32_t UM_DELETE_DELTA = platform::WM_USER + 18;
inline constexpr uint32_t UM_FIRST_VALUES_READ = platform::WM_USER + 19;
inline constexpr uint32_t UM_ADD_PAGE = platform::WM_USER + 20;
inline constexpr uint32_t UM_SELECT_PAGE = platform::WM_USER + 21;
inline constexpr uint32_t UM_KADM_COM_SETTINGS_READ = platform::WM_USER + 22;
inline constexpr uint32_t UM_KADM_FILTERS_READ = platform::WM_USER + 23;
inline constexpr uint32_t UM_DELETE_NASOS_GROUP = platform::WM_USER + 24;
inline constexpr uint32_t UM_ADD_MANUALCONTROL_PAGE = platform::WM_USER + 25;
inline constexpr uint32_t UM_TERMINAL_SCREEN = platform::WM_USER + 26;
// WM_USER + 27 is not used.

// The framework's idle message: the main dialog sends it to the root pages, which update
// their toolbars and pass it on to their child pages.
inline constexpr uint32_t WM_KICKIDLE = 0x036A;

// PageProperty.treeType of the controller's pages and of the module's pages.
inline constexpr uint8_t TREE_TYPE_RM740 = 32;
inline constexpr uint8_t TREE_TYPE_KADM = 24;
