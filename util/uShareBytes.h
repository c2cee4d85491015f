// The one write into a shared string's block, apart from the block itself so that it can be
// checked on an ordinary buffer of the block's size.
#pragma once
#include <QtGlobal>

// Copies n bytes of data to the start of the block, at most dataSize of them, then writes the
// zero UTF-16 unit at unit index zeroUnit (bytes 2 x zeroUnit and 2 x zeroUnit + 1), each of its
// two bytes only when it lies inside the blockSize bytes of the block: nothing is ever written
// past the block.
void WriteShareBytes(uchar* block, qsizetype blockSize, qsizetype dataSize, const char* data, qsizetype n, qsizetype zeroUnit);
