#include "platform/uMessageBus.h"
#include "util/Zstrrtns.h"
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>
#include <clocale>
#include <cmath>
#include <string>
#include <limits>
#include <gtest/gtest.h>

namespace {

struct TFixedCase {
    double value;
    quint16 width;
    quint16 decimals;
    const char* expected;
};

} // namespace

TEST(FloatToFixedStr, DigitsRoundingAndPadding)
{
    const TFixedCase cases[] = {
        { 7, 10, 0, "         7" },
        { 12345, 3, 0, "12345" }, // a longer text is not cut
        // The first dropped digit of the exact value rounds half up, not to even as printf does.
        { 2.5, 0, 0, "3" },
        { 0.5, 0, 0, "1" },
        { 1.5, 0, 0, "2" },
        { -2.5, 0, 0, "-3" },
        { 0.125, 0, 2, "0.13" },
        { -0.125, 7, 2, "  -0.13" },
        { 0.375, 0, 2, "0.38" },
        { 1.005, 0, 2, "1.00" }, // the double lies just below 1.005
        { 0.005, 0, 2, "0.01" }, // and this one just above 0.005
        { 0.004, 0, 2, "0.00" },
        { 0.0004, 0, 2, "0.00" },
        { 1e-300, 0, 2, "0.00" },
        { 999.9996, 0, 3, "1000.000" }, // the carry runs through every digit
        { 123.456, 0, 1, "123.5" },
        { 0, 0, 3, "0.000" },
        { -0.0, 0, 1, "0.0" },
        { -0.001, 0, 2, "0.00" }, // rounds to zero: no sign
        { 3, 0, 4, "3.0000" },
        // At most 18 significant digits; the places after them are zeros.
        { 1e20, 0, 0, "100000000000000000000" },
        { 123456789012345678901.0, 0, 2, "123456789012345684000.00" },
        { 0.1, 0, 20, "0.10000000000000000600" },
        { 1.0 / 3.0, 0, 20, "0.33333333333333331500" },
        // From 1E36 on the number comes out in exponent notation.
        { 1e36, 0, 2, "1.00000000000000004E36" }, // the double lies above 1E36
        { -1.5e40, 8, 0, "-1.50000000000000011E40" },
        { 0x1p200, 0, 0, "1.60693804425899028E60" },
        { 1.2345678901234567e300, 0, 0, "1.2345678901234567E300" },
    };
    for (const TFixedCase& c : cases)
        EXPECT_EQ(FloatToFixedStr(c.value, c.width, c.decimals), QString::fromLatin1(c.expected))
            << c.value << " width " << c.width << " decimals " << c.decimals;

    const QString below = FloatToFixedStr(9.99e35, 0, 0);
    EXPECT_EQ(below.size(), 36);
    EXPECT_FALSE(below.contains(QLatin1Char('E')));
    EXPECT_TRUE(below.endsWith(QStringLiteral("000000000000000000"))) << qPrintable(below);

    EXPECT_EQ(FloatToFixedStr(std::numeric_limits<double>::quiet_NaN(), 5, 2), QStringLiteral("  NAN"));
    EXPECT_EQ(FloatToFixedStr(std::numeric_limits<double>::infinity(), 0, 2), QStringLiteral("INF"));
    EXPECT_EQ(FloatToFixedStr(-std::numeric_limits<double>::infinity(), 0, 2), QStringLiteral("-INF"));
}

TEST(FloatToFixedStr, WidthAndDecimalsAreCapped)
{
    EXPECT_EQ(FloatToFixedStr(1, 300, 0), QString(254, QLatin1Char(' ')) + QLatin1Char('1'));
    const QString many = FloatToFixedStr(0.5, 0, 300);
    EXPECT_EQ(many, QStringLiteral("0.5") + QString(215, QLatin1Char('0')));
}

