#include "synth/SampleSynthesis.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <deque>
#include <map>
#include <numbers>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "base/Rounding.h"
#include "synth/ElapsedTime.h"
#include "synth/RateConstants.h"
#include "synth/SlotKeying.h"
#include "synth/WavWriter.h"

namespace varnel {

namespace {

constexpr std::size_t BlockSamples = 2048;
constexpr auto KeepAliveInterval = std::chrono::milliseconds(10);
constexpr double FullLevel = 8000;  // amplitude of one tone at 0 dB

// sin(2 pi F n / R) repeats after a whole number of samples: F n / R = 2 F n / (RateFactor x
// 11025), so the period is that denominator over its common divisor with 2 F.
std::size_t TonePeriod(std::uint32_t frequency, int rateFactor) {
  const std::uint64_t denominator = 11025u * static_cast<unsigned>(rateFactor);
  return static_cast<std::size_t>(denominator /
                                  std::gcd(2u * std::uint64_t{frequency}, denominator));
}

// One keyed tone, amplitude x sin(2 pi F n / R), over one period and then a block more, so
// that a block starting anywhere in the period reads on without wrapping. Each entry uses the
// direct formula at n within the first period; the direct formula at larger n differs only by
// the rounding of its larger argument. The cosine's table serves a tone whose phase a glide
// has moved: sin(a + b) = sin a cos b + cos a sin b.
class TToneTable {
 public:
  enum TWave { Sine, Cosine };
  TToneTable(std::uint32_t frequency, double amplitude, const TRateConstants& rate,
             TWave wave = Sine)
      : Period(TonePeriod(frequency, rate.RateFactor)), Values(Period + BlockSamples) {
    for (std::size_t n = 0; n < Period; ++n) {
      const double angle = 2 * std::numbers::pi * frequency * static_cast<double>(n) / rate.R;
      Values[n] = amplitude * (wave == Sine ? std::sin(angle) : std::cos(angle));
    }
    for (std::size_t n = Period; n < Values.size(); ++n) Values[n] = Values[n - Period];
  }
  TToneTable() = default;
  // The tone of `sine` and `cosine` (one frequency, one amplitude) with its phase moved by
  // `angle`: sin(a + angle) = sin a cos angle + cos a sin angle, entry by entry.
  void Move(const TToneTable& sine, const TToneTable& cosine, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    Period = sine.Period;
    Values.resize(sine.Values.size());
    for (std::size_t n = 0; n < Values.size(); ++n)
      Values[n] = sine.Values[n] * c + cosine.Values[n] * s;
  }
  // The tone from sample `phaseCount` on, for up to BlockSamples samples.
  const double* At(std::uint64_t phaseCount) const { return Values.data() + phaseCount % Period; }

 private:
  std::size_t Period = 1;
  std::vector<double> Values;
};

// Raised-cosine key edges over r samples; entry j - 1 is the edge's j-th sample (j = 1..r).
std::vector<double> RisingEdge(int r) {
  std::vector<double> edge(static_cast<std::size_t>(r));
  for (int j = 1; j <= r; ++j) edge[j - 1] = 1 - (std::cos(std::numbers::pi * j / r) + 1) / 2;
  return edge;
}

std::vector<double> FallingEdge(int r) {
  std::vector<double> edge(static_cast<std::size_t>(r));
  for (int j = 1; j <= r; ++j) edge[j - 1] = (std::cos(std::numbers::pi * j / r) + 1) / 2;
  return edge;
}

bool HasIdentification(const std::string& cwIdBits) { return cwIdBits.size() > 2; }

std::uint64_t IdentificationSamples(const TBeaconState& state, const TRateConstants& rate) {
  if (!HasIdentification(state.CwIdBits)) return 0;
  const std::uint64_t elements = state.CwIdBits.size() - 2;
  return elements * static_cast<std::uint64_t>(CwElementSamples(rate, state.Wpm)) +
         3 * static_cast<std::uint64_t>(rate.SlotSamples);
}

// A tone keyed in one element or slot, with the edges its neighbours ask for.
struct TVoice {
  const TToneTable* Tone;
  bool Rise;
  bool Fall;
};

// A slot's tones and keying through the QRSS section; `At` follows the stretch being played.
struct TKeyedVoice {
  // The two tones' tables (Upper only when the slot keys it), and their cosines when a glide
  // moves the phase of a tone that then stays.
  const TToneTable* Lower = nullptr;
  const TToneTable* Upper = nullptr;
  const TToneTable* LowerCos = nullptr;
  const TToneTable* UpperCos = nullptr;
  // The last tone whose phase a glide has moved (upper or not, by MovedOffset): built once as
  // it starts to sound, so that a moved tone costs no more per sample than an unmoved one.
  TToneTable Moved;
  bool MovedUpper = false;
  double MovedOffset = 0;
  const std::vector<double>* Fall = nullptr;    // the falling edge over the slot's edge length
  const std::vector<double>* Travel = nullptr;  // GlideTravel over the same length
  TSlotKeyingSetup Setup{};
  double Amplitude = 0;  // of the tone at the slot's level
  std::vector<TStretch> Stretches;
  std::size_t At = 0;

