#include "ui/tarn_fonts.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

void installTarnFonts()
{
    bool loaded = false;
    const QDir fonts(QStringLiteral(":/assets/fonts"));
    for (const QString& file : fonts.entryList({ QStringLiteral("*.otf") }))
        loaded |= QFontDatabase::addApplicationFont(fonts.filePath(file)) >= 0;
    if (loaded)
        QGuiApplication::setFont(QFont(QStringLiteral("Inter")));
}
