/*
 * Lets the user choose an editor font and holds OK back until the size is within range. The
 * constructor switches to Qt's own dialog and hides its check boxes, done() tests the size on the
 * way out, and chosenFont() then hands over the result.
 */
#include "ui/dialogs/font_dialog.h"

#include <QCheckBox>
#include <QGroupBox>

namespace tzo::ui {

namespace {

constexpr const char* kSizeOutOfRange = "サイズは 4 から 28 ポイントの間で指定して下さい。";

}  // namespace

EditorFontDialog::EditorFontDialog(const QFont& initial, UserPrompt& prompt, QWidget* parent)
    : QFontDialog(parent), prompt_(prompt) {
    // Qt's own dialog (not the desktop's) so that the size limit and the
    // missing effects hold everywhere.
    setOption(QFontDialog::DontUseNativeDialog);
    setCurrentFont(initial);
    hideEffects();
}

bool EditorFontDialog::acceptsPointSize(int points) {
    return points >= kSmallestPointSize && points <= kLargestPointSize;
}

QFont EditorFontDialog::chosenFont() const {
    QFont font = currentFont();
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

void EditorFontDialog::done(int result) {
    // Sizes 4 and 28 pass, 3 and 29 keep the dialog open. A font sized in pixels has pointSize()
    // -1 and is refused too; cancelling skips the test.
    if (result == QDialog::Accepted && !acceptsPointSize(currentFont().pointSize())) {
        prompt_.showMessage(kSizeOutOfRange, MessageStyle::information);
        return;
    }
    QFontDialog::done(result);
}

void EditorFontDialog::hideEffects() {
    for (QCheckBox* effect : findChildren<QCheckBox*>()) {
        effect->setChecked(false);
        effect->hide();
        if (auto* group = qobject_cast<QGroupBox*>(effect->parentWidget())) {
            group->hide();
        }
    }
}

}  // namespace tzo::ui
