#include "hamlib/HamlibRig.h"

#include <hamlib/rig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace varnel {

namespace {

// hamlib's timeouts for a rigctld: one second for each answer and no second try, so that a
// rigctld that has stopped answering is given up within a few seconds, not twenty.
constexpr const char* RigctldTimeoutMs = "1000";
constexpr const char* RigctldRetries = "0";

// hamlib's first error message of the current call, instead of its printing them on stderr;
// the first names the cause, the later ones what hamlib did about it. Each thread keeps its own,
// so two keyings on two threads never mix their messages.
thread_local std::string HamlibMessage;

int CollectMessage(enum rig_debug_level_e, rig_ptr_t, const char* format, va_list args) {
  char buffer[512];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  std::string text(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // "network_open: failed to connect ..." reads better without the function's name.
  if (const auto colon = text.find(": ");
      colon != std::string::npos && text.find(' ') > colon && text.find('(') > colon)
    text.erase(0, colon + 2);
  if (HamlibMessage.empty()) HamlibMessage = text;
  return 0;
}

std::string HamlibErrorText(int code) {
  std::string text = rigerror2(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Why a device path cannot be used, in the operator's words; empty when it looks usable.
std::string DeviceProblem(const std::string& path, const char* permissionHint) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return path + " does not exist";
    return path + ": " + std::strerror(errno);
  }
  if (::access(path.c_str(), R_OK | W_OK) != 0)
    return "no permission to use " + path + " (" + permissionHint + ")";
  return {};
}

}  // namespace

void QuietHamlib() {
  static std::once_flag once;
  std::call_once(once, [] {
    rig_set_debug(RIG_DEBUG_ERR);
    rig_set_debug_callback(CollectMessage, nullptr);
  });
}

THamlibRig::THamlibRig(TPttMethod method) : Way(std::move(method)) {
  QuietHamlib();
  const TPttMethod& s = Way;
  switch (s.Kind) {
    case TPttKind::Rigctld:
      RigName = "rigctld at " + s.Host + ":" + std::to_string(s.NetworkPort);
      break;
    case TPttKind::Rig: {
      std::string model = "hamlib rig model " + std::to_string(s.Model);
      if (rig_check_backend(s.Model) == RIG_OK) {
        if (const rig_caps* caps = rig_get_caps(s.Model))
          model = std::string(caps->mfg_name) + " " + caps->model_name + " (hamlib model " +
                  std::to_string(s.Model) + ")";
      }
      RigName = model + " on " + s.Device;
      break;
    }
    case TPttKind::Serial:
      RigName = std::string(s.Line == TSerialLine::Rts ? "RTS" : "DTR") + " of " + s.Device;
      break;
    case TPttKind::Cm108:
      RigName = "GPIO " + std::to_string(s.Gpio) + " of the CM108 at " + s.Device;
      break;
    case TPttKind::None:
      RigName = "no keying";
      break;
  }
}

THamlibRig::~THamlibRig() { Close(); }

void THamlibRig::BeginCall() { HamlibMessage.clear(); }

TPttOutcome THamlibRig::Fail(const std::string& what) const {
  return TPttOutcome::Failure(RigName + ": " + what);
}

TPttOutcome THamlibRig::HamlibFailure(const std::string& what, int code) const {
  std::string text = what + ": " + HamlibErrorText(code);
  if (!HamlibMessage.empty()) text += " (" + HamlibMessage + ")";
  return Fail(text);
}

bool THamlibRig::SetConf(const char* name, const std::string& value, std::string& error) {
  const token_t token = rig_token_lookup(Rig, name);
  const int code = token == RIG_CONF_END ? -RIG_EINVAL : rig_set_conf(Rig, token, value.c_str());
  if (code == RIG_OK) return true;
  error = std::string("hamlib refuses ") + name + " " + value + ": " + HamlibErrorText(code);
  return false;
}

bool THamlibRig::Configure(std::string& error) {
  switch (Way.Kind) {
    case TPttKind::Rigctld:
      return SetConf("rig_pathname", Way.Host + ":" + std::to_string(Way.NetworkPort), error) &&
             SetConf("timeout", RigctldTimeoutMs, error) && SetConf("retry", RigctldRetries, error);
    case TPttKind::Rig:
      return SetConf("rig_pathname", Way.Device, error) &&
             (Way.Baud == 0 || SetConf("serial_speed", std::to_string(Way.Baud), error)) &&
             SetConf("ptt_type", "RIG", error);
    case TPttKind::Serial:
      return SetConf("ptt_type", Way.Line == TSerialLine::Rts ? "RTS" : "DTR", error) &&
             SetConf("ptt_pathname", Way.Device, error);
    case TPttKind::Cm108:
      // hamlib counts the codec's GPIO pins from bit 0: GPIO 3 is bit 2.
      return SetConf("ptt_type", "CM108", error) && SetConf("ptt_pathname", Way.Device, error) &&
             SetConf("ptt_bitnum", std::to_string(Way.Gpio - 1), error);
    case TPttKind::None:
      break;
  }
  error = "nothing to key";
  return false;
}

// The device an operator names by path, checked before hamlib tries (and retries) it.
std::string THamlibRig::PathProblem() const {
  switch (Way.Kind) {
    case TPttKind::Serial:
      return DeviceProblem(Way.Device, "is this user in the dialout group?");
    case TPttKind::Cm108:
      return DeviceProblem(Way.Device, "a udev rule must give this user the hidraw device");
    case TPttKind::Rig:
      if (!Way.Device.empty() && Way.Device.front() == '/')
        return DeviceProblem(Way.Device, "is this user in the dialout group?");
      return {};
    case TPttKind::Rigctld:
    case TPttKind::None:
      break;
  }
  return {};
}

TPttOutcome THamlibRig::Open() {
  Close();
  BeginCall();
  const rig_model_t model = Way.Kind == TPttKind::Rigctld ? RIG_MODEL_NETRIGCTL
                            : Way.Kind == TPttKind::Rig   ? Way.Model
                                                          : RIG_MODEL_DUMMY;
  if (rig_check_backend(model) != RIG_OK || !rig_get_caps(model))
    return Fail("hamlib knows no rig model " + std::to_string(model));
  if (const std::string problem = PathProblem(); !problem.empty()) return Fail(problem);
  Rig = rig_init(model);
  if (!Rig) return Fail("hamlib cannot set up rig model " + std::to_string(model));
  // The transmitter's state and the dial are read from the rig every time, never from
  // hamlib's memory of them.
  rig_set_cache_timeout_ms(Rig, HAMLIB_CACHE_PTT, 0);
  rig_set_cache_timeout_ms(Rig, HAMLIB_CACHE_FREQ, 0);
  std::string error;
  if (!Configure(error)) {
    Close();
    return Fail(error);
  }
  if (const int code = rig_open(Rig); code != RIG_OK) {
    const TPttOutcome failure = HamlibFailure("cannot open", code);
    Close();
    return failure;
  }
  Opened = true;
  return {};
}

void THamlibRig::Close() {
  if (Rig) {
    if (Opened) rig_close(Rig);
    rig_cleanup(Rig);
  }
  Rig = nullptr;
  Opened = false;
}

}  // namespace varnel
