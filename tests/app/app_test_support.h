// Shared set-up for the shell's tests: one offscreen Qt application, a settings
// folder of its own for every test, and recorded message boxes.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <vector>

#include "platform/widgets/message_box.h"

namespace app_test {

// Each test starts with an empty configuration folder ($XDG_CONFIG_HOME) and no
// recorded boxes; boxes are answered with `answer` (Ok for Ok boxes).
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  QString ConfigFolder() const { return config_.path(); }
  QString StoreFile() const { return config_.path() + "/Tonalift/registry.reg"; }
  QByteArray StoreText() const;
  void WriteStoreText(const QByteArray& text) const;

  std::vector<MessageRecord> boxes;
  MessageAnswer answer = MessageAnswer::No;

 private:
  QTemporaryDir config_;
};

}  // namespace app_test
