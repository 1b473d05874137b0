#pragma once
// What the configuration file and the validation need from the owner of the
// configuration image (the controller operation): applying the image and rebuilding the
// configuration pages around a wholesale replacement.
#include "device/config_image.h"

class IConfigImageHost {
 public:
  virtual ~IConfigImageHost() = default;
  // Packs a copy of the image; when its element counts change (or force is set) the
  // packed copy replaces the image and the configuration pages are rebuilt.
  virtual void ApplyImage(uint8_t* image, bool force) = 0;
  // Called right before the image is overwritten as a whole: the configuration pages
  // that show it are taken down.
  virtual void BeforeImageReplaced() = 0;
  // Called right after: the pages are told that the image was replaced.
  virtual void AfterImageReplaced() = 0;
};

// ApplyImage for an image that no page shows: packs a copy and takes it over when the
// element counts changed or force is set.
void ApplyImageWithoutPages(uint8_t* image, bool force);
