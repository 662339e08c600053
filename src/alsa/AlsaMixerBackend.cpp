#include "alsa/AlsaMixerBackend.h"

#include <alsa/asoundlib.h>
#include <errno.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include "alsa/AlsaMessages.h"
#include "alsa/DeviceThread.h"
#include "sound/MixerScale.h"

namespace varnel {

namespace {

// How long the window waits for one mixer call. A mixer answers in a few milliseconds; a sound
// server that hangs makes the plugin wait for good.
constexpr std::chrono::milliseconds CallLimit(300);

// The speaker line's candidates, best first; a line's ID is its place in this list.
constexpr std::array<const char*, 4> SpeakerElements{"Master", "Speaker", "PCM", "Headphone"};

constexpr std::array<snd_mixer_selem_channel_id_t, 2> Channels{SND_MIXER_SCHN_FRONT_LEFT,
                                                               SND_MIXER_SCHN_FRONT_RIGHT};

// The ID of a control: its line's and which of the line's two controls.
std::uint32_t ControlIdOf(std::uint32_t lineId, std::uint32_t controlType) {
  return lineId * 2 + (controlType == ControlTypeVolume ? 1 : 0);
}

struct TMixerCloser {
  void operator()(snd_mixer_t* mixer) const { snd_mixer_close(mixer); }
};
using TMixerHandle = std::unique_ptr<snd_mixer_t, TMixerCloser>;

TMixerHandle OpenMixer(const std::string& card) {
  SilenceAlsaMessages();
  snd_mixer_t* raw = nullptr;
  if (snd_mixer_open(&raw, 0) < 0) return nullptr;
  TMixerHandle mixer(raw);
  if (snd_mixer_attach(raw, card.c_str()) < 0 ||
      snd_mixer_selem_register(raw, nullptr, nullptr) < 0 || snd_mixer_load(raw) < 0)
    return nullptr;
  return mixer;
}

snd_mixer_elem_t* FindElement(snd_mixer_t* mixer, const char* name) {
  snd_mixer_selem_id_t* id = nullptr;
  snd_mixer_selem_id_alloca(&id);
  snd_mixer_selem_id_set_index(id, 0);
  snd_mixer_selem_id_set_name(id, name);
  snd_mixer_elem_t* element = snd_mixer_find_selem(mixer, id);
  if (element && (snd_mixer_selem_has_playback_volume(element) ||
                  snd_mixer_selem_has_playback_switch(element)))
    return element;
  return nullptr;
}

bool HasControl(snd_mixer_elem_t* element, std::uint32_t controlType) {
  if (controlType == ControlTypeMute) return snd_mixer_selem_has_playback_switch(element);
  if (controlType == ControlTypeVolume) return snd_mixer_selem_has_playback_volume(element);
  return false;
}

// The element behind a control found earlier, with the control still there.
snd_mixer_elem_t* ControlElement(snd_mixer_t* mixer, const TMixerControl& control) {
  const std::uint32_t lineId = control.ControlId / 2;
  if (lineId >= SpeakerElements.size() ||
      ControlIdOf(lineId, control.ControlType) != control.ControlId)
    return nullptr;
  snd_mixer_elem_t* element = FindElement(mixer, SpeakerElements[lineId]);
  return element && HasControl(element, control.ControlType) ? element : nullptr;
}

// A two-value call needs a left and a right channel of its own.
bool TakesChannels(snd_mixer_elem_t* element, std::size_t count) {
  return count == 1 || (count == 2 && !snd_mixer_selem_is_playback_mono(element) &&
                        snd_mixer_selem_has_playback_channel(element, Channels[1]));
}

// What one call came to: its result code, and whether ALSA itself failed (a mixer that may have
// gone stale, worth opening again).
struct TOutcome {
  std::uint32_t Result;
  bool AlsaFailed = false;
};

TOutcome Checked(int err) { return err < 0 ? TOutcome{MixerError, true} : TOutcome{MixerNoError}; }

}  // namespace

// Everything the mixer thread works on. It is shared with that thread, so that a call that
// overran finds it still there when it comes back.
struct TAlsaMixerBackend::TImpl {
  std::string Card;
  TMixerHandle Mixer;
  std::uint64_t Opened = 0;  // mixers opened so far
  std::atomic<std::uint64_t> Generation{0};

