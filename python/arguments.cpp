/*
 * Converts Python values into the text or integers that the rest of the program takes, and raises
 * a Python exception for what doesn't fit. The list converters first pass a str through, then try
 * the value as a single item, and only then iterate over it with joined, which applies a converter
 * to each entry. isWhole decides what counts as an integer and guards the calls to wholeText.
 * Nothing is kept between calls, but the code runs Python code and touches reference counts, so
 * the caller must hold the GIL.
 */
#include "python/arguments.h"

#include <Python.h>

namespace py = pybind11;

namespace {

std::string typeName(py::handle value) { return Py_TYPE(value.ptr())->tp_name; }

[[noreturn]] void refuseType(const char* name, const std::string& wanted, py::handle value) {
  throw py::type_error(std::string(name) + ": expected " + wanted + ", not " + typeName(value));
}

// A str with no NUL, which would cut the command-line text short.
std::string plainText(py::handle value, const char* name) {
  const std::string text = py::cast<std::string>(value);
  if (text.find('\0') != std::string::npos) refuseValue(name, "a text with a NUL character");
  return text;
}

// Has __index__ that works: an ndarray has one that fails unless it holds one integer.
bool isWhole(py::handle value) {
  // bool is a subclass of int and has __index__ too, so True would pass as 1 without the first
  // test.
  if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr())) return false;
  PyObject* index = PyNumber_Index(value.ptr());
  if (index == nullptr) {
    // The failed probe leaves an exception pending, which would surface in a later, unrelated
    // Python call if it stayed set.
    PyErr_Clear();
    return false;
  }
  // PyNumber_Index returns a new reference, and only its success matters here.
  Py_DECREF(index);
  return true;
}

// Call only after isWhole has accepted the value: the result of PyNumber_Index is not checked for
// null here.
std::string wholeText(py::handle value) {
  return py::str(py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr())));
}

std::string numberText(py::handle value, const char* name) {
  // Integers go first so that they keep their exact digits: 3 gives "3", where the float path
  // would give "3.0".
  if (isWhole(value)) return wholeText(value);
  // Anything with __float__ (float, numpy.float32, Fraction), but not bool or str.
  const PyNumberMethods* number = Py_TYPE(value.ptr())->tp_as_number;
  if (PyBool_Check(value.ptr()) || PyUnicode_Check(value.ptr()) || number == nullptr ||
      number->nb_float == nullptr) {
    refuseType(name, "a number, a str or a list of them", value);
  }
  const double x = PyFloat_AsDouble(value.ptr());
  // -1.0 is also a legitimate value, so only a pending exception tells a failed __float__ from it.
  if (x == -1.0 && PyErr_Occurred() != nullptr) throw py::error_already_set();
  // The repr is taken of a Python float, not of the value itself: numpy.float32(0.1) gives
  // 0.10000000149011612, without its type's name.
  return py::repr(py::float_(x));
}

template <typename Item>
std::string joined(py::handle value, const char* name, const char* wanted, Item item) {
  if (!py::isinstance<py::iterable>(value)) refuseType(name, wanted, value);
  std::string text;
  // A flag, not text.empty(), decides on the comma, so an empty first entry still keeps its place:
  // "" and "0.3" give ",0.3". An empty iterable gives an empty text.
  bool first = true;
  for (const py::handle entry : value) {
    if (!first) text += ',';
    first = false;
    text += item(entry);
  }
  return text;
}

// Only a tuple counts, so (64, 32) is a pair but the list [64, 32] is two separate items.
bool isPair(py::handle value) {
  if (!PyTuple_Check(value.ptr()) || PyTuple_Size(value.ptr()) != 2) return false;
  const py::tuple pair = py::reinterpret_borrow<py::tuple>(value);
  return isWhole(pair[0]) && isWhole(pair[1]);
}

constexpr const char* sizeForms = "N, (rows, cols), 'N' or 'RxC'";

[[noreturn]] void refuseSize(const char* name, py::handle value, const char* forms) {
  refuseValue(name, std::string(py::repr(value)) + " is not a size: give " + forms);
}

// Converts one size: (64, 32) becomes "64x32". A str is checked for NUL alone, not for its form.
std::string sizeText(py::handle value, const char* name) {
  if (PyUnicode_Check(value.ptr())) return plainText(value, name);
  if (isWhole(value)) return wholeText(value);
  if (!isPair(value)) refuseSize(name, value, sizeForms);
  const py::tuple pair = py::reinterpret_borrow<py::tuple>(value);
  return wholeText(pair[0]) + "x" + wholeText(pair[1]);
}

}  // namespace

void refuseValue(const char* name, const std::string& message) {
  throw py::value_error(std::string(name) + ": " + message);
}

