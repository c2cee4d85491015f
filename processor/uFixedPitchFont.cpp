#include "uFixedPitchFont.h"
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace {

bool DrawsFixedPitch(const QFont& font)
{
    return QFontInfo(font).fixedPitch();
}

// The family at the size, asking the font system for a fixed-pitch face where it must choose.
QFont Typewriter(const QString& family, int pointSize)
{
    QFont font(family, pointSize);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

} // namespace

QFont FixedPitchFont(const QString& family, int pointSize)
{
    const QFont asked = Typewriter(family, pointSize);
    if (DrawsFixedPitch(asked))
        return asked;

    // The desktop's choice; without a desktop theme (offscreen) it is the proportional default.
    QFont desktop = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    desktop.setPointSize(pointSize);
    if (DrawsFixedPitch(desktop))
        return desktop;

    for (const QString& installed : QFontDatabase::families(QFontDatabase::Latin)) {
        if (QFontDatabase::isPrivateFamily(installed) || !QFontDatabase::isFixedPitch(installed))
            continue;
        const QFont font = Typewriter(installed, pointSize);
        if (DrawsFixedPitch(font))
            return font;
    }
    return asked;
}
