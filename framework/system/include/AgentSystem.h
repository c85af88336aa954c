// VQCAgentSystem: what the system objects of the agents beside the sensor
// (quv-sa, quv-sca) share: their defaults, the run directory, the
// single-instance control on their pid file and their configuration-file
// hook, which reads nothing beyond the framework's settings. Each agent's log texts stay its own: it hands them in.
#ifndef VQ_SYSTEM_AGENTSYSTEM_H
#define VQ_SYSTEM_AGENTSYSTEM_H

#include "System.h"
#include "VQString.h"

class VQCAgentSystem : public VQCSystem {
 public:
  static constexpr unsigned int cDefaultHbTimeout = 240;
  static constexpr unsigned int cDefaultLogCode = 0x3f;  // levels 1 to 32: information and trace off

  // The agents read nothing of the configuration file beyond the
  // framework's own settings (VQCSystem::readConfigurationFile):
  // VQCNotImplementedEx.
  void processConfigFile(VQCString const& acrPath) override;

 protected:
  explicit VQCAgentSystem(VQCString const& acrName) : VQCSystem(acrName) {}

  // The defaults (a -b or -d given on the command line holds over them) and
  // the run directory "/tmp" (CreateRunDirectory, with the agent's text for
  // one that is there already). acpFile: the agent's source, as its log
  // lines name it.
  void initAgentGlobals(char const* acpFile, char const* acpExistsText);
  // The single-instance control on the pid-file path set before.
  void createInstanceManager(char const* acpFile);
  // The options of an agent: -h -v -s -D -l -d -c, then acpExtraFlag (a flag
  // without value; 0: none), then -b.
  void addAgentArgDescs(char const* acpExtraFlag);
  // The help of an agent: acpStopped names what -s shuts down, acpExtraLine
  // (0: none) is the line of the extra flag.
  void displayAgentHelp(char const* acpStopped, char const* acpExtraLine);
};

#endif
