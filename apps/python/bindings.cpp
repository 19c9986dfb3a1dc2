// The extension module _vellastrix: the package's runs and settings files over numpy arrays.
// Arguments arrive checked and normalised by the package's Python layer (vellastrix/__init__.py);
// what is checked here is what only the filter can know. The interpreter lock is released while
// the filter runs.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <Python.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

#include "core/parameters.h"
#include "runs.h"
#include "session.h"
#include "settings_map.h"

namespace py = pybind11;

namespace vx::pyext {

using vx::python::SettingEntry;
using Entries = std::vector<std::pair<std::string, py::object>>;

std::vector<SettingEntry> ToEntries(const Entries& items) {
  std::vector<SettingEntry> entries;
  for (const auto& [key, value] : items) {
    SettingEntry entry;
    entry.key = key;
    if (py::isinstance<py::str>(value)) {
      entry.isText = true;
      entry.text = value.cast<std::string>();
    } else {
      // A number beyond 64 bits goes on as its digits, which the parser refuses by name.
      const py::int_ number = value;
      int overflow = 0;
      const long long n = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
      if (overflow != 0) {
        entry.isText = true;
        entry.text = py::str(py::handle(number)).cast<std::string>();
      } else {
        entry.number = n;
      }
    }
    entries.push_back(entry);
  }
  return entries;
}

py::list FromEntries(const std::vector<SettingEntry>& entries) {
  py::list out;
  for (const SettingEntry& entry : entries) {
    py::object value = entry.isText ? py::object(py::str(entry.text)) : py::object(py::int_(entry.number));
    out.append(py::make_tuple(entry.key, value));
  }
  return out;
}

app::Descriptor DescriptorOfEntries(const Entries& items) { return vx::python::DescriptorOf(ToEntries(items)); }

int32_t DepthOf(const py::dtype& type) {
  if (type.is(py::dtype::of<uint8_t>())) return 8;
  if (type.is(py::dtype::of<uint16_t>())) return 16;
  return 32;
}

py::dtype DtypeOf(int32_t depth) {
  if (depth == 8) return py::dtype::of<uint8_t>();
  if (depth == 16) return py::dtype::of<uint16_t>();
  return py::dtype::of<float>();
}

// An image of the array's samples (C order, rows x columns [x channels]). The package's
// Python layer hands over only such arrays; anything else is refused, never read past its end.
app::Image ImageOf(const py::array& array) {
  const bool known = array.dtype().is(py::dtype::of<uint8_t>()) || array.dtype().is(py::dtype::of<uint16_t>()) ||
                     array.dtype().is(py::dtype::of<float>());
  if (!known || (array.flags() & py::array::c_style) == 0 || array.ndim() < 2 || array.ndim() > 3 ||
      array.shape(0) < 1 || array.shape(1) < 1 || array.shape(0) > app::kMaxImageSide ||
      array.shape(1) > app::kMaxImageSide || (array.ndim() == 3 && (array.shape(2) < 1 || array.shape(2) > 4))) {
    throw py::type_error("an image must be a C-ordered array of uint8, uint16 or float32, "
                         "(rows, columns) or (rows, columns, 1 to 4 channels)");
  }
  app::Image image;
  image.height = static_cast<int32_t>(array.shape(0));
  image.width = static_cast<int32_t>(array.shape(1));
  image.channels = array.ndim() == 3 ? static_cast<int32_t>(array.shape(2)) : 1;
  image.depth = DepthOf(array.dtype());
  const auto* bytes = static_cast<const uint8_t*>(array.data());
  image.bytes.assign(bytes, bytes + array.nbytes());
  return image;
}

// The image's samples as an array that owns them, shaped (rows, columns, channels), or
// (rows, columns) when `flat`.
py::array ArrayOf(app::Image&& image, bool flat) {
  auto* bytes = new std::vector<uint8_t>(std::move(image.bytes));
  py::capsule owner(bytes, [](void* p) { delete static_cast<std::vector<uint8_t>*>(p); });
  const py::ssize_t sample = static_cast<py::ssize_t>(image.SampleBytes());
  std::vector<py::ssize_t> shape{image.height, image.width};
  std::vector<py::ssize_t> strides{static_cast<py::ssize_t>(image.RowBytes()), static_cast<py::ssize_t>(image.PixelBytes())};
  if (!flat) {
    shape.push_back(image.channels);
    strides.push_back(sample);
  }
  return py::array(DtypeOf(image.depth), shape, strides, bytes->data(), owner);
}

// Ctrl-C while the filter runs: the abort test looks at Python's signals now and then (the
// interpreter's lock is taken for it) and keeps the KeyboardInterrupt for the caller.
class Interruption {
 public:
  std::function<bool()> Test() {
    return [this] {
      const auto now = std::chrono::steady_clock::now();
      if (now - last_ < std::chrono::milliseconds(100)) return raised_;
      last_ = now;
      py::gil_scoped_acquire lock;
      if (!raised_ && PyErr_CheckSignals() != 0) {
        raised_ = true;
        error_.emplace();
      }
      return raised_;
    };
  }
  // Raises the interrupt that cancelled the run, if one did.
  void Rethrow() {
    if (error_) {
      py::error_already_set error = std::move(*error_);
      error_.reset();
      throw error;
    }
  }
  ~Interruption() {
    if (error_) {
      py::gil_scoped_acquire lock;
      error_.reset();
    }
  }

