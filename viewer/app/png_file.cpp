#include "viewer/app/png_file.h"

#include <QBuffer>
#include <QByteArray>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_open.h"

namespace irtouch {

namespace {

std::string SystemReason() { return errno != 0 ? std::strerror(errno) : "write failed"; }

}  // namespace

std::string WritePngFile(const QImage& image, const std::string& path) {
    // The picture is encoded in memory first, so that every byte of the file goes through a
    // write whose result is checked here. The path is used as the bytes it was given in.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return "the picture could not be encoded as PNG";

    // Opened so that a named pipe nothing reads from is refused at once rather than waited on.
    std::string why;
    std::FILE* file = OpenFileForWriting(path, why);
    if (file == nullptr) return why;
    errno = 0;
    const auto size = static_cast<size_t>(png.size());
    const bool written = std::fwrite(png.constData(), 1, size, file) == size &&
                         std::fflush(file) == 0;
    std::string reason = written ? std::string() : SystemReason();
    if (std::fclose(file) != 0 && reason.empty()) reason = SystemReason();
    return reason;
}

}  // namespace irtouch
