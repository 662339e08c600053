#include "fftw/FftwRealFft.h"

#include <fftw3.h>

#include <algorithm>
#include <cassert>
#include <mutex>

namespace varnel {

namespace {

// FFTW's planner is not thread-safe; only fftw_execute is. The window makes its pictures on a
// worker thread while another may still be winding down.
std::mutex& PlannerLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

TFftwRealFft::TFftwRealFft(std::size_t size) : N(size) {
  const std::lock_guard<std::mutex> guard(PlannerLock());
  In = fftw_alloc_real(N);
  fftw_complex* out = fftw_alloc_complex(N / 2 + 1);
  Out = out;
  // Estimated, not measured: measuring costs more than the few thousand transforms of a
  // picture would win.
  Plan = fftw_plan_dft_r2c_1d(static_cast<int>(N), In, out, FFTW_ESTIMATE);
  assert(Plan);
}

TFftwRealFft::~TFftwRealFft() {
  const std::lock_guard<std::mutex> guard(PlannerLock());
  fftw_destroy_plan(static_cast<fftw_plan>(Plan));
  fftw_free(In);
  fftw_free(Out);
}

void TFftwRealFft::Power(std::span<const double> samples, std::span<double> power) {
  assert(samples.size() == N && power.size() == N / 2 + 1);
  std::copy(samples.begin(), samples.end(), In);
  fftw_execute(static_cast<fftw_plan>(Plan));
  const auto* out = static_cast<const fftw_complex*>(Out);
  for (std::size_t k = 0; k <= N / 2; ++k) power[k] = out[k][0] * out[k][0] + out[k][1] * out[k][1];
}

}  // namespace varnel
