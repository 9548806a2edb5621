#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tzo {

// The cuts a view shows a very long line with: line breaks of the shown text
// that the text itself does not have. A search runs over the text without
// them, so that a match may go across a cut, and its places are then given
// back as places in the shown text.
class ShownCuts final {
  public:
    // `separators`: where the shown text holds them, ascending.
    explicit ShownCuts(std::vector<int> separators);

    bool empty() const { return separators_.empty(); }
    // The shown text without its cuts.
    std::u16string textOf(std::u16string_view shown) const;
    // A place in the shown text as a place in the text: the units before it
    // that are no cut.
    int inText(int shown) const;
    // Where the unit at `start` in the text is shown.
    int shownStart(int start) const;
    // Just after where the unit before `end` in the text is shown: a span
    // that ends before a cut does not take it in.
    int shownEnd(int end) const;

  private:
    std::vector<int> separators_;
    // For each cut, the place in the text of the unit shown after it.
    std::vector<int> textPlaces_;
};

}  // namespace tzo
