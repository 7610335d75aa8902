#pragma once
// Writing a picture to a PNG file, with the system's reason when that fails. Qt's own image
// writer does not see an error that shows only when its buffered bytes reach the disk (a full
// disk, /dev/full), and would report such a picture as written.

#include <QImage>
#include <string>

namespace irtouch {

// Empty when the whole file was written; otherwise why not, such as "No space left on device".
std::string WritePngFile(const QImage& image, const std::string& path);

}  // namespace irtouch
