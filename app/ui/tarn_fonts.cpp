#include "ui/tarn_fonts.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QResource>

namespace {

// The face's bytes where the program already holds them: an uncompressed resource is used in
// place instead of being copied onto the heap (five faces, 1.3 MB, for the program's life).
QByteArray faceData(const QString& path)
{
    const QResource resource(path);
    if (resource.compressionAlgorithm() == QResource::NoCompression)
        return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size());
    return resource.uncompressedData();
}

} // namespace

void installTarnFonts()
{
    bool loaded = false;
    const QDir fonts(QStringLiteral(":/assets/fonts"));
    for (const QString& file : fonts.entryList({ QStringLiteral("*.otf") }))
        loaded |= QFontDatabase::addApplicationFontFromData(faceData(fonts.filePath(file))) >= 0;
    if (loaded)
        QGuiApplication::setFont(QFont(QStringLiteral("Inter")));
}
