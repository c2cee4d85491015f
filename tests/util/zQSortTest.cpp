#include "TestSupport.h"
#include "util/zQSort.h"
#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using Pair = std::pair<int, int>;

// Items in a vector behind the sorter's two callbacks; every call is recorded and every index
// checked against the range being sorted.
struct Items {
    std::vector<int> values;
    int from = 0;
    int to = -1;
    std::vector<Pair> compares;
    std::vector<Pair> exchanges;
    std::vector<int> sortOrders;
    long long compareCount = 0;
    bool outOfRange = false;
    bool record = true;

    explicit Items(std::vector<int> v)
        : values(std::move(v))
        , to(static_cast<int>(values.size()) - 1)
    {
    }

    void Check(int index)
    {
        if (index < from || index > to)
            outOfRange = true;
    }

    int Compare(int a, int b, int sortOrder)
    {
        Check(a);
        Check(b);
        ++compareCount;
        if (record) {
            compares.emplace_back(a, b);
            sortOrders.push_back(sortOrder);
        }
        if (outOfRange)
            return 0;
        const int result = values[a] < values[b] ? -1 : (values[a] > values[b] ? 1 : 0);
        return sortOrder < 0 ? -result : result;
    }

    void Exchange(int a, int b)
    {
        Check(a);
        Check(b);
        if (record)
            exchanges.emplace_back(a, b);
        if (!outOfRange)
            std::swap(values[a], values[b]);
    }

    void Attach(TzQuickSort& sorter)
    {
        sorter.SetCompareFunction([this](int a, int b, int order) { return Compare(a, b, order); });
        sorter.SetExchangeProcedure([this](int a, int b) { Exchange(a, b); });
    }

    bool Sorted() const { return std::is_sorted(values.begin(), values.end()); }
};

std::vector<int> RandomValues(int n, int range, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(0, range - 1);
    std::vector<int> values(n);
    for (int& v : values)
        v = value(random);
    return values;
}

std::vector<int> OrganPipe(int n)
{
    std::vector<int> values(n);
    for (int k = 0; k < n; ++k)
        values[k] = std::min(k, n - 1 - k);
    return values;
}

// McIlroy's adversary ("A killer adversary for quicksort", 1999): item values are decided only
// when a comparison needs them, always so as to make the chosen pivot as bad as possible.
struct Adversary {
    std::vector<int> value;     // per item; gas = not yet decided, larger than every decided one
    std::vector<int> itemAt;    // per position
    int gas;
    int decided = 0;
    int candidate = 0;
    long long compareCount = 0;
    bool outOfRange = false;

    explicit Adversary(int n)
        : value(n, n)
        , itemAt(n)
        , gas(n)
    {
        for (int k = 0; k < n; ++k)
            itemAt[k] = k;
    }

    int Compare(int i, int j)
    {
        ++compareCount;
        if (i < 0 || j < 0 || i >= gas || j >= gas) {
            outOfRange = true;
            return 0;
        }
        const int x = itemAt[i];
        const int y = itemAt[j];
        if (value[x] == gas && value[y] == gas)
            value[x == candidate ? x : y] = decided++;
        if (value[x] == gas)
            candidate = x;
        else if (value[y] == gas)
            candidate = y;
        return value[x] < value[y] ? -1 : (value[x] > value[y] ? 1 : 0);
    }

    bool Sorted() const
    {
        for (size_t k = 1; k < itemAt.size(); ++k)
            if (value[itemAt[k - 1]] > value[itemAt[k]])
                return false;
        return true;
    }
};

// The values McIlroy's adversary settles on while this sorter sorts n items: sorted again, they
// draw the same compares, so the sort spends its budget of unbalanced partitions and ends in the
// heap phase. compares is the count of that sort.
std::vector<int> AdversaryInput(int n, long long& compares)
{
    Adversary adversary(n);
    TzQuickSort sorter;
    sorter.SetCompareFunction([&](int a, int b, int) { return adversary.Compare(a, b); });
    sorter.SetExchangeProcedure([&](int a, int b) { std::swap(adversary.itemAt[a], adversary.itemAt[b]); });
    sorter.Execute(0, n - 1, 0);
    compares = adversary.compareCount;
    return adversary.value;
}

