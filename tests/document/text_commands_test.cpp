// The document's file commands as transactions: one outcome each, and a
// failed command leaves path, modified state, text, framing and encoding as
// they were, whether the long part ran at once or on the worker.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "document/tzo_editor_doc.h"
#include "text_fixture.h"

namespace tzo {
namespace {

using test::Bytes;
using test::TextFixture;

// The owner's event loop, as far as the document needs one: calls posted by
// the worker, run when the test asks for them.
class PostedCalls {
  public:
    OwnerThreadPost post() {
        return [this](std::function<void()> call) {
            std::lock_guard<std::mutex> guard(mutex_);
            calls_.push_back(std::move(call));
            posted_.notify_all();
        };
    }
    // Runs posted calls until the document's command has ended.
    void runUntilIdle(const CtzoEditorDoc& doc) {
        while (doc.textBusy()) {
            std::function<void()> call;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                posted_.wait(lock, [this] { return !calls_.empty(); });
                call = std::move(calls_.front());
                calls_.pop_front();
            }
            call();
        }
    }

  private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> calls_;
};

// A view whose hand-over the user stops: it keeps its text.
class StoppingView final : public TextView {
  public:
    std::u16string text() const override { return text_; }
    bool setText(std::u16string) override { return false; }
    bool isModified() const override { return modified_; }
    void setModified(bool modified) override { modified_ = modified; }
    std::u16string text_ = u"kept";
    bool modified_ = true;
};

enum class Mode { atOnce, onTheWorker };

class TextCommandsTest : public ::testing::TestWithParam<Mode> {
  protected:
    void SetUp() override {
        if (GetParam() == Mode::onTheWorker) {
            f.doc->setTextWorkPost(calls.post());
        }
        f.doc->setTextCommandEvents(
            {[this](TextCommand) { ++started; },
             [this](const TextCommandOutcome& o) { outcomes.push_back(o); }});
    }
    void settle() { calls.runUntilIdle(*f.doc); }
    void write(const std::string& name, const Bytes& bytes) {
        test::writeBytes(f.dir.file(name), bytes);
    }

    PostedCalls calls;
    TextFixture f;
    int started = 0;
    std::vector<TextCommandOutcome> outcomes;
};

TEST_P(TextCommandsTest, OpenTakesThePathAndClearsTheModifiedState) {
    write("memo.txt", {'a', 'b', 'c'});
    f.view.setModified(true);
    EXPECT_TRUE(f.doc->openText(f.dir.file("memo.txt"), TextCommandOrigin::recentList));
    settle();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(outcomes[0].command, TextCommand::open);
    EXPECT_EQ(outcomes[0].origin, TextCommandOrigin::recentList);
    EXPECT_TRUE(outcomes[0].succeeded());
    EXPECT_EQ(f.doc->docPath(), f.dir.file("memo.txt"));
    EXPECT_EQ(f.view.text(), u"abc");
    EXPECT_FALSE(f.view.isModified());
    EXPECT_FALSE(f.doc->textBusy());
}

struct FailedOpenCase {
    const char* name;
    const char* file;
    Bytes content;
};

TEST_P(TextCommandsTest, FailedOpenPutsEverythingBack) {
    const FailedOpenCase cases[] = {
        {"NeitherTxtNorTzo", "notes.md", {'x'}},
        {"MadeWithAnotherKey", "other.tzo", Bytes(32, 0x5a)},
        {"Missing", "missing.txt", {}},
    };
    // A text loaded from a file without terminator, modified since.
    write("loaded.txt", {'o', 'l', 'd'});
    f.doc->openText(f.dir.file("loaded.txt"));
    settle();
    f.view.setModified(true);
    for (const FailedOpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        outcomes.clear();
        if (!c.content.empty()) {
            write(c.file, c.content);
        }
        f.doc->openText(f.dir.file(c.file));
        settle();
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].result, TextCommandResult::failed);
        EXPECT_EQ(outcomes[0].path, f.dir.file(c.file));
        EXPECT_EQ(f.doc->docPath(), f.dir.file("loaded.txt"));
        EXPECT_EQ(f.view.text(), u"old");
        EXPECT_TRUE(f.view.isModified());
    }
    // Still framed as loaded: saved back without a terminator.
    f.doc->saveText();
    settle();
    EXPECT_EQ(test::readBytes(f.dir.file("loaded.txt")), (Bytes{'o', 'l', 'd'}));
}

