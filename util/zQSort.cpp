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
constexpr int MaxComparesPerClockRead = 4096;
// Ranges of three items up to this many are sorted by insertion: below it a partition costs more
// compares and calls than the insertion does. Two items keep their partition.
constexpr long long InsertionSortMaxCount = 16;
// Ranges larger than this take the ninther as their pivot, smaller ones the median of three.
constexpr long long NintherMinCount = 128;
// Exchanges after which an insertion sort gives a range that looked ordered back to the sort.
constexpr int PartialInsertionSortExchanges = 8;
// Children per heap node. Four halve the levels but cost more compares than the cache misses
// they save on a million records; eight are slower still.
constexpr long long HeapArity = 2;

// Highly unbalanced partitions a sort may spend before the range is heapsorted: log2(n), as
// pdqsort allows. Quicksort goes as deep as the range is long on inputs that defeat its pivot
// choice (organ pipes, an adversary); past this count the range is sorted in n log n whatever the
// input, while balanced partitions, however many, cost nothing of it.
int UnbalancedBudget(int L, int R)
{
    const auto count = static_cast<unsigned long long>(static_cast<long long>(R) - L + 1);
    return std::bit_width(count) - 1;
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

void TzQuickSort::TicksSpent()
{
    FNCompares += FTicksGranted;
    FTicksGranted = 0;
    FTicksLeft = 0;
    if (FNCompares >= FMaxCompares) {
        FNCompares = FMaxCompares + 1;
        Error(QStringLiteral("Maximum number of Compares reached Performing QuickSort: ") + QString::number(FMaxCompares));
    }
    const Clock::time_point now = Clock::now();
    // Keep the clock reads near one per millisecond: fast callbacks stretch the stride, slow
    // ones shrink it, so a slow compare never holds events back for long.
    if (now - FLastClockRead < ClockReadInterval)
        FComparesPerClockRead = std::min(FComparesPerClockRead * 2, MaxComparesPerClockRead);
    else if (now - FLastClockRead > 2 * ClockReadInterval)
        FComparesPerClockRead = std::max(FComparesPerClockRead / 2, 1);
    FLastClockRead = now;
    if (now - FLastPump >= PumpInterval)
        PumpEvents();
    FTicksGranted = std::min(FComparesPerClockRead, FMaxCompares - FNCompares);
    FTicksLeft = FTicksGranted;
}

bool TzQuickSort::IsAborted()
{
    const bool aborted = FAbort;
    if (Clock::now() - FLastPump >= PumpInterval)
        PumpEvents();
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
    // The first compare looks at the budget and the clock; the stride grows from there.
    FTicksGranted = 0;
    FTicksLeft = 0;
    FComparesPerClockRead = 1;

    FIsExecuting = true;
    // The sort calls copies: a handler or callback that assigns other callbacks while it runs
    // must not destroy the one being called. The new ones serve the next sort.
    FSortCompare = FCompareCall;
    FSortExchange = FExchangeCall;
    const auto idle = qScopeGuard([this] {
        FIsExecuting = false;
        FSortCompare = CompareCall();
        FSortExchange = ExchangeCall();
        // The count stands complete however the sort ended.
        FNCompares += FTicksGranted - FTicksLeft;
        FTicksGranted = 0;
        FTicksLeft = 0;
    });

    // The first pump always runs; a stop requested by a handler that runs in it is seen by the
    // first test of the sort, before any exchange.
    PumpEvents();
    FSortFrom = FromIndex;
    if (FromIndex <= ToIndex)
        SortRange(FromIndex, ToIndex, SortOrder, UnbalancedBudget(FromIndex, ToIndex));

    // A last pump; the answer is the flag as it stood before it.
    const bool aborted = FAbort;
    PumpEvents();
    return !aborted;
}

bool TzQuickSort::SortRange(int L, int R, int SortOrder, int unbalancedLeft)
{
    // Each pass of this loop is one range call: the smaller part is sorted by a nested call,
    // the larger one by the next pass, so the stack holds at most log2(n) calls.
    for (;;) {
        if (L > R)
            return true;
        if (FAbort)
            return false;
        CountRecursion();
        const long long count = static_cast<long long>(R) - L + 1;
        if (count <= 2)
            return count == 1 || SortTwo(L, R, SortOrder);
        if (unbalancedLeft <= 0)
            return HeapSortRange(L, R, SortOrder);
        if (count <= InsertionSortMaxCount)
            return InsertionSortRange(L, R, SortOrder, INT_MAX) == Finish::Done;

        // The pivot is chosen in the middle and moved to the first index, where the partition
        // compares every other item with it, by its index.
        const int middle = static_cast<int>((static_cast<long long>(L) + R) / 2);
        if (!MedianToMiddle(L, R, middle, SortOrder))
            return false;
        FSortExchange.Bind()(L, middle);

        // Every item of a range is at least the item just before it (the pivot or a lesser item
        // of the partition that made the range). When that item equals the pivot, so do all the
        // items that are not greater: they go left and are done, and a list of few distinct
        // values sorts in linear time per value.
        if (L > FSortFrom) {
            bool isLess = false;
            if (!CompareWithPivot(L - 1, L, SortOrder, isLess))
                return false;
            if (!isLess) {
                int last = L;
                if (!PartitionEqualsLeft(L, R, SortOrder, last))
                    return false;
                // Few equal items make a poor partition too: with a callback that answers
                // inconsistently it would remove one item per pass.
                if (static_cast<long long>(last) - L + 1 < count / 8)
                    --unbalancedLeft;
                if (last >= R)
                    return true;
                L = last + 1;
                continue;
            }
        }

        int place = L;
        bool wasPartitioned = false;
        if (!PartitionInBlocks(L, R, SortOrder, place, wasPartitioned))
            return false;
        // The parts on either side of the pivot. An empty part has no end index: one past the
        // pivot at L or R, which at either end of the int range would be no int. Its ends stand
        // at the pivot instead, and nothing is done with them.
        const long long leftCount = static_cast<long long>(place) - L;
        const long long rightCount = static_cast<long long>(R) - place;
        const int leftEnd = leftCount > 0 ? place - 1 : L;
        const int rightStart = rightCount > 0 ? place + 1 : R;
        // A part smaller than an eighth of the range counts against the budget. While budget is
        // left, a few items of each part are exchanged with items a quarter into it, as pdqsort
        // does: that breaks the patterns (organ pipes, runs) that made the pivot a poor one, so
        // the next partitions are balanced again instead of using the budget up.
        const bool unbalanced = std::min(leftCount, rightCount) < count / 8;
        if (unbalanced && --unbalancedLeft > 0) {
            if (leftCount > 0)
                BreakPatterns(L, leftEnd);
            if (rightCount > 0)
                BreakPatterns(rightStart, R);
        }
        bool leftOpen = leftCount > 1;
        bool rightOpen = rightCount > 1;
        if (!unbalanced && wasPartitioned) {
            // The range was partitioned already and is likely ordered: a part that an insertion
            // sort finishes with a few exchanges is done, the others are sorted on.
            Finish left = Finish::GaveUp;
            if (leftOpen)
                left = InsertionSortRange(L, leftEnd, SortOrder, PartialInsertionSortExchanges);
            Finish right = Finish::GaveUp;
            if (left != Finish::Aborted && rightOpen)
                right = InsertionSortRange(rightStart, R, SortOrder, PartialInsertionSortExchanges);
            if (left == Finish::Aborted || right == Finish::Aborted)
                return false;
            leftOpen = leftOpen && left != Finish::Done;
            rightOpen = rightOpen && right != Finish::Done;
        }
        if (leftOpen && rightOpen) {
            bool done;
            if (leftCount < rightCount) {
                done = SortRange(L, leftEnd, SortOrder, unbalancedLeft);
                L = rightStart;
            } else {
                done = SortRange(rightStart, R, SortOrder, unbalancedLeft);
                R = leftEnd;
            }
            if (!done)
                return false;
        } else if (leftOpen) {
            R = leftEnd;
        } else if (rightOpen) {
            L = rightStart;
        } else {
            return true;
        }
    }
}

// Two items are partitioned by the scans as first written: the pivot in the middle (the first
// item), compared in place and followed when exchanged. In order they draw the compares (L, L),
// (R, L), (L, L); out of order (L, L), (R, L) and one exchange. A scan stops at the end of the
// range whatever the callback answers; that test comes after the callback, so it costs no call.
bool TzQuickSort::SortTwo(int L, int R, int SortOrder)
{
    const CompareCall::Bound compare = FSortCompare.Bind();
    const ExchangeCall::Bound exchange = FSortExchange.Bind();
    Ticks ticks(*this);
    // The scans may step one past the range's last index, which at the top of the int range is
    // no int.
    long long i = L;
    long long j = R;
    int p = static_cast<int>((static_cast<long long>(L) + R) / 2);
    while (i < j) {
        if (FAbort)
            return false;
        ticks.Count();
        while (compare(static_cast<int>(i), p, SortOrder) < 0 && i < R) {
            ticks.Count();
            if (FAbort)
                return false;
            ++i;
        }
        ticks.Count();
        while (compare(static_cast<int>(j), p, SortOrder) > 0 && j > L) {
            ticks.Count();
            if (FAbort)
                return false;
            --j;
        }
        if (i < j) {
            exchange(static_cast<int>(i), static_cast<int>(j));
            if (p == i)
                p = static_cast<int>(j);
            else if (p == j)
                p = static_cast<int>(i);
        }
        if (i <= j) {
            ++i;
            --j;
        }
    }
    return true;
}

// Whether the item at index belongs before the pivot at pivot; false when the sort is stopped.
bool TzQuickSort::CompareWithPivot(int index, int pivot, int SortOrder, bool& isLess)
{
    if (FAbort)
        return false;
    Ticks ticks(*this);
    ticks.Count();
    isLess = FSortCompare.Bind()(index, pivot, SortOrder) < 0;
    return true;
}

// Partitions L + 1 to R around the pivot at L: the items less than it to the left, the others
// to the right, then the pivot between them, at place. wasPartitioned tells that the items stood
// so already (the partition moved nothing but the pivot).
//
// The items are compared a block at a time, and where each one belongs is added to a count
// rather than branched on (Edelkamp and Weiss's BlockQuicksort, as pdqsort lays it out): on
// random keys a scan that branches on every answer guesses wrong on about every other item,
// which costs more than the compare itself. Then the misplaced items of the two blocks are
// exchanged in pairs. Every index stays inside the range by construction, whatever the callback
// answers.
bool TzQuickSort::PartitionInBlocks(int L, int R, int SortOrder, int& place, bool& wasPartitioned)
{
    constexpr int BlockSize = 64;
    const CompareCall::Bound compare = FSortCompare.Bind();
    const ExchangeCall::Bound exchange = FSortExchange.Bind();
    Ticks ticks(*this);
    const auto isLess = [&](long long index) { return compare(static_cast<int>(index), L, SortOrder) < 0; };

    // The runs already in place at both ends are passed over first; an ordered range ends here.
    // Indexes are counted wider than an int: a scan may step one past R, the top of the int
    // range included.
    long long first = static_cast<long long>(L) + 1;
    for (;;) {
        if (FAbort)
            return false;
        if (first > R)
            break;
        ticks.Count();
        if (!isLess(first))
            break;
        ++first;
    }
    long long last = R;
    while (last > first) {
        if (FAbort)
            return false;
        ticks.Count();
        if (isLess(last))
            break;
        --last;
    }
    wasPartitioned = first >= last;
    if (!wasPartitioned) {
        exchange(static_cast<int>(first), static_cast<int>(last));
        ++first;
        // From here the items not yet compared are first to end - 1.
        long long end = last;
        unsigned char offsetsLeft[BlockSize];
        unsigned char offsetsRight[BlockSize];
        long long baseLeft = first;
        long long baseRight = end;
        int countLeft = 0;
        int countRight = 0;
        int startLeft = 0;
        int startRight = 0;
        while (first < end) {
            // A block is filled on each side whose misplaced items are all exchanged; near the
            // end the items left are shared between the sides that need them.
            const int unknown = static_cast<int>(std::min<long long>(end - first, INT_MAX));
            int leftSplit = countLeft == 0 ? (countRight == 0 ? unknown / 2 : unknown) : 0;
            int rightSplit = countRight == 0 ? unknown - leftSplit : 0;
            leftSplit = std::min(leftSplit, BlockSize);
            rightSplit = std::min(rightSplit, BlockSize);
            for (int k = 0; k < leftSplit; ++k) {
                if (FAbort)
                    return false;
                ticks.Count();
                offsetsLeft[countLeft] = static_cast<unsigned char>(k);
                countLeft += !isLess(first);
                ++first;
            }
            for (int k = 1; k <= rightSplit; ++k) {
                if (FAbort)
                    return false;
                ticks.Count();
                --end;
                offsetsRight[countRight] = static_cast<unsigned char>(k);
                countRight += isLess(end);
            }
            const int pairs = std::min(countLeft, countRight);
            for (int k = 0; k < pairs; ++k)
                exchange(static_cast<int>(baseLeft + offsetsLeft[startLeft + k]), static_cast<int>(baseRight - offsetsRight[startRight + k]));
            countLeft -= pairs;
            countRight -= pairs;
            startLeft += pairs;
            startRight += pairs;
            if (countLeft == 0) {
                startLeft = 0;
                baseLeft = first;
            }
            if (countRight == 0) {
                startRight = 0;
                baseRight = end;
            }
        }
        // Misplaced items left over in one block go to the border, the furthest in first.
        while (countLeft > 0) {
            --countLeft;
            --end;
            const long long index = baseLeft + offsetsLeft[startLeft + countLeft];
            if (index != end)
                exchange(static_cast<int>(index), static_cast<int>(end));
        }
        first = std::min(first, end);
        while (countRight > 0) {
            --countRight;
            const long long index = baseRight - offsetsRight[startRight + countRight];
            if (index != first)
                exchange(static_cast<int>(index), static_cast<int>(first));
            ++first;
        }
    }
    place = static_cast<int>(first - 1);
    if (place != L)
        exchange(L, place);
    return true;
}

// Partitions L + 1 to R around the pivot at L when no item of the range is less than the pivot:
// the items equal to it go left and, with the pivot at place after them, are done.
bool TzQuickSort::PartitionEqualsLeft(int L, int R, int SortOrder, int& place)
{
    const CompareCall::Bound compare = FSortCompare.Bind();
    const ExchangeCall::Bound exchange = FSortExchange.Bind();
    Ticks ticks(*this);
    const auto isGreater = [&](long long index) { return compare(static_cast<int>(index), L, SortOrder) > 0; };
    // The left scan may step one past R, which at the top of the int range is no int.
    long long i = static_cast<long long>(L) + 1;
    long long j = R;
    for (;;) {
        for (;;) {
            if (FAbort)
                return false;
            if (i > j)
                break;
            ticks.Count();
            if (isGreater(i))
                break;
            ++i;
        }
        for (;;) {
            if (FAbort)
                return false;
            if (i >= j)
                break;
            ticks.Count();
            if (!isGreater(j))
                break;
            --j;
        }
        if (i >= j)
            break;
        exchange(static_cast<int>(i), static_cast<int>(j));
        ++i;
        --j;
    }
    place = static_cast<int>(i - 1);
    if (place != L)
        exchange(L, place);
    return true;
}

// Orders the items at a, b and c through the callbacks, so that the one at b is their median.
bool TzQuickSort::SortThree(int a, int b, int c, int SortOrder)
{
    const CompareCall::Bound compare = FSortCompare.Bind();
    const ExchangeCall::Bound exchange = FSortExchange.Bind();
    Ticks ticks(*this);
    const auto order = [&](int x, int y) {
        if (FAbort)
            return false;
        ticks.Count();
        if (compare(y, x, SortOrder) < 0)
            exchange(x, y);
        return true;
    };
    return order(a, b) && order(b, c) && order(a, b);
}

// Brings the median of the first, middle and last item to the middle index m; on large ranges the
// median of three such medians (Tukey's ninther). The middle item alone is a poorer guess: on a
// million random items the ninther saves about one compare in seven, which counts where the
// compare callback is dear; and with pattern breaking it keeps organ pipes from the heap phase.
bool TzQuickSort::MedianToMiddle(int L, int R, int m, int SortOrder)
{
    if (static_cast<long long>(R) - L + 1 <= NintherMinCount)
        return SortThree(L, m, R, SortOrder);
    return SortThree(L, m, R, SortOrder) && SortThree(L + 1, m - 1, R - 1, SortOrder)
        && SortThree(L + 2, m + 1, R - 2, SortOrder) && SortThree(m - 1, m, m + 1, SortOrder);
}

// Exchanges the first and last items of a part (three of each on large parts) with the items a
// quarter of the part further in; no compares. Parts an insertion sort finishes are left alone.
void TzQuickSort::BreakPatterns(int first, int last)
{
    const long long count = static_cast<long long>(last) - first + 1;
    if (count <= InsertionSortMaxCount)
        return;
    const ExchangeCall::Bound exchange = FSortExchange.Bind();
    const int quarter = static_cast<int>(count / 4);
    exchange(first, first + quarter);
    exchange(last, last - quarter);
    if (count > NintherMinCount) {
        exchange(first + 1, first + 1 + quarter);
        exchange(first + 2, first + 2 + quarter);
        exchange(last - 1, last - 1 - quarter);
        exchange(last - 2, last - 2 - quarter);
    }
}

// Sorts a range by moving each item down to its place, one exchange per step. It gives up once it
// has spent more than exchangeLimit exchanges (a range that only looked ordered), leaving the items
// in their new order for the sort to go on with.
TzQuickSort::Finish TzQuickSort::InsertionSortRange(int L, int R, int SortOrder, int exchangeLimit)
{
    const CompareCall::Bound compare = FSortCompare.Bind();
    const ExchangeCall::Bound exchange = FSortExchange.Bind();
    Ticks ticks(*this);
    int exchanges = 0;
    // k counts past R at the end, which at the top of the int range is no int.
    for (long long k = static_cast<long long>(L) + 1; k <= R; ++k) {
        for (int m = static_cast<int>(k); m > L; --m) {
            if (FAbort)
                return Finish::Aborted;
            ticks.Count();
            if (compare(m, m - 1, SortOrder) >= 0)
                break;
            exchange(m - 1, m);
            ++exchanges;
        }
        if (exchanges > exchangeLimit)
            return Finish::GaveUp;
    }
    return Finish::Done;
}

bool TzQuickSort::HeapSortRange(int L, int R, int SortOrder)
{
    const long long count = static_cast<long long>(R) - L + 1;
    for (long long root = (count - 2) / HeapArity; root >= 0; --root)
        if (!SiftDown(L, root, count, SortOrder))
            return false;
    const ExchangeCall::Bound exchange = FSortExchange.Bind();
    for (long long last = count - 1; last > 0; --last) {
        exchange(L, L + static_cast<int>(last));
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
    Ticks ticks(*this);
    const CompareCall::Bound compare = FSortCompare.Bind();
    const ExchangeCall::Bound exchange = FSortExchange.Bind();
    // The heap phase tests the stop flag and counts before every compare, as the partitions do.
    const auto less = [&](long long a, long long b, bool& result) {
        if (FAbort)
            return false;
        ticks.Count();
        result = compare(L + static_cast<int>(a), L + static_cast<int>(b), SortOrder) < 0;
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
        exchange(L + static_cast<int>(above), L + path[k]);
        above = path[k];
    }
    return true;
}
