/*
 * Prepares text and numbers for report HTML: HtmlEscape replaces four ASCII characters byte by
 * byte, so UTF-8 sequences pass intact, and Fixed delegates to ui::FormatFixed.
 */
#include "reports/html_text.h"

#include "ui/numeric_filters.h"

namespace reports {

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c; break;
    }
  }
  return out;
}

std::string Fixed(double value, int decimals) { return ui::FormatFixed(value, decimals); }

}  // namespace reports
