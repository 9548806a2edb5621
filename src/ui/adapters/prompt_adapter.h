#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "document/user_prompt.h"

class QDialog;
class QMessageBox;
class QWidget;

namespace tzo::ui {

// The document's UserPrompt in the editor: a message box on the UI thread.
// A call from another thread (the batch worker) is handed to the UI thread
// and the caller waits for the answer there; the UI thread itself never
// waits for a worker. Create it on the UI thread.
class PromptAdapter final : public QObject, public UserPrompt {
    Q_OBJECT

  public:
    // Answers in place of the message box, on the UI thread: the text, the
    // style and the caption as shown ("tzoEditor" for an empty caption).
    using Responder = std::function<MessageAnswer(const QString& text, MessageStyle style,
                                                  const QString& caption)>;

    explicit PromptAdapter(QObject* parent = nullptr);
    ~PromptAdapter() override;

    MessageAnswer showMessage(const std::string& text, MessageStyle style,
                              const std::string& caption = {}) override;
    // The key dialog (KeyDialog, one masked box) on the UI thread; a worker
    // waits for it as for a message. Cancel once the prompt stops asking.
    MessageAnswer askKey(const std::string& text, KeyField& key, KeyEntry entry) override;

    // Answers in place of the key dialog, on the UI thread.
    using KeyResponder = std::function<MessageAnswer(const QString& text, KeyField& key)>;
    void setKeyResponder(KeyResponder responder) { keyResponder_ = std::move(responder); }

    // The window the boxes are centred on and modal to.
    void setParentWindow(QWidget* window);
    // Tests answer by script; an empty responder brings the boxes back.
    void setResponder(Responder responder) { responder_ = std::move(responder); }

    // The document is ending: a worker waiting for an answer gets its
    // default answer at once (Cancel for a question, OK otherwise), and so
    // does every later question of another thread. The UI thread still asks.
    void stopAsking() override;
    // While the window closes nobody may be left waiting: as stopAsking(),
    // and questions of the UI thread too get their default answer without a
    // box; an open box is closed.
    void answerWithoutAsking();
    bool answersWithoutAsking() const;

    // The answer a box gives when it is dismissed without a choice.
    static MessageAnswer defaultAnswer(MessageStyle style);
    // The caption shown for `caption`: the program's name when it is empty.
    static QString captionText(const std::string& caption);

  private:
    struct Request;

    MessageAnswer ask(const QString& text, MessageStyle style, const QString& caption);
    MessageAnswer askKeyHere(const QString& text, KeyField& key, KeyEntry entry);
    MessageAnswer waitForUiThread(const std::shared_ptr<Request>& request);
    MessageAnswer askWithBox(const QString& text, MessageStyle style, const QString& caption);
    void answerOnUiThread(const std::shared_ptr<Request>& request);
    void finish(Request& request, MessageAnswer answer, const KeyField* typed = nullptr);

    QPointer<QWidget> parentWindow_;
    Responder responder_;
    KeyResponder keyResponder_;
    QPointer<QMessageBox> openBox_;
    QPointer<QDialog> openDialog_;

    mutable std::mutex mutex_;
    std::condition_variable answered_;
    std::deque<std::shared_ptr<Request>> pending_;
    bool workersStopped_ = false;
    bool closing_ = false;
};

}  // namespace tzo::ui
