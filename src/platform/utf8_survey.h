#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tzo {

// One pass over UTF-8 bytes, shared out among the cores, that finds out
// whether they are well formed, whether any of them is zero, and how many
// UTF-16 units each piece decodes to. Opening a text asks the encoding check
// (is it UTF-8?) and then the decoder (how long is the result?); handing both
// one survey reads a large text once for the two questions instead of twice.
//
// The survey is taken at the first question, so that a text nobody asks
// about costs nothing. It only refers to the bytes, which must outlive it,
// and it is for one thread at a time.
class Utf8Survey final {
  public:
    // A stretch of the bytes, cut where a character starts (utf8SplitPoint).
    struct Piece {
        std::size_t begin = 0;
        std::size_t end = 0;
        bool wellFormed = false;
        // Only known for a well-formed piece: its measuring stops at the
        // first ill-formed byte.
        bool anyZero = false;
        std::size_t units = 0;
    };

    explicit Utf8Survey(std::string_view bytes) : bytes_(bytes) {}

    std::string_view bytes() const { return bytes_; }
    // True when the survey is of exactly these bytes, in the same place.
    bool covers(std::string_view bytes) const;

    bool wellFormed() const;
    bool wellFormedWithoutZero() const;
    const std::vector<Piece>& pieces() const;

  private:
    void take() const;

    std::string_view bytes_;
    mutable bool taken_ = false;
    mutable std::vector<Piece> pieces_;
};

}  // namespace tzo
