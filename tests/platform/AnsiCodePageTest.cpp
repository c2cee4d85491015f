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
