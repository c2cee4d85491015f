/*
 * Checks the Base64 routines against fixed vectors, the length formulas, every byte value and a
 * set of malformed inputs. Two decoding styles are compared. The strict one, DecodeBase64Str and
 * DecodeBase64Buffer, rejects any character outside the standard alphabet, white space included.
 * TryDecodeBase64 skips white space, reports failure through its return value and leaves its
 * output alone when it fails. The tests share no state.
 */
#include "util/Base64.h"
#include <QList>
#include <gtest/gtest.h>

TEST(Base64, Rfc4648TestVectors)
{
    // These vectors cover every remainder of the length divided by 3: remainder 0 gives no
    // padding, 1 gives "==" and 2 gives "=".
    const QList<QPair<QByteArray, QByteArray>> vectors {
        { "", "" }, { "f", "Zg==" }, { "fo", "Zm8=" }, { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" }, { "fooba", "Zm9vYmE=" }, { "foobar", "Zm9vYmFy" },
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(EncodeBase64Str(plain), encoded);
        EXPECT_EQ(DecodeBase64Str(encoded), plain);
        // The output starts non-empty, so the empty vector proves that a successful decode
        // overwrites it with the empty result.
        QByteArray out = "unchanged";
        EXPECT_TRUE(TryDecodeBase64(encoded, out));
        EXPECT_EQ(out, plain);
    }
}

TEST(Base64, LengthRules)
{
    EXPECT_EQ(EncodedLength(0), 0u);
    // The length rounds up to whole groups of 4 characters: 1 byte needs 1 group (4 characters),
    // and 4 bytes need 2 groups (8 characters).
    EXPECT_EQ(EncodedLength(1), 4u);
    EXPECT_EQ(EncodedLength(3), 4u);
    EXPECT_EQ(EncodedLength(4), 8u);
    EXPECT_EQ(DecodedLength("", 0), 0u);
    // A length that is not a multiple of 4 yields 0.
    EXPECT_EQ(DecodedLength("abc", 3), 0u);
    // Each group of 4 characters gives 3 bytes, less one per trailing "=": "Zg==" gives 3 - 2 = 1,
    // and "Zm8=" gives 3 - 1 = 2.
    EXPECT_EQ(DecodedLength("Zg==", 4), 1u);
    EXPECT_EQ(DecodedLength("Zm8=", 4), 2u);
    EXPECT_EQ(DecodedLength("Zm9vYmFy", 8), 6u);
    // Only the last two characters are looked at.
    EXPECT_EQ(DecodedLength("=!!!", 4), 3u);
}

TEST(Base64, EveryByteValueSurvivesAndNoLineBreaksAreWritten)
{
    // This is 40 × 256 = 10240 bytes. Since 10240 mod 3 is 1, cutting 0, 1 or 2 bytes ends the
    // text with "==", no padding and "=" respectively.
    QByteArray all;
    for (int round = 0; round < 40; ++round)
        for (int b = 0; b < 256; ++b)
            all.append(static_cast<char>(b));
    for (int cut = 0; cut < 3; ++cut) {
        const QByteArray data = all.left(all.size() - cut);
        const QByteArray text = EncodeBase64Str(data);
        EXPECT_EQ(static_cast<quint32>(text.size()), EncodedLength(static_cast<quint32>(data.size())));
        // The encoded text is 13656 characters long, so any line wrapping in the encoder would
        // show up here.
        EXPECT_FALSE(text.contains('\n'));
        EXPECT_FALSE(text.contains('\r'));
        EXPECT_EQ(DecodeBase64Str(text), data);
    }
    // Each value alone, with both paddings.
    for (int b = 0; b < 256; ++b) {
        const QByteArray one(1, static_cast<char>(b));
        EXPECT_EQ(DecodeBase64Str(EncodeBase64Str(one)), one);
        const QByteArray two = one + one;
        EXPECT_EQ(DecodeBase64Str(EncodeBase64Str(two)), two);
    }
}

TEST(Base64, StrictDecoderFailures)
{
    // The last entry is built with an explicit length, so its embedded NUL byte stays part of the
    // input.
    const QList<QByteArray> bad {
        "Zg=",           // not a multiple of 4
        "Zm9vY",         // likewise
        "Zm9v\r\nYmFy",  // a line break
        "Zm9v YmF",      // a space
        "Zg==Zm9v",      // "=" before the last group
        "=m9v",          // "=" first in the last group
        "Z===",          // "=" second in the last group
        "Zm-v",          // URL-safe alphabet
        "Zm_v",
        "Zm9\xC3",       // a byte outside ASCII
        QByteArray("Zm\0v", 4),
    };
    for (const QByteArray& text : bad) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(DecodeBase64Str(text), QByteArray());
        // The buffer gives the decoder room to write; only its success flag is checked.
        QByteArray buffer(8, '#');
        EXPECT_FALSE(DecodeBase64Buffer(text.constData(), static_cast<quint32>(text.size()), buffer.data()));
    }
}

