/*
 * Splits the time for loading and printing a picture, and times two kinds of work on their own:
 * premultiplying and the device write. Loading leaves the pixels in a Lua global, the printer
 * takes them from there, and the size of the printed output then sets the length of the write, so
 * these steps cannot be reordered.
 */
#include "bench/user_split.h"

#include <lua.h>

#include <cstdint>
#include <vector>

#include "bench/plugin_measurement.h"
#include "bench/stopwatch.h"
#include "linux/exec/exec_layer.h"
#include "linux/picture/pixel_format.h"
#include "platform/exec.h"

namespace bench {
namespace {

// picture.Load(path) as the script calls it; leaves the pixels in the
// global `pixels` and their sides in `width` and `height`.
bool TimeLoad(lua_State* lua, const std::string& path, double* seconds, int* width, int* height,
              std::string* failure) {
  lua_getglobal(lua, "picture");
  lua_getfield(lua, -1, "Load");
  lua_pushstring(lua, path.c_str());
  const double start = NowSeconds();
  // The call asks for exactly three results, so the stack ends as table, pixels, width, height; a
  // missing side would be nil and read as 0.
  const int status = lua_pcall(lua, 1, 3, 0);
  *seconds = NowSeconds() - start;
  if (status != LUA_OK) {
    *failure = "picture.Load raised: " + LuaErrorText(lua);
    return false;
  }
  *width = int(lua_tointeger(lua, -2));
  *height = int(lua_tointeger(lua, -1));
  // Dropping the two sides puts the pixels on top for lua_setglobal, which pops them; the last pop
  // removes the `picture` table.
  lua_pop(lua, 2);
  lua_setglobal(lua, "pixels");
  lua_pop(lua, 1);
  return true;
}

// The host's premultiplying over the loaded picture turned back into the
// straight R, G, B, A bytes a decoder gives.
double TimePremultiply(const unsigned char* pixels, size_t count) {
  std::vector<uint8_t> straight(count * 4u);
  // Undoing the premultiplication stays outside the timed part, and it has already touched the
  // buffer that is then converted in place.
  host::PremultipliedArgbToStraightRgba(pixels, straight.data(), count);
  const double start = NowSeconds();
  host::StraightRgbaToPremultipliedArgb(straight.data(), count);
  return NowSeconds() - start;
}

// One CMD_WRITE of `length` bytes to discard.device unit 0, as Print's
// device output makes it; the time of DoIO alone.
bool TimeWrite(size_t length, double* seconds, std::string* failure) {
  ExecBase* exec = exec_layer::ProcessExecBase();
  // Filling the buffer up front keeps its first page faults out of the timed DoIO.
  std::vector<uint8_t> document(length, '%');
  MsgPort* port = exec->CreateMsgPort();
  IORequest* request =
      port != nullptr ? exec->CreateIORequest(port, sizeof(PrinterIORequest)) : nullptr;
  bool ok = request != nullptr && exec->OpenDevice("discard.device", 0, request, 0) == 0;
  if (ok) {
    IOStdReq* write = reinterpret_cast<IOStdReq*>(request);
    write->io_Command = CMD_WRITE;
    write->io_Length = ULONG(length);
    write->io_Data = document.data();
    const double start = NowSeconds();
    ok = exec->DoIO(request) == 0;
    *seconds = NowSeconds() - start;
    // The device is closed only if it opened, and also when DoIO failed; the request is deleted
    // before the port it was created with.
    exec->CloseDevice(request);
  }
  if (request != nullptr) exec->DeleteIORequest(request);
  if (port != nullptr) exec->DeleteMsgPort(port);
  if (!ok) *failure = "discard.device did not take the write";
  return ok;
}

}  // namespace

bool MeasureUserSplit(const std::string& plugin_file, const std::string& picture_file,
                      std::map<std::string, double>* values, std::string* failure) {
  PluginPrinter printer;
  if (!printer.Open(plugin_file, failure)) return false;
  double load = 0;
  int width = 0;
  int height = 0;
  if (!TimeLoad(printer.Lua(), picture_file, &load, &width, &height, failure)) return false;
  // This has to succeed before TimePremultiply reads width * height pixels through the printer's
  // raw pointer.
  if (!printer.UsePixelsGlobal(width, height)) {
    *failure = "picture.Load gave no pixels of its sides";
    return false;
  }
  const double premultiply = TimePremultiply(printer.Picture(), size_t(width) * size_t(height));
  std::map<std::string, double> print;
  if (!printer.PrintOnce(&print, failure)) return false;
  double write = 0;
  // `values` is filled only after this last step, so a failure leaves it untouched. Its "seconds"
  // adds load and print alone: 0.30 and 0.20 give 0.50, whatever the other two took.
  if (!TimeWrite(size_t(print["output_bytes"]), &write, failure)) return false;
  (*values)["load_seconds"] = load;
  (*values)["premultiply_seconds"] = premultiply;
  (*values)["print_seconds"] = print["seconds"];
  (*values)["write_seconds"] = write;
  (*values)["output_bytes"] = print["output_bytes"];
  (*values)["width"] = width;
  (*values)["height"] = height;
  (*values)["seconds"] = load + print["seconds"];
  return true;
}

}  // namespace bench
