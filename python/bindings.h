#pragma once

#include <pybind11/pybind11.h>

// The parts of the module, each adding its names to `module`; the pictures
// add methods to the classes of bindRun, so they come after it.
void bindRun(pybind11::module_& module);
void bindPictures(pybind11::module_& module);
void bindScan(pybind11::module_& module);
void bindStatistics(pybind11::module_& module);
void bindCheck(pybind11::module_& module);
void bindFfs(pybind11::module_& module);
// _nelvar.fields("run", "scan" or "committor"): the keywords of Run, scan and
// committor from the field tables.
void bindFields(pybind11::module_& module);
