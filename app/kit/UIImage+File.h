#pragma once

#include <filesystem>
#include <memory>

#include "platform/ui/Image.h"

namespace ImageFile {

// The image file at path, or else the double-resolution file beside it ("a/b.png" tries
// "a/b@2x.png"); null when neither loads.
std::shared_ptr<ui::Image> pz_ImageWithContentsOfFile(const std::filesystem::path& path);

} // namespace ImageFile
