// The extension module quorvex._quorvex: the camera of the Quorvex module for
// Python, over the host library. The Python package (quorvex/__init__.py)
// builds the public API on it.
//
// The interpreter lock is released for every device call, every wait for a
// frame and every pixel copy; between waits the call asks the interpreter
// whether a signal (Ctrl-C) arrived. Failure becomes quorvex.Error (with the
// device's code and text), an unknown property KeyError.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <optional>

#include "base/ctype_cache.h"
#include "host/io/ome_ngff.h"
#include "host/io/tiff_format.h"
#include "host/python/array_layout.h"
#include "host/python/camera_link.h"
#include "host/python/frame_stream.h"
#include "host/python/recorder.h"
#include "host/python/rig_run.h"
#include "host/io/camera_file_name.h"

namespace py = pybind11;

namespace qv::host::python {
namespace {

constexpr size_t kBytesPerMegabyte = size_t{1024} * 1024;

// Answers, on a thread without the interpreter lock, whether Ctrl-C (or
// another signal whose handler raised) is pending; keeps the exception to be
// raised once the camera is stopped.
class SignalWatch {
 public:
  bool operator()() {
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() == 0) return false;
    pending.emplace();  // takes the raised exception out of the interpreter
    return true;
  }
  // Call with the interpreter lock held.
  void RaisePending() {
    if (pending) throw *pending;
  }

