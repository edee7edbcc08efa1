// SPDX-License-Identifier: MIT
// Writes the icon files at build time: for the theme one PNG per size and the
// SVG, and for the window the sizes it carries as a source file of pixel words.
#include "artwork/Icon.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>

#include <cstdio>

namespace {

// Desktops want a theme icon's shape clear of the edges of its square: the tile
// fills seven eighths of it, centred on transparent pixels.
int Margin(int size) { return size / 16; }

// An indexed PNG keeps each file a true 16-colour picture, with one more entry for the margin.
QImage ThemeImage(int size)
{
    const int margin = Margin(size);
    TBitmap tile;
    DrawIcon(tile, size - 2 * margin);
    auto opaque = [&](int x, int y) { return QRgb((tile.Scanline(y)[x] & 0xFFFFFFu) | 0xFF000000u); };
    QList<QRgb> table = {qRgba(0, 0, 0, 0)};
    for (int y = 0; y < tile.Height(); ++y)
        for (int x = 0; x < tile.Width(); ++x)
            if (!table.contains(opaque(x, y)))
                table.append(opaque(x, y));
    QImage image(size, size, QImage::Format_Indexed8);
    image.setColorTable(table);
    image.fill(0);
    for (int y = 0; y < tile.Height(); ++y)
        for (int x = 0; x < tile.Width(); ++x)
            image.setPixel(x + margin, y + margin, static_cast<uint>(table.indexOf(opaque(x, y))));
    return image;
}

bool Write(const QString& path, const QByteArray& data)
{
    QDir().mkpath(path.section('/', 0, -2));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The window's sizes as the definition of WindowIconWords, so that the
// program carries them ready and draws nothing for its icon as it starts.
QByteArray WindowIconSource()
{
    QByteArray text = "// SPDX-License-Identifier: MIT\n"
                      "// The window's icon, written by vorlo_make_icons from DrawIcon.\n"
                      "#include \"artwork/Icon.h\"\n\n"
                      "const std::uint32_t WindowIconWords[] = {";
    std::size_t count = 0;
    auto word = [&](std::uint32_t value) {
        text += (count++ % 8 == 0 ? "\n   " : "") + QByteArray(" 0x") + QByteArray::number(value, 16) + ',';
    };
    for (const int size : WindowIconSizes) {
        TBitmap icon;
        DrawIcon(icon, size);
        word(static_cast<std::uint32_t>(size));
        word(static_cast<std::uint32_t>(size));
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                word(icon.Scanline(y)[x]);
    }
    text += "\n};\n\nconst std::size_t WindowIconWordCount = " +
            QByteArray::number(static_cast<qulonglong>(count)) + ";\n";
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--window-icon") {
        if (Write(QString::fromLocal8Bit(argv[2]), WindowIconSource()))
            return 0;
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT-DIR ICON-NAME | --window-icon SOURCE-FILE\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]), name = QString::fromLocal8Bit(argv[2]);
    for (const int size : IconSizes) {
        const QString path = QStringLiteral("%1/%2x%2/apps/%3.png").arg(root).arg(size).arg(name);
        QDir().mkpath(path.section('/', 0, -2));
        if (!ThemeImage(size).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    const QString svg = QStringLiteral("%1/scalable/apps/%2.svg").arg(root, name);
    if (!Write(svg, QByteArray::fromStdString(IconSvg(Margin(IconBaseSize))))) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(svg));
        return 1;
    }
    return 0;
}
