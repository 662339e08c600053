#pragma once

#include <memory>
#include <string>

#include "sound/MixerBackend.h"

namespace varnel {

class TDeviceThread;

// The speaker line on the ALSA simple mixer of a card ("default" unless told): the first
// playback element of "Master", "Speaker", "PCM" and "Headphone". Its mute control is the
// element's playback switch, inverted; its volume the element's playback volume, 0..65535 spread
// over the element's own range. The mixer stays open between calls; a call that fails on it
// opens it afresh once, so a sound server that went away and came back is found again. The calls
// run on a thread of the backend and give up after a short time limit (MixerNoAnswer, said once
// on stderr), so a hung sound server never freezes the caller.
class TAlsaMixerBackend final : public IMixerBackend {
 public:
  explicit TAlsaMixerBackend(std::string card = "default");
  ~TAlsaMixerBackend() override;

  std::uint32_t GetLineInfo(std::uint32_t componentType, TMixerLine& line) override;
  std::uint32_t GetLineControl(std::uint32_t lineId, std::uint32_t controlType,
                               TMixerControl& control) override;
  std::uint32_t GetControlDetails(const TMixerControl& control,
                                  std::span<std::uint32_t> values) override;
  std::uint32_t SetControlDetails(const TMixerControl& control,
                                  std::span<const std::uint32_t> values) override;
  std::uint64_t Generation() const override;
  bool Answering() const override { return !Silent; }

 private:
  struct TImpl;
  // Runs `call(impl, copy of result)` on the mixer thread; `result` gets the copy back when the
  // call answered in time.
  template <typename TResult, typename TCall>
  std::uint32_t OnThread(TResult& result, TCall call);

  std::shared_ptr<TImpl> Impl;
  std::unique_ptr<TDeviceThread> Thread;
  bool Silent = false;  // a call overran and that was said
};

}  // namespace varnel
