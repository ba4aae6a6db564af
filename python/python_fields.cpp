// The package's keywords from the field tables: the Python layer builds Run's
// and scan's signatures from them at import, and the build writes the stub's.
#include "python/python_fields.h"

#include <algorithm>
#include <string>

#include <pybind11/pybind11.h>

#include "python/bindings.h"
#include "scan/scan_fields.h"
#include "view/view_fields.h"

namespace py = pybind11;

namespace {

bool hasKeyword(const Field& field, const FieldForm& form) {
  return field.keyword[0] != '\0' && form.pythonType[0] != '\0';
}

// The committor's rows are nelvar.committor's keywords, not scan's.
std::vector<PythonKeyword> keywordsOf(const std::vector<Field>& run, const std::vector<Field>& tool,
                                      bool lists) {
  std::vector<PythonKeyword> keywords;
  for (const std::vector<Field>* table : {&run, &tool}) {
    for (const Field& field : *table) {
      const FieldForm& form = lists ? field.lists : field.one;
      if (hasKeyword(field, form) && !ofCommittor(field)) keywords.push_back({&field, &form});
    }
  }
  return keywords;
}

// Its own rows first (the sizes are required), then scan's keywords that a
// committor scan takes.
std::vector<PythonKeyword> committorKeywordsOf() {
  std::vector<PythonKeyword> keywords;
  for (const Field& field : scanFields())
    if (ofCommittor(field) && hasKeyword(field, field.lists))
      keywords.push_back({&field, &field.lists});
  const std::vector<std::string>& refused = notWithCommittor();
  for (const PythonKeyword& keyword : scanKeywords()) {
    if (std::find(refused.begin(), refused.end(), keyword.field->name) == refused.end())
      keywords.push_back(keyword);
  }
  return keywords;
}

// (keyword, option, annotation, default as a literal or "" when required, help).
py::list described(const std::vector<PythonKeyword>& keywords) {
  py::list rows;
  for (const PythonKeyword& keyword : keywords) {
    rows.append(py::make_tuple(keyword.field->keyword, keyword.field->name,
                               keyword.form->pythonType, keyword.form->pythonDefault,
                               keyword.form->help));
  }
  return rows;
}

}  // namespace

const std::vector<PythonKeyword>& runKeywords() {
  static const std::vector<PythonKeyword> keywords = keywordsOf(runFields(), viewFields(), false);
  return keywords;
}

const std::vector<PythonKeyword>& scanKeywords() {
  static const std::vector<PythonKeyword> keywords = keywordsOf(runFields(), scanFields(), true);
  return keywords;
}

const std::vector<PythonKeyword>& committorKeywords() {
  static const std::vector<PythonKeyword> keywords = committorKeywordsOf();
  return keywords;
}

void bindFields(py::module_& module) {
  module.def("fields", [](const std::string& of) {
    if (of == "run") return described(runKeywords());
    if (of == "scan") return described(scanKeywords());
    if (of == "committor") return described(committorKeywords());
    throw py::value_error("fields: 'run', 'scan' or 'committor'");
  });
}