double CompareBound(int n)
{
    return 6.0 * n * std::log2(static_cast<double>(n));
}

// The message of the sorter's error on a two-item sort, "no error" when it sorts.
QString ErrorOfTwoItemSort(TzQuickSort& sorter)
{
    try {
        sorter.Execute(0, 1, 0);
    } catch (const TzQuickSortError& e) {
        return e.Message();
    }
    return QStringLiteral("no error");
}

// Opens the budgets to the test so that their errors can be met without billions of calls.
class BudgetProbe : public TzQuickSort {
public:
    using TzQuickSort::CountRecursion;
    void SpendAllCompares() { FNCompares = FMaxCompares; }
    int Compares() const { return FNCompares; }
};

} // namespace

TEST(zQSort, TwoItemsMakeThePartsCallSequences)
{
    TzQuickSort sorter;
    Items inOrder({ 1, 2 });
    inOrder.Attach(sorter);
    EXPECT_TRUE(sorter.Execute(0, 1, 0));
    EXPECT_EQ(inOrder.compares, (std::vector<Pair> { { 0, 0 }, { 1, 0 }, { 0, 0 } }));
    EXPECT_TRUE(inOrder.exchanges.empty());

    Items outOfOrder({ 2, 1 });
    outOfOrder.Attach(sorter);
    EXPECT_TRUE(sorter.Execute(0, 1, 0));
    EXPECT_EQ(outOfOrder.compares, (std::vector<Pair> { { 0, 0 }, { 1, 0 } }));
    EXPECT_EQ(outOfOrder.exchanges, (std::vector<Pair> { { 0, 1 } }));
    EXPECT_EQ(outOfOrder.values, (std::vector<int> { 1, 2 }));
}

TEST(zQSort, EmptyOneItemAndReversedRangesMakeNoCall)
{
    TzQuickSort sorter;
    Items items({ 3, 2, 1 });
    items.Attach(sorter);
    for (const Pair& range : { Pair { 0, -1 }, Pair { 1, 1 }, Pair { 5, 2 }, Pair { 2, 0 } }) {
        EXPECT_TRUE(sorter.Execute(range.first, range.second, 0));
        EXPECT_TRUE(items.compares.empty());
        EXPECT_TRUE(items.exchanges.empty());
    }
    EXPECT_FALSE(sorter.IsExecuting());
}

TEST(zQSort, SortsAndPassesSortOrderOn)
{
    struct Case {
        std::vector<int> values;
        int sortOrder;
    };
    const std::vector<Case> cases {
        { RandomValues(1000, 1000000, 1), 0 }, { RandomValues(1000, 3, 2), 7 }, { RandomValues(777, 50, 3), -1 },
        { std::vector<int>(500, 4), 0 }, { OrganPipe(999), 0 }, { { 5, 4, 3, 2, 1 }, 0 }, { { 1, 2, 3 }, 0 },
        // Partitioned around the middle item already, each part out of order: the first one too far
        // for an insertion sort to finish it cheaply.
        { { 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 11, 13, 12, 14, 15, 16, 17, 18, 19, 21, 20 }, 0 },
    };
    TzQuickSort sorter;
    for (const Case& c : cases) {
        Items items(c.values);
        items.Attach(sorter);
        ASSERT_TRUE(sorter.Execute(0, items.to, c.sortOrder));
        EXPECT_FALSE(items.outOfRange);
        std::vector<int> expected = c.values;
        if (c.sortOrder < 0)
            std::sort(expected.begin(), expected.end(), std::greater<int>());
        else
            std::sort(expected.begin(), expected.end());
        EXPECT_EQ(items.values, expected);
        EXPECT_TRUE(std::all_of(items.sortOrders.begin(), items.sortOrders.end(), [&](int order) { return order == c.sortOrder; }));
    }
}

