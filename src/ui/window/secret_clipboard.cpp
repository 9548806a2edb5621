#include "ui/window/secret_clipboard.h"

#include <QMimeData>
#include <QRandomGenerator>

#include <algorithm>
#include <utility>

#include "ui/profile/profile.h"

namespace tzo::ui {

namespace {

// Where the random mark rides along with the data; no other program reads it.
constexpr const char* kTokenType = "application/x-tzoeditor-secret-piece";
constexpr int kTokenWords = 4;

// The program's own clipboard and selection.
class QtClipboardAccess final : public ClipboardAccess {
  public:
    QtClipboardAccess(QClipboard* clipboard, QObject* parent)
        : ClipboardAccess(parent), clipboard_(clipboard) {
        connect(clipboard_, &QClipboard::changed, this,
                [this](QClipboard::Mode mode) { Q_EMIT changed(mode); });
    }
    bool supports(QClipboard::Mode mode) const override {
        return mode == QClipboard::Clipboard ||
               (mode == QClipboard::Selection && clipboard_->supportsSelection());
    }
    const QMimeData* mimeData(QClipboard::Mode mode) const override {
        return clipboard_->mimeData(mode);
    }
    void clear(QClipboard::Mode mode) override { clipboard_->clear(mode); }

  private:
    QClipboard* clipboard_;
};

}  // namespace

SecretClipboard::SecretClipboard(QClipboard* clipboard, QObject* parent) : QObject(parent) {
    for (QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
        Slot& s = slot(mode);
        s.qtTimer.setSingleShot(true);
        connect(&s.qtTimer, &QTimer::timeout, this, [this, mode] { clearTimeReached(mode); });
        s.timer.start = [&s](int milliseconds) { s.qtTimer.start(milliseconds); };
        s.timer.stop = [&s] { s.qtTimer.stop(); };
    }
    qtAccess_ = new QtClipboardAccess(clipboard, this);
    watch(*qtAccess_);
}

int SecretClipboard::storedClearSeconds() {
    return readProfileNumber(kClearSecondsKey, kDefaultClearSeconds, kMaxClearSeconds);
}

void SecretClipboard::storeClearSeconds(int seconds) {
    openProfile()->setValue(QLatin1String(kClearSecondsKey), seconds);
}

SecretClipboard::~SecretClipboard() {
    clearIfStillOurs();
}

void SecretClipboard::watch(ClipboardAccess& access) {
    if (access_ != nullptr) {
        disconnect(access_, nullptr, this, nullptr);
    }
    access_ = &access;
    clipboard_.held.clear();
    selection_.held.clear();
    connect(access_, &ClipboardAccess::changed, this, &SecretClipboard::changed);
    if (access_ != qtAccess_) {
        connect(access_, &QObject::destroyed, this, [this] { watch(*qtAccess_); });
    }
}

void SecretClipboard::mark(QMimeData& data) {
    quint32 words[kTokenWords];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray token =
        QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex();
    marked_.insert(token);
    data.setData(QString::fromLatin1(kHintType), QByteArrayLiteral("secret"));
    data.setData(QString::fromLatin1(kTokenType), token);
}

QByteArray SecretClipboard::tokenIn(QClipboard::Mode mode) const {
    if (!access_->supports(mode)) {
        return {};
    }
    const QMimeData* data = access_->mimeData(mode);
    return data != nullptr ? data->data(QString::fromLatin1(kTokenType)) : QByteArray();
}

// A marked piece arriving starts its time; anything else in its place means
// another copy (ours unmarked, or another program's) took it. Data is read
// only where a piece of ours may be: asking another program for its data
// can take long, and on X11 every selection anywhere comes by here.
void SecretClipboard::changed(QClipboard::Mode mode) {
    if (mode != QClipboard::Clipboard && mode != QClipboard::Selection) {
        return;
    }
    Slot& s = slot(mode);
    if (marked_.isEmpty() && s.held.isEmpty()) {
        return;
    }
    const QByteArray token = tokenIn(mode);
    if (!token.isEmpty() && token == s.held) {
        return;
    }
    if (!token.isEmpty() && marked_.contains(token)) {
        // Pieces marked earlier that never arrived (a drag) are let go.
        marked_.clear();
        s.held = token;
        if (clearSeconds_ > 0) {
            s.timer.start(clearSeconds_ * 1000);
        }
        return;
    }
    s.held.clear();
    s.timer.stop();
}

void SecretClipboard::clearTimeReached(QClipboard::Mode mode) {
    clearIfStillOurs(mode);
}

void SecretClipboard::clearIfStillOurs() {
    clearIfStillOurs(QClipboard::Clipboard);
    clearIfStillOurs(QClipboard::Selection);
    marked_.clear();
}

void SecretClipboard::clearIfStillOurs(QClipboard::Mode mode) {
    Slot& s = slot(mode);
    s.timer.stop();
    if (s.held.isEmpty()) {
        return;
    }
    const QByteArray held = std::exchange(s.held, QByteArray());
    if (tokenIn(mode) == held) {
        access_->clear(mode);
    }
}

}  // namespace tzo::ui
