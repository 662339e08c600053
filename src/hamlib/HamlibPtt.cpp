#include "hamlib/HamlibPtt.h"

#include <hamlib/rig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <tuple>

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

void QuietHamlib() {
  static std::once_flag once;
  std::call_once(once, [] {
    rig_set_debug(RIG_DEBUG_ERR);
    rig_set_debug_callback(CollectMessage, nullptr);
  });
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

struct THamlibPtt::TImpl {
  TPttMethod Method;
  std::string Name;
  RIG* Rig = nullptr;
  bool Opened = false;

  TPttOutcome Fail(const std::string& what) const {
    return TPttOutcome::Failure(Name + ": " + what);
  }

  // hamlib's error with the message it gave about it, when there is one.
  TPttOutcome HamlibFailure(const std::string& what, int code) const {
    std::string text = what + ": " + HamlibErrorText(code);
    if (!HamlibMessage.empty()) text += " (" + HamlibMessage + ")";
    return Fail(text);
  }

  bool SetConf(const char* name, const std::string& value, std::string& error) {
    const token_t token = rig_token_lookup(Rig, name);
    const int code = token == RIG_CONF_END ? -RIG_EINVAL : rig_set_conf(Rig, token, value.c_str());
    if (code == RIG_OK) return true;
    error = std::string("hamlib refuses ") + name + " " + value + ": " + HamlibErrorText(code);
    return false;
  }

  bool Configure(std::string& error) {
    switch (Method.Kind) {
      case TPttKind::Rigctld:
        return SetConf("rig_pathname", Method.Host + ":" + std::to_string(Method.NetworkPort), error) &&
               SetConf("timeout", RigctldTimeoutMs, error) &&
               SetConf("retry", RigctldRetries, error);
      case TPttKind::Rig:
        return SetConf("rig_pathname", Method.Device, error) &&
               (Method.Baud == 0 || SetConf("serial_speed", std::to_string(Method.Baud), error)) &&
               SetConf("ptt_type", "RIG", error);
      case TPttKind::Serial:
        return SetConf("ptt_type", Method.Line == TSerialLine::Rts ? "RTS" : "DTR", error) &&
               SetConf("ptt_pathname", Method.Device, error);
      case TPttKind::Cm108:
        // hamlib counts the codec's GPIO pins from bit 0: GPIO 3 is bit 2.
        return SetConf("ptt_type", "CM108", error) && SetConf("ptt_pathname", Method.Device, error) &&
               SetConf("ptt_bitnum", std::to_string(Method.Gpio - 1), error);
      case TPttKind::None:
        break;
    }
    error = "nothing to key";
    return false;
  }

  // The device an operator names by path, checked before hamlib tries (and retries) it.
  std::string PathProblem() const {
    switch (Method.Kind) {
      case TPttKind::Serial:
        return DeviceProblem(Method.Device, "is this user in the dialout group?");
      case TPttKind::Cm108:
        return DeviceProblem(Method.Device, "a udev rule must give this user the hidraw device");
      case TPttKind::Rig:
        if (!Method.Device.empty() && Method.Device.front() == '/')
          return DeviceProblem(Method.Device, "is this user in the dialout group?");
        return {};
      case TPttKind::Rigctld:
      case TPttKind::None:
        break;
    }
    return {};
  }

  void Release() {
    if (Rig) {
      if (Opened) rig_close(Rig);
      rig_cleanup(Rig);
    }
    Rig = nullptr;
    Opened = false;
  }
};

THamlibPtt::THamlibPtt(TPttMethod method) : Impl(std::make_unique<TImpl>()) {
  QuietHamlib();
  Impl->Method = std::move(method);
  const TPttMethod& s = Impl->Method;
  switch (s.Kind) {
    case TPttKind::Rigctld:
      Impl->Name = "rigctld at " + s.Host + ":" + std::to_string(s.NetworkPort);
      break;
    case TPttKind::Rig: {
      std::string model = "hamlib rig model " + std::to_string(s.Model);
      if (rig_check_backend(s.Model) == RIG_OK) {
        if (const rig_caps* caps = rig_get_caps(s.Model))
          model = std::string(caps->mfg_name) + " " + caps->model_name + " (hamlib model " +
                  std::to_string(s.Model) + ")";
      }
      Impl->Name = model + " on " + s.Device;
      break;
    }
    case TPttKind::Serial:
      Impl->Name = std::string(s.Line == TSerialLine::Rts ? "RTS" : "DTR") + " of " + s.Device;
      break;
    case TPttKind::Cm108:
      Impl->Name = "GPIO " + std::to_string(s.Gpio) + " of the CM108 at " + s.Device;
      break;
    case TPttKind::None:
      Impl->Name = "no keying";
      break;
  }
}

THamlibPtt::~THamlibPtt() { Impl->Release(); }

std::string THamlibPtt::Name() const { return Impl->Name; }

TPttOutcome THamlibPtt::Open() {
  TImpl& p = *Impl;
  p.Release();
  HamlibMessage.clear();
  const rig_model_t model = p.Method.Kind == TPttKind::Rigctld ? RIG_MODEL_NETRIGCTL
                            : p.Method.Kind == TPttKind::Rig   ? p.Method.Model
                                                             : RIG_MODEL_DUMMY;
  if (rig_check_backend(model) != RIG_OK || !rig_get_caps(model))
    return p.Fail("hamlib knows no rig model " + std::to_string(model));
  if (const std::string problem = p.PathProblem(); !problem.empty()) return p.Fail(problem);
  p.Rig = rig_init(model);
  if (!p.Rig) return p.Fail("hamlib cannot set up rig model " + std::to_string(model));
  // The transmitter's state is read from the rig every time, never from hamlib's memory of it.
  rig_set_cache_timeout_ms(p.Rig, HAMLIB_CACHE_PTT, 0);
  std::string error;
  if (!p.Configure(error)) {
    p.Release();
    return p.Fail(error);
  }
  if (const int code = rig_open(p.Rig); code != RIG_OK) {
    const TPttOutcome failure = p.HamlibFailure("cannot open", code);
    p.Release();
    return failure;
  }
  p.Opened = true;
  return {};
}

bool THamlibPtt::IsOpen() const { return Impl->Opened; }

TPttOutcome THamlibPtt::SetPtt(bool keyed) {
  TImpl& p = *Impl;
  if (!p.Opened) return p.Fail("not open");
  HamlibMessage.clear();
  const int code = rig_set_ptt(p.Rig, RIG_VFO_CURR, keyed ? RIG_PTT_ON : RIG_PTT_OFF);
  if (code != RIG_OK) return p.HamlibFailure(keyed ? "cannot key" : "cannot unkey", code);
  return {};
}

TPttOutcome THamlibPtt::GetPtt(bool& keyed) {
  TImpl& p = *Impl;
  if (!p.Opened) return p.Fail("not open");
  HamlibMessage.clear();
  ptt_t ptt = RIG_PTT_OFF;
  const int code = rig_get_ptt(p.Rig, RIG_VFO_CURR, &ptt);
  if (code != RIG_OK) return p.HamlibFailure("cannot read the transmitter's state", code);
  keyed = ptt != RIG_PTT_OFF;
  return {};
}

void THamlibPtt::Close() { Impl->Release(); }

std::vector<TRigModel> HamlibRigModels() {
  QuietHamlib();
  static std::once_flag loaded;
  std::call_once(loaded, [] { rig_load_all_backends(); });
  std::vector<TRigModel> models;
  rig_list_foreach(
      [](const rig_caps* caps, rig_ptr_t data) {
        static_cast<std::vector<TRigModel>*>(data)->push_back(
            {static_cast<int>(caps->rig_model), caps->mfg_name ? caps->mfg_name : "",
             caps->model_name ? caps->model_name : ""});
        return 1;  // go on
      },
      &models);
  std::sort(models.begin(), models.end(), [](const TRigModel& a, const TRigModel& b) {
    return std::tie(a.Maker, a.Name, a.Model) < std::tie(b.Maker, b.Name, b.Model);
  });
  return models;
}

std::unique_ptr<IPtt> THamlibPttFactory::Make(const TPttMethod& method) {
  if (method.Kind == TPttKind::None) return nullptr;
  return std::make_unique<THamlibPtt>(method);
}

}  // namespace varnel
