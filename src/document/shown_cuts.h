#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "document/text_search.h"

namespace tzo {

// The cuts a view shows a very long line with: line breaks of the shown text
// that the text itself does not have. A search runs over the text without
// them, so that a match may go across a cut, and its places are then given
// back as places in the shown text. Without cuts both are the same.
class ShownCuts final {
  public:
    // `separators`: where the shown text holds them, ascending.
    explicit ShownCuts(std::vector<int> separators);

    bool empty() const { return separators_.empty(); }
    // The shown text without its cuts.
    std::u16string textOf(std::u16string_view shown) const;
    // A search position in the shown text as one in the text.
    SearchPosition inText(const SearchPosition& shown) const;
    // A match or search position in the text as one in the shown text: from
    // where its first unit is shown to just after its last one, so that a
    // span that ends before a cut does not take it in.
    SearchPosition inShown(const SearchPosition& text) const;

  private:
    int textPlace(int shown) const;
    int shownPlace(int text) const;

    std::vector<int> separators_;
    // For each cut, the place in the text of the unit shown after it.
    std::vector<int> textPlaces_;
};

}  // namespace tzo
