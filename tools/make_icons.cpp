// SPDX-License-Identifier: MIT
// Writes the icon theme files at build time: one PNG per size and the SVG.
#include "artwork/Icon.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>

#include <cstdio>

namespace {

// An indexed PNG keeps the 32-pixel icon a true 16-colour picture.
QImage ToImage(const TBitmap& picture)
{
    const QImage rgb(reinterpret_cast<const uchar*>(picture.Scanline(0)), picture.Width(), picture.Height(),
                     picture.Width() * 4, QImage::Format_RGB32);
    QList<QRgb> table;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (!table.contains(rgb.pixel(x, y)))
                table.append(rgb.pixel(x, y));
    return rgb.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither | Qt::AvoidDither);
}

bool Write(const QString& path, const QByteArray& data)
{
    QDir().mkpath(path.section('/', 0, -2));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT-DIR ICON-NAME\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]), name = QString::fromLocal8Bit(argv[2]);
    for (const int size : IconSizes) {
        TBitmap picture;
        DrawIcon(picture, size);
        const QString path = QStringLiteral("%1/%2x%2/apps/%3.png").arg(root).arg(size).arg(name);
        QDir().mkpath(path.section('/', 0, -2));
        if (!ToImage(picture).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    const QString svg = QStringLiteral("%1/scalable/apps/%2.svg").arg(root, name);
    if (!Write(svg, QByteArray::fromStdString(IconSvg()))) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(svg));
        return 1;
    }
    return 0;
}
