#include "platform/uAnsiCodePage.h"
#include <gtest/gtest.h>

TEST(AnsiCodePage, ValidUtf8)
{
    struct Case {
        QByteArray bytes;
        bool valid;
    };
    const Case cases[] = {
        { QByteArray(), true },
        { "plain ASCII, long enough for the eight-byte steps", true },
        { "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true },
        { "Caf\xE9", false },             // Latin-1
        { "Caf\xC3", false },             // cut off at the very end
        { "\xE2\x82", false },           // cut off at the very end, three-byte form
        { "\xC0\xAF", false },           // overlong
        { "\xED\xA0\x80", false },      // a surrogate
        { "\xF4\x90\x80\x80", false }, // past U+10FFFF
        { "\x80", false },                // a lone continuation byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes.toHex().toStdString();
}

TEST(AnsiCodePage, Utf8OrWindows1252)
{
    struct Case {
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        { "Caf\xC3\xA9 \xE2\x82\xAC", QStringLiteral("Café €") },
        // Not UTF-8: the whole text is Windows-1252, its euro sign and curly quotes included.
        { "\x80 \x93quoted\x94 Caf\xE9", QStringLiteral("€ “quoted” Café") },
        { "\x81\x8D\x8F\x90\x9D\xFF", QStringLiteral("\u0081\u008D\u008F\u0090\u009D\u00FF") },
        // One invalid byte makes the whole text Windows-1252, the UTF-8 pairs too.
        { "\xC3\xA9\xE9", QStringLiteral("\u00C3\u00A9\u00E9") },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8OrWindows1252ToUnicode(c.bytes), c.text) << c.bytes.toHex().toStdString();
}
