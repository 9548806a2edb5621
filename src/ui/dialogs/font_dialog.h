#pragma once

#include <QFontDialog>

#include "document/user_prompt.h"

namespace tzo::ui {

// The editor's font dialog: the installed fonts, no effects, and only sizes
// from 4 to 28 points; OK with another size tells the user and stays open.
class EditorFontDialog final : public QFontDialog {
    Q_OBJECT
  public:
    static constexpr int kSmallestPointSize = 4;
    static constexpr int kLargestPointSize = 28;

    EditorFontDialog(const QFont& initial, UserPrompt& prompt, QWidget* parent = nullptr);

    static bool acceptsPointSize(int points);
    // The chosen font without underline or strike-out.
    QFont chosenFont() const;

    void done(int result) override;

  private:
    void hideEffects();

    UserPrompt& prompt_;
};

}  // namespace tzo::ui