TEST(zQSort, SortsASubRangeOnly)
{
    TzQuickSort sorter;
    Items items({ 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 });
    items.from = 2;
    items.to = 7;
    items.Attach(sorter);
    ASSERT_TRUE(sorter.Execute(2, 7, 0));
    EXPECT_FALSE(items.outOfRange);
    EXPECT_EQ(items.values, (std::vector<int> { 9, 8, 2, 3, 4, 5, 6, 7, 1, 0 }));
}

// Equal items are set apart once the pivot equals the item before the range: a list of one value
// is sorted with a few compares per item, not n log n.
TEST(zQSort, AllEqualItemsEndInLinearTime)
{
    TzQuickSort sorter;
    Items items(std::vector<int>(10000, 1));
    items.Attach(sorter);
    ASSERT_TRUE(sorter.Execute(0, items.to, 0));
    EXPECT_FALSE(items.outOfRange);
    EXPECT_LE(items.compareCount, 3 * 10000);
}

// Every size up to a few blocks of the partition, and sizes around its block edges, in random and
// few-valued orders; also a part of a longer list, whose items outside it are never touched.
TEST(zQSort, SortsEverySizeAndStaysInsideASubRange)
{
    for (int n = 0; n <= 300; ++n) {
        for (int range : { 1 << 30, 3 }) {
            Items items(RandomValues(n, range, static_cast<unsigned>(n)));
            items.record = false;
            TzQuickSort sorter;
            items.Attach(sorter);
            std::vector<int> expected = items.values;
            std::sort(expected.begin(), expected.end());
            ASSERT_TRUE(sorter.Execute(0, items.to, 0)) << n;
            EXPECT_FALSE(items.outOfRange) << n;
            ASSERT_EQ(items.values, expected) << n << " items, values below " << range;
        }
    }
    for (int range : { 1 << 30, 5 }) {
        Items items(RandomValues(5000, range, 21));
        items.record = false;
        items.from = 100;
        items.to = 4899;
        const std::vector<int> before = items.values;
        TzQuickSort sorter;
        items.Attach(sorter);
        ASSERT_TRUE(sorter.Execute(items.from, items.to, 0));
        EXPECT_FALSE(items.outOfRange);
        std::vector<int> expected = before;
        std::sort(expected.begin() + 100, expected.begin() + 4900);
        EXPECT_EQ(items.values, expected);
    }
}

TEST(zQSort, MissingCallbacksAreRefusedCompareFirst)
{
    TzQuickSort sorter;
    const auto message = [&] { return ErrorOfTwoItemSort(sorter); };
    EXPECT_EQ(message(), QStringLiteral("(TzQuickSort) Error:\rMust assign a Compare Function to perform sort"));
    Items items({ 2, 1 });
    sorter.SetExchangeProcedure([&](int a, int b) { items.Exchange(a, b); });
    EXPECT_EQ(message(), QStringLiteral("(TzQuickSort) Error:\rMust assign a Compare Function to perform sort"));
    sorter.SetExchangeProcedure(nullptr);
    sorter.SetCompareFunction([&](int a, int b, int order) { return items.Compare(a, b, order); });
    EXPECT_EQ(message(), QStringLiteral("(TzQuickSort) Error:\rMust assign an Exchange Procedure to perform sort"));
    EXPECT_TRUE(items.compares.empty());
    EXPECT_FALSE(sorter.IsExecuting());
}

TEST(zQSort, BudgetsRaiseWithTheirFigures)
{
    BudgetProbe sorter;
    Items items({ 2, 1 });
    items.Attach(sorter);
    const auto message = [&] { return ErrorOfTwoItemSort(sorter); };

    // Ten range calls per index: the 21st call of a two-item sort is one too many. The sort's own
    // first range call counts, so nineteen more are allowed.
    int extraCalls = 19;
    sorter.SetCompareFunction([&](int a, int b, int order) {
        for (int k = 0; k < extraCalls; ++k)
            sorter.CountRecursion();
        extraCalls = 0;
        return items.Compare(a, b, order);
    });
    EXPECT_EQ(message(), QStringLiteral("no error"));
    extraCalls = 20;
    EXPECT_EQ(message(), QStringLiteral("(TzQuickSort) Error:\rMaximum number of recusions reached Performing QuickSort: 20"));
    EXPECT_FALSE(sorter.IsExecuting());
    // The budget follows the span whichever way round the indexes are given.
    extraCalls = 0;
    EXPECT_TRUE(sorter.Execute(3, 0, 0));

    sorter.SetCompareFunction([&](int a, int b, int order) {
        sorter.SpendAllCompares();
        return items.Compare(a, b, order);
    });
    EXPECT_EQ(message(), QStringLiteral("(TzQuickSort) Error:\rMaximum number of Compares reached Performing QuickSort: 2147483637"));
    EXPECT_FALSE(sorter.IsExecuting());
}

