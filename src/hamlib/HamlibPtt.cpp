#include "hamlib/HamlibPtt.h"

#include <hamlib/rig.h>

#include <algorithm>
#include <mutex>
#include <tuple>

#include "hamlib/HamlibRig.h"

namespace varnel {

namespace {

// A failure of a PTT call, with what to do when the rig behind a rigctld has no PTT: hamlib's
// dummy rig (rigctld -m 1) has none unless rigctld is told how to key it. Reading the state
// then fails as not available, keying as an invalid parameter.
TPttOutcome PttFailure(const THamlibRig& rig, const std::string& what, int code) {
  TPttOutcome failure = rig.HamlibFailure(what, code);
  if ((code == -RIG_ENAVAIL || code == -RIG_EINVAL) && rig.Method().Kind == TPttKind::Rigctld)
    failure.Error +=
        "; rigctld keys no PTT: start it with the rig's way of keying, -P RIG for a rig that "
        "keys by command (\"rigctld -m 1 -P RIG\" for hamlib's dummy rig), or -P RTS or -P DTR "
        "with -p PORT for a keying line";
  return failure;
}

}  // namespace

THamlibPtt::THamlibPtt(TPttMethod method) : Rig(std::make_unique<THamlibRig>(std::move(method))) {}

THamlibPtt::~THamlibPtt() = default;

std::string THamlibPtt::Name() const { return Rig->Name(); }

TPttOutcome THamlibPtt::Open() { return Rig->Open(); }

bool THamlibPtt::IsOpen() const { return Rig->IsOpen(); }

TPttOutcome THamlibPtt::SetPtt(bool keyed) {
  if (!Rig->IsOpen()) return Rig->Fail("not open");
  Rig->BeginCall();
  const int code = rig_set_ptt(Rig->Handle(), RIG_VFO_CURR, keyed ? RIG_PTT_ON : RIG_PTT_OFF);
  if (code != RIG_OK) return PttFailure(*Rig, keyed ? "cannot key" : "cannot unkey", code);
  return {};
}

TPttOutcome THamlibPtt::GetPtt(bool& keyed) {
  if (!Rig->IsOpen()) return Rig->Fail("not open");
  Rig->BeginCall();
  ptt_t ptt = RIG_PTT_OFF;
  const int code = rig_get_ptt(Rig->Handle(), RIG_VFO_CURR, &ptt);
  if (code != RIG_OK) return PttFailure(*Rig, "cannot read the transmitter's state", code);
  keyed = ptt != RIG_PTT_OFF;
  return {};
}

void THamlibPtt::Close() { Rig->Close(); }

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
