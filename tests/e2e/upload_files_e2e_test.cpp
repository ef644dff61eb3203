// A connection's files on a temporary disk that fills: a project that
// arrived but whose connection file could not be written is a failed
// connection, and a box says which file and why.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/folders.h"
#include "tests/e2e/served_project.h"
#include "tests/e2e/vistell_process.h"
#include "tools/panelsim/panel_sim.h"

namespace {

using e2e::VistellProcess;

TEST(UploadFiles, AConnectionFileThatCannotBeWrittenFailsTheConnectionWithItsCause) {
  const std::string work = platform::MakePrivateTempFolder("vistell_e2e_upload");
  ASSERT_FALSE(work.empty());
  std::unique_ptr<panelsim::PanelSim> sim;
  ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(e2e::DemoDescription(), sim));
  // Room for four files in all: the disk's own folder, the connection's
  // folder, the lock that holds it and the project; none for the
  // connection file.
  const std::string program = e2e::ProgramOnSmallDisk(work, "[Environment]\r\n", work + "/tmp", "nr_inodes=4");
  VistellProcess vistell(work, {"127.0.0.1", std::to_string(sim->Port()), "secret"}, "", program);
  const std::string box = vistell.AnswerBox();
  const int status = vistell.WaitExit();
  if (status == 77) GTEST_SKIP() << "no private mount namespace here: not tested";
  const std::string head = "box Save " + work + "/tmp/vistell-upload-";
  EXPECT_EQ(0u, box.rfind(head, 0)) << box;
  EXPECT_TRUE(box.ends_with(".vin fail: No space left on device")) << box;
  EXPECT_EQ(1, status) << "the connection counted as made";
  sim->Stop();
  platform::RemoveTree(work);
}

}  // namespace