  const TStretch& StretchAt(std::uint64_t sample) {
    while (Stretches[At].End <= sample) ++At;
    return Stretches[At];
  }

  // The table of a stretch that holds one of the two tones.
  const TToneTable& TableFor(const TStretch& stretch) {
    const bool upper = stretch.Pitch == TPitch::Upper;
    if (stretch.Offset == 0) return upper ? *Upper : *Lower;
    if (MovedOffset != stretch.Offset || MovedUpper != upper) {
      Moved.Move(upper ? *Upper : *Lower, upper ? *UpperCos : *LowerCos,
                 2 * std::numbers::pi * stretch.Offset / Setup.R);
      MovedUpper = upper;
      MovedOffset = stretch.Offset;
    }
    return Moved;
  }
};

// The sum of the voices' tones in their order, as 16-bit words. A fixed count of voices
// spelled out as one expression keeps the running sum in registers; the additions happen in
// the same order as one by one.
template <std::size_t... V>
void SumTones(const double* const* tones, std::int16_t* __restrict out, std::size_t n,
              std::index_sequence<V...>) {
  const double* __restrict t[] = {tones[V]...};
  for (std::size_t i = 0; i < n; ++i) out[i] = SampleWord((0.0 + ... + t[V][i]));
}

template <std::size_t Count>
void SumTones(const double* const* tones, std::int16_t* out, std::size_t n) {
  SumTones(tones, out, n, std::make_index_sequence<Count>());
}

void AddTone(double* __restrict sum, const double* __restrict tone, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) sum[i] += tone[i];
}

void AddKeyedTone(double* __restrict sum, const double* __restrict tone,
                  const double* __restrict edge, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) sum[i] += tone[i] * edge[i];
}

// The rising edge is 1 minus the falling one, term for term as the edge's formula has it.
void AddRisingTone(double* __restrict sum, const double* __restrict tone,
                   const double* __restrict fall, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) sum[i] += tone[i] * (1 - fall[i]);
}

void ToWords(std::int16_t* __restrict out, const double* __restrict sum, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = SampleWord(sum[i]);
}

class TRenderer {
 public:
  TRenderer(ISampleSink& sink, ICreateHost& host)
      : Sink(sink), Host(host), LastAlive(Clock::now()) {}

  TSynthesisResult Result() const { return Outcome; }
  bool Running() const { return Outcome == TSynthesisResult::Completed; }

  // The first `count` samples of a keyed unit (an identification element or a QRSS slot) of
  // `length` samples with edges of `edgeLength`, its first sample at tone clock `phase`.
  void Unit(const std::vector<TVoice>& voices, int length, int edgeLength,
            const std::vector<double>& rise, const std::vector<double>& fall, std::uint64_t phase,
            int count) {
    // Rising zone, steady zone, falling zone; they never overlap, even for a unit too short
    // for both edges (which no speed in the list gives).
    const int riseEnd = std::min(edgeLength, length);
    const int fallBegin = std::max(length - edgeLength, riseEnd);
    Zone(voices, 0, riseEnd, &rise, nullptr, phase, count);
    Zone(voices, riseEnd, fallBegin, nullptr, nullptr, phase, count);
    Zone(voices, fallBegin, length, nullptr, &fall, phase, count);
  }

