/*
 * Packs a copy of the image and copies it back only when forced or when packing changed the
 * element counts; otherwise the caller's image stays exactly as it was.
 */
#include "device/image_host.h"

#include <cstring>
#include <vector>

void ApplyImageWithoutPages(uint8_t* image, bool force) {
  constexpr size_t kCountsAt = kElementCountsOffset, kCountsSize = kElementCountsSize;
  std::vector<uint8_t> packed(image, image + kConfigImageSize);
  PackImage(packed.data());
  if (force || std::memcmp(packed.data() + kCountsAt, image + kCountsAt, kCountsSize) != 0)
    std::memcpy(image, packed.data(), kConfigImageSize);
}