// The compare budget counts every call of the compare callback, whichever way the range is
// finished (partitions, insertion, heap) and however the sort ends.
TEST(zQSort, TheCompareCountMatchesTheCallbackCalls)
{
    struct Case {
        const char* name;
        std::vector<int> values;
        long long abortAt;
    };
    std::vector<int> sorted(200000);
    for (int k = 0; k < 200000; ++k)
        sorted[k] = k;
    long long adversaryCompares = 0;
    const std::vector<int> adversary = AdversaryInput(200000, adversaryCompares);
    const std::vector<Case> cases {
        { "random", RandomValues(200000, 1 << 30, 13), -1 },
        { "sorted", sorted, -1 },
        { "all equal", std::vector<int>(200000, 2), -1 },
        { "four values", RandomValues(200000, 4, 14), -1 },
        { "organ pipe", OrganPipe(200000), -1 },
        { "stopped in a scan", RandomValues(200000, 1 << 30, 15), 123457 },
        { "adversary", adversary, -1 },
        { "stopped in the heap", adversary, adversaryCompares - 100000 },
    };
    for (const Case& c : cases) {
        BudgetProbe sorter;
        Items items(c.values);
        items.record = false;
        sorter.SetCompareFunction([&](int a, int b, int order) {
            if (items.compareCount + 1 == c.abortAt)
                sorter.SetAbort(true);
            return items.Compare(a, b, order);
        });
        sorter.SetExchangeProcedure([&](int a, int b) { items.Exchange(a, b); });
        EXPECT_EQ(sorter.Execute(0, items.to, 0), c.abortAt < 0) << c.name;
        EXPECT_FALSE(items.outOfRange) << c.name;
        if (c.abortAt < 0) {
            EXPECT_EQ(sorter.Compares(), items.compareCount) << c.name;
            EXPECT_TRUE(items.Sorted()) << c.name;
        } else {
            // A scan counts the compare it is about to make, then tests the flag; the stop is seen
            // at the next test, which may follow one more compare.
            EXPECT_GE(sorter.Compares(), items.compareCount) << c.name;
            EXPECT_LE(sorter.Compares(), items.compareCount + 1) << c.name;
            EXPECT_LE(items.compareCount, c.abortAt + 1) << c.name;
        }
    }
}

TEST(zQSort, AbortFromAZeroTimerStopsBeforeAnyExchange)
{
    TzQuickSort sorter;
    Items items(RandomValues(1000, 1000, 4));
    items.Attach(sorter);
    QTimer::singleShot(0, [&] { sorter.SetAbort(true); });
    EXPECT_FALSE(sorter.Execute(0, items.to, 0));
    EXPECT_TRUE(items.exchanges.empty());
    EXPECT_TRUE(items.compares.empty());
    EXPECT_TRUE(sorter.Abort());
    EXPECT_FALSE(sorter.IsExecuting());

    // The next sort clears the flag.
    EXPECT_TRUE(sorter.Execute(0, items.to, 0));
    EXPECT_TRUE(items.Sorted());
}

TEST(zQSort, AbortFromACallbackStopsTheSortAtItsNextTest)
{
    TzQuickSort sorter;
    Items items(RandomValues(5000, 1000000, 5));
    sorter.SetCompareFunction([&](int a, int b, int order) {
        if (items.compareCount == 100)
            sorter.SetAbort(true);
        return items.Compare(a, b, order);
    });
    sorter.SetExchangeProcedure([&](int a, int b) { items.Exchange(a, b); });
    EXPECT_FALSE(sorter.Execute(0, items.to, 0));
    EXPECT_LE(items.compareCount, 103);
    EXPECT_FALSE(items.Sorted());
}

