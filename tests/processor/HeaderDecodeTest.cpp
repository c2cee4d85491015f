// Decoding of MIME encoded words in header values, and the splitting it relies on.
#include "processor/uReceiver.h"
#include <gtest/gtest.h>

namespace {

// One decoding case: its name, the header text as UTF-8 bytes, and the text expected after
// decoding; both strings are made into QString before they are compared.
struct TDecodeCase {
    const char* name;
    const char* input;
    const char* expected;  // UTF-8
};

const TDecodeCase kDecodeCases[] = {
    {"plain text unchanged", "Hello world", "Hello world"},
    {"no closing mark unchanged", "a =? b", "a =? b"},
    {"only a charset unchanged", "=?utf-8?" "?=", "=?utf-8?" "?="},
    {"Q form Latin-1", "=?ISO-8859-1?Q?Caf=E9_au_lait?=", "Café au lait"},
    {"Q form lower-case hex digits", "=?ISO-8859-1?Q?Caf=e9_au_lait?=", "Café au lait"},
    {"lower-case q", "=?utf-8?q?Caf=C3=A9?=", "Café"},
    {"B form UTF-8 by its charset", "=?UTF-8?B?w6k=?=", "é"},
    {"lower-case b", "=?utf-8?b?w6k=?=", "é"},
    {"space between encoded words dropped, after plain word kept",
     "Re: =?ISO-8859-1?Q?Caf=E9?= =?ISO-8859-1?Q?_noir?=", "Re: Café noir"},
    {"run of spaces between encoded words dropped", "=?UTF-8?Q?a?=   =?UTF-8?Q?b?=", "ab"},
    {"run of spaces before an encoded word kept", "x   =?UTF-8?Q?a?= y", "x   a y"},
    {"leading space kept, trailing space dropped", " =?UTF-8?Q?a?= ", " a"},
    {"text around the word kept", "x=?UTF-8?Q?a?=y", "xay"},
    {"unknown encoding letter drops the word", "pre =?UTF-8?X?abc?= post", "pre  post"},
    {"cut-off escape at the end gives nothing", "=?UTF-8?Q?ab=4?=", "ab"},
    {"not an escape stands for itself", "=?UTF-8?Q?a=ZZb?=", "a=ZZb"},
    {"trailing short Base64 group ignored", "=?UTF-8?B?QUJDRA?=", "ABC"},
    {"two pad characters give one byte", "=?UTF-8?B?QQ==?=", "A"},
    {"cut at a NUL", "=?UTF-8?Q?ab=00cd?=", "ab"},
    {"***SPAM*** keeps what follows the first hyphen", "=?ISO-8859-1?Q?***SPAM***_-_Offer?=", " Offer"},
    {"***SPAM*** without hyphen stays whole", "=?ISO-8859-1?Q?***SPAM***_Offer?=", "***SPAM*** Offer"},
    {"ISO-8859-2", "=?ISO-8859-2?B?seo=?=", "ąę"},
    {"Windows-1251", "=?windows-1251?B?z/Do4uXy?=", "Привет"},
    {"KOI8-R", "=?KOI8-R?B?8NLJ18XU?=", "Привет"},
    {"GBK", "=?GBK?B?1tDOxA==?=", "中文"},
    {"ISO-2022-JP", "=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=", "日本語"},
    {"Windows-1252", "=?Windows-1252?Q?=80uro?=", "€uro"},
    {"unknown charset reads as Latin-1", "=?x-no-such-charset?Q?caf=E9?=", "café"},
    {"RFC 2231 language suffix ignored", "=?UTF-8*en?Q?Caf=C3=A9?=", "Café"},
};

// The case's name in the test's name.
void PrintTo(const TDecodeCase& c, std::ostream* os)
{
    *os << c.name;
}

// Runs one test per kDecodeCases row; PrintTo puts each case's name in the test output.
class DecodeHeaderTest : public ::testing::TestWithParam<TDecodeCase> {};

TEST_P(DecodeHeaderTest, Decodes)
{
    const TDecodeCase& c = GetParam();
    EXPECT_EQ(TMailReceiver::DecodeHeader(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.name;
}

// Each row of kDecodeCases becomes one test instance of DecodeHeaderTest.Decodes.
INSTANTIATE_TEST_SUITE_P(Cases, DecodeHeaderTest, ::testing::ValuesIn(kDecodeCases));

// An opening mark alone, or the two marks in reverse order, is no encoded word: the text comes
// back as it was.
TEST(DecodeEncodedWordTest, KeepsTextWithoutEncodedWord)
{
    EXPECT_EQ(DecodeEncodedWord(QStringLiteral("=?abc")), QStringLiteral("=?abc"));
    EXPECT_EQ(DecodeEncodedWord(QStringLiteral("?=abc=?")), QStringLiteral("?=abc=?"));
}

TEST(DecodeEncodedWordTest, DecodesOnePieceWithTextAround)
{
    // In ISO-8859-1 the escape =C4 is "Ä"; the parentheses around the word are kept.
    EXPECT_EQ(DecodeEncodedWord(QStringLiteral("(=?ISO-8859-1?Q?=C4rger?=)")), QString::fromUtf8("(Ärger)"));
}

struct TSplitCase {
    const char* delimiter;
    const char* input;
    QStringList expected;
};

TEST(SplitStringTest, SplitsAtEveryDelimiter)
{
    // An empty input gives no pieces; an empty piece between two delimiters stays, while a
    // trailing delimiter adds none; the delimiter may be longer than one character.
    const TSplitCase cases[] = {
        {" ", "", {}},
        {" ", "a", {"a"}},
        {" ", "a b", {"a", "b"}},
        {" ", "a  b", {"a", "", "b"}},
        {" ", " a", {"", "a"}},
        {" ", "a ", {"a"}},
        {",", "a,,b,", {"a", "", "b"}},
        {"ab", "xabyab", {"x", "y"}},
    };
    for (const TSplitCase& c : cases) {
        // The list starts with an entry so that each case shows SplitString clears it before
        // filling it instead of appending.
        QStringList list{QStringLiteral("left over")};
        TMailReceiver::SplitString(QString::fromUtf8(c.delimiter), QString::fromUtf8(c.input), list);
        EXPECT_EQ(list, c.expected) << "\"" << c.input << "\" at \"" << c.delimiter << "\"";
    }
}

} // namespace