 private:
  std::optional<py::error_already_set> pending;
};

// Allocates the array (the lock is held by the caller) and copies the pixels
// into it with the lock released.
py::array ToArray(const ImageView& image) {
  ArrayLayout layout;
  if (!LayoutOf(image, &layout)) {
    throw Failure("cannot convert an image of " + std::to_string(image.bytesPerPixel) +
                  " bytes per pixel");
  }
  std::vector<py::ssize_t> shape{py::ssize_t(layout.height), py::ssize_t(layout.width)};
  if (layout.channels > 1) shape.push_back(py::ssize_t(layout.channels));
  py::array array = layout.componentBytes == 1 ? py::array(py::dtype::of<uint8_t>(), shape)
                                               : py::array(py::dtype::of<uint16_t>(), shape);
  unsigned char* out = static_cast<unsigned char*>(array.mutable_data());
  {
    py::gil_scoped_release nogil;
    CopyToArray(image, out);
  }
  return array;
}

// Device texts are not always UTF-8; undecodable bytes are replaced.
py::str Text(const std::string& text) {
  PyObject* decoded = PyUnicode_DecodeUTF8(text.data(), py::ssize_t(text.size()), "replace");
  if (decoded == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(decoded);
}

py::dict Describe(const CameraLink& link, const std::string& name) {
  PropertyInfo info;
  {
    py::gil_scoped_release nogil;
    info = link.Describe(name);
  }
  py::dict out;
  out["name"] = info.name;
  out["kind"] = info.kind;
  out["read_only"] = info.readOnly;
  out["pre_init"] = info.preInit;
  out["limits"] = info.hasLimits ? py::object(py::make_tuple(info.lower, info.upper)) : py::none();
  py::list allowed;
  for (const std::string& value : info.allowed) allowed.append(Text(value));
  out["allowed"] = allowed;
  return out;
}

py::array ToArray(const ImageFrame& frame) {
  return ToArray(ImageView{frame.pixels.data(), frame.width, frame.height, frame.bytesPerPixel});
}

py::array Snap(CameraLink& link) {
  ImageFrame image;
  {
    py::gil_scoped_release nogil;
    link.Snap(&image);
  }
  return ToArray(image);
}

// The next frame as (array, metadata, index, seconds), or None at the end;
// the metadata is the frame's text with its stamp, as a page would hold it.
py::object NextFrame(FrameStream& stream) {
  ImageFrame frame;
  FrameStamp stamp;
  SignalWatch watch;
  StreamResult result;
  {
    py::gil_scoped_release nogil;
    result = stream.Next(&frame, &stamp, std::ref(watch));
  }
  if (result == StreamResult::Interrupted) watch.RaisePending();
  if (result != StreamResult::Frame) return py::none();
  return py::make_tuple(ToArray(frame), Text(StampedText(frame.metadata, stamp)), frame.index,
                        stamp.elapsedSeconds);
}

// A TIFF file's compression; "" is none.
TiffCompression CompressionNamed(const std::string& name) {
  if (name.empty() || name == "none") return TiffCompression::None;
  if (name == "deflate") return TiffCompression::Deflate;
  if (name == "zstd") return TiffCompression::Zstd;
  throw py::value_error("compression is \"none\", \"deflate\" or \"zstd\", not \"" + name + "\"");
}

// The compression named for the file at `path`, by its format; "" is the
// format's default (a TIFF file: none; an OME-Zarr store: zstd).
void ChooseCompression(const std::string& path, const std::string& name, RecordRequest* request) {
  if (!IsZarrName(path)) {
    request->compression = CompressionNamed(name);
  } else if (!ZarrCompressionNamed(name, &request->zarrCompression)) {
    throw py::value_error(
        "an OME-Zarr store's compression is \"zstd\", \"lz4\" or \"none\", not \"" + name + "\"");
  }
}

// Late time points of a time-lapse of `count`, as (index, seconds late, text).
py::list LateList(const std::vector<LateTimePoint>& late, long count) {
  py::list out;
  for (const LateTimePoint& point : late) {
    out.append(py::make_tuple(point.index, point.lateSeconds, LateTimePointText(point, count)));
  }
  return out;
}

// Gaps as (frames received before it, frames lost, cause key, text).
py::list GapList(const std::vector<FrameGap>& gaps) {
  py::list out;
  for (const FrameGap& gap : gaps) {
    out.append(py::make_tuple(gap.afterFrame, gap.frames, GapCauseKey(gap.cause), GapText(gap)));
  }
  return out;
}

// Frames lost per cause key, and "total".
py::dict GapCounts(const FrameGaps& gaps) {
  py::dict counts;
  for (size_t i = 0; i < qv::host::kGapCauses; ++i) {
    const auto cause = static_cast<GapCause>(i);
    counts[GapCauseKey(cause)] = gaps.count(cause);
  }
  counts["total"] = gaps.total();
  return counts;
}

// (frames written, late time points, gaps)
py::tuple Record(const std::shared_ptr<CameraLink>& link, const std::string& path, long count,
                 double intervalMs, const std::string& compression, bool overwrite) {
  RecordRequest request;
  request.path = path;
  request.overwrite = overwrite;
  request.count = count;
  request.intervalMs = intervalMs;
  ChooseCompression(path, compression, &request);
  request.creator = std::string("quorvex for Python ") + QUORVEX_PROJECT_VERSION;
  SignalWatch watch;
  RecordResult result;
  {
    py::gil_scoped_release nogil;
    result = RecordSequence(link, request, std::ref(watch));
  }
  if (result.interrupted) watch.RaisePending();
  return py::make_tuple(result.frames, LateList(result.late, count), GapList(result.gaps));
}

// The values that could not be applied, as (name, value, text of the refusal).
py::list ApplyConfig(CameraLink& link, const std::string& path) {
  std::vector<SettingRefusal> refused;
  {
    py::gil_scoped_release nogil;
    refused = link.ApplySettings(path);
  }
  py::list out;
  for (const SettingRefusal& refusal : refused) {
    out.append(py::make_tuple(Text(refusal.name), Text(refusal.value), Text(RefusalText(refusal))));
  }
  return out;
}

py::list Devices(const std::string& adapterDir) {
  std::vector<OfferedDevice> devices;
  {
    py::gil_scoped_release nogil;
    devices = ListDevicesIn(adapterDir);
  }
  py::list out;
  for (const OfferedDevice& d : devices) out.append(py::make_tuple(d.name, d.type, d.description));
  return out;
}

std::shared_ptr<CameraLink> Open(const std::string& adapterDir, const std::string& device,
                                 size_t bufferFrames, size_t bufferMegabytes) {
  OpenRequest request;
  request.adapterDir = adapterDir;
  request.device = device;
  request.limits.maxFrames = bufferFrames;
  request.limits.maxBytes = bufferMegabytes * kBytesPerMegabyte;
  py::gil_scoped_release nogil;
  return CameraLink::Open(request);
}

py::tuple RegionTuple(const Region& region) {
  return py::make_tuple(region.x, region.y, region.width, region.height);
}


// A rig run over `cameras` (host/python/rig_run.h) as a dict: "cameras" (per
// camera name, frames, dropped by cause, failed, failure, failed_at,
// stopped), "sets" (tuples of per-camera frame positions, None for none),
// "spreads_ms" (each set's), "complete", "incomplete", "largest_spread_ms",
// "matched_by", "frames" (per camera its kept frames as
// (array, metadata, index, seconds)) when nothing was recorded, and for a
// time-lapse (interval_ms > 0) "time_points" (index, seconds, spread in ms;
// one per set) and "late" (index, seconds late, text).
py::dict RunRig(const std::vector<std::shared_ptr<CameraLink>>& cameras, long count,
                double intervalMs, double triggerRateHz, const std::string& adapterDir,
                bool continueOnError,
                const std::vector<std::string>& paths, const std::string& compression,
                bool overwrite, const std::string& dataset) {
  if (!dataset.empty() && !IsZarrName(dataset)) {
    throw py::value_error("one dataset of several cameras is an OME-Zarr store, NAME.ome.zarr, "
                          "not \"" + dataset + "\"");
  }
  RigRequest request;
  request.cameras = cameras;
  request.count = count;
  request.triggerRateHz = triggerRateHz;
  request.intervalMs = intervalMs;
  request.adapterDir = adapterDir;
  request.continueOnCameraError = continueOnError;
  request.paths = paths;
  request.dataset = dataset;
  request.overwrite = overwrite;
  if (!paths.empty() || !dataset.empty()) {
    RecordRequest chosen;
    ChooseCompression(dataset.empty() ? paths.front() : dataset, compression, &chosen);
    request.compression = chosen.compression;
    request.zarrCompression = chosen.zarrCompression;
  }
  request.creator = std::string("quorvex for Python ") + QUORVEX_PROJECT_VERSION;
  SignalWatch watch;
  RigOutcome outcome;
  {
    py::gil_scoped_release nogil;
    outcome = RunCameraRig(request, std::ref(watch));
  }
  if (outcome.result.interrupted) watch.RaisePending();
  py::dict out;
  py::list reports;
  for (const CameraRun& run : outcome.result.cameras) {
    const CameraDrops drops = DropsOf(run);
    py::dict camera;
    camera["name"] = Text(run.name);
    camera["frames"] = run.frames;
    camera["dropped"] = py::dict(py::arg("buffer_full") = drops.refused,
                                 py::arg("cleared") = drops.cleared,
                                 py::arg("never_delivered") = drops.skipped);
    camera["failed"] = run.failed;
    camera["failure"] = Text(run.failure);
    camera["failed_at"] = run.failed ? py::object(py::float_(run.failedAtSeconds)) : py::none();
    camera["stopped"] = run.stopped;
    reports.append(camera);
  }
  out["cameras"] = reports;
  py::list sets, spreads;
  for (const FrameSet& set : outcome.sets) {
    py::list members;
    for (const std::optional<size_t>& m : set.members) {
      members.append(m ? py::object(py::int_(*m)) : py::none());
    }
    sets.append(py::tuple(members));
    spreads.append(static_cast<double>(set.spreadUs) / 1000.0);
  }
  out["sets"] = sets;
  out["spreads_ms"] = spreads;
  out["complete"] = outcome.summary.complete;
  out["incomplete"] = outcome.summary.incomplete;
  out["largest_spread_ms"] = static_cast<double>(outcome.summary.largestSpreadUs) / 1000.0;
  out["untimed"] = outcome.summary.untimed;
  out["matched_by"] = intervalMs > 0      ? "time point"
                     : triggerRateHz > 0 ? "trigger pulse"
                                         : "nearest start of exposure";
  if (intervalMs > 0) {
    py::list points;
    for (const RigTimePoint& point : outcome.timePoints) {
      points.append(py::make_tuple(point.index, point.seconds, point.spreadMs));
    }
    out["time_points"] = points;
    out["late"] = LateList(outcome.late, count);
  }
  if (!outcome.files.empty()) out["files"] = outcome.files;
  if (paths.empty() && dataset.empty()) {
    py::list frames;
    for (size_t c = 0; c < outcome.frames.size(); ++c) {
      py::list own;
      for (size_t k = 0; k < outcome.frames[c].size(); ++k) {
        const ImageFrame& frame = outcome.frames[c][k];
        own.append(py::make_tuple(ToArray(frame), Text(frame.metadata), frame.index,
                                  outcome.times[c][k]));
      }
      frames.append(own);
    }
    out["frames"] = frames;
  }
  return out;
}

void RegisterErrors() {
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const Failure& failure) {
      const py::object error = py::module::import("quorvex._errors").attr("Error");
      const py::object code = failure.code ? py::object(py::int_(*failure.code)) : py::none();
      const py::object instance = error(failure.what(), code, failure.deviceText);
      PyErr_SetObject(error.ptr(), instance.ptr());
    } catch (const UnknownProperty& unknown) {
      PyErr_SetObject(PyExc_KeyError, py::str(unknown.what()).ptr());
    }
  });
}

}  // namespace
}  // namespace qv::host::python

