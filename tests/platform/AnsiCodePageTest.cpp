#include "platform/uAnsiCodePage.h"
#include <gtest/gtest.h>

TEST(AnsiCodePage, UnicodeToWindows1252)
{
    struct Case {
        QString text;
        QByteArray ansi;
    };
    const Case cases[] = {
        { QString(), QByteArray() },
        { QStringLiteral("plain ASCII\r\n"), "plain ASCII\r\n" },
        { QStringLiteral("Café, Grüße, ©, \u00A0, ÿ"), "Caf\xE9, Gr\xFC\xDF" "e, \xA9, \xA0, \xFF" },
        // The letters and signs the code page has where Latin-1 has control codes.
        { QStringLiteral("€ ‚ ƒ „ … † ‡ ˆ ‰ Š ‹ Œ Ž ‘ ’ “ ” • – — ˜ ™ š › œ ž Ÿ"),
          "\x80 \x82 \x83 \x84 \x85 \x86 \x87 \x88 \x89 \x8A \x8B \x8C \x8E \x91 \x92 \x93 \x94 \x95 \x96 \x97 \x98 \x99 \x9A \x9B \x9C \x9E \x9F" },
        // Characters it lacks, also the control codes of the bytes it leaves unused: one "?" each.
        { QStringLiteral("\u0081\u008D\u008F\u0090\u009D"), "?????" },
        { QStringLiteral("漢字 😀 Ω"), "?? ? ?" },
        { QStringLiteral("😀é😀"), "?\xE9?" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnicodeToAnsi(c.text), c.ansi) << c.text.toStdString();
}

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
