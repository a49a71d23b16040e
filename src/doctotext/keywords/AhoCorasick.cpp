#include "doctotext/keywords/AhoCorasick.hpp"

#include <algorithm>
#include <array>

namespace dlp::doctotext {
namespace {

// Above this size the automaton runs on the sparse trie instead of a full table.
constexpr size_t kMaxDenseTableBytes = 64u << 20;

}  // namespace

AhoCorasick::AhoCorasick(const std::vector<std::string>& keywords, size_t active)
    : active_(active) {
    // Build the trie with per-state child lists, then flatten them sorted.
    std::vector<std::vector<Edge>> children(1);
    std::vector<uint32_t> own(1, kNone);
    for (size_t k = 0; k < active_; ++k) {
        uint32_t s = 0;
        for (char ch : keywords[k]) {
            const unsigned char b = static_cast<unsigned char>(ch);
            auto& kids = children[s];
            auto it =
                std::find_if(kids.begin(), kids.end(), [b](const Edge& e) { return e.byte == b; });
            if (it != kids.end()) {
                s = it->to;
                continue;
            }
            const uint32_t t = static_cast<uint32_t>(children.size());
            kids.push_back({b, t});
            children.emplace_back();
            own.push_back(kNone);
            s = t;
        }
        own[s] = std::min(own[s], static_cast<uint32_t>(k));
        maxDepth_ = std::max(maxDepth_, keywords[k].size());
    }
    const size_t states = children.size();
    edgeBegin_.assign(states + 1, 0);
    for (size_t s = 0; s < states; ++s) {
        std::sort(children[s].begin(), children[s].end(),
                  [](const Edge& a, const Edge& b) { return a.byte < b.byte; });
        edgeBegin_[s + 1] = edgeBegin_[s] + static_cast<uint32_t>(children[s].size());
    }
    edges_.reserve(edgeBegin_[states]);
    for (auto& kids : children) edges_.insert(edges_.end(), kids.begin(), kids.end());
    children.clear();
    children.shrink_to_fit();

    // Failure links and outputs, breadth first.
    fail_.assign(states, 0);
    best_ = std::move(own);
    std::vector<uint32_t> order;
    order.reserve(states);
    order.push_back(0);
    for (size_t i = 0; i < order.size(); ++i) {
        const uint32_t s = order[i];
        for (uint32_t e = edgeBegin_[s]; e < edgeBegin_[s + 1]; ++e) {
            const uint32_t t = edges_[e].to;
            fail_[t] = s == 0 ? 0 : SparseStep(fail_[s], edges_[e].byte);
            best_[t] = std::min(best_[t], best_[fail_[t]]);
            order.push_back(t);
        }
    }

    // Byte classes: every byte used by a keyword is a class of its own, all other
    // bytes share class 0 (they always lead back to the root).
    std::array<bool, 256> used{};
    for (const Edge& e : edges_) used[e.byte] = true;
    classes_ = 1;
    for (int b = 0; b < 256; ++b) classOf_[b] = used[b] ? static_cast<uint8_t>(classes_++) : 0;
    if (uint64_t{states} * classes_ * sizeof(uint32_t) > kMaxDenseTableBytes) return;
    dense_ = true;
    table_.assign(states * classes_, 0);
    std::vector<int> byteOfClass(classes_, -1);
    for (int b = 0; b < 256; ++b)
        if (classOf_[b] != 0) byteOfClass[classOf_[b]] = b;
    // In breadth-first order every failure state's row is complete before it is used.
    for (uint32_t s : order) {
        uint32_t* row = &table_[size_t{s} * classes_];
        const uint32_t* failRow = &table_[size_t{fail_[s]} * classes_];
        for (uint32_t c = 0; c < classes_; ++c) row[c] = s == 0 ? 0 : failRow[c];
        for (uint32_t e = edgeBegin_[s]; e < edgeBegin_[s + 1]; ++e) {
            const uint32_t t = edges_[e].to;
            row[classOf_[edges_[e].byte]] = t * classes_ | (best_[t] != kNone ? kMatchFlag : 0);
        }
    }
    // Rows copied from a failure state carry its flags already (flags depend only on
    // the target state).
}

uint32_t AhoCorasick::SparseStep(uint32_t s, unsigned char b) const {
    for (;;) {
        const Edge* first = edges_.data() + edgeBegin_[s];
        const Edge* last = edges_.data() + edgeBegin_[s + 1];
        const Edge* it = std::lower_bound(
            first, last, b, [](const Edge& e, unsigned char v) { return e.byte < v; });
        if (it != last && it->byte == b) return it->to;
        if (s == 0) return 0;
        s = fail_[s];
    }
}

uint32_t AhoCorasick::RunSparse(uint32_t s, std::string_view bytes, uint32_t& best) const {
    for (char ch : bytes) {
        s = SparseStep(s, static_cast<unsigned char>(ch));
        if (best_[s] < best) {
            best = best_[s];
            if (best == 0) break;
        }
    }
    return s;
}

uint32_t AhoCorasick::RunDenseSerial(uint32_t row, const unsigned char* p, const unsigned char* end,
                                     uint32_t& best) const {
    const uint32_t* table = table_.data();
    while (p < end) {
        const uint32_t v = table[row + classOf_[*p++]];
        row = v & ~kMatchFlag;
        if (v & kMatchFlag) [[unlikely]] {
            const uint32_t k = best_[row / classes_];
            if (k < best) {
                best = k;
                if (best == 0) break;
            }
        }
    }
    return row;
}

uint32_t AhoCorasick::RunDense(uint32_t state, std::string_view bytes, uint32_t& best) const {
    // The loop works on row offsets (state * classes). A long piece is cut into
    // lanes run side by side, so that the table loads of independent lanes overlap
    // in memory. Lane i > 0 starts at the root maxDepth_ bytes before its share:
    // after that many bytes an automaton is in the same state whatever came
    // before, so every match ending inside the share is seen (some just before it,
    // which are real matches too).
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    const size_t share = n / kLanes;
    if (share < kMinLaneBytes || share <= maxDepth_)
        return RunDenseSerial(state * classes_, p, p + n, best) / classes_;

    const uint32_t* table = table_.data();
    uint32_t row[kLanes];
    const unsigned char* at[kLanes];
    const unsigned char* stop[kLanes];
    for (size_t i = 0; i < kLanes; ++i) {
        row[i] = i == 0 ? state * classes_ : 0;
        at[i] = i == 0 ? p : p + i * share - maxDepth_;
        stop[i] = i + 1 == kLanes ? p + n : p + (i + 1) * share;
    }
    // Side by side for as long as the shortest lane lasts.
    size_t common = static_cast<size_t>(stop[0] - at[0]);
    for (size_t i = 1; i < kLanes; ++i)
        common = std::min(common, static_cast<size_t>(stop[i] - at[i]));
    uint32_t flags = 0;
    for (size_t k = 0; k < common; ++k) {
        for (size_t i = 0; i < kLanes; ++i) {
            const uint32_t v = table[row[i] + classOf_[at[i][k]]];
            row[i] = v & ~kMatchFlag;
            flags |= v;
        }
        if (flags & kMatchFlag) [[unlikely]] {
            flags = 0;
            for (size_t i = 0; i < kLanes; ++i) {
                const uint32_t b = best_[row[i] / classes_];
                if (b < best) best = b;
            }
            if (best == 0) return 0;
        }
    }
    // The rest of each lane on its own; the last lane's state is the piece's end state.
    for (size_t i = 0; i < kLanes; ++i) {
        row[i] = RunDenseSerial(row[i], at[i] + common, stop[i], best);
        if (best == 0) return 0;
    }
    return row[kLanes - 1] / classes_;
}

uint32_t AhoCorasick::Run(uint32_t state, std::string_view bytes, uint32_t& best) const {
    if (active_ == 0) return state;
    return dense_ ? RunDense(state, bytes, best) : RunSparse(state, bytes, best);
}

}  // namespace dlp::doctotext
