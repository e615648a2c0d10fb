#include "thumbnail/LanczosTaps.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLobes = 3.0;
constexpr double kPi = 3.14159265358979323846;

double Sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    const double a = kPi * x;
    return std::sin(a) / a;
}

}  // namespace

double Lanczos3(double x)
{
    if (std::fabs(x) >= kLobes)
        return 0.0;
    return Sinc(x) * Sinc(x / kLobes);
}

LanczosTaps MakeLanczosTaps(int outSize, int inSize, double inExtent)
{
    LanczosTaps taps;
    const double ratio = inExtent / outSize;
    const double stretch = std::max(ratio, 1.0);
    const double support = kLobes * stretch;
    const int one = 1 << LanczosTaps::kWeightBits;
    std::vector<double> real;
    for (int i = 0; i < outSize; ++i) {
        const double centre = (i + 0.5) * ratio;
        int first = static_cast<int>(std::floor(centre - support + 0.5));
        int last = static_cast<int>(std::ceil(centre + support - 0.5));
        first = std::max(first, 0);
        last = std::min(last, inSize - 1);
        if (last < first) {  // a centre beyond the source: its nearest pixel
            first = std::min(std::max(static_cast<int>(centre), 0), inSize - 1);
            last = first;
        }
        real.clear();
        double sum = 0.0;
        for (int j = first; j <= last; ++j) {
            const double w = Lanczos3((j + 0.5 - centre) / stretch);
            real.push_back(w);
            sum += w;
        }
        if (sum == 0.0) {  // only possible at the very edge of a tiny source
            real.assign(real.size(), 0.0);
            real[real.size() / 2] = 1.0;
            sum = 1.0;
        }
        // Rounded one by one, then the largest weight takes what the rounding left over, so that a flat area
        // stays exactly flat.
        const std::size_t offset = taps.weights.size();
        int total = 0;
        std::size_t largest = 0;
        for (std::size_t k = 0; k < real.size(); ++k) {
            const int w = static_cast<int>(std::lround(real[k] / sum * one));
            taps.weights.push_back(static_cast<std::int16_t>(w));
            total += w;
            if (real[k] > real[largest])
                largest = k;
        }
        taps.weights[offset + largest] = static_cast<std::int16_t>(taps.weights[offset + largest] + one - total);
        taps.first.push_back(first);
        taps.count.push_back(last - first + 1);
        taps.offset.push_back(static_cast<int>(offset));
        taps.maxCount = std::max(taps.maxCount, last - first + 1);
    }
    return taps;
}
