#pragma once
// The keys single-record searches of one index tag compared with, kept
// between searches: by record number, so that a search meeting a record
// again reads nothing, and in the tag's order, so that a new search starts
// between the two known records nearest its key. A million-record table
// then costs a search the few steps it costs a small one, whose keys are
// all known after a while. Bounded: a table's worth is never kept.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace store {

class ProbedKeys {
public:
    // At most this many; adding one more starts afresh.
    static constexpr size_t kMost = size_t(1) << 16;

    const std::string* Find(uint32_t recno) const;
    // Keeps recno's key (replacing one kept for it) and returns the kept copy.
    const std::string& Add(uint32_t recno, std::string key);
    void Erase(uint32_t recno);
    void Clear();
    size_t size() const { return m_byRecord.size(); }

    // The known records nearest before and after key and recno in the tag's
    // order (keys as CompareKeys compares them, equal keys by record number);
    // recno itself is neither.
    std::pair<std::optional<uint32_t>, std::optional<uint32_t>> Around(const std::string& key, uint32_t recno) const;

private:
    using Entry = std::pair<std::string, uint32_t>;
    struct InOrder {
        bool operator()(const Entry& a, const Entry& b) const;
    };
    std::set<Entry, InOrder> m_ordered;
    std::unordered_map<uint32_t, std::set<Entry, InOrder>::const_iterator> m_byRecord;
};

}  // namespace store