TEST(Base64, ThirdCharacterPadEndsTheLastGroup)
{
    // The fourth character is not looked at once the third is "=".
    EXPECT_EQ(DecodeBase64Str("Zg=x"), QByteArray("f"));
    EXPECT_EQ(DecodeBase64Str("Zg=="), QByteArray("f"));
    // Bits that do not fill a byte are dropped unchecked.
    EXPECT_EQ(DecodeBase64Str("Zh=="), QByteArray("f"));
}

TEST(Base64, BufferDecoderKeepsBytesWrittenBeforeAFailure)
{
    // The first eight characters decode to "foobar"; the "!!!!" group then fails.
    const QByteArray text = "Zm9vYmFy!!!!";
    // There are nine bytes, so the check shows that the six bytes decoded before the failure stay
    // and the rest are untouched.
    QByteArray out(9, '.');
    EXPECT_FALSE(DecodeBase64Buffer(text.constData(), 12, out.data()));
    EXPECT_EQ(out, QByteArray("foobar..."));
    EXPECT_TRUE(DecodeBase64Buffer("", 0, out.data()));
}

TEST(Base64, TryDecodeTellsFailureFromEmptyDataAndSkipsWhiteSpace)
{
    QByteArray out = "unchanged";
    // An empty input succeeds and empties the output, which tells it apart from a failure.
    EXPECT_TRUE(TryDecodeBase64("", out));
    EXPECT_EQ(out, QByteArray());

    out = "unchanged";
    EXPECT_FALSE(TryDecodeBase64("Zm9v!", out));
    EXPECT_EQ(out, QByteArray("unchanged"));
    EXPECT_FALSE(TryDecodeBase64("Zg==Zg==", out));
    // Skipping white space does not relax the rule that the length must be a multiple of 4.
    EXPECT_FALSE(TryDecodeBase64("Zm9vY", out));

    // Once the white space is dropped, "Zm9vYmE=" remains, which decodes to "fooba".
    EXPECT_TRUE(TryDecodeBase64(" Zm9v\r\n\tYmE=\r\n", out));
    EXPECT_EQ(out, QByteArray("fooba"));
    EXPECT_TRUE(TryDecodeBase64("\r\n \t", out));
    EXPECT_EQ(out, QByteArray());

    // White space at every position, also deep inside long runs of alphabet characters.
    const QByteArray text = QByteArray("Zm9vYmFy").repeated(5);
    for (const char space : { ' ', '\t', '\r', '\n', '\f', '\v' }) {
        // k runs up to and including the size, so the white space is also tried before the first
        // and after the last character.
        for (qsizetype k = 0; k <= text.size(); ++k) {
            QByteArray spaced = text;
            spaced.insert(k, space);
            ASSERT_TRUE(TryDecodeBase64(spaced, out)) << k;
            EXPECT_EQ(out, QByteArray("foobar").repeated(5));
            // The strict decoder rejects the same text, so tolerating white space is
            // TryDecodeBase64's own behaviour.
            EXPECT_EQ(DecodeBase64Str(spaced), QByteArray());
        }
    }
    // A control byte that is not white space still makes the decode fail.
    EXPECT_FALSE(TryDecodeBase64(text + "\x01", out));

    QByteArray wrapped = "QU\nJD\r\n";
    // The white space is removed from the array in place.
    RemoveBase64WhiteSpace(wrapped);
    EXPECT_EQ(wrapped, QByteArray("QUJD"));
}
