#include "ProbedKeys.h"

#include "IndexKey.h"

namespace store {

bool ProbedKeys::InOrder::operator()(const Entry& a, const Entry& b) const {
    const int c = CompareKeys(a.first, b.first);
    return c < 0 || (c == 0 && a.second < b.second);
}

const std::string* ProbedKeys::Find(uint32_t recno) const {
    const auto it = m_byRecord.find(recno);
    return it == m_byRecord.end() ? nullptr : &it->second->first;
}

const std::string& ProbedKeys::Add(uint32_t recno, std::string key) {
    Erase(recno);
    if (m_byRecord.size() >= kMost) Clear();
    const auto placed = m_ordered.emplace(std::move(key), recno).first;
    m_byRecord.emplace(recno, placed);
    return placed->first;
}

void ProbedKeys::Erase(uint32_t recno) {
    const auto it = m_byRecord.find(recno);
    if (it == m_byRecord.end()) return;
    m_ordered.erase(it->second);
    m_byRecord.erase(it);
}

void ProbedKeys::Clear() {
    m_byRecord.clear();
    m_ordered.clear();
}

std::pair<std::optional<uint32_t>, std::optional<uint32_t>> ProbedKeys::Around(const std::string& key,
                                                                               uint32_t recno) const {
    std::pair<std::optional<uint32_t>, std::optional<uint32_t>> around;
    // Around the first entry not before (key, recno), passing over recno's
    // own entry wherever its kept key puts it.
    const auto at = m_ordered.lower_bound(Entry(key, recno));
    auto before = at;
    while (before != m_ordered.begin()) {
        --before;
        if (before->second != recno) {
            around.first = before->second;
            break;
        }
    }
    for (auto after = at; after != m_ordered.end(); ++after) {
        if (after->second != recno) {
            around.second = after->second;
            break;
        }
    }
    return around;
}

}  // namespace store
