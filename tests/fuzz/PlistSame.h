// Whether two property-list values hold the same thing, for the fuzz targets'
// round trips: reals compare with their sign, and any NaN matches any NaN (the
// text form keeps neither a NaN's sign nor its payload); dates may differ by up
// to `dateSlack` seconds, since the file forms keep dates only so finely.
#pragma once

#include <cmath>

#include "foundation/core/PlistValue.h"

namespace fuzz {

inline bool samePlist(const fdn::Value& a, const fdn::Value& b, double dateSlack = 0) {
  if (a.type() != b.type()) return false;
  if (const double* x = a.asReal()) {
    const double y = *b.asReal();
    if (std::isnan(*x) || std::isnan(y)) return std::isnan(*x) && std::isnan(y);
    return *x == y && std::signbit(*x) == std::signbit(y);
  }
  if (const fdn::Date* x = a.asDate()) {
    double d = std::fabs(x->secondsSince1970 - b.asDate()->secondsSince1970);
    return d <= dateSlack || (std::isnan(x->secondsSince1970) && std::isnan(b.asDate()->secondsSince1970));
  }
  if (const fdn::Array* x = a.asArray()) {
    const fdn::Array& y = *b.asArray();
    if (x->size() != y.size()) return false;
    for (std::size_t i = 0; i < x->size(); ++i)
      if (!samePlist((*x)[i], y[i], dateSlack)) return false;
    return true;
  }
  if (const fdn::Dictionary* x = a.asDictionary()) {
    const fdn::Dictionary& y = *b.asDictionary();
    if (x->size() != y.size()) return false;
    auto yi = y.begin();
    for (const auto& [key, value] : *x) {
      if (key != yi->first || !samePlist(value, yi->second, dateSlack)) return false;
      ++yi;
    }
    return true;
  }
  return a == b;
}

}  // namespace fuzz
