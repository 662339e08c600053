/*
 * Runs a rigctld child for a test and talks to it through the rigctl command line, reading the
 * text each run prints. Start ends an earlier child, spawns a new one and polls until it answers.
 * Pid is -1 while no child is held, and Kill, Freeze and Thaw then do nothing.
 */
#include "support/Rigctld.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

namespace varnel::test {

namespace {

bool Answers(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// Returns what the command prints on standard output, or an empty string when popen fails. The
// exit status is dropped, so callers that need it append `echo $?`.
std::string Run(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[256];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

}  // namespace

// Binds to port 0, which makes the kernel choose a free port, and reads the number back with
// getsockname. Returns 0 when either call fails.
int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

bool HamlibUtilitiesInstalled() {
  return Run("command -v rigctld > /dev/null && command -v rigctl > /dev/null && echo yes") ==
         "yes\n";
}

TRigctld::~TRigctld() { Kill(); }

bool TRigctld::Start(int port, bool withPtt) {
  Kill();
  PortNumber = port ? port : FreeLoopbackPort();
  const std::string portText = std::to_string(PortNumber);
  std::vector<std::string> argv{"rigctld", "-m", "1", "-T", "127.0.0.1", "-t", portText};
  if (withPtt) argv.insert(argv.end(), {"-P", "RIG"});
  // The pointers lead into argv's strings, so argv must not change between here and the spawn.
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawnp(&Pid, "rigctld", &actions, nullptr, args.data(), environ) != 0) Pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (Pid <= 0) return false;
  // Listening is not yet answering: ready once rigctl reads the transmitter's state (or the
  // dial, without a PTT).
  for (int i = 0; i < 100; ++i) {
    if (Answers(PortNumber) && (withPtt ? Ptt().has_value() : Dial().has_value())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The child is still held after a timeout; Kill, the destructor or the next Start ends it.
  return false;
}

// Waits until the child is reaped, so the old one is gone before Start spawns the next.
void TRigctld::Kill() {
  if (Pid <= 0) return;
  ::kill(Pid, SIGCONT);
  ::kill(Pid, SIGKILL);
  ::waitpid(Pid, nullptr, 0);
  Pid = -1;
}

void TRigctld::Freeze() {
  if (Pid > 0) ::kill(Pid, SIGSTOP);
}

void TRigctld::Thaw() {
  if (Pid > 0) ::kill(Pid, SIGCONT);
}

std::optional<bool> TRigctld::Ptt() const {
  const std::string answer = Run("rigctl -m 2 -r " + Address() + " t 2> /dev/null");
  if (answer == "1\n") return true;
  if (answer == "0\n") return false;
  return std::nullopt;
}

bool TRigctld::SetPtt(bool keyed) const {
  // Success is silence and exit status 0. Standard error is folded into the text, so a message
  // from rigctl makes it differ from "0\n".
  return Run("rigctl -m 2 -r " + Address() + (keyed ? " T 1" : " T 0") + " 2>&1; echo $?") == "0\n";
}

std::optional<std::int64_t> TRigctld::Dial() const {
  const std::string answer = Run("rigctl -m 2 -r " + Address() + " f 2> /dev/null");
  char* end = nullptr;
  const long long hz = std::strtoll(answer.c_str(), &end, 10);
  // The number must run right up to a line end: "14074000\n" gives 14074000, while an empty answer
  // or one without leading digits gives nothing.
  if (answer.empty() || end == answer.c_str() || *end != '\n') return std::nullopt;
  return hz;
}

std::optional<std::string> TRigctld::Mode() const {
  // rigctl prints the mode, then the passband.
  const std::string answer = Run("rigctl -m 2 -r " + Address() + " m 2> /dev/null");
  const std::size_t end = answer.find('\n');
  // An answer of "USB\n2400\n" gives "USB"; an empty first line counts as no answer.
  if (end == std::string::npos || end == 0) return std::nullopt;
  return answer.substr(0, end);
}

bool TRigctld::SetDial(std::int64_t hz, const std::string& mode) const {
  return Run("rigctl -m 2 -r " + Address() + " F " + std::to_string(hz) + " M " + mode +
             " 0 2>&1; echo $?") == "0\n";
}

}  // namespace varnel::test
