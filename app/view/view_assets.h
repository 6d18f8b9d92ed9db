// The page's files, built into the program (generated from web/ by CMake).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace orphy::view {

struct Asset {
  std::string_view name;          // "view.js": the path below the view's root
  std::string_view content_type;
  std::string_view bytes;
};

std::span<const Asset> page_assets();

}  // namespace orphy::view
