/*
 * Tells for a cell of any kind which row it starts in and which columns it spans, by visiting the
 * variant with a set of lambdas. The lambda that names an exact type beats the generic one.
 * Single-column cells therefore fall through to Row and Col, and their first and last columns are
 * equal.
 */
#include "xls/Cells.hpp"

namespace dlp::xls {

namespace {
template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;
}  // namespace

uint16_t FirstRow(const Cell& c) {
    // A hyperlink answers with the top row of its range alone.
    return std::visit(Overload{[](const HyperLinkPtr& h) { return h->Range.FirstRowB; },
                               [](const auto& x) { return x.Row; }},
                      c);
}

uint16_t FirstCol(const Cell& c) {
    return std::visit(Overload{[](const HyperLinkPtr& h) { return h->Range.FirstColB; },
                               [](const MulrkCol& m) { return m.FirstCol; },
                               [](const MulBlankCol& m) { return m.FirstCol; },
                               [](const auto& x) { return x.Col; }},
                      c);
}

uint16_t LastCol(const Cell& c) {
    return std::visit(Overload{[](const HyperLinkPtr& h) { return h->Range.LastColB; },
                               [](const MulrkCol& m) { return m.LastCol; },
                               [](const MulBlankCol& m) { return m.LastCol; },
                               [](const auto& x) { return x.Col; }},
                      c);
}

}  // namespace dlp::xls
