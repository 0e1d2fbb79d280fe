/*
 * Replaces the real message box with a handler that records each request and returns a preset
 * answer, so no test waits for a user. The fixture installs the handler before each of its tests
 * and removes it afterwards. Calls from a worker thread must come back with a harmless answer,
 * without reaching the handler or creating a window, and the last test checks the same with no
 * handler installed.
 */
#include <QApplication>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "platform/widgets/message_box.h"

namespace {

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler captures this fixture, so it must not outlive it; TearDown takes it out again.
    SetMessageBoxHandler([this](const MessageRecord& record) {
      records.push_back(record);
      return answer;
    });
  }
  void TearDown() override { SetMessageBoxHandler(nullptr); }
  std::vector<MessageRecord> records;
  // What the handler returns; a test sets it before the call.
  MessageAnswer answer = MessageAnswer::Ok;
};

TEST_F(MessageBoxTest, HandlerReceivesTextCaptionIconAndButtons) {
  answer = MessageAnswer::Yes;
  const MessageAnswer got = ShowMessageBox(nullptr, QStringLiteral("Overwrite?"), QStringLiteral(" Tonalift"),
                                           MessageIcon::Question, MessageButtons::YesNo);
  EXPECT_EQ(got, MessageAnswer::Yes);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, QStringLiteral("Overwrite?"));
  EXPECT_EQ(records[0].caption, QStringLiteral(" Tonalift"));
  EXPECT_EQ(records[0].icon, MessageIcon::Question);
  EXPECT_EQ(records[0].buttons, MessageButtons::YesNo);

  // The second call leaves out icon and buttons, which pins their defaults: no icon and a single
  // OK.
  answer = MessageAnswer::Ok;
  EXPECT_EQ(ShowMessageBox(nullptr, QStringLiteral("Done"), QStringLiteral(" Error")), MessageAnswer::Ok);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].icon, MessageIcon::None);
  EXPECT_EQ(records[1].buttons, MessageButtons::Ok);
}

TEST_F(MessageBoxTest, WorkerThreadIsRefusedWithoutAWindow) {
  answer = MessageAnswer::Yes;
  // Both start as Yes, which neither call may return, so a result that was never written fails the
  // test.
  MessageAnswer okBox = MessageAnswer::Yes, question = MessageAnswer::Yes;
  std::thread worker([&] {
    okBox = ShowMessageBox(nullptr, QStringLiteral("from a worker"), QStringLiteral(" Tonalift"));
    question = ShowMessageBox(nullptr, QStringLiteral("really?"), QStringLiteral(" Tonalift"),
                              MessageIcon::Question, MessageButtons::YesNo);
  });
  // The join comes before the checks, so the worker has finished writing both answers when they
  // are read.
  worker.join();
  EXPECT_EQ(okBox, MessageAnswer::Ok);
  EXPECT_EQ(question, MessageAnswer::No);  // the answer that changes nothing
  EXPECT_TRUE(records.empty());
  EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

}  // namespace

namespace {

// A plain TEST, because the fixture would install a handler and the refusal would not be tested
// without one.
TEST(MessageBoxWithoutHandler, WorkerThreadIsRefusedBeforeAnyWindowExists) {
  SetMessageBoxHandler(nullptr);
  MessageAnswer answer = MessageAnswer::Yes;
  std::thread worker([&] { answer = ShowMessageBox(nullptr, QStringLiteral("late"), QStringLiteral(" Tonalift")); });
  worker.join();  // returns at once: nothing waits for a user
  EXPECT_EQ(answer, MessageAnswer::Ok);
  EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

}  // namespace
