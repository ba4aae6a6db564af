#pragma once

#include <pybind11/pybind11.h>

// The parts of the module, each adding its names to `module`.
void bindRun(pybind11::module_& module);
void bindScan(pybind11::module_& module);
void bindCheck(pybind11::module_& module);
