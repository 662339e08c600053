// The FFTW adapter against the transform written out.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "fftw/FftwRealFft.h"

namespace varnel {
namespace {

TEST(FftwRealFft, PowerIsTheDiscreteTransformsSquare) {
  // Against the transform written out, on a signal with no symmetry to hide a wrong sign or
  // a missing bin.
  for (std::size_t n : {16u, 30u}) {
    SCOPED_TRACE(n);
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = std::sin(0.7 * i * i + 1) + 0.25 * (i % 3);
    TFftwRealFft fft(n);
    EXPECT_EQ(fft.Size(), n);
    std::vector<double> power(n / 2 + 1);
    fft.Power(x, power);
    for (std::size_t k = 0; k <= n / 2; ++k) {
      std::complex<double> sum = 0;
      for (std::size_t i = 0; i < n; ++i)
        sum += x[i] * std::polar(1.0, -2 * std::numbers::pi * k * i / n);
      EXPECT_NEAR(power[k], std::norm(sum), 1e-9 * n * n) << "bin " << k;
    }
  }
}

}  // namespace
}  // namespace varnel
