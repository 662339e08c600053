#pragma once

#include <cstddef>
#include <span>

namespace varnel {

// A forward transform of N real samples, as the spectrogram needs it: the power |X_k|^2 of
// bins k = 0 .. N/2 (unnormalised, X_k = sum x_n e^(-2 pi i k n / N)). An adapter wraps the
// field's library; one object may be used by one thread at a time.
class IRealFft {
 public:
  virtual ~IRealFft() = default;
  virtual std::size_t Size() const = 0;
  // `samples` holds Size() values; `power` receives Size() / 2 + 1.
  virtual void Power(std::span<const double> samples, std::span<double> power) = 0;
};

}  // namespace varnel
