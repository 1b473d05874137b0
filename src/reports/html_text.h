#pragma once
// Text put into report HTML.
#include <string>
#include <string_view>

namespace reports {

// '&', '<', '>' and '"' as entities; every other byte as it is.
std::string HtmlEscape(std::string_view text);
// The number with `decimals` decimals and a point, whatever the locale.
std::string Fixed(double value, int decimals);

}  // namespace reports