TEST_P(TextCommandsTest, StoppedOpenPutsBackTheEncodingTheCheckSwitched) {
    StoppingView view;
    f.doc->setTextView(&view);
    f.setEncoding(TextEncoding::ANSI);
    std::vector<TextEncoding> marks;
    f.doc->setEncodingMarksListener([&marks](TextEncoding e) { marks.push_back(e); });
    // UTF-8 with its mark: the check offers to switch, and OK switches.
    write("utf8.txt", {0xEF, 0xBB, 0xBF, 0xE3, 0x81, 0x82});
    f.prompt.answerNext(MessageAnswer::ok);
    f.doc->openText(f.dir.file("utf8.txt"));
    settle();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].succeeded());
    EXPECT_EQ(f.doc->settings().encoding, static_cast<std::int32_t>(TextEncoding::ANSI));
    EXPECT_EQ(marks, (std::vector<TextEncoding>{TextEncoding::UTF8, TextEncoding::ANSI}));
    EXPECT_EQ(f.doc->docPath(), kUntitledPath);
    EXPECT_TRUE(view.isModified());
    f.doc->setTextView(&f.view);
}

TEST_P(TextCommandsTest, FailedSaveKeepsTheTextModifiedAndSaveAsItsPath) {
    write("memo.txt", {'m'});
    f.doc->openText(f.dir.file("memo.txt"));
    settle();
    f.view.setText(u"changed");
    f.view.setModified(true);
    for (const bool as : {false, true}) {
        SCOPED_TRACE(as ? "save as" : "save");
        outcomes.clear();
        const std::string target = f.dir.file("no such folder/memo.txt");
        if (as) {
            f.doc->saveTextAs(target);
        } else {
            ASSERT_TRUE(f.doc->setDocPath(target));
            f.doc->saveText();
        }
        settle();
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].command, as ? TextCommand::saveAs : TextCommand::save);
        EXPECT_EQ(outcomes[0].result, TextCommandResult::failed);
        EXPECT_TRUE(f.view.isModified());
        EXPECT_EQ(f.doc->docPath(), as ? f.dir.file("memo.txt") : target);
        ASSERT_TRUE(f.doc->setDocPath(f.dir.file("memo.txt")));
    }
    EXPECT_EQ(test::readBytes(f.dir.file("memo.txt")), (Bytes{'m'}));
}

TEST_P(TextCommandsTest, SaveAsTakesTheNewPathAndWritesTheTextAsItWasWhenAsked) {
    f.view.setText(u"first");
    f.view.setModified(true);
    f.doc->saveTextAs(f.dir.file("new.txt"));
    // What the view shows afterwards is not what was asked to be saved.
    f.view.setText(u"later");
    settle();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].succeeded());
    EXPECT_EQ(f.doc->docPath(), f.dir.file("new.txt"));
    EXPECT_FALSE(f.view.isModified());
    EXPECT_EQ(test::readBytes(f.dir.file("new.txt")), (Bytes{'f', 'i', 'r', 's', 't', 0}));
}