TEST(zQSort, ExecuteFromACallbackIsRefusedAndTheSortGoesOn)
{
    TzQuickSort sorter;
    Items items(RandomValues(2000, 1000000, 6));
    items.record = false;
    int refused = 0;
    sorter.SetCompareFunction([&](int a, int b, int order) {
        if (items.compareCount == 10) {
            EXPECT_TRUE(sorter.IsExecuting());
            refused += sorter.Execute(0, 1, 0) ? 0 : 1;
        }
        return items.Compare(a, b, order);
    });
    sorter.SetExchangeProcedure([&](int a, int b) { items.Exchange(a, b); });
    EXPECT_TRUE(sorter.Execute(0, items.to, 0));
    EXPECT_EQ(refused, 1);
    EXPECT_TRUE(items.Sorted());
    EXPECT_FALSE(sorter.IsExecuting());
}

namespace {

std::vector<int> gPlainItems;

int ComparePlainItems(int a, int b, int)
{
    return gPlainItems[a] < gPlainItems[b] ? -1 : (gPlainItems[a] > gPlainItems[b] ? 1 : 0);
}

void ExchangePlainItems(int a, int b)
{
    std::swap(gPlainItems[a], gPlainItems[b]);
}

} // namespace

// Plain functions serve as callbacks; a null function pointer or an empty std::function leaves
// the callback unassigned, as an empty one does.
TEST(zQSort, PlainFunctionsServeAndNullOnesCountAsMissing)
{
    TzQuickSort sorter;
    gPlainItems = RandomValues(500, 100, 5);
    sorter.SetCompareFunction(ComparePlainItems);
    sorter.SetExchangeProcedure(&ExchangePlainItems);
    EXPECT_TRUE(sorter.Execute(0, 499, 0));
    EXPECT_TRUE(std::is_sorted(gPlainItems.begin(), gPlainItems.end()));

    int (*noCompare)(int, int, int) = nullptr;
    sorter.SetCompareFunction(noCompare);
    EXPECT_FALSE(sorter.CompareFunction());
    EXPECT_EQ(ErrorOfTwoItemSort(sorter), QStringLiteral("(TzQuickSort) Error:\rMust assign a Compare Function to perform sort"));
    sorter.SetCompareFunction(ComparePlainItems);
    sorter.SetExchangeProcedure(TzQuickSortExchangeProcedure());
    EXPECT_EQ(ErrorOfTwoItemSort(sorter), QStringLiteral("(TzQuickSort) Error:\rMust assign an Exchange Procedure to perform sort"));
}

TEST(zQSort, CallbacksAssignedDuringASortServeTheNextSort)
{
    TzQuickSort sorter;
    Items items(RandomValues(3000, 1000000, 11));
    items.record = false;
    int replacementCalls = 0;
    const TzQuickSortCompareFunction replacement = [&](int a, int b, int order) {
        ++replacementCalls;
        return items.Compare(a, b, order);
    };
    sorter.SetCompareFunction([&](int a, int b, int order) {
        if (items.compareCount == 10) {
            sorter.SetCompareFunction(replacement);
            sorter.SetExchangeProcedure([](int, int) {});
        }
        return items.Compare(a, b, order);
    });
    sorter.SetExchangeProcedure([&](int a, int b) { items.Exchange(a, b); });
    EXPECT_TRUE(sorter.Execute(0, items.to, 0));
    EXPECT_TRUE(items.Sorted());
    EXPECT_EQ(replacementCalls, 0);

    items.values = RandomValues(3000, 1000000, 12);
    sorter.SetExchangeProcedure([&](int a, int b) { items.Exchange(a, b); });
    EXPECT_TRUE(sorter.Execute(0, items.to, 0));
    EXPECT_GT(replacementCalls, 0);
    EXPECT_TRUE(items.Sorted());
}