  // `n` samples from tone clock `phase` on, within one stretch of every voice.
  void Stretch(std::vector<TKeyedVoice>& voices, std::uint64_t phase, std::size_t n) {
    Sounding.clear();
    bool steady = true;
    for (TKeyedVoice& voice : voices) {
      const TStretch& stretch = voice.StretchAt(phase);
      if (stretch.Level == TLevel::Off) continue;
      Sounding.push_back({&voice, &stretch});
      steady = steady && stretch.Level == TLevel::Full &&
               (stretch.Pitch == TPitch::Lower || stretch.Pitch == TPitch::Upper);
    }
    if (steady) {
      Steady(Sounding, phase, n);
    } else {
      std::fill_n(Sum.begin(), n, 0.0);
      for (const auto& [voice, stretch] : Sounding) {
        const double* tone = ToneOf(*voice, *stretch, phase, n);
        switch (stretch->Level) {
          case TLevel::Rising:
            AddRisingTone(Sum.data(), tone, EdgeAt(*voice, *stretch, phase), n);
            break;
          case TLevel::Falling:
            AddKeyedTone(Sum.data(), tone, EdgeAt(*voice, *stretch, phase), n);
            break;
          default:
            AddTone(Sum.data(), tone, n);
            break;
        }
      }
      ToWords(Words.data(), Sum.data(), n);
    }
    Emit(n);
  }

  void Silence(std::uint64_t count) {
    std::fill(Words.begin(), Words.end(), 0);
    while (count > 0 && Running()) {
      const std::size_t n = std::min<std::uint64_t>(count, BlockSamples);
      Emit(n);
      count -= n;
    }
  }

 private:
  using Clock = std::chrono::steady_clock;

