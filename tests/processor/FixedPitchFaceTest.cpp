// The faces the file views draw and print in: fixed-pitch on screen and on paper, whatever face
// the machine's generic monospace family falls to (CTest runs these tests a second time on a font
// configuration whose monospace family is a proportional face).
#include "processor/ZViewFil.h"
#include "processor/uFixedPitchFont.h"
#include "processor/uTextFileView.h"
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A face lines columns up when the font system reports it fixed-pitch and a narrow and a wide
// letter take the same room.
::testing::AssertionResult LinesColumnsUp(const QFontInfo& info, const QFontMetricsF& metrics)
{
    const qreal narrow = metrics.horizontalAdvance(QStringLiteral("iiiiiiiiii"));
    const qreal wide = metrics.horizontalAdvance(QStringLiteral("MMMMMMMMMM"));
    if (info.fixedPitch() && qAbs(narrow - wide) < 0.01)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "face " << info.family().toStdString()
                                         << (info.fixedPitch() ? " (fixed-pitch)" : " (proportional)")
                                         << ": ten i " << narrow << ", ten M " << wide;
}

::testing::AssertionResult OnScreen(const QFont& font)
{
    return LinesColumnsUp(QFontInfo(font), QFontMetricsF(font));
}

// On the printer, as the printout sets it up: a painter on a PDF printer given the font.
::testing::AssertionResult OnPaper(const QFont& font)
{
    QTemporaryDir tmp;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(tmp.filePath(QStringLiteral("face.pdf")));
    QPainter painter;
    if (!painter.begin(&printer))
        return ::testing::AssertionFailure() << "the PDF printer did not start";
    painter.setFont(font);
    const ::testing::AssertionResult result = LinesColumnsUp(painter.fontInfo(), QFontMetricsF(painter.fontMetrics()));
    painter.end();
    return result;
}

} // namespace

TEST(FixedPitchFace, TheFileViewsDrawAndPrintInAFixedPitchFace)
{
    TZViewLogForm viewer;
    TTextFileView content;
    const struct {
        const char* View;
        QFont Font;
    } cases[] = {
        {"the file viewer window", viewer.Viewer1->TextFont()},
        {"the Files Browser's Content pane", content.TextFont()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.View);
        EXPECT_EQ(c.Font.pointSize(), 8);
        EXPECT_TRUE(OnScreen(c.Font));
        EXPECT_TRUE(OnPaper(c.Font));
    }
}

TEST(FixedPitchFace, AFixedPitchFamilyIsKeptAndAProportionalOneReplaced)
{
    // Both families come with the Liberation fonts that scripts/setup installs.
    const QFont mono = FixedPitchFont(QStringLiteral("Liberation Mono"), 11);
    EXPECT_EQ(QFontInfo(mono).family(), QStringLiteral("Liberation Mono"));
    EXPECT_EQ(mono.pointSize(), 11);

    const QFont insteadOfSans = FixedPitchFont(QStringLiteral("Liberation Sans"), 11);
    EXPECT_NE(QFontInfo(insteadOfSans).family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(insteadOfSans.pointSize(), 11);
    EXPECT_TRUE(OnScreen(insteadOfSans));
    EXPECT_TRUE(OnPaper(insteadOfSans));
}
