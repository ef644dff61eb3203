// panelsim in the test's own process, serving a project written from a
// readable description, as the end-to-end tests start it.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "tools/cinmake/cinmake.h"
#include "tools/panelsim/panel_sim.h"
#include "tools/panelsim/testing/sim_session_test_util.h"

namespace e2e {

// The demo project's description, as the demo serves it.
inline std::string DemoDescription() {
  std::ifstream in(std::string(VISTELL_SOURCE_DIR) + "/data/demo/demo.txt");
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces SIM by a panel serving the project DESCRIPTION makes, compressed
// as a panel hands it out, for PASSWORD, listening on a loopback port of its
// own (`sim->Port()`), or on ADDRESS and PORT when given. CODEC stores the
// project and answers the link.
inline void ServeProject(const std::string& description, std::unique_ptr<panelsim::PanelSim>& sim,
                         panelsim::Codec codec = panelsim::Codec::kViewer, const std::string& password = "secret",
                         const char* address = "127.0.0.1", uint16_t port = 0) {
  cinmake::Project project;
  std::string error;
  ASSERT_TRUE(cinmake::BuildProject(description, project, error)) << error;
  panelsim::PanelSimConfig config;
  config.password = password;
  config.codec = codec;
  config.project = panelsim_test::StoredProject(project, codec);
  if (sim) sim->Stop();
  sim = std::make_unique<panelsim::PanelSim>(config);
  ASSERT_TRUE(sim->UseProject(&error)) << error;
  ASSERT_TRUE(sim->Listen(port, address)) << address << ":" << port;
}

}  // namespace e2e
