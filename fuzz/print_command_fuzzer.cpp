// libFuzzer target: one call of the Print command per input, through fake host
// service tables, the recording exec and cairo.library over the real exec
// layer and real cairo, and a capture device. Whatever the input, the call
// must leave nothing allocated or open, fetch its five arguments in order,
// push one result that agrees with what it returns, and deliver a complete
// document exactly when it reports a print. A broken rule aborts, which
// libFuzzer reports as a crash with the input that did it.
//
// PRINT_COMMAND_FUZZER_VERBOSE=1 prints each case and its result.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/plugin_state.h"
#include "fuzz/print_case.h"
#include "linux/exec/exec_layer.h"
#include "printing/memory_sink.h"
#include "printing/pixel_order.h"
#include "printing/print_command.h"
#include "tests/support/call_record.h"
#include "tests/support/capture_device.h"
#include "tests/support/fake_host.h"
#include "tests/support/plugin_globals.h"
#include "tests/support/recording_cairo.h"
#include "tests/support/recording_exec.h"

namespace {

using test_support::ScriptArgument;

void Require(bool holds, const char* rule, const fuzz::PrintCase& c,
             const std::string& detail = "") {
  if (holds) return;
  std::fprintf(stderr, "print_command_fuzzer: broken rule: %s\n  case: %s\n", rule,
               fuzz::Describe(c).c_str());
  if (!detail.empty()) std::fprintf(stderr, "  %s\n", detail.c_str());
  std::abort();
}

bool Verbose() {
  static const bool verbose = [] {
    const char* setting = std::getenv("PRINT_COMMAND_FUZZER_VERBOSE");
    return setting != nullptr && setting[0] != '\0' && setting[0] != '0';
  }();
  return verbose;
}

// The bytes a C string reader sees of `text`.
std::string UpToNul(const std::string& text) {
  return text.substr(0, text.find('\0'));
}

void ArrangeFailure(const fuzz::PrintCase& c, test_support::RecordingExec& exec,
                    test_support::RecordingCairo& cairo, test_support::CaptureDevice& device) {
  const BYTE code = static_cast<BYTE>(c.failure_value);
  switch (c.failure) {
    case fuzz::Failure::kNone:
      break;
    case fuzz::Failure::kAllocVec:
      exec.FailAllocVec(size_t(c.failure_value));
      break;
    case fuzz::Failure::kCreateMsgPort:
      exec.FailCreateMsgPort();
      break;
    case fuzz::Failure::kCreateIORequest:
      exec.FailCreateIORequest();
      break;
    case fuzz::Failure::kOpenDeviceCode:
      exec.ForceOpenDeviceCode(code);
      break;
    case fuzz::Failure::kDeviceRefusesOpen:
      device.RefuseOpen(code);
      break;
    case fuzz::Failure::kWriteError:
      device.FailWrites(code);
      break;
    case fuzz::Failure::kCairoCreateNull:
      cairo.FailCreate();
      break;
    case fuzz::Failure::kContextStatus:
      cairo.ForceContextStatus(static_cast<cairo_status_t>(c.failure_value));
      break;
    case fuzz::Failure::kSurfaceStatus:
      cairo.ForceSurfaceStatus(static_cast<cairo_status_t>(c.failure_value));
      break;
    case fuzz::Failure::kStreamWrites:
      cairo.FailStreamWritesFrom(size_t(c.failure_value));
      break;
    case fuzz::Failure::kSinkRefuses: {
      // The plugin's own sink refuses that one write, as it does a write
      // its room cannot hold; the writes after it fit again.
      const size_t refused = size_t(c.failure_value);
      cairo.BeforeEachStreamWrite([refused, kept = ULONG{0}](size_t number, void* closure) mutable {
        MemorySink* sink = static_cast<MemorySink*>(closure);
        if (number == refused) {
          kept = sink->Capacity;
          sink->Capacity = sink->Length;
        } else if (number == refused + 1) {
          sink->Capacity = kept;
        }
      });
      break;
    }
  }
}

std::vector<ScriptArgument> Arguments(const fuzz::PrintCase& c, const unsigned char* pixels) {
  std::vector<ScriptArgument> arguments;
  arguments.push_back(c.shape == fuzz::Shape::kPictureNotString
                          ? ScriptArgument::Number(1.0)
                          : ScriptArgument::External(pixels, ULONG(c.pixels.size())));
  arguments.push_back(c.shape == fuzz::Shape::kWidthNotNumber ? ScriptArgument::String("1")
                                                              : ScriptArgument::Number(c.width));
  arguments.push_back(ScriptArgument::Number(c.height));
  arguments.push_back(c.shape == fuzz::Shape::kDeviceNotString ? ScriptArgument::Number(0.0)
                                                               : ScriptArgument::String(c.device));
  arguments.push_back(ScriptArgument::Number(c.unit));
  return arguments;
}

// Whether the arguments describe a picture the capture device can get.
bool Deliverable(const fuzz::PrintCase& c) {
  LONG width = 0;
  LONG height = 0;
  return c.shape == fuzz::Shape::kNormal && fuzz::PrintableSide(c.width, &width) &&
         fuzz::PrintableSide(c.height, &height) &&
         c.pixels.size() >= uint64_t(width) * uint64_t(height) * 4u &&
         UpToNul(c.device) == fuzz::kCaptureDeviceName;
}

// Whether the injected failure stops any print; the AllocVecs of one are the
// document buffer, the sink and, where the picture's bytes are not cairo's
// words, the converted copy. A null cairo_create (real cairo never gives one)
// leaves a blank page that is still sent, and a failed or refused stream
// write stops a print only when cairo got that far: both are judged by what
// happened (any refused write means no print).
bool FailureStopsThePrint(const fuzz::PrintCase& c) {
  switch (c.failure) {
    case fuzz::Failure::kAllocVec:
      return c.failure_value <= (PICTURE_BYTES_ARE_NATIVE_ARGB32 ? 2 : 3);
    case fuzz::Failure::kCreateMsgPort:
    case fuzz::Failure::kCreateIORequest:
    case fuzz::Failure::kOpenDeviceCode:
    case fuzz::Failure::kDeviceRefusesOpen:
    case fuzz::Failure::kWriteError:
    case fuzz::Failure::kContextStatus:
    case fuzz::Failure::kSurfaceStatus:
      return true;
    default:
      return false;
  }
}

bool EndsWithEof(const std::string& document) {
  size_t end = document.size();
  while (end > 0 && (document[end - 1] == '\n' || document[end - 1] == '\r')) --end;
  return end >= 5 && document.compare(end - 5, 5, "%%EOF") == 0;
}

// Every cairo object made in the call is destroyed in it.
void CheckCairoObjectsDestroyed(const fuzz::PrintCase& c,
                                const std::vector<test_support::CallRecord>& calls) {
  for (const test_support::CallRecord& made : calls) {
    const char* destroyer = nullptr;
    if (made.function == "pdf_surface_create_for_stream" ||
        made.function == "image_surface_create_for_data") {
      destroyer = "surface_destroy";
    } else if (made.function == "pattern_create_for_surface") {
      destroyer = "pattern_destroy";
    } else if (made.function == "create") {
      destroyer = "destroy";
    }
    if (destroyer == nullptr || made.result == "null") continue;
    bool destroyed = false;
    for (const test_support::CallRecord& call : calls) {
      destroyed = destroyed || (call.function == destroyer && call.args.size() == 1 &&
                                call.args[0] == made.result);
    }
    Require(destroyed, "every cairo object made is destroyed", c, made.Text());
  }
}

void CheckHostCalls(const fuzz::PrintCase& c, const test_support::FakeHost& host, LONG result) {
  const std::vector<std::string> expected = {"GetStringArgument(1, length)", "GetNumberArgument(2)",
                                             "GetNumberArgument(3)", "GetStringArgument(4, null)",
                                             "GetNumberArgument(5)"};
  const std::vector<test_support::ScriptCall>& calls = host.ScriptCalls();
  Require(calls.size() == expected.size() + 1, "five fetches and one push", c);
  for (size_t i = 0; i < expected.size(); ++i) {
    Require(calls[i].Text() == expected[i], "the arguments are fetched in the order 1..5", c,
            calls[i].Text());
  }
  for (const test_support::ScriptCall& call : calls) {
    Require(call.state_matched, "every call passes the script's state", c);
  }
  Require(calls.back().entry == SCRIPT_PUSH_NUMBER, "the push comes last", c);
  Require(host.Registrations().empty(), "a command registers no error text", c);
  const double pushed = calls.back().pushed;
  Require(pushed == 1.0 || pushed == 0.0, "the pushed number is 1 or 0", c);
  Require((result == 1) == (pushed == 1.0), "returned 1 exactly when 1 was pushed", c);
  Require((result == c.error_code) == (pushed == 0.0),
          "returned the error code exactly when 0 was pushed", c);
}

void CheckDelivery(const fuzz::PrintCase& c, const test_support::CaptureDevice& device,
                   const test_support::RecordingCairo& cairo, LONG result) {
  Require(device.OpenCount() == 0, "no device unit left open", c);
  const std::vector<test_support::CapturedWrite> documents = device.Documents();
  const bool printed = result == 1;
  Require(documents.size() == (printed ? 1u : 0u), "a document is taken exactly when printed", c);
  if (!printed) return;
  const test_support::CapturedWrite& document = documents.front();
  Require(document.command == CMD_WRITE && document.length == document.bytes.size(),
          "the document goes in one CMD_WRITE", c);
  Require(document.unit == ULONG(fuzz::UnitNumber(c.unit)), "the unit is the script's", c,
          "unit " + std::to_string(document.unit));
  Require(document.bytes.compare(0, 5, "%PDF-") == 0 && EndsWithEof(document.bytes),
          "the document is a whole PDF", c);
  Require(document.bytes == cairo.AcceptedBytes(), "the device gets exactly what cairo wrote", c);
}

void RunCase(const fuzz::PrintCase& c) {
  const exec_layer::LiveCounts before = exec_layer::LiveCountsNow();
  // Exactly the string's size, so that AddressSanitizer sees any read past it.
  unsigned char* pixels = static_cast<unsigned char*>(std::malloc(c.pixels.size()));
  if (pixels == nullptr && !c.pixels.empty()) std::abort();
  if (!c.pixels.empty()) std::memcpy(pixels, c.pixels.data(), c.pixels.size());
  LONG result = 0;
  {
    test_support::PluginGlobalsReset globals;
    test_support::RecordingExec exec;
    test_support::RecordingCairo cairo;
    test_support::FakeHost host;
    test_support::CaptureDevice device(fuzz::kCaptureDeviceName);
    ArrangeFailure(c, exec, cairo, device);
    SysBase = exec.Base();
    CairoBase = cairo.Base();
    KeptHostServices = c.shape == fuzz::Shape::kServicesNotKept ? nullptr : host.Services();
    PrinterErrorCode = c.error_code;
    host.SetArguments(Arguments(c, pixels));

    result = PrintCommand(host.State());

    if (Verbose()) std::fprintf(stderr, "%s -> %d\n", fuzz::Describe(c).c_str(), int(result));
    Require(result == 1 || result == c.error_code, "returns 1 or the error code", c);
    if (c.shape == fuzz::Shape::kServicesNotKept) {
      Require(result == c.error_code, "without services: the error code", c);
      Require(host.CallCount() == 0 && exec.Calls().empty() && cairo.Calls().empty(),
              "without services: nothing is touched", c);
    } else {
      CheckHostCalls(c, host, result);
    }
    CheckDelivery(c, device, cairo, result);
    CheckCairoObjectsDestroyed(c, cairo.Calls());

    bool refused_chunk = false;
    for (const test_support::StreamChunk& chunk : cairo.Chunks()) {
      refused_chunk = refused_chunk || chunk.result != CAIRO_STATUS_SUCCESS;
    }
    if (refused_chunk || !Deliverable(c) || FailureStopsThePrint(c)) {
      Require(result != 1, "a print that cannot have happened is not reported", c);
    } else if (c.failure == fuzz::Failure::kNone) {
      Require(result == 1, "a deliverable picture without a failure prints", c);
    }
  }
  Require(c.pixels.empty() || std::memcmp(pixels, c.pixels.data(), c.pixels.size()) == 0,
          "the script's pixels are left unchanged", c);
  std::free(pixels);
  const exec_layer::LiveCounts after = exec_layer::LiveCountsNow();
  Require(after == before, "nothing is left allocated, open or created", c,
          "blocks " + std::to_string(after.blocks) + " bytes " + std::to_string(after.bytes) +
              " ports " + std::to_string(after.ports) + " requests " +
              std::to_string(after.requests) + " units " + std::to_string(after.open_units) +
              " libraries " + std::to_string(after.open_libraries));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunCase(fuzz::DecodePrintCase(data, size));
  return 0;
}
