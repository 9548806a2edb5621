#pragma once

#include <QList>

class QAction;
class QActionGroup;
class QObject;

namespace tzo::ui {

// Every command of the editor as one QAction, created once with its text,
// shortcuts, status-bar prompt, tooltip and icon. Menus, tool bar and the
// context menu all show these same objects.
struct EditorActions {
    // File
    QAction* fileNew = nullptr;
    QAction* fileOpen = nullptr;
    QAction* fileSave = nullptr;
    QAction* fileSaveAs = nullptr;
    QAction* fileLock = nullptr;
    QAction* recentFilesPlaceholder = nullptr;
    QAction* fileExit = nullptr;
    // Edit
    QAction* editUndo = nullptr;
    QAction* editRedo = nullptr;
    QAction* editCut = nullptr;
    QAction* editCopy = nullptr;
    QAction* editPaste = nullptr;
    QAction* editDelete = nullptr;
    QAction* editSelectAll = nullptr;
    QAction* editDateTime = nullptr;
    QAction* editFind = nullptr;
    QAction* editFindNext = nullptr;
    QAction* editFindPrevious = nullptr;
    QAction* editReplace = nullptr;
    QAction* editGoToLine = nullptr;
    // View
    QAction* viewStatusBar = nullptr;
    QAction* viewCustomize = nullptr;
    // One action per look of the menu, its stored value as data()
    QList<QAction*> looks;
    QActionGroup* lookGroup = nullptr;
    QAction* viewWordWrap = nullptr;
    QAction* viewLineNumbers = nullptr;
    QAction* viewFont = nullptr;
    QAction* viewZoomIn = nullptr;
    QAction* viewZoomOut = nullptr;
    QAction* viewZoomReset = nullptr;
    // Line breaks: each converts the text's line breaks to its kind
    QAction* lineBreakCrlf = nullptr;
    QAction* lineBreakLf = nullptr;
    QAction* lineBreakCr = nullptr;
    QActionGroup* lineBreakGroup = nullptr;
    // Encoding, in the order of the stored codes 0 to 3
    QAction* encodingAnsi = nullptr;
    QAction* encodingUtf16Le = nullptr;
    QAction* encodingUtf16Be = nullptr;
    QAction* encodingUtf8 = nullptr;
    QActionGroup* encodingGroup = nullptr;
    // Encoding > reopen in an encoding, in the order of the stored codes 0 to 3
    QList<QAction*> reopenInEncoding;
    // Settings and help
    QAction* settingsEncryption = nullptr;
    QAction* helpAbout = nullptr;

    // The encoding action of a stored code; any other code is ANSI.
    QAction* encodingAction(int code) const;
    QList<QAction*> encodingActions() const;
};

// Creates all actions as children of `owner`.
EditorActions createEditorActions(QObject* owner);

}  // namespace tzo::ui