TEST(zQSort, ACallbacksExceptionPassesOutUnchanged)
{
    TzQuickSort sorter;
    Items items(RandomValues(100, 1000, 7));
    sorter.SetCompareFunction([&](int a, int b, int order) -> int {
        if (items.compareCount == 20)
            throw std::logic_error("compare failed");
        return items.Compare(a, b, order);
    });
    sorter.SetExchangeProcedure([&](int a, int b) { items.Exchange(a, b); });
    try {
        sorter.Execute(0, items.to, 0);
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "compare failed");
    }
    EXPECT_FALSE(sorter.IsExecuting());
    items.Attach(sorter);
    EXPECT_TRUE(sorter.Execute(0, items.to, 0));
    EXPECT_TRUE(items.Sorted());
}

TEST(zQSort, OrganPipeAndAdversaryOnASmallStackStayWithinNLogNCompares)
{
    constexpr int n = 100000;
    Items pipe(OrganPipe(n));
    pipe.record = false;
    bool pipeDone = false;
    Adversary adversary(n);
    bool adversaryDone = false;
    // A sort that recursed as deep as the list is long would crash on this stack.
    ASSERT_TRUE(testsupport::runOnStack(64 * 1024, [&] {
        // A sort that runs past the bound is stopped rather than left to take quadratic time.
        TzQuickSort sorter;
        sorter.SetCompareFunction([&](int a, int b, int order) {
            if (pipe.compareCount > CompareBound(n))
                sorter.SetAbort(true);
            return pipe.Compare(a, b, order);
        });
        sorter.SetExchangeProcedure([&](int a, int b) { pipe.Exchange(a, b); });
        pipeDone = sorter.Execute(0, n - 1, 0);
        sorter.SetCompareFunction([&](int a, int b, int) {
            if (adversary.compareCount > CompareBound(n))
                sorter.SetAbort(true);
            return adversary.Compare(a, b);
        });
        sorter.SetExchangeProcedure([&](int a, int b) { std::swap(adversary.itemAt[a], adversary.itemAt[b]); });
        adversaryDone = sorter.Execute(0, n - 1, 0);
    }));
    EXPECT_TRUE(pipeDone);
    EXPECT_FALSE(pipe.outOfRange);
    EXPECT_TRUE(pipe.Sorted());
    EXPECT_LE(pipe.compareCount, CompareBound(n));

    EXPECT_TRUE(adversaryDone);
    EXPECT_FALSE(adversary.outOfRange);
    EXPECT_TRUE(adversary.Sorted());
    EXPECT_LE(adversary.compareCount, CompareBound(n));
}

TEST(zQSort, ACallbackThatNeverAnswersZeroEndsInsideTheRange)
{
    struct Case {
        const char* name;
        std::function<int(int, int)> compare;
    };
    std::mt19937 random(8);
    const std::vector<Case> cases {
        { "equal answers -1", [](int a, int b) { return a == b ? -1 : (a < b ? -1 : 1); } },
        { "always -1", [](int, int) { return -1; } },
        { "always +1", [](int, int) { return 1; } },
        { "coin toss", [&](int, int) { return (random() & 1) ? 1 : -1; } },
    };
    for (const Case& c : cases) {
        for (const std::vector<int>& values : { std::vector<int>(20000, 1), RandomValues(20000, 100, 9) }) {
            Items items(values);
            items.from = 3;
            items.to = 19996;
            items.record = false;
            TzQuickSort sorter;
            sorter.SetCompareFunction([&](int a, int b, int order) {
                const int result = items.Compare(a, b, order);
                if (items.outOfRange)
                    return 0;
                return result != 0 ? result : c.compare(a, b);
            });
            sorter.SetExchangeProcedure([&](int a, int b) { items.Exchange(a, b); });
            EXPECT_TRUE(sorter.Execute(items.from, items.to, 0)) << c.name;
            EXPECT_FALSE(items.outOfRange) << c.name;
            EXPECT_LE(items.compareCount, CompareBound(items.to - items.from + 1)) << c.name;
        }
    }
}

