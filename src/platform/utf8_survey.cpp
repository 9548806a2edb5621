/*
 * Cuts UTF-8 bytes into pieces, measures them side by side and keeps the results, so that later
 * questions are answered from them without reading the bytes again. Both yes-or-no questions go
 * through pieces(), which runs take() on first use. The cached members are mutable and unlocked.
 */
#include "platform/utf8_survey.h"

#include <algorithm>
#include <cstdint>

#include "platform/code_page.h"
#include "platform/side_by_side.h"
#include "platform/text_kernels.h"

namespace tzo {

namespace {

// Below this size the calling thread surveys alone: starting threads would
// cost more than they save.
constexpr std::size_t kParallelBytes = std::size_t{1} << 22;

std::size_t pieceCount(std::size_t bytes) {
    if (bytes < kParallelBytes) {
        return 1;
    }
    return sideBySideCores();
}

}  // namespace

bool Utf8Survey::covers(std::string_view bytes) const {
    return bytes.size() == bytes_.size() && (bytes.empty() || bytes.data() == bytes_.data());
}

bool Utf8Survey::wellFormed() const {
    const std::vector<Piece>& all = pieces();
    return std::all_of(all.begin(), all.end(), [](const Piece& p) { return p.wellFormed; });
}

bool Utf8Survey::wellFormedWithoutZero() const {
    const std::vector<Piece>& all = pieces();
    return std::all_of(all.begin(), all.end(),
                       [](const Piece& p) { return p.wellFormed && !p.anyZero; });
}

const std::vector<Utf8Survey::Piece>& Utf8Survey::pieces() const {
    // The flag is set only after take() returns, so if it throws, the next question starts over.
    if (!taken_) {
        take();
        taken_ = true;
    }
    return pieces_;
}

void Utf8Survey::take() const {
    const std::size_t count = pieceCount(bytes_.size());
    pieces_.assign(count, Piece{});
    std::size_t begin = 0;
    for (std::size_t k = 0; k < count; ++k) {
        // With 4194304 bytes and 4 pieces, the first cut is sought near 1048576. A split point may
        // lie up to three bytes back, so max keeps a piece from ending before it begins; the last
        // piece takes the division's remainder.
        const std::size_t end =
            k + 1 == count
                ? bytes_.size()
                : std::max(begin, utf8SplitPoint(bytes_, bytes_.size() / count * (k + 1)));
        pieces_[k].begin = begin;
        pieces_[k].end = end;
        begin = end;
    }
    const TextKernels& kernels = textKernels();
    runSideBySide(count, [&](std::size_t k) {
        Piece& piece = pieces_[k];
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes_.data()) + piece.begin;
        piece.wellFormed =
            kernels.measureUtf8(data, piece.end - piece.begin, piece.units, piece.anyZero);
    });
}

}  // namespace tzo
