// The write of the shared string into a heap buffer exactly as large as the project variables'
// block (2 x 8712 + 1 bytes). Built with AddressSanitizer: a byte written past the buffer ends
// the test with the sanitizer's report.
#include "util/uShareBytes.h"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr qsizetype Length = 8712;
constexpr qsizetype BlockSize = 2 * Length + 1;
constexpr qsizetype DataSize = 2 * Length;

std::vector<char> Record()
{
    std::vector<char> rec(Length);
    for (qsizetype i = 0; i < Length; ++i)
        rec[size_t(i)] = char(i * 7 + 1);
    return rec;
}

} // namespace

TEST(ShareBytesAsan, TheZeroUnitAfterAFullRecordIsWrittenOnlyInsideTheBlock)
{
    const std::vector<char> rec = Record();
    // The plain set puts the zero unit at unit n, the exclusive one at unit n + 1.
    for (const qsizetype zeroUnit : { Length, Length + 1 }) {
        SCOPED_TRACE(zeroUnit);
        const std::unique_ptr<uchar[]> block(new uchar[BlockSize]);
        std::fill(block.get(), block.get() + BlockSize, uchar('#'));
        WriteShareBytes(block.get(), BlockSize, DataSize, rec.data(), Length, zeroUnit);
        EXPECT_EQ(std::memcmp(rec.data(), block.get(), rec.size()), 0);
        EXPECT_EQ(block[Length], uchar('#')) << "the record's bytes end at 8712";
        if (zeroUnit == Length)
            EXPECT_EQ(block[2 * Length], 0) << "the first byte of the zero unit lies inside";
        else
            EXPECT_EQ(block[2 * Length], uchar('#'));
    }
}

TEST(ShareBytesAsan, MoreBytesThanTheDataAreaAreCutToIt)
{
    const std::vector<char> big(size_t(BlockSize + 10), 'x');
    const std::unique_ptr<uchar[]> block(new uchar[BlockSize]);
    std::fill(block.get(), block.get() + BlockSize, uchar('#'));
    WriteShareBytes(block.get(), BlockSize, DataSize, big.data(), qsizetype(big.size()), qsizetype(big.size()));
    EXPECT_EQ(block[DataSize - 1], uchar('x'));
    EXPECT_EQ(block[DataSize], uchar('#'));
}

// The check above can fail: told the block is two bytes larger than it is, the same write lands
// past the buffer and the sanitizer stops it.
TEST(ShareBytesAsanDeathTest, AWriteOneBytePastTheBufferIsCaught)
{
    const std::vector<char> rec = Record();
    EXPECT_DEATH(
        {
            const std::unique_ptr<uchar[]> block(new uchar[BlockSize]);
            WriteShareBytes(block.get(), BlockSize + 2, DataSize, rec.data(), Length, Length);
        },
        "heap-buffer-overflow");
}
