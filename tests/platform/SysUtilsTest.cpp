/*
 * Checks the integer parsing helpers and the error types. StrToInt takes decimal, "$" and "0x"
 * hexadecimal with an optional sign and leading blanks, and it throws EConvertError on anything
 * else. StrToIntDef and TryStrToInt must accept and refuse exactly the same texts. The remaining
 * tests check the text that EInOutError and ExceptionMessage give.
 */
#include "platform/uSysUtils.h"
#include <cerrno>
#include <climits>
#include <gtest/gtest.h>

TEST(StrToInt, AcceptsDecimalAndHexadecimalSpellings)
{
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        { "0", 0 }, { "42", 42 }, { "  42", 42 }, { "+7", 7 }, { "-5", -5 }, { "007", 7 },
        { "2147483647", INT_MAX }, { "-2147483648", INT_MIN },
        { "$1A", 26 }, { "0x1a", 26 }, { "0X1A", 26 }, { "-$10", -16 },
        // Hexadecimal spells the 32-bit pattern, so the top bit gives a negative value.
        { "0xFFFFFFFF", -1 }, { "$80000000", INT_MIN }, { "-0x80000000", INT_MIN }, { "-0x7FFFFFFF", -INT_MAX },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StrToInt(QString::fromLatin1(c.text)), c.expected) << c.text;
        EXPECT_EQ(StrToIntDef(QString::fromLatin1(c.text), 99), c.expected) << c.text;
    }
}

TEST(StrToInt, RefusesEverythingElseWithTheConversionError)
{
    // Leading blanks are accepted but a trailing blank is not. The decimal values just outside the
    // int range are refused, as is hexadecimal wider than 32 bits. A digit from outside ASCII and
    // exponent or decimal-point forms are refused as well.
    for (const char* text : { "", " ", "-", "+", "$", "0x", "abc", "12a", "1 ", "1.5", "--1", "2147483648",
             "-2147483649", "0x100000000", "$G", "\xD9\xA3" /* Arabic-Indic three */, "1e3" }) {
        const QString s = QString::fromUtf8(text);
        EXPECT_EQ(StrToIntDef(s, 99), 99) << text;
        // The starting value is set only so that the variable is initialised; the test checks just
        // the false result.
        int value = 5;
        EXPECT_FALSE(TryStrToInt(s, value)) << text;
        try {
            StrToInt(s);
            ADD_FAILURE() << "no error for " << text;
        } catch (const EConvertError& e) {
            // The message quotes the refused text as given, including blanks or non-ASCII
            // characters.
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid integer value").arg(s));
        }
    }
}

TEST(EInOutError, NamesTheSystemErrorAndThePath)
{
    const EInOutError e = EInOutError::fromErrno(ENOENT, QStringLiteral("/no/such"));
    EXPECT_EQ(e.ErrorCode(), ENOENT);
    EXPECT_TRUE(e.Message().endsWith(QStringLiteral(": /no/such"))) << e.Message().toStdString();
    EXPECT_EQ(QString::fromStdString(e.what()), e.Message());
}

TEST(ExceptionMessage, GivesTheTextAUserSeesOfAnyException)
{
    // The lambda rethrows inside a try block so that ExceptionMessage receives a live
    // std::exception_ptr for each kind of thrown value.
    auto messageOf = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            return ExceptionMessage(std::current_exception());
        }
        return QStringLiteral("nothing thrown");
    };
    EXPECT_EQ(messageOf([] { throw EInOutError(QStringLiteral("Permission denied: /x/Ä/"), EACCES); }), QStringLiteral("Permission denied: /x/Ä/"));
    EXPECT_EQ(messageOf([] { throw std::runtime_error("bad_alloc in parser"); }), QStringLiteral("bad_alloc in parser"));
    // A thrown value that is not an exception class gets the generic text.
    EXPECT_EQ(messageOf([] { throw 42; }), QStringLiteral("Unknown error"));
}