 private:
  std::chrono::steady_clock::time_point last_{};
  bool raised_ = false;
  std::optional<py::error_already_set> error_;
};

py::array Apply(const py::array& image, const std::optional<py::array>& mask, const Entries& settings,
                bool protectTransparency, int threads) {
  vx::python::ApplyRequest request;
  request.image = ImageOf(image);
  if (mask) request.mask = ImageOf(*mask);
  request.settings = DescriptorOfEntries(settings);
  request.protectTransparency = protectTransparency;
  request.threads = threads;
  Interruption interruption;
  request.abort = interruption.Test();
  try {
    py::gil_scoped_release unlocked;
    vx::python::Apply(request);
  } catch (const vx::python::RunError&) {
    interruption.Rethrow();
    throw;
  }
  return ArrayOf(std::move(request.image), image.ndim() == 2);
}

py::array Render(int32_t width, int32_t height, std::array<int32_t, 4> rect, int32_t projection, int32_t face,
                 int32_t reference, int32_t depth, std::array<uint8_t, 3> canvas, const Entries& settings, int threads) {
  vx::python::RenderRequest request;
  request.projection = projection;
  request.face = face;
  request.reference = reference;
  request.width = width;
  request.height = height;
  request.rect = {rect[0], rect[1], rect[2], rect[3]};
  request.depth = depth;
  request.canvas = canvas;
  request.settings = DescriptorOfEntries(settings);
  request.threads = threads;
  Interruption interruption;
  request.abort = interruption.Test();
  app::Image out;
  try {
    py::gil_scoped_release unlocked;
    out = vx::python::Render(request);
  } catch (const vx::python::RunError&) {
    interruption.Rethrow();
    throw;
  }
  return ArrayOf(std::move(out), false);
}

py::list Complete(const Entries& settings) {
  return FromEntries(vx::python::EntriesOf(vx::python::DescriptorOf(vx::python::SettingsOf(DescriptorOfEntries(settings)))));
}

py::list Normalise(const Entries& settings) { return FromEntries(vx::python::EntriesOf(DescriptorOfEntries(settings))); }

py::list ReadActions(const std::string& path) { return FromEntries(vx::python::EntriesOf(vx::python::ReadActions(path))); }

void WriteActions(const std::string& path, const Entries& settings) {
  vx::python::WriteActions(path, DescriptorOfEntries(settings));
}

py::list ReadPreset(const std::string& path) {
  return FromEntries(vx::python::EntriesOf(vx::python::DescriptorOf(vx::python::ReadPreset(path))));
}

void WritePreset(const std::string& path, const Entries& settings) {
  vx::python::WritePreset(path, vx::python::SettingsOf(DescriptorOfEntries(settings)));
}

py::list ParameterNames() {
  py::list names;
  const Terminology& terms = vx::python::Session::Get().Terms();
  for (int32_t i = 0; i < terms.parameterCount; ++i) names.append(terms.parameters[i].name);
  return names;
}

py::list GlueNames() {
  py::list names;
  if (const TerminologyEnumeration* all = vx::python::Session::Get().GlueCatalogue()) {
    for (int32_t i = 0; i < all->count; ++i) names.append(all->entries[i].name);
  }
  return names;
}

}  // namespace vx::pyext

PYBIND11_MODULE(_vellastrix, m) {
  using namespace vx::pyext;
  m.doc() = "The filter module run in process; use the vellastrix package, not this module.";
  // The filter module is loaded at import, so that a missing one fails the import, once.
  try {
    vx::python::Session::Get();
  } catch (const vx::python::ModuleMissing& e) {
    throw py::import_error(e.what());
  }
  static py::exception<vx::python::RunError> filterError(m, "FilterError", PyExc_RuntimeError);
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const vx::python::FileError& e) {
      if (e.contentsFault) {
        PyErr_SetString(PyExc_ValueError, e.what());
      } else {
        // OSError(errno, text, filename) becomes FileNotFoundError and its kin by the number.
        const py::object error = py::reinterpret_borrow<py::object>(PyExc_OSError)(
            e.error, std::string(e.what()).substr(e.path.size() + 2), e.path);
        PyErr_SetObject(PyExc_OSError, error.ptr());
      }
    } catch (const vx::python::RunError& e) {
      filterError(e.what());
    } catch (const std::invalid_argument& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    }
  });
  m.def("apply", &Apply);
  m.def("render", &Render);
  m.def("complete", &Complete);
  m.def("normalise", &Normalise);
  m.def("read_actions", &ReadActions);
  m.def("write_actions", &WriteActions);
  m.def("read_preset", &ReadPreset);
  m.def("write_preset", &WritePreset);
  m.def("parameter_names", &ParameterNames);
  m.def("glue_names", &GlueNames);
  m.attr("module_path") = vx::python::Session::Get().ModulePath();
}
