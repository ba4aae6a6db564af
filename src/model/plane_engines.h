#pragma once

// The tools' choice of engine: every target this build compiled the kernel
// for, which of them this processor runs, and NELVAR_ENGINE. Only the tools
// link this (with Highway's library); nelvar keeps the baseline.

#include <string>
#include <vector>

#include "model/bit_planes.h"

// Every compiled engine, best first; the baseline is the last.
std::vector<PlaneEngine> compiledPlaneEngines();
// Whether this processor can run `engine`.
bool planeEngineRunsHere(PlaneEngine engine);
// The best engine this processor runs and is worth it.
PlaneEngine bestPlaneEngine();

// The engine NELVAR_ENGINE names (a compiled target's name, or "baseline"),
// the best one where it is unset or empty. On a name that is not compiled,
// or a target this processor cannot run, null and `error` says why.
PlaneEngine planeEngineOfEnvironment(std::string& error);
PlaneEngine planeEngineNamed(const std::string& name, std::string& error);

// The name of the engine the environment chooses, for --version and bug
// reports: "none" where NELVAR_ENGINE names none this processor runs.
std::string chosenPlaneEngineName();

// Makes the environment's engine the default of the lattices; false, with
// `error`, as planeEngineOfEnvironment.
bool usePlaneEngineOfEnvironment(std::string& error);

// The compiled engines, one a line, best first: which this processor runs,
// which is the baseline and which NELVAR_ENGINE chooses.
std::string planeEngineList();