TEST(FloatToFixedStr, PointWhateverTheLocale)
{
    // Qt sets the C library's locale from the environment; the text must not follow it. Without
    // an installed locale that writes a decimal comma, one is compiled into a temporary folder.
    QTemporaryDir locales;
    const QByteArray savedPath = qgetenv("LOCPATH");
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        QProcess::execute(QStringLiteral("localedef"),
            { QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"), QStringLiteral("UTF-8"), locales.filePath(QStringLiteral("de_DE.UTF-8")) });
        qputenv("LOCPATH", locales.path().toLocal8Bit());
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
            qputenv("LOCPATH", savedPath);
            GTEST_SKIP() << "no locale with a decimal comma can be had";
        }
    }
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    const QString text = FloatToFixedStr(1234.5, 0, 2);
    const QString exponent = FloatToFixedStr(0x1p200, 0, 0);
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (savedPath.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", savedPath);
    EXPECT_STREQ(probe, "0,5"); // the locale is in force
    EXPECT_EQ(text, QStringLiteral("1234.50"));
    EXPECT_EQ(exponent, QStringLiteral("1.60693804425899028E60"));
}

namespace {

struct TFieldCase {
    const char* s;
    const char* delim;
    quint32 n;
    const char* field;
    quint32 count;
};

} // namespace

TEST(DelimField, FieldsAndCounts)
{
    const TFieldCase cases[] = {
        { "a~|~b~|~c", "~|~", 2, "b", 3 },
        { "a~|~b~|~c", "~|~", 3, "c", 3 },
        { "a~|~b~|~c", "~|~", 4, "", 3 },
        { "a~|~b~|~c", "~|~", 0, "a", 3 },
        { "a~|~b~|~c", "~|~", 1, "a", 3 },
        { "abc", ",", 1, "abc", 1 },
        { "", ",", 1, "", 1 },
        { "", ",", 2, "", 1 },
        { "a,,b", ",", 2, "", 3 },
        { "a,,b", ",", 3, "b", 3 },
        { "a,", ",", 2, "", 2 },
        { ",a", ",", 1, "", 2 },
        { ",a", ",", 2, "a", 2 },
        { "aaa", "aa", 1, "", 2 }, // occurrences do not overlap
        { "aaa", "aa", 2, "a", 2 },
        { "abc", "", 1, "abc", 1 }, // an empty delimiter is never found
        { "abc", "", 2, "", 1 },
        { " x , y ", ",", 2, " y ", 2 }, // nothing is trimmed
        { "A,a", "A", 2, ",a", 2 },      // case-sensitive
    };
    for (const TFieldCase& c : cases) {
        const QString s = QString::fromUtf8(c.s);
        const QString delim = QString::fromUtf8(c.delim);
        EXPECT_EQ(DelimField(s, delim, c.n), QString::fromUtf8(c.field)) << c.s << " / " << c.delim << " / " << c.n;
        EXPECT_EQ(DelimFieldCount(s, delim), c.count) << c.s << " / " << c.delim;
    }
}

TEST(DelimField, SeventyThousandFieldsDoNotWrapAt16Bits)
{
    // Field n holds the number n, so a count or field number cut to 16 bits names another field.
    QStringList fields;
    for (int i = 1; i <= 70000; ++i)
        fields << QString::number(i);
    const QString text = fields.join(QLatin1Char(';'));
    EXPECT_EQ(DelimFieldCount(text, QStringLiteral(";")), 70000u);
    EXPECT_EQ(DelimField(text, QStringLiteral(";"), 1), QStringLiteral("1"));
    EXPECT_EQ(DelimField(text, QStringLiteral(";"), 65535), QStringLiteral("65535"));
    EXPECT_EQ(DelimField(text, QStringLiteral(";"), 65536), QStringLiteral("65536"));
    EXPECT_EQ(DelimField(text, QStringLiteral(";"), 70000), QStringLiteral("70000"));
    EXPECT_EQ(DelimField(text, QStringLiteral(";"), 70001), QString());
    EXPECT_EQ(LeftChars(text, 70000).size(), 70000);
    EXPECT_EQ(LeftChars(text, 70000), text.left(70000));
}

TEST(StringRoutines, Examples)
{
    EXPECT_EQ(LeftChars(QStringLiteral("abc"), 5), QStringLiteral("abc"));
    EXPECT_EQ(LeftChars(QStringLiteral("abc"), 3), QStringLiteral("abc"));
    EXPECT_EQ(LeftChars(QStringLiteral("abc"), 2), QStringLiteral("ab"));
    EXPECT_EQ(LeftChars(QStringLiteral("abc"), 0), QString());

    EXPECT_EQ(RepeatChar(3, QLatin1Char('#')), QStringLiteral("###"));
    EXPECT_EQ(RepeatChar(0, QLatin1Char('#')), QString());
    EXPECT_EQ(RepeatChar(-4, QLatin1Char('#')), QString());
    EXPECT_EQ(RepeatChar(2, QChar(0x00E4)), QStringLiteral("ää"));

    // nullptr stands for the null text, which is an empty text like any other.
    const struct {
        const char* s;
        const char* p;
        bool prefix;
        bool suffix;
    } affixes[] = {
        { "ab", "xab", false, false }, // longer than S
        { "", "", true, true },
        { nullptr, "", true, true },
        { "", nullptr, true, true },
        { nullptr, nullptr, true, true },
        { nullptr, "a", false, false },
        { "abc", "", true, true },
        { "abc", nullptr, true, true },
        { "abc", "ab", true, false },
        { "abc", "bc", false, true },
        { "abc", "AB", false, false }, // case-sensitive
        { "abc", "abc", true, true },
    };
    const auto text = [](const char* s) { return s ? QString::fromUtf8(s) : QString(); };
    const auto shown = [](const char* s) { return s ? s : "(null)"; };
    for (const auto& c : affixes) {
        ASSERT_EQ(text(c.s).isNull(), c.s == nullptr);
        EXPECT_EQ(HasPrefix(text(c.s), text(c.p)), c.prefix) << shown(c.s) << " / " << shown(c.p);
        EXPECT_EQ(HasSuffix(text(c.s), text(c.p)), c.suffix) << shown(c.s) << " / " << shown(c.p);
    }

    const struct {
        const char* s;
        const char* expected;
    } blanks[] = {
        { " a b ", "a b" }, { "\ta", "\ta" }, { "a\r\n", "a\r\n" }, { "    ", "" }, { "", "" }, { " \t ", "\t" },
    };
    for (const auto& c : blanks)
        EXPECT_EQ(TrimBlanks(QString::fromUtf8(c.s)), QString::fromUtf8(c.expected)) << c.s;

    const struct {
        const char* s;
        const char* expected;
    } upper[] = {
        { " straße ", "STRAßE" },       // the sharp s is outside a to z
        { "\t\r\n abc\x01", "ABC" },    // every character up to U+0020 is trimmed
        { "äöü xyz", "äöü XYZ" },       // only a to z change
        { "\xC2\xA0" "a\xC2\xA0", "\xC2\xA0" "A\xC2\xA0" }, // a no-break space is not trimmed
        { "", "" },
    };
    for (const auto& c : upper)
        EXPECT_EQ(TrimUpper(QString::fromUtf8(c.s)), QString::fromUtf8(c.expected)) << c.s;

    EXPECT_TRUE(SameTrimUpper(QStringLiteral("  abc"), QStringLiteral("ABC ")));
    EXPECT_TRUE(SameTrimUpper(QStringLiteral("\tPelvor.ini\n"), QStringLiteral("PELVOR.INI")));
    EXPECT_FALSE(SameTrimUpper(QStringLiteral("ä"), QStringLiteral("Ä")));
    EXPECT_FALSE(SameTrimUpper(QStringLiteral("a b"), QStringLiteral("ab")));
}

TEST(RegisterAppMessage, LowSixteenBitsOfTheRegisteredId)
{
    const QString name = QStringLiteral("RegisterAppMessage ") + QUuid::createUuid().toString();
    const quint32 full = platform::RegisterWindowMessage(name);
    const quint16 id = RegisterAppMessage(name);
    EXPECT_EQ(id, quint16(full & 0xFFFF));
    EXPECT_GE(id, 0xC000);
    EXPECT_EQ(RegisterAppMessage(name), id);
    EXPECT_NE(RegisterAppMessage(name + QLatin1Char('2')), id);
}

TEST(RightChars, LastCharactersWholeTextOrNothing)
{
    EXPECT_EQ(RightChars(QStringLiteral("00003"), 2), QStringLiteral("03"));
    EXPECT_EQ(RightChars(QStringLiteral("2024"), 4), QStringLiteral("2024"));
    EXPECT_EQ(RightChars(QStringLiteral("abc"), 10), QStringLiteral("abc"));
    EXPECT_EQ(RightChars(QStringLiteral("abc"), 0), QString());
    EXPECT_EQ(RightChars(QString(), 3), QString());
    // The count is 16-bit: a text longer than 65,535 characters gives at most that many.
    EXPECT_EQ(RightChars(QString(70000, QLatin1Char('x')), 65535).size(), 65535);
}