std::int64_t wholeNumber(py::handle value, const char* name, std::int64_t low, std::int64_t high,
                         const char* range) {
  if (!isWhole(value)) refuseType(name, range, value);
  const auto index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  // __index__ runs a second time here and may fail although isWhole's call succeeded.
  if (!index) throw py::error_already_set();
  int overflow = 0;
  // Too large an integer returns -1 with overflow set and no exception pending, so it reaches the
  // range refusal below. The message prints the Python object, so 2**70 appears with all its
  // digits.
  const long long x = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (x == -1 && PyErr_Occurred() != nullptr) throw py::error_already_set();
  if (overflow != 0 || x < low || x > high) {
    refuseValue(name, std::string(py::str(index)) + " is not " + range);
  }
  return x;
}

std::string wholeNumberText(py::handle value, const char* name) {
  if (!isWhole(value)) refuseType(name, "a whole number", value);
  return wholeText(value);
}

// Takes any size or sign without an overflow error: -1 gives 4294967295 and 2**32 + 5 gives 5.
std::uint32_t lowWord(py::handle value, const char* name) {
  if (!isWhole(value)) refuseType(name, "a whole number of seconds", value);
  const auto index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!index) throw py::error_already_set();
  // Two's complement, as a cast of a negative second to 32 bits gives.
  return static_cast<std::uint32_t>(PyLong_AsUnsignedLongLongMask(index.ptr()));
}

std::string probabilityListText(py::handle value, const char* name) {
  if (PyUnicode_Check(value.ptr())) return plainText(value, name);
  // Values that can't be iterated go to numberText as well, which either converts them, as it does
  // a Fraction, or raises the TypeError.
  if (isWhole(value) || PyFloat_Check(value.ptr()) || !py::isinstance<py::iterable>(value)) {
    return numberText(value, name);
  }
  return joined(value, name, "a number, a str or a list of them", [name](py::handle entry) {
    return PyUnicode_Check(entry.ptr()) ? plainText(entry, name) : numberText(entry, name);
  });
}

std::string sizeText(py::handle value, const char* name, bool many) {
  // A tuple is a list of sizes only when its first item is no number: (64, 64, 1)
  // and (64,) are sizes mistyped, never three or one of them.
  const bool numberTuple = PyTuple_Check(value.ptr()) && PyTuple_Size(value.ptr()) > 0 &&
                           PyNumber_Check(PyTuple_GET_ITEM(value.ptr(), 0)) != 0;
  // A tuple starting with a number goes to the single-size overload even when it isn't a pair, so
  // that (64, 64, 1) is refused there as a whole.
  if (PyUnicode_Check(value.ptr()) || isWhole(value) || isPair(value) || numberTuple) {
    return sizeText(value, name);
  }
  const char* forms = "N, (rows, cols), 'N', 'RxC' or a list of them";
  // Bytes and mappings iterate, but as numbers and keys, never as sizes.
  const bool list = py::isinstance<py::iterable>(value) && !PyBytes_Check(value.ptr()) &&
                    !PyByteArray_Check(value.ptr()) && !PyDict_Check(value.ptr());
  if (!many || !list) refuseSize(name, value, many ? forms : sizeForms);
  // Entries use the single-size overload, so lists don't nest: [(64, 32), 128] gives "64x32,128",
  // but [[64, 32]] is refused.
  return joined(value, name, forms, [name](py::handle entry) { return sizeText(entry, name); });
}

std::string wholeListText(py::handle value, const char* name) {
  if (PyUnicode_Check(value.ptr())) return plainText(value, name);
  if (isWhole(value)) return wholeText(value);
  return joined(value, name, "a whole number, a str or a list of them",
                [name](py::handle entry) { return wholeNumberText(entry, name); });
}

std::string nameText(py::handle value, const char* name) {
  if (!PyUnicode_Check(value.ptr())) refuseType(name, "a name (str)", value);
  return plainText(value, name);
}

std::string nameListText(py::handle value, const char* name) {
  if (PyUnicode_Check(value.ptr())) return plainText(value, name);
  if (!py::isinstance<py::iterable>(value))
    refuseType(name, "a name (str) or a list of them", value);
  std::string text;
  for (const py::handle item : py::reinterpret_borrow<py::iterable>(value)) {
    text += (text.empty() ? "" : ",") + nameText(item, name);
  }
  // An empty iterable is refused here, whereas joined would return an empty text for it.
  if (text.empty()) refuseValue(name, "an empty list");
  return text;
}

// The pair (1, 4) becomes "1/4"; neither the range of the two numbers nor their order is checked
// here.
std::string shareText(py::handle value, const char* name) {
  if (PyUnicode_Check(value.ptr())) return plainText(value, name);
  if (isPair(value)) {
    const py::tuple pair = py::reinterpret_borrow<py::tuple>(value);
    return wholeText(pair[0]) + "/" + wholeText(pair[1]);
  }
  refuseType(name, "a (K, N) pair or 'K/N'", value);
}
