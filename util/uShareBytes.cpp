#include "uShareBytes.h"
#include <cstring>

void WriteShareBytes(uchar* block, qsizetype blockSize, qsizetype dataSize, const char* data, qsizetype n, qsizetype zeroUnit)
{
    if (const qsizetype count = qMin(n, dataSize); count > 0)
        std::memcpy(block, data, size_t(count));
    // The zero unit is never read; only the part of it that lies inside the block is written.
    for (const qsizetype at : { 2 * zeroUnit, 2 * zeroUnit + 1 })
        if (at >= 0 && at < blockSize)
            block[at] = 0;
}
