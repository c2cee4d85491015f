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

// The index at which a scan from `from` towards `end` must stop to look at the budget and the clock
// (or at the end): after `ticks` more steps. Indexes are non-negative, so negated ones serve the
// scan downwards.
inline int ScanBound(int from, int end, int ticks)
{
    return static_cast<long long>(end) - from <= ticks ? end : from + ticks;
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
    if (FromIndex <= ToIndex)
        SortRange(FromIndex, ToIndex, SortOrder, UnbalancedBudget(FromIndex, ToIndex));

    // A last pump; the answer is the flag as it stood before it.
    const bool aborted = FAbort;
    PumpEvents();
    return !aborted;
}

bool TzQuickSort::SortRange(int L, int R, int SortOrder, int unbalancedLeft)
{
    const CompareCall::Bound compare = FSortCompare.Bind();
    const ExchangeCall::Bound exchange = FSortExchange.Bind();
    Ticks ticks(*this);
    // Each pass of this loop is one range call: the smaller part is sorted by a nested call,
    // the larger one by the next pass, so the stack holds at most log2(n) calls.
    for (;;) {
        if (L > R)
            return true;
        if (FAbort)
            return false;
        CountRecursion();
        const long long count = static_cast<long long>(R) - L + 1;
        if (unbalancedLeft <= 0 || (count > 2 && count <= InsertionSortMaxCount)) {
            ticks.Save();
            const bool done = unbalancedLeft <= 0 ? HeapSortRange(L, R, SortOrder) : InsertionSortRange(L, R, SortOrder, INT_MAX) == Finish::Done;
            ticks.Load();
            return done;
        }

        int i = L;
        int j = R;
        // The pivot is compared in place, by its index, and followed when it is exchanged.
        int p = static_cast<int>((static_cast<long long>(L) + R) / 2);
        if (count > InsertionSortMaxCount) {
            ticks.Save();
            const bool chosen = MedianToMiddle(L, R, p, SortOrder);
            ticks.Load();
            if (!chosen)
                return false;
        }
        // Whether an exchange of this pass changed the order: one of two items that both equal
        // the pivot does not.
        bool reordered = false;
        while (i < j) {
            if (FAbort)
                return false;
            ticks.Count();
            // A consistent compare stops both scans at the pivot at the latest. The tests of
            // i < R and j > L come after the callback, so they cost no call and change no call
            // sequence; they keep a callback that never answers zero inside the range.
            // Each step of a scan counts one compare; a scan runs to its bound (its end of the
            // range or its last counted compare before the next look) without other bookkeeping.
            int atI;
            int from = i;
            int bound = ScanBound(i, R, ticks.Left());
            for (;;) {
                atI = compare(i, p, SortOrder);
                if (atI >= 0)
                    break;
                if (i >= bound) {
                    if (i >= R)
                        break;
                    ticks.Spend(i - from);
                    ticks.Count();
                    from = i + 1;
                    bound = ScanBound(from, R, ticks.Left());
                }
                if (FAbort) {
                    ticks.Spend(i + 1 - from);
                    return false;
                }
                ++i;
            }
            ticks.Spend(i - from);
            ticks.Count();
            int atJ;
            from = j;
            bound = -ScanBound(-j, -L, ticks.Left());
            for (;;) {
                atJ = compare(j, p, SortOrder);
                if (atJ <= 0)
                    break;
                if (j <= bound) {
                    if (j <= L)
                        break;
                    ticks.Spend(from - j);
                    ticks.Count();
                    from = j - 1;
                    bound = -ScanBound(-from, -L, ticks.Left());
                }
                if (FAbort) {
                    ticks.Spend(from - j + 1);
                    return false;
                }
                --j;
            }
            ticks.Spend(from - j);
            if (i < j) {
                exchange(i, j);
                reordered = reordered || atI != 0 || atJ != 0;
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
        bool leftOpen = L < j;
        bool rightOpen = i < R;
        // A part smaller than an eighth of the range counts against the budget. While budget is
        // left, a few items of each part are exchanged with items a quarter into it, as pdqsort
        // does: that breaks the patterns (organ pipes, runs) that made the pivot a poor one, so
        // the next partitions are balanced again instead of using the budget up.
        const bool unbalanced = std::min(static_cast<long long>(j) - L, static_cast<long long>(R) - i) + 1 < count / 8;
        if (unbalanced && --unbalancedLeft > 0) {
            // When the scans met on one item (i = j), that item belongs to both parts and was not
            // compared: it stays where it is, so each part keeps its own items.
            BreakPatterns(L, std::min(j, i - 1));
            BreakPatterns(std::max(i, j + 1), R);
        }
        if (!unbalanced && !reordered && count > 2) {
            // The range was partitioned already and is likely ordered: a part that an insertion
            // sort finishes with a few exchanges is done, the others are sorted on.
            ticks.Save();
            Finish left = Finish::GaveUp;
            if (j - L >= 2)
                left = InsertionSortRange(L, j, SortOrder, PartialInsertionSortExchanges);
            Finish right = Finish::GaveUp;
            if (left != Finish::Aborted && R - i >= 2)
                right = InsertionSortRange(i, R, SortOrder, PartialInsertionSortExchanges);
            ticks.Load();
            if (left == Finish::Aborted || right == Finish::Aborted)
                return false;
            leftOpen = leftOpen && left != Finish::Done;
            rightOpen = rightOpen && right != Finish::Done;
        }
        if (leftOpen && rightOpen) {
            ticks.Save();
            bool done;
            if (static_cast<long long>(j) - L < static_cast<long long>(R) - i) {
                done = SortRange(L, j, SortOrder, unbalancedLeft);
                L = i;
            } else {
                done = SortRange(i, R, SortOrder, unbalancedLeft);
                R = j;
            }
            ticks.Load();
            if (!done)
                return false;
        } else if (leftOpen) {
            R = j;
        } else if (rightOpen) {
            L = i;
        } else {
            return true;
        }
    }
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
    for (int k = L + 1; k <= R; ++k) {
        for (int m = k; m > L; --m) {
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
    // The heap phase tests the stop flag and counts before every compare, as the scans do.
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
