// A quicksort that never sees the items it sorts: the owner of the items compares and exchanges
// them through two callbacks, the sorter only computes indexes. It runs on the GUI thread and
// lets pending events run while it works, so a handler can stop it through Abort.
#pragma once
#include "platform/uSysUtils.h"
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>

// Negative when the item at Index1 belongs before the one at Index2, zero when they are equal,
// positive when it belongs after. SortOrder is the caller's own, passed on unchanged.
using TzQuickSortCompareFunction = std::function<int(int Index1, int Index2, int SortOrder)>;
// Swaps the items at the two indexes.
using TzQuickSortExchangeProcedure = std::function<void(int Index1, int Index2)>;

// A callback as the sort calls it, millions of times: one plain function pointer on the
// callback's own copy, with the arguments in registers. std::function passes them through memory
// and tests itself for emptiness at every call, which costs more than an index compare.
template <class Result, class... Args>
class TzQuickSortCall {
public:
    // The callback's own copy; the caller decides emptiness (a std::function is called through,
    // so any callback the caller holds as one is served too).
    template <class F>
    static TzQuickSortCall Of(F callback)
    {
        TzQuickSortCall call;
        if constexpr (!std::is_same_v<F, std::nullptr_t>) {
            call.FTarget = std::make_shared<F>(std::move(callback));
            call.FInvoke = [](void* target, Args... args) -> Result { return (*static_cast<F*>(target))(args...); };
        }
        return call;
    }
    Result operator()(Args... args) const { return FInvoke(FTarget.get(), args...); }
    explicit operator bool() const { return FInvoke != nullptr; }

    // The call as a pair of plain values, for a loop to keep in registers: the copy held here
    // stays alive as long as the sort that reads it.
    struct Bound {
        Result (*Invoke)(void*, Args...);
        void* Target;
        Result operator()(Args... args) const { return Invoke(Target, args...); }
    };
    Bound Bind() const { return { FInvoke, FTarget.get() }; }

private:
    std::shared_ptr<void> FTarget;
    Result (*FInvoke)(void*, Args...) = nullptr;
};

class TzQuickSortError : public Exception {
public:
    using Exception::Exception;
};

class TzQuickSort {
public:
    TzQuickSort();
    virtual ~TzQuickSort();

    bool IsExecuting() const { return FIsExecuting; }
    const TzQuickSortCompareFunction& CompareFunction() const { return FCompareFunction; }
    template <class F>
    void SetCompareFunction(F&& compare)
    {
        // Empty exactly when the std::function is (a null pointer, an empty std::function).
        FCompareFunction = compare;
        FCompareCall = FCompareFunction ? CompareCall::Of(std::decay_t<F>(std::forward<F>(compare))) : CompareCall();
    }
    const TzQuickSortExchangeProcedure& ExchangeProcedure() const { return FExchangeProcedure; }
    template <class F>
    void SetExchangeProcedure(F&& exchange)
    {
        FExchangeProcedure = exchange;
        FExchangeCall = FExchangeProcedure ? ExchangeCall::Of(std::decay_t<F>(std::forward<F>(exchange))) : ExchangeCall();
    }
    bool Abort() const { return FAbort; }
    void SetAbort(bool abort) { FAbort = abort; }

    // Sorts FromIndex to ToIndex, both included, ascending by the compare callback. True when the
    // sort ran to its end; false when refused (a sort is running) or stopped by Abort. Errors of
    // the sorter are TzQuickSortError; a callback's exception passes out unchanged.
    bool Execute(int FromIndex, int ToIndex, int SortOrder);

    // The stop flag as it stands, read before pending events get their turn (so a stop requested
    // by a handler that runs now is seen at the next call). Events run here when 15 ms have passed
    // since they last ran: a pump at every call would cost more than the sort. The sort itself
    // reads the flag before every compare and pumps from its compare count (TicksSpent).
    bool IsAborted();

protected:
    // The budgets against run-away callbacks; each raises once its count passes the budget.
    // Compares are counted on a tick count granted by TicksSpent (see there); FNCompares holds
    // the count as of the last grant during a sort and the whole count once it has ended.
    void CountRecursion();

    int FMaxRecursions = 0;
    int FMaxCompares = 0;
    int FNRecursions = 0;
    int FNCompares = 0;

private:
    // The compares a loop may still count before it looks at the budget and the clock, kept in
    // the loop's own local (a register) and written back before anything else can read it.
    class Ticks {
    public:
        explicit Ticks(TzQuickSort& sorter)
            : FSorter(sorter)
            , FLeft(sorter.FTicksLeft)
        {
        }
        ~Ticks() { Save(); }
        Ticks(const Ticks&) = delete;
        Ticks& operator=(const Ticks&) = delete;
        void Save() { FSorter.FTicksLeft = FLeft; }
        void Load() { FLeft = FSorter.FTicksLeft; }
        // Counts one compare, before its callback call.
        void Count()
        {
            if (FLeft == 0) {
                Save();
                FSorter.TicksSpent();
                Load();
            }
            --FLeft;
        }

    private:
        TzQuickSort& FSorter;
        int FLeft;
    };
    enum class Finish { Done, GaveUp, Aborted };

    [[noreturn]] void Error(const QString& message) const;
    // Adds the ticks granted last to the count and raises when the compare about to be counted
    // passes the budget; reads the clock, pumps when it is time and grants the next ticks, never
    // more than the budget has left, so the error comes at the same count as with a look at
    // every compare.
    void TicksSpent();
    // Partitions and loops on the larger part; the range falls back to heapsort once
    // unbalancedLeft highly unbalanced partitions have been spent on its way. False when stopped
    // by Abort.
    bool SortRange(int L, int R, int SortOrder, int unbalancedLeft);
    bool SortTwo(int L, int R, int SortOrder);
    bool CompareWithPivot(int index, int pivot, int SortOrder, bool& isLess);
    bool PartitionInBlocks(int L, int R, int SortOrder, int& place, bool& wasPartitioned);
    bool PartitionEqualsLeft(int L, int R, int SortOrder, int& place);
    void BreakPatterns(int first, int last);
    bool SortThree(int a, int b, int c, int SortOrder);
    bool MedianToMiddle(int L, int R, int m, int SortOrder);
    Finish InsertionSortRange(int L, int R, int SortOrder, int exchangeLimit);
    bool HeapSortRange(int L, int R, int SortOrder);
    bool SiftDown(int L, long long root, long long count, int SortOrder);
    void PumpEvents();

    bool FIsExecuting = false;
    TzQuickSortCompareFunction FCompareFunction;
    TzQuickSortExchangeProcedure FExchangeProcedure;
    bool FAbort = false;
    // The callbacks as the sort calls them: set with the two above, copied by Execute.
    using CompareCall = TzQuickSortCall<int, int, int, int>;
    using ExchangeCall = TzQuickSortCall<void, int, int>;
    CompareCall FCompareCall;
    ExchangeCall FExchangeCall;
    CompareCall FSortCompare;
    ExchangeCall FSortExchange;

    // The first index of the running sort: a range that starts later has an item before it.
    int FSortFrom = 0;
    int FTicksLeft = 0;
    int FTicksGranted = 0;

    // Pending events run at the start, at the end and at most every PumpInterval in between:
    // a pump costs far more than a compare. The clock itself is read only every
    // FComparesPerClockRead compares, a stride that follows the speed of the callbacks.
    using Clock = std::chrono::steady_clock;
    Clock::time_point FLastPump;
    Clock::time_point FLastClockRead;
    int FComparesPerClockRead = 1;
};
