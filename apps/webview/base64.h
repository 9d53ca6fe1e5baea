// Base64 (RFC 4648, with padding), the form a frame's PNG takes in a page's
// event stream.
#pragma once

#include <string>

namespace webview {

std::string Base64(const std::string &bytes);

}  // namespace webview
