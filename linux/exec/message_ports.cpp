// Message ports and I/O requests. No reply is ever waited for: a request
// completes within DoIO.
#include <cstdlib>

#include "linux/exec/exec_internal.h"

namespace exec_layer::internal {

MsgPort* CreateMsgPort() {
  MsgPort* port = static_cast<MsgPort*>(std::calloc(1, sizeof(MsgPort)));
  if (port == nullptr) return nullptr;
  port->mp_SigTask = nullptr;  // replies are never waited for: requests complete in DoIO
  ++Count().ports;
  return port;
}

void DeleteMsgPort(MsgPort* port) {
  if (port == nullptr) return;
  --Count().ports;
  std::free(port);
}

IORequest* CreateIORequest(MsgPort* port, ULONG size) {
  if (port == nullptr || size < sizeof(IORequest)) return nullptr;
  IORequest* request = static_cast<IORequest*>(std::calloc(1, size));
  if (request == nullptr) return nullptr;
  request->io_Message.mn_ReplyPort = port;
  request->io_Message.mn_Length = static_cast<UWORD>(size);
  ++Count().requests;
  return request;
}

void DeleteIORequest(IORequest* request) {
  if (request == nullptr) return;
  --Count().requests;
  std::free(request);
}

}  // namespace exec_layer::internal
