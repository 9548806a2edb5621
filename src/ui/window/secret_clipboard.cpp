#include "ui/window/secret_clipboard.h"

#include <QClipboard>
#include <QMimeData>
#include <QRandomGenerator>

namespace tzo::ui {

namespace {

// Where the random mark rides along with the data; no other program reads it.
constexpr const char* kTokenType = "application/x-tzoeditor-secret-piece";
constexpr int kTokenWords = 4;

}  // namespace

SecretClipboard::SecretClipboard(QClipboard* clipboard, QObject* parent)
    : QObject(parent), clipboard_(clipboard) {
    qtTimer_.setSingleShot(true);
    connect(&qtTimer_, &QTimer::timeout, this, &SecretClipboard::clearTimeReached);
    timer_.start = [this](int milliseconds) { qtTimer_.start(milliseconds); };
    timer_.stop = [this] { qtTimer_.stop(); };
    connect(clipboard_, &QClipboard::dataChanged, this, &SecretClipboard::clipboardChanged);
}

SecretClipboard::~SecretClipboard() {
    clearIfStillOurs();
}

void SecretClipboard::mark(QMimeData& data) {
    quint32 words[kTokenWords];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray token =
        QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex();
    tokens_.insert(token);
    data.setData(QString::fromLatin1(kHintType), QByteArrayLiteral("secret"));
    data.setData(QString::fromLatin1(kTokenType), token);
}

bool SecretClipboard::holdsOurPiece() const {
    const QMimeData* data = clipboard_->mimeData(QClipboard::Clipboard);
    return data != nullptr && tokens_.contains(data->data(QString::fromLatin1(kTokenType)));
}

// A marked piece arriving starts the time; anything else on the clipboard
// means another copy (ours unmarked, or another program's) took its place.
void SecretClipboard::clipboardChanged() {
    if (holdsOurPiece()) {
        if (clearSeconds_ > 0) {
            timer_.start(clearSeconds_ * 1000);
        }
        return;
    }
    timer_.stop();
}

void SecretClipboard::clearTimeReached() {
    clearIfStillOurs();
}

void SecretClipboard::clearIfStillOurs() {
    timer_.stop();
    if (holdsOurPiece()) {
        clipboard_->clear(QClipboard::Clipboard);
    }
    tokens_.clear();
}

}  // namespace tzo::ui
