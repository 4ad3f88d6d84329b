/*
 * Loads an image from a path, falling back to the double-resolution sibling when the plain file
 * does not load.
 */
#include "app/kit/UIImage+File.h"

namespace ImageFile {

std::shared_ptr<ui::Image> pz_ImageWithContentsOfFile(const std::filesystem::path& path)
{
    if (auto image = ui::Image::fromFile(path))
        return image;
    // substr(1) drops the dot that extension() includes.
    const std::string extension = path.has_extension() ? path.extension().string().substr(1) : std::string();
    std::filesystem::path doubled = path;
    doubled.replace_filename(path.stem().string() + "@2x." + extension);
    return ui::Image::fromFile(doubled);
}

} // namespace ImageFile