// A range may lie anywhere in the int range, its ends included: one that ends at INT_MAX or starts
// at INT_MIN sorts like any other, whichever way it is finished (two items, insertion, partitions
// in blocks, equal runs set apart, a pivot that lands first or last, the heap), and no index passed
// to the callbacks leaves it. The items lie in a vector, the callbacks shift the indexes to it.
TEST(zQSort, ARangeAtEitherEndOfTheIntRangeSorts)
{
    struct Case {
        const char* name;
        std::vector<int> values;
        int leftAlone; // items of the list beyond the range's inner end, which the sort leaves alone
    };
    long long adversaryCompares = 0;
    std::vector<int> lowest = RandomValues(3000, 4, 34);
    for (size_t k = 0; k < lowest.size(); k += 7)
        lowest[k] = 0;
    std::vector<int> ascending(2000);
    for (int k = 0; k < 2000; ++k)
        ascending[size_t(k)] = k;
    const std::vector<Case> cases {
        { "two items", { 2, 1 }, 0 },
        { "three items", { 3, 1, 2 }, 0 },
        { "insertion", RandomValues(16, 100, 31), 0 },
        { "partitions", RandomValues(5000, 1 << 30, 32), 0 },
        { "few values, a part of the list", RandomValues(3000, 3, 33), 7 },
        { "all equal: the pivot lands first", std::vector<int>(1000, 5), 0 },
        { "many of the lowest value", lowest, 0 },
        { "ascending", ascending, 0 },
        { "descending, a part of the list", OrganPipe(2000), 1000 },
        { "the heap", AdversaryInput(3000, adversaryCompares), 0 },
    };
    for (const bool atTop : { true, false }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (atTop ? ", ending at INT_MAX" : ", starting at INT_MIN"));
            Items items(c.values);
            items.record = false;
            const int count = static_cast<int>(c.values.size());
            // The list's first index; the range is the list without its items left alone.
            const long long base = atTop ? static_cast<long long>(INT_MAX) - (count - 1) : INT_MIN;
            items.from = atTop ? c.leftAlone : 0;
            items.to = atTop ? count - 1 : count - 1 - c.leftAlone;
            const auto index = [&](int i) {
                const long long at = i - base;
                return at >= items.from && at <= items.to ? static_cast<int>(at) : -1;
            };
            TzQuickSort sorter;
            sorter.SetCompareFunction([&](int a, int b, int order) {
                if (index(a) < 0 || index(b) < 0) {
                    items.outOfRange = true;
                    return 0;
                }
                return items.Compare(index(a), index(b), order);
            });
            sorter.SetExchangeProcedure([&](int a, int b) {
                if (index(a) < 0 || index(b) < 0)
                    items.outOfRange = true;
                else
                    items.Exchange(index(a), index(b));
            });
            std::vector<int> expected = c.values;
            std::sort(expected.begin() + items.from, expected.begin() + items.to + 1);
            EXPECT_TRUE(sorter.Execute(static_cast<int>(base + items.from), static_cast<int>(base + items.to), 0));
            EXPECT_FALSE(items.outOfRange);
            EXPECT_EQ(items.values, expected);
        }
    }
}

TEST(zQSort, ATimerStillFiresDuringAMillionItemSort)
{
    TzQuickSort sorter;
    Items items(RandomValues(1000000, 1 << 30, 10));
    items.record = false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(1);
    long long comparesWhenFired = -1;
    QObject::connect(&timer, &QTimer::timeout, [&] { comparesWhenFired = items.compareCount; });
    sorter.SetCompareFunction([&](int a, int b, int order) {
        if (items.compareCount == 0)
            timer.start();
        return items.Compare(a, b, order);
    });
    sorter.SetExchangeProcedure([&](int a, int b) { items.Exchange(a, b); });
    ASSERT_TRUE(sorter.Execute(0, items.to, 0));
    EXPECT_TRUE(items.Sorted());
    EXPECT_GT(comparesWhenFired, 0);
    EXPECT_LT(comparesWhenFired, items.compareCount);
}