PYBIND11_MODULE(_quorvex, m) {
  using namespace qv::host::python;
  qv::FillCtypeNarrowCache();  // before any module thread formats a text
  m.doc() = "The Quorvex camera module for Python (native part; use the quorvex package)";
  RegisterErrors();

  m.def("devices", &Devices, py::arg("adapter_dir"),
        "The devices the module in adapter_dir offers, as (name, type, description).");
  m.def(
      "default_adapter_dir",
      [](const std::string& programDir) { return qv::host::DefaultAdapterDir(programDir); },
      py::arg("program_dir"),
      "Where mmgr-host in program_dir finds the adapters when told none (the host library's "
      "search).");
  m.attr("ADAPTER_DIR_VARIABLE") = qv::host::kAdapterDirVariable;
  // The names of a frame's stamp entries (quorvex/_metadata.py).
  m.attr("FRAME_NUMBER_KEY") = qv::host::kFrameNumberKey;
  m.attr("ELAPSED_KEY") = qv::host::kElapsedKey;
  m.attr("EXPOSURE_KEY") = qv::host::kExposureKey;
  m.attr("START_TIME_KEY") = qv::host::kStartTimeKey;
  m.attr("CAMERA_FRAME_KEY") = qv::host::kCameraFrameKey;
  m.attr("CAMERA_TIME_KEY") = qv::host::kCameraTimeKey;
  m.attr("CAMERA_TIME_SOURCE_KEY") = qv::host::kCameraTimeSourceKey;
  m.attr("WIDTH_KEY") = qv::host::kWidthKey;
  m.attr("HEIGHT_KEY") = qv::host::kHeightKey;
  m.attr("BINNING_KEY") = qv::host::kBinningKey;
  m.attr("REGION_X_KEY") = qv::host::kRegionXKey;
  m.attr("REGION_Y_KEY") = qv::host::kRegionYKey;
  m.attr("PIXEL_TYPE_KEY") = qv::host::kPixelTypeKey;

  py::class_<CameraLink, std::shared_ptr<CameraLink>>(m, "Camera")
      .def_static("open", &Open, py::arg("adapter_dir"), py::arg("device"),
                  py::arg("buffer_frames"), py::arg("buffer_mb"))
      .def_property_readonly("name", &CameraLink::name)
      .def_property_readonly("closed", &CameraLink::closed)
      .def("close", &CameraLink::Close, py::call_guard<py::gil_scoped_release>())
      .def("property_names", &CameraLink::PropertyNames, py::call_guard<py::gil_scoped_release>())
      .def("has_property", &CameraLink::HasProperty, py::call_guard<py::gil_scoped_release>())
      .def("describe", &Describe)
      .def("read",
           [](const CameraLink& link, const std::string& name) {
             std::string value;
             {
               py::gil_scoped_release nogil;
               value = link.Read(name);
             }
             return Text(value);
           })
      .def("write", &CameraLink::Write, py::call_guard<py::gil_scoped_release>())
      .def("save_config", &CameraLink::SaveSettings, py::arg("path"),
           py::call_guard<py::gil_scoped_release>())
      .def("apply_config", &ApplyConfig, py::arg("path"))
      .def("snap", &Snap)
      .def(
          "set_region",
          [](CameraLink& link, unsigned x, unsigned y, unsigned width, unsigned height) {
            RegionChange change;
            {
              py::gil_scoped_release nogil;
              change = link.SetRegion(qv::host::Region{x, y, width, height});
            }
            return py::make_tuple(RegionTuple(change.applied), Text(change.note));
          },
          py::arg("x"), py::arg("y"), py::arg("width"), py::arg("height"),
          "Sets the region; (the applied region as (x, y, width, height), the note).")
      .def("region",
           [](const CameraLink& link) {
             qv::host::Region region;
             {
               py::gil_scoped_release nogil;
               region = link.CurrentRegion();
             }
             return RegionTuple(region);
           })
      .def("is_sequence_running", &CameraLink::IsSequenceRunning,
           py::call_guard<py::gil_scoped_release>())
      .def(
          "start_sequence",
          [](const std::shared_ptr<CameraLink>& link, long count, double intervalMs) {
            py::gil_scoped_release nogil;
            return std::make_unique<FrameStream>(link, count, intervalMs);
          },
          py::arg("count"), py::arg("interval_ms"))
      .def("record", &Record, py::arg("path"), py::arg("count"), py::arg("interval_ms"),
           py::arg("compression"), py::arg("overwrite"));

  m.def("run_rig", &RunRig, py::arg("cameras"), py::arg("count"), py::arg("interval_ms"),
        py::arg("trigger_rate_hz"),
        py::arg("adapter_dir"), py::arg("continue_on_error"), py::arg("paths"),
        py::arg("compression"), py::arg("overwrite") = false, py::arg("dataset") = "",
        "Runs several cameras at once and matches their frames into sets (see quorvex.Rig).");
  m.def(
      "camera_file_name",
      [](const std::string& out, const std::string& camera) {
        return qv::host::CameraFileName(out, camera);
      },
      py::arg("out"), py::arg("camera"), "The file of one camera of a rig: NAME-<camera>.EXT.");

  py::class_<FrameStream>(m, "FrameStream")
      .def("next", &NextFrame)
      .def("stop", &FrameStream::Stop, py::call_guard<py::gil_scoped_release>())
      .def_property_readonly("requested", &FrameStream::requested)
      .def_property_readonly("delivered", &FrameStream::delivered)
      .def_property_readonly(
          "late",
          [](const FrameStream& stream) { return LateList(stream.late(), stream.requested()); })
      .def("take_gaps", [](FrameStream& stream) { return GapList(stream.TakeGaps()); })
      .def_property_readonly("gaps",
                             [](const FrameStream& stream) { return GapCounts(stream.gaps()); });
}
