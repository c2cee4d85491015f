#include "uFixedPitchFont.h"
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace {

bool DrawsFixedPitch(const QFont& font)
{
    return QFontInfo(font).fixedPitch();
}

} // namespace

QFont FixedPitchFont(const QString& family, int pointSize)
{
    QFont asked(family, pointSize);
    asked.setStyleHint(QFont::TypeWriter);
    asked.setFixedPitch(true);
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
        QFont font(installed, pointSize);
        font.setStyleHint(QFont::TypeWriter);
        font.setFixedPitch(true);
        if (DrawsFixedPitch(font))
            return font;
    }
    return asked;
}
