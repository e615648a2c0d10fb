/*
 * Gives each method its label for the report, takes the median of a set of figures, and formats a
 * figure by a printf format.
 */
#include "bench/BenchRows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

const char* MethodName(Method method)
{
    switch (method) {
    case Method::Floor:
        return "floor (libjpeg)";
    case Method::Ours:
        return "ours";
    case Method::ImageMagick:
        return "convert -sample";
    case Method::Vips:
        return "vipsthumbnail -s";
    }
    return "";
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // Odd counts take the middle value, and even counts average the two middle ones, so {4, 1, 3,
    // 2} sorts to {1, 2, 3, 4} and gives (2 + 3) / 2 = 2.5.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string Format(const char* format, double value)
{
    if (std::isnan(value))
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}