  // Samples [begin, end) of the unit, cut at `count`; `rise` or `fall` is set in an edge zone
  // and applies to the voices that key there.
  void Zone(const std::vector<TVoice>& voices, int begin, int end, const std::vector<double>* rise,
            const std::vector<double>* fall, std::uint64_t phase, int count) {
    end = std::min(end, count);
    for (int s = begin; s < end && Running();) {
      const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(end - s), BlockSamples);
      bool keyed = false;
      for (const TVoice& voice : voices)
        keyed = keyed || (rise && voice.Rise) || (fall && voice.Fall);
      if (keyed) {
        std::fill_n(Sum.begin(), n, 0.0);
        for (const TVoice& voice : voices) {
          const double* tone = voice.Tone->At(phase + static_cast<std::uint64_t>(s));
          if (rise && voice.Rise)
            AddKeyedTone(Sum.data(), tone, rise->data() + (s - begin), n);
          else if (fall && voice.Fall)
            AddKeyedTone(Sum.data(), tone, fall->data() + (s - begin), n);
          else
            AddTone(Sum.data(), tone, n);
        }
        ToWords(Words.data(), Sum.data(), n);
      } else {
        std::array<const TToneTable*, 8> tones{};
        const std::size_t count = std::min(voices.size(), tones.size());
        for (std::size_t v = 0; v < count; ++v) tones[v] = voices[v].Tone;
        SumOf(tones.data(), count, phase + static_cast<std::uint64_t>(s), n);
      }
      Emit(n);
      s += static_cast<int>(n);
    }
  }

  static const double* EdgeAt(const TKeyedVoice& voice, const TStretch& stretch,
                              std::uint64_t phase) {
    return voice.Fall->data() + (phase - stretch.EdgeStart);
  }

  // The voice's tone over the stretch, unkeyed: straight from its table when its phase is the
  // tone clock's, else worked out into Tone.
  const double* ToneOf(TKeyedVoice& voice, const TStretch& stretch, std::uint64_t phase,
                       std::size_t n) {
    const TSlotKeyingSetup& setup = voice.Setup;
    switch (stretch.Pitch) {
      case TPitch::Lower:
      case TPitch::Upper:
        return voice.TableFor(stretch).At(phase);
      default: {
        // A glide: the phase runs on from the tone it leaves as the frequency moves along the
        // raised cosine. Twice the rate is a whole number of samples, so the leaving tone's own
        // phase is worked exactly in whole numbers.
        const bool up = stretch.Pitch == TPitch::GlideUp;
        const std::uint64_t from = up ? setup.Lower : setup.Upper;
        const double step =
            up ? double(setup.Upper) - setup.Lower : double(setup.Lower) - setup.Upper;
        const auto twiceR = static_cast<std::uint64_t>(2 * setup.R);
        std::uint64_t twiceCycles = 2 * from * phase % twiceR;  // of the leaving tone, in halves
        const double* travel = voice.Travel->data() + (phase - stretch.GlideStart);
        for (std::size_t i = 0; i < n; ++i) {
          const double cycles =
              static_cast<double>(twiceCycles) / 2 + stretch.Offset + step * travel[i];
          Tone[i] = voice.Amplitude * std::sin(2 * std::numbers::pi * cycles / setup.R);
          twiceCycles += 2 * from;  // below 2R, as the tone is below R / 2
          if (twiceCycles >= twiceR) twiceCycles -= twiceR;
        }
        return Tone.data();
      }
    }
  }

  struct TSounding {
    TKeyedVoice* Voice;
    const TStretch* Stretch;
  };

  void Steady(const std::vector<TSounding>& sounding, std::uint64_t phase, std::size_t n) {
    std::array<const TToneTable*, 8> tones{};
    const std::size_t count = std::min(sounding.size(), tones.size());
    for (std::size_t v = 0; v < count; ++v)
      tones[v] = &sounding[v].Voice->TableFor(*sounding[v].Stretch);
    SumOf(tones.data(), count, phase, n);
  }

  // The plain sum of `count` tones, unkeyed, into Words.
  void SumOf(const TToneTable* const* toneTables, std::size_t count, std::uint64_t phase,
             std::size_t n) {
    std::array<const double*, 8> tones{};
    for (std::size_t v = 0; v < count; ++v) tones[v] = toneTables[v]->At(phase);
    std::int16_t* out = Words.data();
    switch (count) {
      case 0:
        std::fill_n(out, n, 0);
        break;
      case 1:
        SumTones<1>(tones.data(), out, n);
        break;
      case 2:
        SumTones<2>(tones.data(), out, n);
        break;
      case 3:
        SumTones<3>(tones.data(), out, n);
        break;
      case 4:
        SumTones<4>(tones.data(), out, n);
        break;
      case 5:
        SumTones<5>(tones.data(), out, n);
        break;
      case 6:
        SumTones<6>(tones.data(), out, n);
        break;
      case 7:
        SumTones<7>(tones.data(), out, n);
        break;
      default:
        SumTones<8>(tones.data(), out, n);
        break;
    }
  }

  void Emit(std::size_t n) {
    if (!Sink.Write(std::span<const std::int16_t>(Words.data(), n))) {
      Outcome = TSynthesisResult::SinkFailed;
      return;
    }
    const Clock::time_point now = Clock::now();
    if (now - LastAlive >= KeepAliveInterval) {
      LastAlive = now;
      if (!Host.KeepAlive()) Outcome = TSynthesisResult::Abandoned;
    }
  }

  ISampleSink& Sink;
  ICreateHost& Host;
  Clock::time_point LastAlive;
  TSynthesisResult Outcome = TSynthesisResult::Completed;
  std::vector<TSounding> Sounding;
  std::array<double, BlockSamples> Sum{};
  std::array<double, BlockSamples> Tone{};  // a glide's samples
  std::array<std::int16_t, BlockSamples> Words{};
};

}  // namespace

std::uint64_t SynthesisSampleCount(const TBeaconState& state) {
  const TRateConstants rate = RateConstants(state.SampleRate);
  const double T = static_cast<double>(state.CycleLength) - 5;  // seconds
  const std::uint64_t identification = IdentificationSamples(state, rate);
  TElapsedTime elapsed(1 / rate.R);
  elapsed.Advance(identification);
  return identification + elapsed.StepsUntil(T);
}

