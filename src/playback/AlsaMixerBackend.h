#pragma once

#include <memory>
#include <string>

#include "playback/MixerBackend.h"

namespace varnel {

// The speaker line on the ALSA simple mixer of a card ("default" unless told): the first
// playback element of "Master", "Speaker", "PCM" and "Headphone". Its mute control is the
// element's playback switch, inverted; its volume the element's playback volume, 0..65535 spread
// over the element's own range. The mixer stays open between calls; a call that fails on it
// opens it afresh once, so a sound server that went away and came back is found again.
class AlsaMixerBackend final : public IMixerBackend {
 public:
  explicit AlsaMixerBackend(std::string card = "default");
  ~AlsaMixerBackend() override;

  std::uint32_t GetLineInfo(std::uint32_t componentType, TMixerLine& line) override;
  std::uint32_t GetLineControl(std::uint32_t lineId, std::uint32_t controlType,
                               TMixerControl& control) override;
  std::uint32_t GetControlDetails(const TMixerControl& control,
                                  std::span<std::uint32_t> values) override;
  std::uint32_t SetControlDetails(const TMixerControl& control,
                                  std::span<const std::uint32_t> values) override;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> Impl;
};

}  // namespace varnel