  // The last volume read on each channel and the element setting it came from. Writing that
  // volume back writes the very setting, even on an element finer than 65535 steps.
  struct TReading {
    bool Valid = false;
    std::string Element;
    long Min = 0, Max = 0;
    std::uint32_t Volume = 0;
    long Raw = 0;
  };
  std::array<TReading, 2> Readings;

  // Runs `call` on the open mixer, opening it when needed, and once more on a fresh mixer when
  // ALSA failed on one that was open already.
  template <typename TCall>
  std::uint32_t WithMixer(TCall call) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      const bool fresh = !Mixer;
      if (fresh) {
        if (!(Mixer = OpenMixer(Card))) return MixerNoDevice;
        // A mixer opened after an earlier one is a line that may have been reset.
        if (Opened++ > 0) ++Generation;
      }
      TOutcome outcome{MixerError, true};
      if (snd_mixer_handle_events(Mixer.get()) >= 0) outcome = call(Mixer.get());
      if (!outcome.AlsaFailed) return outcome.Result;
      Mixer.reset();
      if (fresh) return outcome.Result;
    }
    return MixerError;
  }

  TOutcome ReadControl(snd_mixer_elem_t* element, const TMixerControl& control,
                       std::span<std::uint32_t> values) {
    if (control.ControlType == ControlTypeMute) {
      for (std::size_t i = 0; i < values.size(); ++i) {
        int on = 0;
        if (const int err = snd_mixer_selem_get_playback_switch(element, Channels[i], &on); err < 0)
          return Checked(err);
        values[i] = on ? 0 : 1;  // the switch is on when the line sounds
      }
      return {MixerNoError};
    }
    long min = 0, max = 0;
    if (const int err = snd_mixer_selem_get_playback_volume_range(element, &min, &max); err < 0)
      return Checked(err);
    for (std::size_t i = 0; i < values.size(); ++i) {
      long raw = 0;
      if (const int err = snd_mixer_selem_get_playback_volume(element, Channels[i], &raw); err < 0)
        return Checked(err);
      values[i] = RawToVolume(raw, min, max);
      Readings[i] = {true, snd_mixer_selem_get_name(element), min, max, values[i], raw};
    }
    return {MixerNoError};
  }

  TOutcome WriteControl(snd_mixer_elem_t* element, const TMixerControl& control,
                        std::span<const std::uint32_t> values) {
    if (control.ControlType == ControlTypeMute) {
      if (values.size() == 1)
        return Checked(snd_mixer_selem_set_playback_switch_all(element, values[0] ? 0 : 1));
      for (std::size_t i = 0; i < values.size(); ++i)
        if (const int err =
                snd_mixer_selem_set_playback_switch(element, Channels[i], values[i] ? 0 : 1);
            err < 0)
          return Checked(err);
      return {MixerNoError};
    }
    long min = 0, max = 0;
    if (const int err = snd_mixer_selem_get_playback_volume_range(element, &min, &max); err < 0)
      return Checked(err);
    const std::string name = snd_mixer_selem_get_name(element);
    auto rawFor = [&](std::size_t channel) {
      const TReading& reading = Readings[channel];
      if (reading.Valid && reading.Element == name && reading.Min == min && reading.Max == max &&
          reading.Volume == values[channel])
        return reading.Raw;
      return VolumeToRaw(values[channel], min, max);
    };
    if (values.size() == 1)
      return Checked(snd_mixer_selem_set_playback_volume_all(element, rawFor(0)));
    for (std::size_t i = 0; i < values.size(); ++i)
      if (const int err = snd_mixer_selem_set_playback_volume(element, Channels[i], rawFor(i));
          err < 0)
        return Checked(err);
    return {MixerNoError};
  }
};

TAlsaMixerBackend::TAlsaMixerBackend(std::string card)
    : Impl(std::make_shared<TImpl>()), Thread(std::make_unique<TDeviceThread>()) {
  Impl->Card = std::move(card);
}

TAlsaMixerBackend::~TAlsaMixerBackend() = default;

