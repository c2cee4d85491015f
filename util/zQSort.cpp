#include "zQSort.h"
#include <QCoreApplication>
#include <QScopeGuard>
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>

namespace {

constexpr int MaxComparesBudget = 2147483637;
constexpr auto PumpInterval = std::chrono::milliseconds(15);
// The clock is read about once per millisecond, whatever a test costs.
constexpr auto ClockReadInterval = std::chrono::milliseconds(1);
constexpr int MaxTestsPerClockRead = 4096;
// Children per heap node. Four halve the levels but cost more compares than the cache misses
// they save on a million records; eight are slower still.
constexpr long long HeapArity = 2;

// Partitions a range may spend before it is heapsorted: 2 * log2(n). Quicksort on a
// middle pivot goes as deep as the range is long on inputs such as organ pipes; past this
// depth the range is sorted in n log n whatever the input.
int DepthBudget(int L, int R)
{
    const auto count = static_cast<unsigned long long>(static_cast<long long>(R) - L + 1);
    return 2 * (std::bit_width(count) - 1);
}

} // namespace

TzQuickSort::TzQuickSort() = default;

TzQuickSort::~TzQuickSort()
{
    SetCompareFunction(nullptr);
    SetExchangeProcedure(nullptr);
}

void TzQuickSort::Error(const QString& message) const
{
    throw TzQuickSortError(QStringLiteral("(TzQuickSort) Error:\r") + message);
}

void TzQuickSort::ComparesExceeded() const
{
    Error(QStringLiteral("Maximum number of Compares reached Performing QuickSort: ") + QString::number(FMaxCompares));
}

void TzQuickSort::CountRecursion()
{
    ++FNRecursions;
    if (FNRecursions > FMaxRecursions)
        Error(QStringLiteral("Maximum number of recusions reached Performing QuickSort: ") + QString::number(FMaxRecursions));
}

void TzQuickSort::PumpEvents()
{
    QCoreApplication::processEvents();
    FLastPump = Clock::now();
    FLastClockRead = FLastPump;
}

void TzQuickSort::PumpEventsNowAndThen()
{
    const Clock::time_point now = Clock::now();
    // Keep the clock reads near one per millisecond: fast callbacks stretch the stride, slow
    // ones shrink it, so a slow compare never holds events back for long.
    if (now - FLastClockRead < ClockReadInterval)
        FTestsPerClockRead = std::min(FTestsPerClockRead * 2, MaxTestsPerClockRead);
    else if (now - FLastClockRead > 2 * ClockReadInterval)
        FTestsPerClockRead = std::max(FTestsPerClockRead / 2, 1);
    FTestsToClockRead = FTestsPerClockRead;
    FLastClockRead = now;
    if (now - FLastPump >= PumpInterval)
        PumpEvents();
}

bool TzQuickSort::IsAborted()
{
    return TestAbort();
}

bool TzQuickSort::Execute(int FromIndex, int ToIndex, int SortOrder)
{
    if (FIsExecuting)
        return false;
    if (!FCompareFunction)
        Error(QStringLiteral("Must assign a Compare Function to perform sort"));
    if (!FExchangeProcedure)
        Error(QStringLiteral("Must assign an Exchange Procedure to perform sort"));

    // Ten range calls per index; kept within the 32-bit field for the widest index span.
    const long long span = std::llabs(static_cast<long long>(ToIndex) - FromIndex) + 1;
    FMaxRecursions = static_cast<int>(std::min<long long>(span * 10, INT_MAX));
    FMaxCompares = MaxComparesBudget;
    FNRecursions = 0;
    FNCompares = 0;
    FAbort = false;

    FIsExecuting = true;
    // The sort calls copies: a handler or callback that assigns other callbacks while it runs
    // must not destroy the one being called. The new ones serve the next sort.
    FSortCompare = FCompareCall;
    FSortExchange = FExchangeCall;
    const auto idle = qScopeGuard([this] {
        FIsExecuting = false;
        FSortCompare = CompareCall();
        FSortExchange = ExchangeCall();
    });

    // The first pump always runs; a stop requested by a handler that runs in it is seen by the
    // first test of the sort, before any exchange.
    FTestsPerClockRead = 1;
    FTestsToClockRead = 1;
    PumpEvents();
    if (FromIndex <= ToIndex)
        SortRange(FromIndex, ToIndex, SortOrder, DepthBudget(FromIndex, ToIndex));

    // A last pump; the answer is the flag as it stood before it.
    const bool aborted = FAbort;
    PumpEvents();
    return !aborted;
}

