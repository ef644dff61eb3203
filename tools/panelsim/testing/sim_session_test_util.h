// Starting panelsim and reaching it over loopback, shared by the thread tests
// that run the viewer's link against it. Each step returns an assertion
// result so that a fixture's ASSERT_TRUE stops its SetUp at the first step
// that fails, with the step's message.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tools/cinmake/cinmake.h"
#include "tools/panelsim/independent/project_writer.h"
#include "tools/panelsim/panel_sim.h"
#include "vistell/core/globals.h"
#include "vistell/link/rpc_client.h"
#include "vistell/link/virtual_comm.h"

namespace panelsim_test {

// Parameters and names of the tests run against each panelsim codec.
inline const auto kBothCodecs = ::testing::Values(panelsim::Codec::kViewer, panelsim::Codec::kIndependent);
inline std::string CodecTestName(const ::testing::TestParamInfo<panelsim::Codec>& info) {
  return panelsim::CodecName(info.param);
}

// A cinmake project as the panel stores it, written by that codec's project
// writer: the viewer's through cinmake, or the independent one from the
// model code, text offset and text alone.
inline std::vector<uint8_t> StoredProject(const cinmake::Project& project, panelsim::Codec codec) {
  if (codec == panelsim::Codec::kIndependent)
    return independent::ProjectFile(project.model, project.text, project.textOffset);
  return cinmake::Gzip(project.content);
}

// panelsim on the config's project, listening on loopback.
inline ::testing::AssertionResult StartSim(const panelsim::PanelSimConfig& config,
                                           std::unique_ptr<panelsim::PanelSim>& sim) {
  sim = std::make_unique<panelsim::PanelSim>(config);
  std::string error;
  if (!sim->UseProject(&error)) return ::testing::AssertionFailure() << "panelsim's project: " << error;
  if (!sim->Listen()) return ::testing::AssertionFailure() << "panelsim does not listen";
  return ::testing::AssertionSuccess();
}

// The same on the project of a cinmake description; `project` keeps the
// built bytes for tests that read them as the viewer does.
inline ::testing::AssertionResult StartSim(const std::string& description, panelsim::PanelSimConfig config,
                                           cinmake::Project& project, std::unique_ptr<panelsim::PanelSim>& sim) {
  std::string error;
  if (!cinmake::BuildProject(description, project, error)) return ::testing::AssertionFailure() << error;
  config.project = StoredProject(project, config.codec);
  return StartSim(config, sim);
}

inline ::testing::AssertionResult StartSim(const std::string& description, const panelsim::PanelSimConfig& config,
                                           std::unique_ptr<panelsim::PanelSim>& sim) {
  cinmake::Project project;
  return StartSim(description, config, project, sim);
}

inline panelsim::PanelSimConfig WithPassword(const char* password) {
  panelsim::PanelSimConfig config;
  config.password = password;
  return config;
}

// VirtualComm takes its address and password from the session's settings,
// as the program fills them from a connection file.
inline void AimConnectionAt(const panelsim::PanelSim& sim, const char* password) {
  ConnectionSettings::Connect = 1;
  std::snprintf(ConnectionSettings::ConnIP, sizeof(ConnectionSettings::ConnIP), "127.0.0.1");
  ConnectionSettings::ConnPort = sim.Port();
  std::snprintf(ConnectionSettings::ConnPass, sizeof(ConnectionSettings::ConnPass), "%s", password);
}

inline ::testing::AssertionResult ConnectTo(const panelsim::PanelSim& sim, VirtualComm& vc, const char* password) {
  AimConnectionAt(sim, password);
  const int connected = vc.Connect();
  if (connected != 1) return ::testing::AssertionFailure() << "VirtualComm::Connect gave " << connected;
  return ::testing::AssertionSuccess();
}

// A bare client logged in, for tests that speak the panel's requests.
inline ::testing::AssertionResult LogIn(const panelsim::PanelSim& sim, CRpcClient& client, const char* password) {
  const int connected = client.Connect(sim.Port(), "127.0.0.1");
  if (connected != 1) return ::testing::AssertionFailure() << "Connect gave " << connected;
  const int login = client.Login(password);
  if (login != 0) return ::testing::AssertionFailure() << "Login gave " << login;
  return ::testing::AssertionSuccess();
}

}  // namespace panelsim_test