template <typename TResult, typename TCall>
std::uint32_t TAlsaMixerBackend::OnThread(TResult& result, TCall call) {
  struct TOut {
    std::uint32_t Code = MixerNoAnswer;
    TResult Result;
  };
  auto out = std::make_shared<TOut>();
  out->Result = result;
  const bool answered =
      Thread->Run([impl = Impl, out, call] { out->Code = call(*impl, out->Result); }, CallLimit);
  if (!answered) {
    // Said by the program's own name: the window and varnel-cli share this mixer.
    if (!Silent)
      std::fprintf(stderr,
                   "%s: the mixer of sound device %s does not answer; its speaker line was left "
                   "as it was\n",
                   program_invocation_short_name, Impl->Card.c_str());
    Silent = true;
    return MixerNoAnswer;
  }
  if (Silent)
    std::fprintf(stderr, "%s: the mixer of sound device %s answers again\n",
                 program_invocation_short_name, Impl->Card.c_str());
  Silent = false;
  result = out->Result;
  return out->Code;
}

std::uint32_t TAlsaMixerBackend::GetLineInfo(std::uint32_t componentType, TMixerLine& line) {
  return OnThread(line, [componentType](TImpl& impl, TMixerLine& found) {
    return impl.WithMixer([&](snd_mixer_t* mixer) -> TOutcome {
      if (componentType != ComponentTypeSpeakers) return {MixerInvalidLine};
      for (std::uint32_t id = 0; id < SpeakerElements.size(); ++id) {
        if (FindElement(mixer, SpeakerElements[id])) {
          found.LineId = id;
          found.Name = SpeakerElements[id];
          return {MixerNoError};
        }
      }
      return {MixerInvalidLine};
    });
  });
}

std::uint32_t TAlsaMixerBackend::GetLineControl(std::uint32_t lineId, std::uint32_t controlType,
                                                TMixerControl& control) {
  if (lineId >= SpeakerElements.size()) return MixerInvalidLine;
  return OnThread(control, [lineId, controlType](TImpl& impl, TMixerControl& found) {
    return impl.WithMixer([&](snd_mixer_t* mixer) -> TOutcome {
      snd_mixer_elem_t* element = FindElement(mixer, SpeakerElements[lineId]);
      if (!element) return {MixerInvalidLine};
      if (!HasControl(element, controlType)) return {MixerInvalidControl};
      found.ControlId = ControlIdOf(lineId, controlType);
      found.ControlType = controlType;
      found.Name = std::string(SpeakerElements[lineId]) +
                   (controlType == ControlTypeMute ? " Playback Switch" : " Playback Volume");
      return {MixerNoError};
    });
  });
}

std::uint32_t TAlsaMixerBackend::GetControlDetails(const TMixerControl& control,
                                                   std::span<std::uint32_t> values) {
  std::vector<std::uint32_t> read(values.begin(), values.end());
  const std::uint32_t code =
      OnThread(read, [control](TImpl& impl, std::vector<std::uint32_t>& into) {
        return impl.WithMixer([&](snd_mixer_t* mixer) -> TOutcome {
          snd_mixer_elem_t* element = ControlElement(mixer, control);
          if (!element) return {MixerInvalidControl};
          if (!TakesChannels(element, into.size())) return {MixerError};
          return impl.ReadControl(element, control, into);
        });
      });
  if (code == MixerNoError) std::copy(read.begin(), read.end(), values.begin());
  return code;
}

std::uint32_t TAlsaMixerBackend::SetControlDetails(const TMixerControl& control,
                                                   std::span<const std::uint32_t> values) {
  std::vector<std::uint32_t> written(values.begin(), values.end());
  return OnThread(written, [control](TImpl& impl, std::vector<std::uint32_t>& from) {
    return impl.WithMixer([&](snd_mixer_t* mixer) -> TOutcome {
      snd_mixer_elem_t* element = ControlElement(mixer, control);
      if (!element) return {MixerInvalidControl};
      if (!TakesChannels(element, from.size())) return {MixerError};
      return impl.WriteControl(element, control, from);
    });
  });
}

std::uint64_t TAlsaMixerBackend::Generation() const { return Impl->Generation; }

}  // namespace varnel