TSynthesisResult SynthesizeSamples(const TBeaconState& state,
                                   const TSlotArray<double>& slotAmplitude, ISampleSink& sink,
                                   ICreateHost& host) {
  const TRateConstants rate = RateConstants(state.SampleRate);
  const double T = static_cast<double>(state.CycleLength) - 5;  // seconds
  TRenderer renderer(sink, host);

  const std::uint64_t identification = IdentificationSamples(state, rate);
  if (identification > 0) {
    // Slot 1's tone at full level, whether or not slot 1 is enabled; the frame blanks are not
    // "0", so the first element starts without an edge.
    const TToneTable tone(state.Qrss[1].Frequency, FullLevel, rate);
    const std::vector<double> rise = RisingEdge(rate.CwEdge);
    const std::vector<double> fall = FallingEdge(rate.CwEdge);
    const int E = CwElementSamples(rate, state.Wpm);
    const std::string& bits = state.CwIdBits;
    std::uint64_t phase = 0;
    std::vector<TVoice> voices;
    for (std::size_t p = 1; p + 1 < bits.size() && renderer.Running(); ++p) {
      voices.clear();
      if (bits[p] == '1') voices.push_back({&tone, bits[p - 1] == '0', bits[p + 1] == '0'});
      renderer.Unit(voices, E, rate.CwEdge, rise, fall, phase, E);
      phase += static_cast<std::uint64_t>(E);
    }
    renderer.Silence(3 * static_cast<std::uint64_t>(rate.SlotSamples));
  }

  TElapsedTime elapsed(1 / rate.R);
  elapsed.Advance(identification);
  const std::uint64_t qrssSamples = elapsed.StepsUntil(T);
  if (qrssSamples == 0 || !renderer.Running()) return renderer.Result();

  // The tone clock starts again at 0 here, so every QRSS tone starts with phase 0.
  const auto m = static_cast<std::uint64_t>(rate.SlotSamples);
  std::deque<TToneTable> tables;
  std::map<int, std::pair<std::vector<double>, std::vector<double>>> edges;  // fall, travel
  std::vector<TKeyedVoice> voices;
  voices.reserve(8);
  for (int i = 1; i <= 8; ++i) {
    const tQRSS& slot = state.Qrss[i];
    if (!slot.Enabled) continue;
    const int edge = SlotEdgeSamples(rate, slot.EdgeMs);
    auto [shapes, fresh] = edges.try_emplace(edge);
    if (fresh) {
      shapes->second.first = FallingEdge(edge);
      shapes->second.second = GlideTravel(static_cast<std::uint64_t>(edge));
    }
    TKeyedVoice voice;
    voice.Fall = &shapes->second.first;
    voice.Travel = &shapes->second.second;
    voice.Setup = {m, static_cast<std::uint64_t>(edge), slot.Frequency,
                   std::uint32_t{slot.Frequency} + slot.Shift, rate.R};
    voice.Amplitude = FullLevel * slotAmplitude[i];
    voice.Stretches = KeyingStretches(state.MessageBits[i], voice.Setup, *voice.Travel);
    bool upper = false, lowerMoved = false, upperMoved = false;
    for (const TStretch& stretch : voice.Stretches) {
      upper = upper || stretch.Pitch != TPitch::Lower;
      lowerMoved = lowerMoved || (stretch.Pitch == TPitch::Lower && stretch.Offset != 0);
      upperMoved = upperMoved || (stretch.Pitch == TPitch::Upper && stretch.Offset != 0);
    }
    const auto table = [&](std::uint32_t frequency, TToneTable::TWave wave) {
      return &tables.emplace_back(frequency, voice.Amplitude, rate, wave);
    };
    voice.Lower = table(voice.Setup.Lower, TToneTable::Sine);
    if (upper) voice.Upper = table(voice.Setup.Upper, TToneTable::Sine);
    if (lowerMoved) voice.LowerCos = table(voice.Setup.Lower, TToneTable::Cosine);
    if (upperMoved) voice.UpperCos = table(voice.Setup.Upper, TToneTable::Cosine);
    voices.push_back(std::move(voice));
  }
  for (std::uint64_t done = 0; done < qrssSamples && renderer.Running(); done += m) {
    const double P = 100 * elapsed.Value() / T;
    host.Progress("creating file ... " + std::to_string(RoundHalfEven(P)) + "%");
    const std::uint64_t slotEnd = std::min(done + m, qrssSamples);
    for (std::uint64_t phase = done; phase < slotEnd && renderer.Running();) {
      std::uint64_t end = std::min(slotEnd, phase + BlockSamples);
      for (TKeyedVoice& voice : voices) end = std::min(end, voice.StretchAt(phase).End);
      renderer.Stretch(voices, phase, static_cast<std::size_t>(end - phase));
      phase = end;
    }
    elapsed.Advance(m);
  }
  return renderer.Result();
}

}  // namespace varnel