bool TzQuickSort::SortRange(int L, int R, int SortOrder, int depthLeft)
{
    // Each pass of this loop is one range call: the smaller part is sorted by a nested call,
    // the larger one by the next pass, so the stack holds at most log2(n) calls.
    for (;;) {
        if (L > R)
            return true;
        if (TestAbort())
            return false;
        CountRecursion();
        if (depthLeft <= 0)
            return HeapSortRange(L, R, SortOrder);
        --depthLeft;

        int i = L;
        int j = R;
        // The pivot is compared in place, by its index, and followed when it is exchanged.
        int p = static_cast<int>((static_cast<long long>(L) + R) / 2);
        while (i < j) {
            if (TestAbort())
                return false;
            CountCompare();
            // A consistent compare stops both scans at the pivot at the latest. The tests of
            // i < R and j > L come after the callback, so they cost no call and change no call
            // sequence; they keep a callback that never answers zero inside the range.
            while (FSortCompare(i, p, SortOrder) < 0 && i < R) {
                CountCompare();
                if (TestAbort())
                    return false;
                ++i;
            }
            CountCompare();
            while (FSortCompare(j, p, SortOrder) > 0 && j > L) {
                CountCompare();
                if (TestAbort())
                    return false;
                --j;
            }
            if (i < j) {
                FSortExchange(i, j);
                if (p == i)
                    p = j;
                else if (p == j)
                    p = i;
            }
            if (i <= j) {
                ++i;
                --j;
            }
        }
        // Here j < R and i > L, so both parts are smaller than the range: the sort ends
        // whatever the callback answers.
        if (static_cast<long long>(j) - L < static_cast<long long>(R) - i) {
            if (L < j && !SortRange(L, j, SortOrder, depthLeft))
                return false;
            if (i >= R)
                return true;
            L = i;
        } else {
            if (i < R && !SortRange(i, R, SortOrder, depthLeft))
                return false;
            if (L >= j)
                return true;
            R = j;
        }
    }
}

bool TzQuickSort::HeapSortRange(int L, int R, int SortOrder)
{
    const long long count = static_cast<long long>(R) - L + 1;
    for (long long root = (count - 2) / HeapArity; root >= 0; --root)
        if (!SiftDown(L, root, count, SortOrder))
            return false;
    for (long long last = count - 1; last > 0; --last) {
        FSortExchange(L, L + static_cast<int>(last));
        if (!SiftDown(L, 0, last, SortOrder))
            return false;
    }
    return true;
}

// Moves the item at L + root down the max-heap of count items that starts at L. Bottom-up: the
// path of larger children is followed to a leaf with one compare per level, then climbed back to
// the item's place, which lies near the leaf for the items a heapsort sifts; that halves the
// compares of the classic sift.
bool TzQuickSort::SiftDown(int L, long long root, long long count, int SortOrder)
{
    // The heap phase tests the stop flag and counts before every compare, as the scans do.
    const auto less = [&](long long a, long long b, bool& result) {
        if (TestAbort())
            return false;
        CountCompare();
        result = FSortCompare(L + static_cast<int>(a), L + static_cast<int>(b), SortOrder) < 0;
        return true;
    };
    long long leaf = root;
    for (;;) {
        const long long first = HeapArity * leaf + 1;
        if (first >= count)
            break;
        const long long end = std::min(first + HeapArity, count);
        long long largest = first;
        for (long long child = first + 1; child < end; ++child) {
            bool isLess = false;
            if (!less(largest, child, isLess))
                return false;
            if (isLess)
                largest = child;
        }
        leaf = largest;
    }
    // Climb while the item at the root belongs above the path item; the root itself ends it.
    long long place = leaf;
    while (place > root) {
        bool pathIsLess = false;
        if (!less(place, root, pathIsLess))
            return false;
        if (!pathIsLess)
            break;
        place = (place - 1) / HeapArity;
    }
    if (place == root)
        return true;
    // The root item moves down to its place and the path items above it move up one level:
    // exchanges from the top of the path down.
    int path[64];
    int depth = 0;
    for (long long node = place; node > root; node = (node - 1) / HeapArity)
        path[depth++] = static_cast<int>(node);
    long long above = root;
    for (int k = depth - 1; k >= 0; --k) {
        FSortExchange(L + static_cast<int>(above), L + path[k]);
        above = path[k];
    }
    return true;
}
