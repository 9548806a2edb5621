#pragma once

#include <QByteArray>
#include <QClipboard>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>

class QMimeData;

namespace tzo::ui {

// What SecretClipboard needs of the clipboard and the selection. Qt's own
// stands behind it in the program; Qt's offscreen platform has no selection,
// so tests put one of their own in its place.
class ClipboardAccess : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    virtual bool supports(QClipboard::Mode mode) const = 0;
    virtual const QMimeData* mimeData(QClipboard::Mode mode) const = 0;
    virtual void clear(QClipboard::Mode mode) = 0;

  Q_SIGNALS:
    void changed(QClipboard::Mode mode);
};

// Keeps pieces of an encrypted text from living on in the clipboard. What is
// copied or cut from such a text carries the hint that tells clipboard
// managers not to keep it ("x-kde-passwordManagerHint: secret"), and the
// clipboard is emptied a while later (30 s unless the profile says other,
// 0 = never), at a lock and at the end of the program, but only while it
// still holds that piece: whatever another program put there stays.
// A selection on X11 goes into the PRIMARY selection as well (middle-click
// paste); it is marked and emptied in the same way, on a time of its own.
class SecretClipboard final : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* kHintType = "x-kde-passwordManagerHint";
    static constexpr int kDefaultClearSeconds = 30;

    static constexpr int kMaxClearSeconds = 3600;

    // The profile key of the time before the clipboard is emptied.
    static constexpr const char* kClearSecondsKey = "clipboardClearSeconds";
    // That time as the profile holds it, within 0 to kMaxClearSeconds.
    static int storedClearSeconds();
    static void storeClearSeconds(int seconds);

    explicit SecretClipboard(QClipboard* clipboard, QObject* parent = nullptr);
    // Empties the clipboard if it still holds a marked piece.
    ~SecretClipboard() override;

    // Watches `access` instead of the clipboard given at construction, until
    // `access` goes.
    void watch(ClipboardAccess& access);

    // Marks data on its way to the clipboard (see CEditTzo::setCopyMarker).
    void mark(QMimeData& data);
    void setClearSeconds(int seconds) { clearSeconds_ = seconds; }
    int clearSeconds() const { return clearSeconds_; }
    // Empties the clipboard and the selection where they still hold a
    // marked piece.
    void clearIfStillOurs();

    // How the clearing is timed; tests replace the timer and call
    // clearTimeReached() themselves.
    struct Timer {
        std::function<void(int milliseconds)> start;
        std::function<void()> stop;
    };
    void setTimer(Timer timer, QClipboard::Mode mode = QClipboard::Clipboard) {
        slot(mode).timer = std::move(timer);
    }

  public Q_SLOTS:
    void clearTimeReached(QClipboard::Mode mode = QClipboard::Clipboard);

  private:
    // The clipboard or the selection: the mark of the piece of ours that it
    // holds (empty when none) and the time of that piece.
    struct Slot {
        QByteArray held;
        QTimer qtTimer;
        Timer timer;
    };

    Slot& slot(QClipboard::Mode mode) {
        return mode == QClipboard::Selection ? selection_ : clipboard_;
    }
    void changed(QClipboard::Mode mode);
    QByteArray tokenIn(QClipboard::Mode mode) const;
    void clearIfStillOurs(QClipboard::Mode mode);

    ClipboardAccess* qtAccess_ = nullptr;
    ClipboardAccess* access_ = nullptr;
    Slot clipboard_;
    Slot selection_;
    int clearSeconds_ = kDefaultClearSeconds;
    // Random marks of the pieces handed out that have not reached the
    // clipboard or the selection yet, each also placed on its data: the text
    // is never kept to recognise it.
    QSet<QByteArray> marked_;
};

}  // namespace tzo::ui
