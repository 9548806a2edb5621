#pragma once

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>

class QClipboard;
class QMimeData;

namespace tzo::ui {

// Keeps pieces of an encrypted text from living on in the clipboard. What is
// copied or cut from such a text carries the hint that tells clipboard
// managers not to keep it ("x-kde-passwordManagerHint: secret"), and the
// clipboard is emptied a while later (30 s unless the profile says other,
// 0 = never), at a lock and at the end of the program, but only while it
// still holds that piece: whatever another program put there stays.
class SecretClipboard final : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* kHintType = "x-kde-passwordManagerHint";
    static constexpr int kDefaultClearSeconds = 30;

    // The profile key of the time before the clipboard is emptied.
    static constexpr const char* kClearSecondsKey = "clipboardClearSeconds";

    explicit SecretClipboard(QClipboard* clipboard, QObject* parent = nullptr);
    // Empties the clipboard if it still holds a marked piece.
    ~SecretClipboard() override;

    // Marks data on its way to the clipboard (see CEditTzo::setCopyMarker).
    void mark(QMimeData& data);
    void setClearSeconds(int seconds) { clearSeconds_ = seconds; }
    int clearSeconds() const { return clearSeconds_; }
    // Empties the clipboard if it still holds a marked piece.
    void clearIfStillOurs();

    // How the clearing is timed; tests replace the timer and call
    // clearTimeReached() themselves.
    struct Timer {
        std::function<void(int milliseconds)> start;
        std::function<void()> stop;
    };
    void setTimer(Timer timer) { timer_ = std::move(timer); }

  public Q_SLOTS:
    void clearTimeReached();

  private:
    void clipboardChanged();
    bool holdsOurPiece() const;

    QClipboard* clipboard_;
    QTimer qtTimer_;
    Timer timer_;
    int clearSeconds_ = kDefaultClearSeconds;
    // Random marks of the pieces handed out since the last clearing, each
    // also placed on its data: the text is never kept to recognise it. More
    // than one, as a selection made afterwards is marked too.
    QSet<QByteArray> tokens_;
};

}  // namespace tzo::ui
