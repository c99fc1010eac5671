// Four single-precision lanes, 16-byte aligned; every operation is lane-wise, so four independent
// channels (left, right and two spare lanes, or two filters of two channels) run as one vector.
#pragma once

struct alignas(16) Float4 {
    float v[4];

    static Float4 Splat(float x) { return Float4{{x, x, x, x}}; }

    float& operator[](int i) { return v[i]; }
    float operator[](int i) const { return v[i]; }

    friend Float4 operator+(const Float4& a, const Float4& b)
    {
        return Float4{{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
    }
    friend Float4 operator-(const Float4& a, const Float4& b)
    {
        return Float4{{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}};
    }
    friend Float4 operator*(const Float4& a, const Float4& b)
    {
        return Float4{{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
    }
};
