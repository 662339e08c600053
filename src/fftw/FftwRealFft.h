#pragma once

#include <cstddef>

#include "preview/RealFft.h"

namespace varnel {

// IRealFft through FFTW3: one real-to-complex plan of the size, made once.
class TFftwRealFft : public IRealFft {
 public:
  explicit TFftwRealFft(std::size_t size);
  ~TFftwRealFft() override;
  TFftwRealFft(const TFftwRealFft&) = delete;
  TFftwRealFft& operator=(const TFftwRealFft&) = delete;

  std::size_t Size() const override { return N; }
  void Power(std::span<const double> samples, std::span<double> power) override;

 private:
  std::size_t N;
  double* In = nullptr;
  void* Out = nullptr;  // fftw_complex[N / 2 + 1]
  void* Plan = nullptr;
};

}  // namespace varnel
