// A measuring child that stays up: it prepares a picture once and then
// measures, one request a line, whatever it is asked for, so that runs of
// different kinds can follow each other within a second or two. This
// machine's speed drifts by tens of percent over minutes; only runs that
// close together can be compared.
#ifndef BENCH_SESSION_PROCESS_H
#define BENCH_SESSION_PROCESS_H

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/measurement.h"

namespace bench {

class SessionProcess {
 public:
  SessionProcess() = default;
  SessionProcess(const SessionProcess&) = delete;
  SessionProcess& operator=(const SessionProcess&) = delete;
  // Ends its input and waits for it.
  ~SessionProcess();

  // Starts `argv` (argv[0] is the program's path) with pipes on its stdin
  // and stdout, and waits for its first line, "ready". False with
  // `failure` set when it does not start or does not get ready.
  bool Start(const std::vector<std::string>& argv, std::string* failure);

  // Sends `request` as a line and reads the measurement line that answers
  // it. A child that ends instead gives a measurement that is not ok.
  Measurement Ask(const std::string& request);

 private:
  std::string ReadLine();
  void Stop();

  pid_t pid_ = -1;
  std::FILE* to_child_ = nullptr;
  std::FILE* from_child_ = nullptr;
};

// The child's side: "ready", then for each request line read from stdin the
// line `answer` gives, until stdin ends.
template <typename Answer>
int ServeRequests(Answer answer) {
  std::printf("ready\n");
  std::fflush(stdout);
  char line[256];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    std::string request(line);
    while (!request.empty() && (request.back() == '\n' || request.back() == '\r')) {
      request.pop_back();
    }
    std::printf("%s\n", answer(request).c_str());
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace bench

#endif
