// Long sums in cascaded blocks of 1000 terms, so that they keep their
// precision.
#pragma once

namespace kesa::calibration {

/// Sums many terms in cascaded blocks of 1000, so that long sums keep their
/// precision.
class cascaded_sum {
public:
    void add(double term)
    {
        s0_ += term;
        if (++k0_ == 1000) {
            s1_ += s0_;
            s0_ = 0.0;
            k0_ = 0;
            if (++k1_ == 1000) {
                s2_ += s1_;
                s1_ = 0.0;
                k1_ = 0;
            }
        }
    }
    double value() const { return (s0_ + s1_) + s2_; }

private:
    double s0_ = 0.0, s1_ = 0.0, s2_ = 0.0;
    int k0_ = 0, k1_ = 0;
};

} // namespace kesa::calibration
