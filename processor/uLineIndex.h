// Where each line of a file starts, kept small: lines in groups of 4096, each group one 64-bit
// base and a 32-bit distance per line (a group that spans 4 GB or more keeps 64-bit starts). A
// file of half a million lines needs 2 MB, and growing never copies what is there.
#pragma once
#include <QtGlobal>
#include <vector>

class TLineIndex {
public:
    qint64 Size() const { return FCount; }
    void Clear()
    {
        std::vector<TGroup>().swap(FGroups);
        FCount = 0;
    }
    void Add(qint64 start)
    {
        if (FCount % kGroup == 0) {
            FGroups.emplace_back();
            FGroups.back().Base = start;
            FGroups.back().Near.reserve(kGroup);
        }
        TGroup& g = FGroups.back();
        const qint64 distance = start - g.Base;
        if (g.Far.empty() && distance <= qint64(0xFFFFFFFFu)) {
            g.Near.push_back(quint32(distance));
        } else {
            if (g.Far.empty()) {
                for (quint32 d : g.Near)
                    g.Far.push_back(g.Base + d);
                std::vector<quint32>().swap(g.Near);
            }
            g.Far.push_back(start);
        }
        ++FCount;
    }
    qint64 operator[](qint64 line) const
    {
        const TGroup& g = FGroups[size_t(line / kGroup)];
        const size_t i = size_t(line % kGroup);
        return g.Far.empty() ? g.Base + g.Near[i] : g.Far[i];
    }

private:
    static constexpr qint64 kGroup = 4096;
    struct TGroup {
        qint64 Base = 0;
        std::vector<quint32> Near;
        std::vector<qint64> Far;
    };
    std::vector<TGroup> FGroups;
    qint64 FCount = 0;
};
