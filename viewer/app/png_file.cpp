#include "viewer/app/png_file.h"

#include <QBuffer>
#include <QByteArray>

#include "composition/output_files.h"

namespace irtouch {

std::string WritePngFile(const QImage& image, const std::string& path) {
    // The picture is encoded in memory first, so that every byte of the file goes through a
    // write whose result is checked. The path is used as the bytes it was given in.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return "the picture could not be encoded as PNG";
    return WriteOutputFile(path, png);
}

}  // namespace irtouch
