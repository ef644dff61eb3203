/*
 * Keeps one box open on a second thread while the main thread tries two more, then releases it and
 * checks that boxes show again.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/ui_services.h"
#include "platform/win_types.h"
#include "vistell/core/message_box.h"

namespace {

TEST(MessageBoxThread, SecondBoxWhileOneIsOpenIsDropped) {
  platform::RecordingUiServices ui;
  ui.SetAnswer(IDOK);
  ui.Hold();
  platform::SetUiServices(&ui);

  int first = -1;
  std::thread shower([&] { first = MessageBoxById(MB_OK, StringId::kUploadFailed); });
  // Without this wait the main thread could take the busy flag first and be held itself.
  ui.WaitForBoxes(1);
  EXPECT_EQ(MessageBoxById(MB_OK, StringId::kUploadFailedWrongPassword), 0);
  EXPECT_EQ(MessageBoxFormat(MB_OK, "%d", 1), 0);
  ui.Release();
  shower.join();

  // Safe to read only after the join, which orders the thread's write before it.
  EXPECT_EQ(first, IDOK);
  auto boxes = ui.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"畫面資料上載失敗!!");
  // Once closed, the next box shows again.
  EXPECT_EQ(MessageBoxById(MB_OK, StringId::kWrongPassword), IDOK);
  EXPECT_EQ(ui.Boxes().size(), 2u);
  platform::SetUiServices(nullptr);
}

}  // namespace
