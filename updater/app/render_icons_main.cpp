// Draws the programs' icons from their SVG files as PNG pictures, for a build that has no SVG
// renderer of its own (the Windows build's Qt has no Qt Svg):
//
//   irtouch-render-icons OUT_FOLDER NAME=FILE.svg:SIZE[,SIZE...] ...
//
// writes OUT_FOLDER/NAME-SIZE.png for each size. Exit 0 when every picture was written.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fputs("usage: irtouch-render-icons OUT_FOLDER NAME=FILE.svg:SIZE[,SIZE...] ...\n",
                   stderr);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const QString request = QString::fromLocal8Bit(argv[i]);
        const qsizetype equals = request.indexOf('=');
        const qsizetype colon = request.lastIndexOf(':');
        if (equals <= 0 || colon <= equals) {
            std::fprintf(stderr, "irtouch-render-icons: cannot read '%s'\n", argv[i]);
            return 2;
        }
        const QString name = request.left(equals);
        QSvgRenderer renderer(request.mid(equals + 1, colon - equals - 1));
        if (!renderer.isValid()) {
            std::fprintf(stderr, "irtouch-render-icons: cannot draw '%s'\n", argv[i]);
            return 1;
        }
        for (const QString& size : request.mid(colon + 1).split(',')) {
            const int pixels = size.toInt();
            QImage picture(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            renderer.render(&painter);
            painter.end();
            const QString file = folder + "/" + name + "-" + size + ".png";
            if (pixels <= 0 || !picture.save(file)) {
                std::fprintf(stderr, "irtouch-render-icons: cannot write %s\n",
                             file.toLocal8Bit().constData());
                return 1;
            }
        }
    }
    return 0;
}
