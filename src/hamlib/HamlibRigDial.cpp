/*
 * Sets and reads a rig's frequency by passing each call on to one THamlibRig, which owns the
 * hamlib handle and words the failures. Open has to succeed before SetDial or GetDial, which
 * otherwise return "not open" without calling hamlib. The factory gives a dial only for the two
 * kinds that reach a rig by command, and null for the rest.
 */
#include "hamlib/HamlibRigDial.h"

#include <hamlib/rig.h>

#include <cmath>

#include "hamlib/HamlibRig.h"
#include "keying/DialFrequency.h"

namespace varnel {

THamlibRigDial::THamlibRigDial(TPttMethod method)
    : Rig(std::make_unique<THamlibRig>(std::move(method))) {}

THamlibRigDial::~THamlibRigDial() = default;

std::string THamlibRigDial::Name() const { return Rig->Name(); }

TPttOutcome THamlibRigDial::Open() { return Rig->Open(); }

TPttOutcome THamlibRigDial::SetDial(std::int64_t hz) {
  if (!Rig->IsOpen()) return Rig->Fail("not open");
  Rig->BeginCall();
  // The mode first: some rigs move their dial when the mode changes.
  int code = rig_set_mode(Rig->Handle(), RIG_VFO_CURR, RIG_MODE_USB, RIG_PASSBAND_NOCHANGE);
  if (code != RIG_OK) return Rig->HamlibFailure("cannot set USB", code);
  // Cleared again because only the first message is kept: one left by the mode call would be
  // quoted for a failed tuning.
  Rig->BeginCall();
  code = rig_set_freq(Rig->Handle(), RIG_VFO_CURR, static_cast<freq_t>(hz));
  if (code != RIG_OK)
    return Rig->HamlibFailure("cannot set the dial to " + DialMhzText(hz) + " MHz", code);
  return {};
}

TPttOutcome THamlibRigDial::GetDial(std::int64_t& hz) {
  if (!Rig->IsOpen()) return Rig->Fail("not open");
  Rig->BeginCall();
  freq_t freq = 0;
  const int code = rig_get_freq(Rig->Handle(), RIG_VFO_CURR, &freq);
  if (code != RIG_OK) return Rig->HamlibFailure("cannot read the dial", code);
  // freq_t is floating point, so 10138699.9999 has to round to 10138700, not truncate.
  hz = std::llround(freq);
  return {};
}

void THamlibRigDial::Close() { Rig->Close(); }

std::unique_ptr<IRigDial> THamlibRigDialFactory::MakeDial(const TPttMethod& method) {
  if (method.Kind != TPttKind::Rig && method.Kind != TPttKind::Rigctld) return nullptr;
  return std::make_unique<THamlibRigDial>(method);
}

}  // namespace varnel
