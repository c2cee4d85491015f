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
    FCompareFunction = nullptr;
    FExchangeProcedure = nullptr;
}

void TzQuickSort::Error(const QString& message) const
{
    throw TzQuickSortError(QStringLiteral("(TzQuickSort) Error:\r") + message);
}

void TzQuickSort::CountCompare()
{
    ++FNCompares;
    if (FNCompares > FMaxCompares)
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
    if (--FTestsToClockRead > 0)
        return;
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
    const bool aborted = FAbort;
    PumpEventsNowAndThen();
    return aborted;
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
    const auto idle = qScopeGuard([this] { FIsExecuting = false; });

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
        if (IsAborted())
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
            if (IsAborted())
                return false;
            CountCompare();
            // A consistent compare stops both scans at the pivot at the latest. The tests of
            // i < R and j > L come after the callback, so they cost no call and change no call
            // sequence; they keep a callback that never answers zero inside the range.
            while (FCompareFunction(i, p, SortOrder) < 0 && i < R) {
                CountCompare();
                if (IsAborted())
                    return false;
                ++i;
            }
            CountCompare();
            while (FCompareFunction(j, p, SortOrder) > 0 && j > L) {
                CountCompare();
                if (IsAborted())
                    return false;
                --j;
            }
            if (i < j) {
                FExchangeProcedure(i, j);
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
    const int count = R - L + 1;
    for (int root = count / 2 - 1; root >= 0; --root)
        if (!SiftDown(L, root, count, SortOrder))
            return false;
    for (int last = count - 1; last > 0; --last) {
        FExchangeProcedure(L, L + last);
        if (!SiftDown(L, 0, last, SortOrder))
            return false;
    }
    return true;
}

// Moves the item at L + root down the max-heap of count items that starts at L.
bool TzQuickSort::SiftDown(int L, int root, int count, int SortOrder)
{
    // The heap phase tests the stop flag and counts before every compare, as the scans do.
    const auto less = [&](int a, int b, bool& result) {
        if (IsAborted())
            return false;
        CountCompare();
        result = FCompareFunction(L + a, L + b, SortOrder) < 0;
        return true;
    };
    for (;;) {
        const long long firstChild = 2LL * root + 1;
        if (firstChild >= count)
            return true;
        int child = static_cast<int>(firstChild);
        bool childIsLess = false;
        if (child + 1 < count) {
            if (!less(child, child + 1, childIsLess))
                return false;
            if (childIsLess)
                ++child;
        }
        bool rootIsLess = false;
        if (!less(root, child, rootIsLess))
            return false;
        if (!rootIsLess)
            return true;
        FExchangeProcedure(L + root, L + child);
        root = child;
    }
}