TEST_P(TextCommandsTest, DeclinedFactoryKeyRefusesTheSaveAndKeepsThePath) {
    SettingsRecord defaults;
    setDefaults(defaults);
    f.doc->updateSettings([&defaults](WorkingSettings& s) { s.fileKey = defaults.fileKey; });
    f.prompt.answerNext(MessageAnswer::cancel);
    f.view.setModified(true);
    EXPECT_FALSE(f.doc->saveTextAs(f.dir.file("secret.tzo")));
    settle();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].result, TextCommandResult::refused);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(f.doc->docPath(), kUntitledPath);
    EXPECT_TRUE(f.view.isModified());
    EXPECT_TRUE(f.dir.entries() == std::vector<std::string>{"tzoEditor.ini"});
}

// A view whose copies for the worker say when they are gone.
class WatchedCopiesView final : public TextView {
  public:
    class Copy final : public TextSource {
      public:
        Copy(std::u16string text, std::atomic<int>& gone) : text_(std::move(text)), gone_(gone) {}
        ~Copy() override { ++gone_; }
        void readText(TextSink& sink) const override { text_.readText(sink); }

      private:
        StringTextSource text_;
        std::atomic<int>& gone_;
    };

    std::u16string text() const override { return u"copied"; }
    std::unique_ptr<const TextSource> snapshot() const override {
        return std::make_unique<Copy>(text(), gone);
    }
    bool setText(std::u16string) override { return true; }
    bool isModified() const override { return true; }
    void setModified(bool) override {}

    mutable std::atomic<int> gone{0};
};

TEST_P(TextCommandsTest, TheCopyASaveWritesIsGoneWhenTheSaveEnds) {
    for (const char* name : {"memo.txt", "memo.tzo"}) {
        SCOPED_TRACE(name);
        WatchedCopiesView view;
        f.doc->setTextView(&view);
        int goneAtTheEnd = -1;
        f.doc->setTextCommandEvents({nullptr, [&](const TextCommandOutcome& o) {
                                         outcomes.push_back(o);
                                         goneAtTheEnd = view.gone;
                                     }});
        outcomes.clear();
        f.doc->saveTextAs(f.dir.file(name));
        settle();
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_TRUE(outcomes[0].succeeded());
        EXPECT_EQ(goneAtTheEnd, 1);
        f.doc->setTextView(&f.view);
    }
    EXPECT_EQ(test::readBytes(f.dir.file("memo.txt")), (Bytes{'c', 'o', 'p', 'i', 'e', 'd', 0}));
    const Bytes sealed = f.plaintextOf("memo.tzo");
    EXPECT_EQ(Bytes(sealed.end() - 7, sealed.end()), (Bytes{'c', 'o', 'p', 'i', 'e', 'd', 0}));
}

INSTANTIATE_TEST_SUITE_P(, TextCommandsTest, ::testing::Values(Mode::atOnce, Mode::onTheWorker),
                         [](const auto& param) {
                             return param.param == Mode::atOnce ? std::string("AtOnce")
                                                                : std::string("OnTheWorker");
                         });

// While one command runs on the worker, another is refused, and the first
// still ends with its one outcome.
TEST(TextCommandsOnTheWorker, SecondCommandWhileOneRunsIsRefused) {
    TextFixture f;
    PostedCalls calls;
    f.doc->setTextWorkPost(calls.post());
    std::vector<TextCommandOutcome> outcomes;
    f.doc->setTextCommandEvents({{}, [&](const TextCommandOutcome& o) { outcomes.push_back(o); }});
    test::writeBytes(f.dir.file("a.txt"), {'a'});
    EXPECT_TRUE(f.doc->openText(f.dir.file("a.txt")));
    EXPECT_TRUE(f.doc->textBusy());
    EXPECT_FALSE(f.doc->saveTextAs(f.dir.file("b.txt")));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].result, TextCommandResult::refused);
    EXPECT_EQ(outcomes[0].command, TextCommand::saveAs);
    calls.runUntilIdle(*f.doc);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_TRUE(outcomes[1].succeeded());
    EXPECT_EQ(f.doc->docPath(), f.dir.file("a.txt"));
    EXPECT_EQ(f.view.text(), u"a");
}

}  // namespace
}  // namespace tzo
